// JsonEscaper: appends a text as a JSON string (quoted and escaped by
// nlohmann-json's own serializer) to a buffer, without building a JSON
// value per call. Bytes that are not UTF-8 are read as ISO 8859-1, as the
// library's XML writer reads them, so no byte of a message is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace JotwellLog {

class JsonEscaper {
public:
    // Appends to into, which must outlive the escaper.
    explicit JsonEscaper(std::string& into);
    ~JsonEscaper();
    JsonEscaper(const JsonEscaper&) = delete;
    JsonEscaper& operator=(const JsonEscaper&) = delete;

    // Appends "s", escaped.
    void quoted(std::string_view s);

    // Whether s is well-formed UTF-8.
    static bool valid_utf8(std::string_view s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace JotwellLog
