// format_text for callers inside the library that go on with the text.
#pragma once

#include <jotwell/kitbase/portable.h>

#include <cstdarg>
#include <cstddef>

namespace Kitbase {
namespace Portable {

// format_text, and in kept the length of the text left in buf up to its
// first NUL (a %c of 0 writes one inside it): strlen(buf), known without
// reading the text again. kept is 0 when nothing was written. Thread-safe.
int format_text_kept(char* buf, unsigned size, const char* format, va_list args, std::size_t& kept);

} // namespace Portable
} // namespace Kitbase
