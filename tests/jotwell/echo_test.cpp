/*
 * Tests the JOTWELL_ECHO macro. With VX_TRACE_ECHO set to "1", each statement writes one line to
 * std::cout: a fixed quoted file name, the line number, the thread id and the message. The message
 * is evaluated only then. With "yes" the macro writes nothing and never evaluates its message.
 * reload must run before each case, since the flags keep what they last read.
 */
#include <jotwell/jotwell.h>

#include "jotwell/env/echo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <iomanip>

namespace {

// Counts calls to counted(), so a test can tell whether a message expression was evaluated at all.
int evaluations = 0;
int counted() { return ++evaluations; }

void reload(const char* echo)
{
    if (echo)
        test_support::set_env("VX_TRACE_ECHO", echo);
    else
        test_support::unset_env("VX_TRACE_ECHO");
    // The flags are read again only here, so a changed variable takes effect.
    Jotwell::EnvFlags::reload_for_test();
}

} // namespace

TEST(Echo, LineFormAndLazyMessage)
{
    const std::string thr = std::to_string(Kitbase::Native::current_thread_id());

    reload("1");
    {
        test_support::CaptureCout out;
        JOTWELL_ECHO(2915, "Hello Jotwell {");
        JOTWELL_ECHO(2258, "install_data (), is_owner=" << true << ", data=" << static_cast<const void*>(nullptr)
                                                        << " n=" << counted());
        // Compares only the first echoed line, up to and including its first '\n'.
        EXPECT_EQ(out.text().substr(0, out.text().find('\n') + 1),
                  "\"../src/.\\Jotwell\", line 2915: (Thr-" + thr + "): Hello Jotwell {\n");
        EXPECT_NE(out.text().find("line 2258: (Thr-" + thr + "): install_data (), is_owner=1, data="),
                  std::string::npos);
    }
    // One evaluation means the second statement built its message exactly once.
    EXPECT_EQ(evaluations, 1);

    reload("yes");
    {
        test_support::CaptureCout out;
        JOTWELL_ECHO(2915, "Hello Jotwell {" << counted());
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(evaluations, 1) << "the message was evaluated with echo off";
    reload(nullptr);
    // Unsetting the variable leaves echo off.
    EXPECT_FALSE(Jotwell::EnvFlags::echo());
}

TEST(Echo, LinesIgnoreAndKeepTheProgramsStreamState)
{
    // A program that left std::cout in hex with words for booleans and a
    // wide field still gets decimal numbers and 1/0, and finds its state
    // as it left it.
    test_support::EchoOn echo;
    test_support::CaptureCout out;
    // Hex, boolalpha, showbase, fill '*' and width 30 are set, yet the expected line shows 1 and
    // 2258, unpadded.
    std::cout << std::hex << std::boolalpha << std::showbase << std::setfill('*');
    const std::ios_base::fmtflags flags = std::cout.flags();
    std::cout.width(30);
    JOTWELL_ECHO(2258, "install_data (), is_owner=" << true << ", n=" << 2258);
    EXPECT_EQ(flags, std::cout.flags());
    EXPECT_EQ('*', std::cout.fill());
    // Restores the default format so the rest of the process prints normally.
    std::cout << std::dec << std::noboolalpha << std::noshowbase << std::setfill(' ');
    const std::string thr = std::to_string(Kitbase::Native::current_thread_id());
    EXPECT_EQ("\"../src/.\\Jotwell\", line 2258: (Thr-" + thr + "): install_data (), is_owner=1, n=2258\n", out.text());
}
