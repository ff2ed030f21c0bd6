// A copy of a trace service's names.
#include "jotwell/runtime/device_info_snap.h"

namespace Jotwell {

DeviceInfoSnap::DeviceInfoSnap(const DeviceInfo* source) : source_(source) { refresh(); }

void DeviceInfoSnap::refresh()
{
    name_ = source_->name();
    logext_ = source_->logext();
    logdir_ = source_->logdir();
    configfile_ = source_->configfile();
}

} // namespace Jotwell
