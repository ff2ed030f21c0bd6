// Re-reading a trace service's configuration file.
#include "jotwell/runtime/editable_config.h"

#include <jotwell/kitbase/portable.h>

#include <cstdint>

namespace Jotwell {

EditableConfig::EditableConfig(const DeviceInfo* source, bool pullable, const SimpleTime::Duration& period)
    : Holder(Config(), pullable, period), DeviceInfoSnap(source)
{
    // The base stored the first state before this class could summarise it.
    resummarise();
}

bool EditableConfig::pull(Config& config)
{
    Kitbase::Portable::ifstream file(configfile().c_str());
    if (!file.is_open()) return false;
    bool ok = false;
    if (file.good()) ok = config.parse(file, name(), logdir(), configfile());
    return ok && file.eof();
}

std::uint32_t EditableConfig::summarise(const Config& config) const
{
    const std::int32_t level = config.importance.level;
    if (level >= level_limit || level < -level_limit) return 0;
    return summary_valid | (config.active ? summary_active : 0) |
           (static_cast<std::uint32_t>(level) << 2);
}

} // namespace Jotwell
