// libFuzzer target over Portable::format_text: the input's bytes choose a
// format and its arguments (see format_cases.h), which are formatted by it
// and by the C library in buffers of a few sizes; any difference in the
// text or the result aborts.
#include "format_cases.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Choices read from the input; zeros once it is used up.
class InputChoices {
public:
    InputChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    unsigned pick(unsigned n)
    {
        unsigned value = next();
        if (n > 256) value = value << 8 | next();
        return value % n;
    }
    std::uint64_t bits()
    {
        std::uint64_t value = 0;
        for (int k = 0; k < 8; ++k) value = value << 8 | next();
        return value;
    }

private:
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

// ASan's printf interceptor stops the program on formats its own parser
// does not know (such as %5%), which these formats are made to hold; seen
// by a runtime in a shared library too.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "check_printf=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputChoices choices(data, size);
    const format_cases::Case c = format_cases::make_case(choices);
    const std::string difference = format_cases::difference_in_sizes(c);
    if (!difference.empty()) {
        std::fprintf(stderr, "format_text differs from the C library: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
