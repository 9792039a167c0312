// The update pass: the enable rules applied to the window's controls and
// entries, the shared blur windows pointed at the rows in use, and the
// Supersmart rows of the Pre-Blur grid following the blur group in use.
#include <wx/slider.h>
#include <wx/window.h>

#include <array>

#include "app/window/EnableRules.h"
#include "app/window/SupersmartSwap.h"
#include "app/window/ZintraUIBase.h"
#include "host/param/ParamControls.h"
#include "host/param/Parameters.h"
#include "plugin/ParameterIndex.h"

namespace Zintra {

namespace {

namespace P = Plugin::ParamIndex;

// The rows of the two blur groups with windows of their own: the shared
// slots that every blur group's rows claim.
constexpr std::array<std::uint64_t, 14> kSlots{
    P::Blur,        P::Blur + 1,        P::Blur + 2,        P::Blur + 3,        P::Blur + 4,
    P::Blur + 5,    P::Blur + 6,        P::OutlineBlur,     P::OutlineBlur + 1, P::OutlineBlur + 2,
    P::OutlineBlur + 3, P::OutlineBlur + 4, P::OutlineBlur + 5, P::OutlineBlur + 6};
constexpr std::size_t kFirstSupersmartSlot = 4;
// A Supersmart row's distance to the plain row whose field it borrows.
constexpr std::uint64_t kBorrowDistance = P::GroupBlurring - P::GroupRadius;

struct Slot {
    std::uint64_t owner;
    bool inUse = false;
};

}  // namespace

void ZintraUIBase::ApplyEnableRules(const ParameterValueReader& values)
{
    QV::Host::Param::Parameters& set = *GetParameters();
    std::array<Slot, kSlots.size()> slots;
    for (std::size_t s = 0; s < kSlots.size(); ++s)
        slots[s] = Slot{kSlots[s]};

    // Rows whose windows are a slot's claim it when they apply (a later row
    // wins); every other row's controls follow its rule at once.
    for (std::uint64_t i = 0; i < controls_.size(); ++i) {
        const int r = IsParameterEnabled(values, i);
        std::size_t s = 0;
        while (s < kSlots.size() &&
               !(controls_[kSlots[s]].value && controls_[kSlots[s]].value == controls_[i].value))
            ++s;
        if (s < kSlots.size()) {
            if (r == 1)
                slots[s] = Slot{i, true};
        } else if (r >= 0) {
            EnableParameterControls(i, r == 1);
        }
        if (r >= 0)
            set.Entry(i).SetEnabled(r == 1);
    }

    // Each slot's windows edit its owner's entry, enabled while it is in use;
    // an unclaimed slot falls back to its own row, disabled.
    for (std::size_t s = 0; s < kSlots.size(); ++s) {
        const std::uint64_t b = kSlots[s];
        const ControlTriple& c = controls_[b];
        if (s >= kFirstSupersmartSlot && c.value == controls_[b - kBorrowDistance].value)
            continue;  // borrowed windows: handled with the row they belong to
        if (c.value) {
            auto* validator = dynamic_cast<QV::Host::Param::ParamValidator*>(c.value->GetValidator());
            const std::uint64_t owner = slots[s].owner;
            if (validator && validator->Entry() != &set.Entry(owner)) {
                QV::Host::Param::BindParameterControl(&set.Entry(owner), owner, c.value, c.slider);
                c.value->GetValidator()->TransferToWindow();
                if (c.slider && c.slider->GetValidator())
                    c.slider->GetValidator()->TransferToWindow();
            }
        }
        EnableParameterControls(b, slots[s].inUse);
        // The Supersmart label over these windows goes with them.
        const std::uint64_t borrower = b + kBorrowDistance;
        if (s + kBorrowDistance < kSlots.size() && kSlots[s + kBorrowDistance] == borrower && c.value &&
            controls_[borrower].value == c.value && controls_[borrower].label)
            controls_[borrower].label->Enable(slots[s].inUse);
    }

    // The Supersmart rows are shown while the blur group using a grid's
    // windows is of that type: the main group's windows serve the Blacklight
    // Edges, Goth and Heat Vision groups too.
    for (const std::uint64_t g : {P::Blur, P::OutlineBlur}) {
        bool supersmart = false;
        for (std::uint64_t first = 0; first + P::GroupSize <= controls_.size(); ++first) {
            if (controls_[first].value && controls_[first].value == controls_[g].value &&
                IsParameterEnabled(values, first + P::GroupBlurring) == 1)
                supersmart = true;
        }
        const auto row = [this, g](std::uint64_t k) -> const ControlTriple& { return controls_[g + k]; };
        SwapSupersmartRows({row(P::GroupType).label, row(P::GroupType).value, row(P::GroupRadius).label,
                            row(P::GroupThresh).label, row(P::GroupQuality).label, row(P::GroupQuality).value,
                            row(P::GroupBlurring).label, row(P::GroupTestRadius).label,
                            row(P::GroupTestRadius).value, row(P::GroupTestRadius).slider,
                            row(P::GroupBlurRadius).label, row(P::GroupBlurRadius).value,
                            row(P::GroupBlurRadius).slider},
                           supersmart);
    }
}

}  // namespace Zintra
