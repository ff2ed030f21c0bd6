// Backslash-separated path names.
#include <jotwell/kitbase/portable.h>

namespace Kitbase {
namespace Portable {

namespace {

const char separator = '\\';

bool ends_with_separator(const std::string& s) { return !s.empty() && s.back() == separator; }

const char* dot_text(Pathname::Dot_type d) { return d == Pathname::dot_dot ? ".." : "."; }

} // namespace

Pathname::Pathname(const Dot_type& d) : text_(dot_text(d)) {}

Pathname::Pathname(const std::string& s) : text_(s)
{
    // Only one trailing separator is dropped: "a\\\\" keeps "a\\", so as_dir() and
    // ends_with_separator() must still allow for a trailing one.
    if (ends_with_separator(text_)) text_.pop_back();
}

Pathname::Pathname(const Pathname& dir, const std::string& name) : text_(dir.text_) { *this /= name; }
Pathname::Pathname(const Pathname& dir, const Dot_type& d) : text_(dir.text_) { *this /= d; }

Pathname& Pathname::operator/=(const std::string& name)
{
    // An empty name gives t of just the separator, which the pop removes, so appending "" leaves
    // the path unchanged.
    std::string t(1, separator);
    t += name;
    if (ends_with_separator(t)) t.pop_back();
    text_ += t;
    return *this;
}

Pathname& Pathname::operator/=(const Dot_type& d)
{
    text_ += separator;
    text_ += dot_text(d);
    return *this;
}

std::string Pathname::as_dir() const
{
    // An empty path comes out as a lone separator here.
    if (ends_with_separator(text_)) return text_;
    return text_ + separator;
}

const std::string& Pathname::as_file() const { return text_; }

Pathname Pathname::dirname() const
{
    std::string::size_type pos = text_.rfind(separator);
    // A path with no separator, or only a leading one ("\\x" gives an empty substring), yields an
    // empty Pathname.
    if (pos == std::string::npos) return Pathname(std::string());
    return Pathname(text_.substr(0, pos));
}

std::string Pathname::basename() const
{
    std::string::size_type pos = text_.rfind(separator);
    if (pos == std::string::npos) return text_;
    return text_.substr(pos + 1);
}

std::string Pathname::basename(const std::string& suffix) const
{
    std::string base = basename();
    // "tool.exe" with ".exe" gives "tool"; a base equal to the suffix becomes empty, and an empty
    // suffix changes nothing.
    if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.erase(base.size() - suffix.size());
    return base;
}

} // namespace Portable
} // namespace Kitbase
