#pragma once
// The files of a batch, checked before anything is written: each must be
// readable as a picture and replaceable in its own format. A file that cannot
// be done is reported while every file is still untouched, and so is a
// picture that would lose bits per channel on the way back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QV::Host::App {

class Host;

struct BatchFileCheck {
    std::uint64_t index = 0;
    std::string path;
    // Why the file cannot be rendered and written back; empty when it can.
    std::string problem;
    // 16-bit or float samples that the render works on, and writes back, at
    // 8 bits per channel.
    bool reducedDepth = false;
    // What the write-back cannot keep of the file's owner and group, as
    // System::OwnershipLoss tells it; empty when both are kept.
    std::string ownership;
    // The colour mode the file would come back in when the saver cannot
    // keep its own (WriteBackModeChange); empty when it is kept.
    std::string modeChange;
};

// Why the picture file at `path` cannot be replaced, in its own format and
// with samples of `bits` per channel (8, 16 or 32), by the saver, from a
// picture with an alpha channel when `alpha`; empty when it can. Looks at
// the file only (nothing is written). The saver asks this first, so what
// it passes here is not refused when written.
std::string WriteBackProblem(const std::string& path, int bits, bool alpha = false);

// What of the colour mode of the picture file at `path` the write-back
// cannot keep, such as "an indexed-colour Photoshop document would come back
// in RGB"; empty when it is kept (or the file cannot be read). FreeImage
// writes no indexed-colour or bitmap Photoshop file that can be opened.
std::string WriteBackModeChange(const std::string& path);

// Told, before each file, how many of how many files are checked; a false
// answer ends the check there.
using BatchCheckStep = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Every file the batch renders (each once), its picture data read whole
// (Image::CheckFile). Changes nothing of the host, so that it may run on a
// thread of its own beside the window and its preview.
std::vector<BatchFileCheck> CheckBatchFiles(Host& host, const BatchCheckStep& step = {});

// GUI thread: CheckBatchFiles on a thread of its own behind the modal
// progress dialog, whose Cancel ends it; nothing when cancelled. Decoding a
// file whole takes seconds for a large picture: the window keeps repainting
// meanwhile.
std::optional<std::vector<BatchFileCheck>> CheckBatchFilesWithProgress(Host& host);

// The text telling the user what the checks found; empty when nothing is to
// be said.
std::string BatchCheckText(const std::vector<BatchFileCheck>& checks);

// GUI thread, before the batch: when a file cannot be done or would lose
// depth, says so and asks whether to go on with the files that can. True when
// the batch may start; the files that cannot be done are then left out of it
// (Host::SkipFile). When no file can be done, says so and answers false.
// With a main window the check runs behind the progress dialog, and its
// Cancel answers false with nothing said.
bool ConfirmBatch(Host& host);

}  // namespace QV::Host::App
