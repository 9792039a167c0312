/*
 * Forwards a bound set's change hook and its scale to the host. Without a host, no hook is
 * reported and the unbound set's scale is used.
 */
#include "host/param/AppParameters.h"

namespace QV::Host::App {

bool Parameters::HasChangeHook() { return host_ && host_->HasParameterChangeHook(); }

void Parameters::OnHookedChange(std::uint64_t index)
{
    if (host_)
        host_->OnParameterChangeHook(*this, index);
}

void Parameters::GetScale(float& sx, float& sy) const
{
    if (!host_) {
        Param::Parameters::GetScale(sx, sy);
        return;
    }
    sx = sy = host_->GetPreviewScale();
}

}  // namespace QV::Host::App
