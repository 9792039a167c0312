#pragma once
// One viewer record: a parameter set (borrowed or owned) with the flags that
// say whether the result image matches it. The flags are written by the
// background worker and read by the GUI thread, so they are atomic.
#include <atomic>
#include <memory>

#include "host/param/Parameters.h"

namespace QV::Host::Param {

class ParameterSetHolder {
public:
    // Borrowed: the pointer is kept; owned: a copy of the set is made.
    ParameterSetHolder(Parameters* set, bool borrowed);
    ParameterSetHolder(const ParameterSetHolder& other);
    ParameterSetHolder& operator=(const ParameterSetHolder& other);
    ~ParameterSetHolder() = default;

    Parameters* Set() const { return borrowed_ ? borrowedSet_ : ownedSet_.get(); }
    bool Borrowed() const { return borrowed_; }

    // True: the result holds a complete render (cleared during a region render).
    std::atomic<bool> ready{true};
    // True while the result does not match the set's values.
    std::atomic<bool> dirty{true};

private:
    void CopyFrom(const ParameterSetHolder& other);

    Parameters* borrowedSet_ = nullptr;
    std::unique_ptr<Parameters> ownedSet_;
    bool borrowed_ = true;
};

}  // namespace QV::Host::Param
