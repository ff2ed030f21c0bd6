// JsonEscaper: appends a text as a JSON string, quoted and escaped as
// nlohmann-json's serializer does it (the escapes \" \\ \b \f \n \r \t,
// \u00xx for the other controls, every other character as it is), without
// building a JSON value per call. Bytes that are not UTF-8 are read as
// ISO 8859-1, as the library's XML writer reads them, so no byte of a
// message is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace JotwellLog {

class JsonEscaper {
public:
    // Appends to into, which must outlive the escaper.
    explicit JsonEscaper(std::string& into) : into_(into) {}
    JsonEscaper(const JsonEscaper&) = delete;
    JsonEscaper& operator=(const JsonEscaper&) = delete;

    // Appends "s", escaped.
    void quoted(std::string_view s);

    // Writes "s", escaped, at to, which has room for room(s.size()) bytes;
    // where it ends.
    static char* quote(char* to, std::string_view s);
    static constexpr std::size_t room(std::size_t n) { return 6 * n + 2; }

    // The length of the well-formed UTF-8 sequence that starts at p (its
    // first byte at least 0x80, before end), or 0.
    static std::size_t sequence_length(const unsigned char* p, const unsigned char* end);

    // Whether s is well-formed UTF-8.
    static bool valid_utf8(std::string_view s);

private:
    std::string& into_;
};

} // namespace JotwellLog
