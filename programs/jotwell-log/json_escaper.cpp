// JsonEscaper: nlohmann-json's serializer kept alive over one reused string
// value, so escaping a text costs no allocation once the value has room.
#include "json_escaper.h"

#include <nlohmann/json.hpp>

namespace JotwellLog {

struct JsonEscaper::Impl {
    explicit Impl(std::string& target)
        : into(target), serializer(nlohmann::detail::output_adapter<char, std::string>(target), ' ',
                                   nlohmann::detail::error_handler_t::replace),
          value(std::string())
    {
    }

    std::string& into;
    nlohmann::detail::serializer<nlohmann::json> serializer;
    nlohmann::json value;
    std::string latin1;
};

JsonEscaper::JsonEscaper(std::string& into) : impl_(new Impl(into)) {}

JsonEscaper::~JsonEscaper() = default;

void JsonEscaper::quoted(std::string_view s)
{
    // Most texts are plain ASCII with nothing to escape: those are copied
    // as they are.
    bool plain = true;
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        std::string& into = impl_->into;
        into += '"';
        into.append(s.data(), s.size());
        into += '"';
        return;
    }
    std::string& v = impl_->value.get_ref<std::string&>();
    if (valid_utf8(s)) {
        v.assign(s.data(), s.size());
    } else {
        // Each byte that does not start a well-formed sequence stands for
        // the ISO 8859-1 character of its value.
        v.clear();
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t n = 1;
            while (n <= 4 && i + n <= s.size() && !valid_utf8(s.substr(i, n))) ++n;
            if (n <= 4 && i + n <= s.size()) {
                v.append(s.data() + i, n);
                i += n;
            } else {
                const unsigned char c = static_cast<unsigned char>(s[i++]);
                v += static_cast<char>(0xC0 | (c >> 6));
                v += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    impl_->serializer.dump(impl_->value, false, false, 0);
}

bool JsonEscaper::valid_utf8(std::string_view s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return false;
        for (std::size_t k = 2; k < n; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        p += n;
    }
    return true;
}

} // namespace JotwellLog
