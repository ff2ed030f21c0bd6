// The administration functions acting on the service of the calling
// thread: record edits, filters, configuration texts, re-reading, names.
#include "jotwell/runtime/logger_access.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

class AdminTest : public ServiceTest {
protected:
    // Each test starts with a service already open with the fixture's defaults; the later tests
    // expect its name to be "svc" and its log folder to be dir.lib().
    AdminTest() { open_service(); }
};

} // namespace

TEST_F(AdminTest, ThresholdDecidesPlainStatements)
{
    Admin::active(true);
    // With the threshold at L, only L, XL, Warning and Error get through; XS, M and Success are
    // dropped, so the expected list keeps the order of cases minus those three.
    Admin::importance(L);
    const struct {
        const Importance& importance;
        const char* name;
    } cases[] = {{XS, "XS"},           {M, "M"},        {Success, "Success"}, {L, "L"}, {XL, "XL"},
                 {Warning, "Warning"}, {Error, "Error"}};
    for (const auto& c : cases) Jotwell::Printf(c.importance)("%s", c.name);
    EXPECT_EQ((std::vector<std::string>{"L", "XL", "Warning", "Error"}), messages());
}

TEST_F(AdminTest, InstalledFilterDecidesUntilRemoved)
{
    struct Seen {
        int calls = 0;
        int deleted = 0;
        Logger::Tag tag = Logger::Close;
        std::uint32_t size = 0;
        // Starts non-null so that the later nullptr check shows the filter itself stored the
        // statement's context pointer.
        Context::Data* data = reinterpret_cast<Context::Data*>(1);
    };
    struct OnlyWarnings : Admin::IsActive {
        explicit OnlyWarnings(Seen& s) : seen(s) {}
        ~OnlyWarnings() override { ++seen.deleted; }
        bool operator()(const Importance& i, Logger::Tag tag, const Config& c, Context::Data* d) const override
        {
            ++seen.calls;
            seen.tag = tag;
            seen.size = c.size;
            seen.data = d;
            // Warning has severity 1 (as the threshold check near the end of
            // ConfigurationTextsEditTheRecord shows), so this filter passes warnings and refuses
            // the Assert statement.
            return i.severity == 1;
        }
        Seen& seen;
    };
    Seen first, second;
    // Set before the filter is installed, so the Config the filter receives must carry 777.
    Admin::size(777);
    Admin::is_active(std::unique_ptr<const Admin::IsActive>(new OnlyWarnings(first)));
    Jotwell::Printf{Jotwell::Warning}("warning");
    Jotwell::Printf{Jotwell::Assert}("assertion refused by the filter");
    // Both statements reach the filter, whatever it answers.
    EXPECT_EQ(2, first.calls);
    EXPECT_EQ(Logger::Plain, first.tag);
    EXPECT_EQ(777u, first.size) << "the filter sees the statement's snapshot";
    EXPECT_EQ(nullptr, first.data) << "no context on this thread";

    Admin::is_active(std::unique_ptr<const Admin::IsActive>(new OnlyWarnings(second)));
    EXPECT_EQ(1, first.deleted) << "replacing a filter deletes the previous one";
    // A null filter restores the default decision and deletes the one installed; second never saw
    // a statement, hence zero calls below.
    Admin::is_active(nullptr);
    EXPECT_EQ(1, second.deleted);
    Jotwell::Printf{Jotwell::Assert}("assertion with the default filter");
    EXPECT_EQ(0, second.calls);
    // Only the warning survives the custom filter; the Assert that it refused is missing, while
    // the default filter lets the later one through.
    EXPECT_EQ((std::vector<std::string>{"warning", "assertion with the default filter"}), messages());
}

TEST_F(AdminTest, ConfigurationTextsEditTheRecord)
{
    test_support::write_file(dir / "svc_trace.ini", "keep = true; active = true;\n");
    // The reopened service reads svc_trace.ini, so keep comes from the file's text.
    open_service("svc", "log", std::string(), dir.lib() + "\\svc_trace.ini", true);
    EXPECT_TRUE(Admin::config().keep);

    // Applied on top of the default record; re-reading stays off.
    EXPECT_TRUE(Admin::config("size = 300; importance = '>>';"));
    Config c = Admin::config();
    EXPECT_FALSE(Admin::pullable());
    // The file's keep and active are gone: a text starts from the default record, not from the one
    // the file made.
    EXPECT_FALSE(c.keep);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(300u, c.size);
    EXPECT_EQ(4, c.importance.level);

    // The text reads the service's names.
    {
        test_support::CaptureStreams capture;
        // echo writes to standard output, which the capture collects; name and config_file hold
        // the service's own values.
        EXPECT_TRUE(Admin::config("echo (name + \" \" + config_file);"));
        EXPECT_EQ("svc " + dir.lib() + "\\svc_trace.ini\n", capture.out());
    }

    // A faulty text changes nothing and says why on standard error.
    {
        test_support::CaptureStreams capture;
        // Nothing of a faulty text is applied: size keeps 300 even though "size = 900" precedes
        // the error.
        EXPECT_FALSE(Admin::config("size = 900; active = ;"));
        EXPECT_EQ(0u, capture.err().find("error: ")) << capture.err();
    }
    EXPECT_EQ(300u, Admin::config().size);

    Config whole;
    whole.active = true;
    whole.keep = true;
    whole.size = 5;
    whole.importance = Warning;
    // A whole Config replaces the record; keep then edits a single field and leaves active as it
    // was.
    Admin::config(whole);
    c = Admin::config();
    EXPECT_TRUE(c.active && c.keep);
    EXPECT_EQ(5u, c.size);
    EXPECT_EQ(1, c.importance.severity) << "all four fields of the threshold are copied";
    Admin::keep(false);
    EXPECT_FALSE(Admin::config().keep);
    EXPECT_TRUE(Admin::config().active);
}

TEST_F(AdminTest, NameChangesStartANewLogFile)
{
    test_support::TempDir other;
    Admin::active(true);
    EXPECT_EQ("svc", Admin::name());
    EXPECT_EQ(dir.lib(), Admin::logdir());
    Jotwell::Printf{Jotwell::M}("here");

    Admin::logdir(other.lib());
    EXPECT_EQ(other.lib(), Admin::logdir());
    Jotwell::Printf{Jotwell::M}("there");
    // Changing the folder starts a new file there, so "there" lands in other's log and messages()
    // still sees only "here".
    EXPECT_EQ(std::vector<std::string>{"here"}, messages());
    ASSERT_EQ(1u, test_support::files_ending(other.path(), "_trace.log").size());

    Admin::logext("json");
    EXPECT_EQ("log", Admin::logext()) << "an unknown extension gives the default";
    Admin::logext("xml");
    EXPECT_EQ("xml", Admin::logext());
    // Field edits leave re-reading off; naming a configuration file below turns it on.
    EXPECT_FALSE(Admin::pullable());

    // A new configuration file is read at the next statement.
    test_support::write_file(dir / "new.ini", "active = true; importance = '<<';");
    Admin::configfile(dir.lib() + "\\new.ini");
    EXPECT_TRUE(Admin::pullable());
    EXPECT_EQ(dir.lib() + "\\new.ini", Admin::configfile());
    // XS passes only because the new file, read at this statement, sets active and the '<<'
    // threshold.
    Jotwell::Printf{Jotwell::XS}("after the new file");
    EXPECT_EQ("svc", Admin::name()) << "no function changes the name";
    close_service();
    // The xml extension took effect with the new file, which is where the XS statement was
    // written.
    ASSERT_EQ(1u, test_support::files_ending(other.path(), "_trace.xml").size());
    EXPECT_NE(
        std::string::npos,
        test_support::read_text(test_support::files_ending(other.path(), "_trace.xml")[0]).find("after the new file"));
}

TEST_F(AdminTest, NameGetterWaitsForAnotherThreadsStatement)
{
    Admin::active(true);
    std::atomic<bool> open{false}, got_name{false}, ended{false};
    std::atomic<bool> name_before_end{false};
    std::thread stating([&] {
        // The statement stays open until the unique_ptr is destroyed at the lambda's end, after
        // ended is set.
        const std::unique_ptr<Logger> statement = LoggerAccess::start(M, Logger::Plain);
        *statement->stream() << "long statement";
        open = true;
        // Long enough for the other thread to be waiting, if it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Captures whether name() had returned while the statement was still open; it must not
        // have.
        name_before_end = got_name.load();
        ended = true;
    });
    while (!open) std::this_thread::yield();
    // Blocks until the other thread's statement releases the lock.
    const std::string name = Admin::name();
    got_name = true;
    stating.join();
    EXPECT_EQ("svc", name);
    EXPECT_FALSE(name_before_end.load()) << "name() returned while the statement was in flight";
    EXPECT_EQ(std::vector<std::string>{"long statement"}, messages());
}

TEST_F(AdminTest, ConfigurationTextRunsWhileOtherThreadsGoOn)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the text's command is a POSIX shell's";
#else
    // The text's command announces itself, then waits for a file that the
    // other thread makes only once its statement has returned: a text run
    // under the statement lock would wait for ever.
    Admin::active(true);
    const std::filesystem::path started = dir / "started", go = dir / "go";
    std::thread stating([&] {
        while (!std::filesystem::exists(started)) std::this_thread::yield();
        Jotwell::Printf{M}("while the text runs");
        test_support::write_file(go, "");
    });
    const std::string command =
        "touch '" + started.string() + "'; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done";
    // The command blocks until the other thread's statement has finished; the assignment after it
    // is applied only once system returns.
    const bool ran = Admin::config("system(\"" + command + "\"); size = 70;");
    stating.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(70u, Admin::config().size);
    EXPECT_FALSE(Admin::pullable());
    // The other thread's statement was written while the text was still running.
    EXPECT_EQ(std::vector<std::string>{"while the text runs"}, messages());
#endif
}

TEST_F(AdminTest, RoutedToNothingOutsideTheLibrarysLifetime)
{
    // With no service to reach (as before the start and after the stop),
    // administration does nothing and the getters give defaults.
    close_service();
    // The previous logos is kept and restored before the checks, so a failed expectation cannot
    // leave the library detached for later tests.
    Jotwell::Logos* real = Jotwell::LibraryState::replace_default_logos(nullptr);
    Admin::active(true);
    Admin::logdir(dir.lib());
    const Config c = Admin::config();
    const std::string name = Admin::name();
    const bool ran = Admin::config("active = true;");
    Jotwell::Printf{Jotwell::Assert}("nowhere to go");
    Jotwell::LibraryState::replace_default_logos(real);
    EXPECT_FALSE(c.active);
    EXPECT_EQ("", name);
    EXPECT_FALSE(ran);
    // The Assert statement went nowhere: no log file was made.
    EXPECT_TRUE(logs().empty());
}
