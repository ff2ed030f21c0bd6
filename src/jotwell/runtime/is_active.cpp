// The default activity filter.
#include <jotwell/admin.h>

#include "jotwell/runtime/activity_rule.h"

namespace Jotwell {
namespace Admin {

IsActive::~IsActive() {}

bool IsActive::operator()(const Importance& importance, Logger::Tag, const Config& config, Context::Data*) const
{
    return ActivityRule::of(config).admits(importance);
}

} // namespace Admin
} // namespace Jotwell
