#pragma once
// A parameter set bound to the application host that created it: points are
// read and written at the host's preview scale, and hooked entries reach the
// host's change hook.
#include <cstdint>

#include "host/param/Parameters.h"

namespace QV::Host::App {

// What a bound set asks of the application host; the host implements it.
class ParameterHost {
public:
    virtual ~ParameterHost() = default;
    // The render scale of previews (1.0 during a full render).
    virtual float GetPreviewScale() const = 0;
    virtual bool HasParameterChangeHook() = 0;
    virtual void OnParameterChangeHook(Param::Parameters& set, std::uint64_t index) = 0;
};

class Parameters : public Param::Parameters {
public:
    // `host` is not owned; without one the set behaves as an unbound set.
    explicit Parameters(ParameterHost* host) : host_(host) {}
    // Copies and assignments carry the host along.
    Parameters(const Parameters&) = default;
    Parameters& operator=(const Parameters&) = default;

    ParameterHost* Host() const { return host_; }

    bool HasChangeHook() override;
    void OnHookedChange(std::uint64_t index) override;
    // Both are the host's preview scale, so points are stored in
    // full-resolution pixels and used in preview pixels.
    void GetScale(float& sx, float& sy) const override;

private:
    ParameterHost* host_;
};

}  // namespace QV::Host::App
