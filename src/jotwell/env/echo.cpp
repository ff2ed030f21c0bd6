// Composing and writing echo lines.
#include "jotwell/env/echo.h"

#include "kitbase/native/os.h"

#include <jotwell/kitbase/native.h>

#include <iostream>
#include <locale>

namespace Jotwell {
namespace Echo {

Line::Line(int line)
{
    // Numbers as digits alone, whatever locale the program made global.
    text_.imbue(std::locale::classic());
    text_ << "\"../src/.\\Jotwell\", line " << line << ": (Thr-" << Kitbase::Native::current_thread_id() << "): ";
}

Line::~Line()
{
    text_ << '\n';
    const std::string text = text_.str();
    // Writing to the screen is a point where a thread may be cancelled;
    // an echo line may be written with a lock of the library's held. The
    // screen's reader may have gone.
    const Kitbase::Native::Os::NoCancel no_cancel;
    const Kitbase::Native::Os::NoBrokenPipe no_broken_pipe;
    try {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cout.flush();
    } catch (...) {
        // A program may have asked std::cout to throw; diagnostics never do.
    }
}

} // namespace Echo
} // namespace Jotwell
