// The default activity filter.
#include <jotwell/admin.h>

#include "jotwell/runtime/editable_config.h"

namespace Jotwell {
namespace Admin {

IsActive::~IsActive() {}

bool IsActive::operator()(const Importance& importance, Logger::Tag, const Config& config, Context::Data*) const
{
    return default_active(importance, config);
}

} // namespace Admin
} // namespace Jotwell
