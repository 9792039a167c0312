// What a parameter's window shows and how a test edits it, in the entry's
// own terms, for the main window's binding tests.
#pragma once

#include <wx/window.h>

#include <array>
#include <optional>

#include "host/param/ParameterEntry.h"

namespace ZintraTest {

// A value as three numbers: a number or index in the first, a colour's
// components in all three.
using Shown = std::array<double, 3>;

// What the window shows; empty for a window that shows no value.
std::optional<Shown> ShownValue(wxWindow* window);
// The entry's value in the same terms.
Shown EntryValue(const QV::Host::Param::ParameterEntry& entry);
// Whether a window showing `shown` shows the entry's value (text fields to
// their decimals).
bool ShowsEntry(const Shown& shown, const QV::Host::Param::ParameterEntry& entry);

// Changes what the window holds to another valid value of the entry and
// sends the event the control sends when the user does that. Returns false
// for a window it cannot edit.
bool EditLikeTheUser(wxWindow* window, const QV::Host::Param::ParameterEntry& entry);
// Moves the slider to another position and sends its release.
bool DragSlider(wxWindow* slider);

// Selects the book pages that hold the window, so that it is shown on screen.
void RevealWindow(wxWindow* window);

}  // namespace ZintraTest
