/*
 * Holds a parameter set either by pointer, when borrowed, or as its own deep copy, when owned;
 * copying a holder shares that pointer or clones the owned set.
 */
#include "host/param/ParameterSetHolder.h"

namespace QV::Host::Param {

ParameterSetHolder::ParameterSetHolder(Parameters* set, bool borrowed) : borrowed_(borrowed)
{
    if (borrowed)
        borrowedSet_ = set;
    else if (set)
        ownedSet_ = std::make_unique<Parameters>(*set);
}

// ready and dirty are not copied, so the new holder starts with both true.
ParameterSetHolder::ParameterSetHolder(const ParameterSetHolder& other) { CopyFrom(other); }

ParameterSetHolder& ParameterSetHolder::operator=(const ParameterSetHolder& other)
{
    if (this != &other) {
        ownedSet_.reset();
        CopyFrom(other);
        ready = true;
        dirty = true;
    }
    return *this;
}

void ParameterSetHolder::CopyFrom(const ParameterSetHolder& other)
{
    borrowed_ = other.borrowed_;
    borrowedSet_ = other.borrowedSet_;
    if (!borrowed_ && other.ownedSet_)
        ownedSet_ = std::make_unique<Parameters>(*other.ownedSet_);
}

}  // namespace QV::Host::Param
