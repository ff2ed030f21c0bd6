// Re-reading a trace service's configuration file.
#include "jotwell/runtime/editable_config.h"

#include <jotwell/kitbase/portable.h>

#include <cstddef>
#include <cstdint>

namespace Jotwell {

EditableConfig::EditableConfig(const DeviceInfo* source, bool pullable, const SimpleTime::Duration& period)
    : Holder(Config(), pullable, period), DeviceInfoSnap(source)
{
}

bool EditableConfig::pull(Config& config)
{
    Kitbase::Portable::ifstream file(configfile().c_str());
    if (!file.is_open()) return false;
    bool ok = false;
    if (file.good()) ok = config.parse(file, name(), logdir(), configfile());
    return ok && file.eof();
}

namespace {

// The bytes from active to the threshold's level, which the default filter
// reads.
struct QuickFields {
    static constexpr std::size_t begin = offsetof(Config, active);
    static constexpr std::size_t level = offsetof(Config, importance) + offsetof(Importance, level);
    static constexpr std::size_t end = level + sizeof(std::int32_t);
    static_assert(begin < level, "active comes before the threshold");
};

} // namespace

bool EditableConfig::quick_decision(const Importance& importance, bool& active) const
{
    unsigned char bytes[QuickFields::end - QuickFields::begin];
    if (!peek(QuickFields::begin, sizeof bytes, bytes)) return false;
    bool is_active;
    std::int32_t threshold;
    std::memcpy(&is_active, bytes, sizeof is_active);
    std::memcpy(&threshold, bytes + (QuickFields::level - QuickFields::begin), sizeof threshold);
    active = importance.severity >= 3 || (is_active && importance.level >= threshold);
    return true;
}

} // namespace Jotwell
