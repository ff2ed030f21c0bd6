// Constants exported as references, exceptions and values crossing the
// boundary between the shared library and a program that imports it.
#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Collects what print writes into a string, so tests can compare the library's formatted message,
// which differs from the fixed text that what() returns.
std::string printed(const Kitbase::Exception& e)
{
    std::ostringstream os;
    e.print(os);
    return os.str();
}

} // namespace

TEST(Exports, ImportanceConstantsHaveTheLibrarysValues)
{
    using namespace Jotwell;
    // Each row binds a reference to the exported constant, so the checks read the library's own
    // object. M and Success share level 2 but only the sizes have severity 0 and level 0 to 4.
    // Error and Assert share level 4 and differ only in severity.
    const struct {
        const Importance& value;
        int level;
        int severity;
    } cases[] = {
        {XS, 0, 0},      {S, 1, 0},       {M, 2, 0},     {L, 3, 0},      {XL, 4, 0},
        {Success, 2, 0}, {Warning, 3, 1}, {Error, 4, 2}, {Assert, 4, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.level, c.level);
        EXPECT_EQ(c.value.severity, c.severity);
    }
    // The library's own default threshold, built inside it, is the
    // constant the program sees.
    EXPECT_EQ(Config().importance, M);
    // Error's glyphs are fixed two-character and one-character texts returned as C strings, so
    // they are compared with STREQ.
    EXPECT_STREQ(Error.level_glyph(), ">>");
    EXPECT_STREQ(Error.severity_glyph(), "E");
}

TEST(Exports, DurationConstantsAreOneObjectUnderTwoNames)
{
    using namespace SimpleTime;
    const struct {
        const Duration& member;
        const Duration& free;
        double ms;
    } cases[] = {
        {Duration::Zero, Zero, 0.0},        {Duration::Millisecond, Millisecond, 1.0},
        {Duration::Second, Second, 1000.0}, {Duration::Minute, Minute, 60000.0},
        {Duration::Hour, Hour, 3600000.0},  {Duration::Day, Day, 86400000.0},
    };
    for (const auto& c : cases) {
        // Equal addresses prove that the class member and the namespace-level name are one object,
        // not two equal values.
        EXPECT_EQ(&c.member, &c.free);
        // Zero is left out of the division check; its value is covered by the comparison with a
        // default-constructed Duration below.
        if (c.ms != 0.0) {
            EXPECT_EQ(c.member / Millisecond, c.ms);
        }
    }
    EXPECT_TRUE(Duration() == Zero);

    std::ostringstream os;
    // Worked sum: one day, one hour, one minute and 1.5 seconds prints as "1::1:1:1.5", with the
    // day count and the seconds fraction kept.
    os << Day + Hour + Minute + 1.5 * Second;
    EXPECT_EQ(os.str(), "1::1:1:1.5");
}

TEST(Exports, LibraryExceptionsAreCaughtInTheProgram)
{
    using namespace SimpleTime;
    // FAIL is reached only if the in-place division by 0.0 returns normally; print gives the
    // specific message while what() gives only the base class name.
    try {
        Duration d = Second;
        d /= 0.0;
        FAIL() << "no exception";
    } catch (const DivideByZero& e) {
        EXPECT_EQ(printed(e), "cannot DivideByZero a SimpleTime::Duration");
        EXPECT_STREQ(e.what(), "Kitbase::Exception");
    }
    // The three checks catch library exceptions by ever wider types, so the library's exception
    // types must derive from std::runtime_error and be recognised in the program.
    EXPECT_THROW(UtcTime(1969, 12, 31).physicalTime(), IncorrectUtcTime);
    EXPECT_THROW(Second.chop(Zero), Kitbase::Exception);
    EXPECT_THROW((void)(Second / Zero), std::runtime_error);
}

TEST(Exports, ProcessPictureOfTheProgram)
{
    Kitbase::Portable::Process p;
    // The process picture is built from the running program: its name is the test executable's
    // base name, and its id matches getpid.
    EXPECT_EQ(p.name(), "exports_test");
    EXPECT_EQ(p.id(), Kitbase::Portable::getpid());
    EXPECT_GE(p.argc(), 1);
}

// The configuration language, run inside the library, sees the build it was
// compiled for and hands the program the library's importance constants.
TEST(Exports, ConfigurationTextsSeeTheBuild)
{
    using namespace Jotwell;
#if defined(_WIN32)
    const std::string os = "MSWin32";
    const std::string platform = "win32 && !unix && !linux";
#else
    const std::string os = "linux";
    const std::string platform = "!win32 && unix && linux";
#endif
#if defined(NDEBUG)
    const std::string option = "release";
    const std::string kind = "release && !debug";
#else
    const std::string option = "debug";
    const std::string kind = "debug && !release";
#endif
    // size becomes 20 only when every term of the built condition holds, so one expectation checks
    // all the platform, build-kind and language flags together.
    Config c;
    std::istringstream text(
        "consultant = oskind + \"|\" + compile_option + \"|\" + language;\n"
        "if (" +
        platform + " && " + kind +
        " && cxx && !java && !solaris && !aix && !hpux)\n"
        "    size = 20;\n"
        "importance = xl;\n");
    // ASSERT stops the test if parsing fails, before the fields below are read.
    ASSERT_TRUE(c.parse(text, "exports", ".", "exports_trace.ini"));
    EXPECT_EQ(std::string(c.consultant), os + "|" + option + "|C++");
    EXPECT_EQ(c.size, 20u);
    EXPECT_EQ(c.importance, XL);
    EXPECT_EQ(c.importance.level, 4);
}

TEST(Exports, StatementsAndAdministrationThroughTheLibrary)
{
    using namespace Jotwell;
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs apart, and remove_all clears anything left
    // by an earlier run with the same id.
    const fs::path dir = fs::temp_directory_path() / ("jotwell-exports-" + std::to_string(Kitbase::Portable::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string lib_dir = dir.string();
    // Only the copy handed to the library gets backslashes; the test keeps reading and removing
    // through dir.
    for (char& c : lib_dir)
        if (c == '/') c = '\\';

    // A filter of the program's own, called from inside the library.
    struct NoPlainXs : Admin::IsActive {
        bool operator()(const Importance& i, Logger::Tag t, const Config& c, Context::Data* d) const override
        {
            // Level 0 (XS) is refused here; everything else goes to the library's default
            // decision.
            return i.level != 0 && IsActive::operator()(i, t, c, d);
        }
    };
    // The old log directory is saved so that it can be restored after the statements are written.
    const std::string old_dir = Admin::logdir();
    Admin::logdir(lib_dir);
    // src_line_mask puts the source file and line into each line of output, which is checked below
    // as "exports_test.cpp:".
    ASSERT_TRUE(Admin::config("active = true; importance = '<<'; display_mask = src_line_mask;"));
    Admin::is_active(std::unique_ptr<const Admin::IsActive>(new NoPlainXs));
    Jotwell::Printf{Jotwell::XS}("refused by the program's filter");
    Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("written %d", 42);
    // The program's filter is removed before the log directory is restored. Restoring it closes
    // the file, so the text is complete before it is read below.
    Admin::is_active(nullptr);
    Admin::logdir(old_dir); // closes the file
    Admin::active(false);

    std::string text;
    // Every file in the directory is read, so the test does not depend on the name the library
    // gives the log file.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    // The XS statement must be missing, which shows that the library called the program's filter.
    EXPECT_EQ(std::string::npos, text.find("refused"));
    EXPECT_NE(std::string::npos, text.find("exports_test.cpp:")) << text;
    EXPECT_NE(std::string::npos, text.find("|written 42")) << text;
}
