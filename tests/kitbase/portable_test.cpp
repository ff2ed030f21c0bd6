/*
 * Exercises the Kitbase::Portable layer: copying, testing, creating and removing files on paths
 * built with backslashes from TempDir::lib(), reading a file through Portable::ifstream, the
 * bounded vsnprintf wrapper, environment lookup with a fallback, and the Process description of
 * the running test binary. The file results are checked with test_support helpers and
 * std::filesystem on the same files, reached through tmp / "name". The tests that need an empty
 * environment value depend on how the program was started or on the platform, and they skip when
 * those conditions are not met.
 */
#include <jotwell/kitbase/portable.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace Portable = Kitbase::Portable;
using test_support::TempDir;

namespace {

// Variadic front for Portable::vsnprintf, so the tests can pass literal arguments. It returns
// whatever vsnprintf returns: the written length on success, or a negative number when the output
// was cut.
int format(char* buf, unsigned size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = Portable::vsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

} // namespace

TEST(PortableFiles, CopyNeverOverwritesAndMkdirRefusesExisting)
{
    TempDir tmp;
    // Portable gets backslash paths built from tmp.lib(), while the checks reach the same files
    // through tmp / "a.txt". The two forms must name the same file for these expectations to hold.
    const std::string a = tmp.lib() + "\\a.txt";
    const std::string b = tmp.lib() + "\\b.txt";
    test_support::write_file(tmp / "a.txt", "alpha");

    EXPECT_TRUE(Portable::exists_file(a));
    EXPECT_FALSE(Portable::exists_file(b));
    EXPECT_TRUE(Portable::copy_file(a, b));
    EXPECT_EQ(test_support::read_file(tmp / "b.txt"), "alpha");

    test_support::write_file(tmp / "b.txt", "beta");
    // b now exists with "beta", so the copy is refused. The two reads below show that neither the
    // source nor the destination was changed.
    EXPECT_FALSE(Portable::copy_file(a, b));
    EXPECT_EQ(test_support::read_file(tmp / "a.txt"), "alpha");
    EXPECT_EQ(test_support::read_file(tmp / "b.txt"), "beta");
    EXPECT_FALSE(Portable::copy_file(tmp.lib() + "\\missing", tmp.lib() + "\\c.txt"));
    EXPECT_FALSE(Portable::exists_file(tmp.lib() + "\\c.txt"));

    const std::string sub = tmp.lib() + "\\sub";
    EXPECT_TRUE(Portable::mkdir(sub));
    EXPECT_FALSE(Portable::mkdir(sub));
    // The parent "no" does not exist, and mkdir does not create missing parents, so this call
    // fails.
    EXPECT_FALSE(Portable::mkdir(tmp.lib() + "\\no\\parents"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "sub"));

    EXPECT_TRUE(Portable::unlink(a));
    // The second unlink of the same path reports failure, because the file is already gone.
    EXPECT_FALSE(Portable::unlink(a));
    EXPECT_FALSE(Portable::exists_file(a));
}

TEST(PortableFiles, IfstreamTakesLibraryPaths)
{
    TempDir tmp;
    test_support::write_file(tmp / "conf.ini", "active = true;\n");
    // The stream opens from a char pointer to a library-style path. getline drops the trailing
    // line end, and a default-constructed stream is not open.
    Portable::ifstream in((tmp.lib() + "\\conf.ini").c_str());
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "active = true;");
    Portable::ifstream none;
    EXPECT_FALSE(none.is_open());
}

TEST(PortableFormat, AlwaysTerminatesAndReportsOverflow)
{
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // "42-ab" is 5 characters, so it fits in 8 bytes with its NUL, and the call returns 5.
    EXPECT_EQ(format(buf, sizeof buf, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buf, "42-ab");

    // Exactly filling the buffer leaves no room for the NUL: overflow.
    std::memset(buf, 'x', sizeof buf);
    // "12345678" needs 9 bytes with its NUL. The call returns a negative number, and the buffer
    // keeps the first 7 characters plus a terminator.
    EXPECT_LT(format(buf, sizeof buf, "%s", "12345678"), 0);
    EXPECT_STREQ(buf, "1234567");

    std::memset(buf, 'x', sizeof buf);
    EXPECT_LT(format(buf, sizeof buf, "%s and much more", "long"), 0);
    // A longer overflow is also cut at 7 characters, which shows the terminator was written into
    // buf[7].
    EXPECT_EQ(std::strlen(buf), 7u);

    // Seven characters plus the NUL fill the 8 bytes exactly, so this succeeds and returns 7. The
    // buf[0] of '1' left by this call is what the size-0 check below relies on.
    EXPECT_EQ(format(buf, sizeof buf, "%s", "1234567"), 7);
    EXPECT_LT(format(buf, 0, "%s", "a"), 0);
    EXPECT_EQ(buf[0], '1'); // size 0 writes nothing

    std::string big(5000, 'q');
    char large[1024];
    // 5000 characters are cut to 1023 plus a NUL, in a buffer much larger than the small cases.
    EXPECT_LT(format(large, sizeof large, "%s", big.c_str()), 0);
    EXPECT_EQ(std::strlen(large), 1023u);
}

TEST(PortableEnv, SetEmptyAndUnsetVariables)
{
    // Both overloads are checked: a std::string lvalue fallback and a temporary. Each returns the
    // value when the variable is set.
    test_support::set_env("JOTWELL_TEST_VAR", "value");
    std::string v = "old";
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_VAR", v), "value");
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_VAR", std::string("fb")), "value");

    test_support::unset_env("JOTWELL_TEST_VAR");
    v = "old";
    // When the variable is unset, each overload returns its own fallback: "old" from v, "fb" from
    // the temporary.
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_VAR", v), "old");
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_VAR", std::string("fb")), "fb");
}

// CTest starts this program with the variable set to the empty text: a
// program can inherit such a variable on every platform.
TEST(PortableEnv, InheritedEmptyTextIsSet)
{
    const std::string name = "JOTWELL_TEST_INHERITED_EMPTY";
    // std::getenv returns null when the name is absent, so a run outside CTest skips here instead
    // of failing.
    if (!std::getenv(name.c_str())) GTEST_SKIP() << name << " is not in the environment (CTest sets it)";
    // An inherited empty value counts as set, so the fallback "fb" must not come back.
    EXPECT_EQ(Portable::getenv(name, std::string("fb")), "");
    std::string v = "old";
    EXPECT_EQ(Portable::getenv(name, v), "");
}

TEST(PortableEnv, EmptyTextIsSet)
{
#if defined(_WIN32)
    // GTEST_SKIP returns from the test body, so the lines below run only on the other platforms.
    GTEST_SKIP() << "the C runtime of Windows removes a variable that the program sets to the empty text";
#endif
    test_support::set_env("JOTWELL_TEST_EMPTY", "");
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_EMPTY", std::string("fb")), "");
    std::string v = "old";
    EXPECT_EQ(Portable::getenv("JOTWELL_TEST_EMPTY", v), "");
    // This unset still runs if an EXPECT above failed, because EXPECT does not return. That keeps
    // the variable out of later tests in the same process.
    test_support::unset_env("JOTWELL_TEST_EMPTY");
}

TEST(Process, PictureOfThisProgram)
{
    // A default-constructed Process describes the running program. argc must equal the size of
    // args, id must equal getpid, name must be the binary's name, and argv must hold the same
    // strings as args.
    Portable::Process p;
    ASSERT_GE(p.argc(), 1);
    EXPECT_EQ(p.argc(), static_cast<int>(p.args().size()));
    EXPECT_EQ(p.id(), Portable::getpid());
    EXPECT_EQ(p.name(), "kitbase_test");
    // args()[0] must hold no forward slash. The argument is printed when the check fails.
    EXPECT_EQ(p.args()[0].find('/'), std::string::npos) << p.args()[0];
    char** argv = p.argv();
    for (int i = 0; i < p.argc(); ++i) EXPECT_EQ(p.args()[i], argv[i]);
    // argv ends with a null pointer at argv[argc], the same layout that main receives.
    EXPECT_EQ(argv[p.argc()], nullptr);
    ASSERT_NE(p.envp(), nullptr);
}
