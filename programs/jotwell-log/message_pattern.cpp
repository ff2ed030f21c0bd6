// MessagePattern over RE2.
#include "message_pattern.h"

#include <re2/re2.h>

namespace JotwellLog {

namespace {

RE2::Options options(bool ignore_case)
{
    RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(!ignore_case);
    // Messages are UTF-8 as a rule; bytes that are not are matched one by
    // one, never refused.
    o.set_encoding(RE2::Options::EncodingUTF8);
    return o;
}

} // namespace

MessagePattern::MessagePattern(const std::string& pattern, bool ignore_case)
    : re_(std::make_shared<const RE2>(pattern, options(ignore_case)))
{
}

std::string MessagePattern::error(const std::string& pattern)
{
    const RE2 re(pattern, options(false));
    return re.ok() ? std::string() : re.error();
}

bool MessagePattern::found_in(std::string_view text) const
{
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

} // namespace JotwellLog
