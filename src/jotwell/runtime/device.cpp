// Devices and the routing of a thread's statements to them.
#include <jotwell/device.h>

#include "jotwell/env/echo.h"
#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/context_install.h"
#include "jotwell/runtime/library_state.h"
#include "jotwell/runtime/logos.h"

namespace Jotwell {
namespace Context {

Device::Device() : logos_(nullptr)
{
    JOTWELL_ECHO(2463, "Device::Device (), logos_ is logos=" << static_cast<const void*>(logos_));
}

Device::Device(const std::string& name, const std::string& logext, const std::string& logdir,
               const std::string& configfile)
    : logos_(new Logos(name, logext, logdir, configfile, true, SimpleTime::Duration::Minute))
{
    JOTWELL_ECHO(2477, "Device::Device (" << name << "), logos_ is logos=" << static_cast<const void*>(logos_));
}

Device::~Device()
{
    JOTWELL_ECHO(2466, "Device::~Device (), logos_ is logos=" << static_cast<const void*>(logos_));
    delete logos_;
}

WithDevice::WithDevice(const Device& device) : previous_(nullptr)
{
    if (!data()) return; // outside the library's lifetime
    previous_ = data()->logos();
    data()->set_logos(device.logos());
}

WithDevice::WithDevice(const Device* device) : previous_(nullptr)
{
    if (!data()) return;
    if (!is_owner()) previous_ = data()->logos();
    if (device) data()->set_logos(device->logos());
}

WithDevice::~WithDevice()
{
    Data* d = data();
    // Nothing to route back in a context the program deleted meanwhile.
    if (!still_current(d)) return;
    // Routing back to where the thread already goes changes nothing but
    // the echo lines, which are written when echo is on.
    if (!EnvFlags::echo() && d->logos() == (previous_ ? previous_ : LibraryState::default_logos())) return;
    d->set_logos(previous_);
}

} // namespace Context
} // namespace Jotwell
