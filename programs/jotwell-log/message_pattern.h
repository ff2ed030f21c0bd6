// MessagePattern: the --grep expression, RE2's syntax, searched for in a
// record's message. RE2 matches in time linear in the text and in bounded
// stack, so a hostile log (one line of megabytes) can neither crash the
// reader nor stall it; it has no back-references or look-around, which
// need neither bound.
//
// Immutable once made; copies share the compiled expression, and any
// thread may search with it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace JotwellLog {

class MessagePattern {
public:
    // pattern must compile (see error()).
    MessagePattern(const std::string& pattern, bool ignore_case);

    // Why pattern does not compile, or empty when it does.
    static std::string error(const std::string& pattern);

    // Whether the pattern matches anywhere in text.
    bool found_in(std::string_view text) const;

private:
    std::shared_ptr<const re2::RE2> re_;
};

} // namespace JotwellLog
