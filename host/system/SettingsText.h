#pragma once
// A settings file as it is handed to wxFileConfig. The file is outside
// input: a hand edit, a crash or another program may have damaged it. Some
// damage makes the toolkit assert (a dialog in a GUI program) or lose
// whatever follows it when the file is saved again, so it is tidied first,
// keeping every key the toolkit would have read:
// - a NUL byte, at which the toolkit's reading ends the whole file, becomes
//   the two bytes C0 80 (the overlong form of NUL in UTF-8);
// - a group whose header occurs more than once (group names compare without
//   regard to case) is written once, holding the lines of every occurrence
//   in the order they came;
// - a line whose key is empty is dropped: it can never be read or written;
// - a key marked unchangeable (a leading '!') loses the mark: this program
//   never writes one, the toolkit ignores writes to it, and it loses track
//   of such a key written twice, so that a save can move the second line
//   into a group added after it.
// Line ends become "\n". Text without such damage comes out unchanged, apart
// from its line ends.
#include <string>
#include <string_view>

namespace QV::Host::System {

std::string TidySettingsText(std::string_view bytes);

}  // namespace QV::Host::System
