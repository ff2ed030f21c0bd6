// A service's names from the program, the environment and the defaults,
// and its configuration record re-read from the configuration file.
#include "jotwell/runtime/editable_config.h"
#include "jotwell/runtime/logos_info.h"
#include "kitbase/mt/pullable.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using test_support::ScopedEnv;
using trace_test::ServiceTest;
using trace_test::StoppedClock;

namespace {

// The name a service gets when neither the program nor VX_TRACE_NAME gives one; the expected
// default configuration file is built from it.
const std::string process_name = Kitbase::Portable::Process().name();

// One value per variable that NameEnv sets; a null field removes that variable instead.
struct Env {
    const char* name;
    const char* logdir;
    const char* configdir;
    const char* configfile;
    const char* xml;
};

// Sets (or, for null, removes) the four name variables and the XML flag.
class NameEnv {
public:
    // Members are built in declaration order, so the flags are reloaded only after the four name
    // variables are in place.
    explicit NameEnv(const Env& e)
        : name_("VX_TRACE_NAME", e.name), logdir_("VX_TRACE_LOGDIR", e.logdir),
          configdir_("VX_TRACE_CONFIGDIR", e.configdir), configfile_("VX_TRACE_CONFIGFILE", e.configfile),
          flags_(test_support::Flags::Values{{"XML", e.xml}})
    {
    }

private:
    // Destroyed after flags_, each restoring its variable's earlier value or absence.
    ScopedEnv name_, logdir_, configdir_, configfile_;
    test_support::Flags flags_;
};

} // namespace

TEST(LogosInfoTest, NamesComeFromTheProgramThenTheEnvironmentThenTheDefaults)
{
    // set leaves VX_TRACE_CONFIGFILE out, so the file is derived from VX_TRACE_CONFIGDIR and the
    // name: C:\etc with orders gives C:\etc\orders_trace.ini.
    const Env unset{nullptr, nullptr, nullptr, nullptr, nullptr};
    const Env set{"orders", "D:\\logs", "C:\\etc", nullptr, "1"};
    const struct {
        Env env;
        // An empty text means not given. The rows show that a given LOG or XML is not taken: the
        // XML flag then decides, giving xml when it is set and log otherwise.
        const char* given[4]; // name, logext, logdir, configfile
        const char* expected[4];
    } cases[] = {
        {unset, {"", "", "", ""}, {process_name.c_str(), "log", ".", nullptr}},
        {set, {"", "", "", ""}, {"orders", "xml", "D:\\logs", "C:\\etc\\orders_trace.ini"}},
        {set, {"billing", "log", "E:\\x", "F:\\b.ini"}, {"billing", "log", "E:\\x", "F:\\b.ini"}},
        {set, {"billing", "LOG", "", ""}, {"billing", "xml", "D:\\logs", "C:\\etc\\billing_trace.ini"}},
        {unset, {"", "XML", "", ""}, {process_name.c_str(), "log", ".", nullptr}},
        {{nullptr, nullptr, nullptr, "G:\\given.ini", nullptr},
         {"svc", "", "", ""},
         {"svc", "log", ".", "G:\\given.ini"}},
    };
    for (const auto& c : cases) {
        NameEnv env(c.env);
        LogosInfo info(c.given[0], c.given[1], c.given[2], c.given[3]);
        SCOPED_TRACE(std::string(c.given[0]) + "/" + c.given[1] + "/" + c.given[2] + "/" + c.given[3]);
        EXPECT_EQ(c.expected[0], info.name());
        EXPECT_EQ(c.expected[1], info.logext());
        EXPECT_EQ(c.expected[2], info.logdir());
        // A null expected file stands for the default, the name plus _trace.ini in the working
        // directory in library form, such as .\svc_trace.ini for svc.
        const std::string default_file = ".\\" + std::string(c.expected[0]) + "_trace.ini";
        EXPECT_EQ(c.expected[3] ? c.expected[3] : default_file, info.configfile());

        // The one-argument configuration run resolves the same names.
        if (*c.given[0] == '\0' && *c.given[2] == '\0' && *c.given[3] == '\0') {
            Config record;
            std::istringstream text("echo (name + \"|\" + log_dir + \"|\" + config_file);");
            test_support::CaptureStreams capture;
            EXPECT_TRUE(record.parse(text));
            EXPECT_EQ(info.name() + "|" + info.logdir() + "|" + info.configfile() + "\n", capture.out());
        }
    }
}

TEST(LogosInfoTest, EmptyVariablesMeanTheWorkingDirectoryAndNoName)
{
    {
        // The probe is in its own block so that the variable is removed again before the names are
        // set.
        ScopedEnv probe("JOTWELL_TEST_EMPTY", "");
        if (!std::getenv("JOTWELL_TEST_EMPTY"))
            GTEST_SKIP() << "this C runtime cannot hold a variable set to the empty text";
    }
    NameEnv env(Env{"", "", "", "", ""});
    LogosInfo info("", "", "", "");
    EXPECT_EQ(process_name, info.name()) << "an empty name counts as unset";
    EXPECT_EQ("", info.logdir());
    EXPECT_EQ(process_name + "_trace.ini", info.configfile()) << "in the working directory, not the root";

    // And the log files go to the working directory.
    test_support::TempDir dir;
    // The service's log folder is empty, which means the working directory, so the test moves into
    // the temporary one and moves back once the service is gone.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        Logos service("svc", "log", "", "", false, SimpleTime::Duration::Minute);
        // Statements go to the default service; the previous one is put back before the block's
        // end destroys service and closes its log, ahead of the file listing.
        Logos* previous = LibraryState::replace_default_logos(&service);
        Jotwell::Printf(Jotwell::Assert)("in the working directory");
        LibraryState::replace_default_logos(previous);
    }
    std::filesystem::current_path(was);
    const std::vector<std::filesystem::path> files = test_support::files_ending(dir.path(), "_trace.log");
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::string::npos, test_support::read_text(files[0]).find("|in the working directory"));
}

TEST(LogosInfoTest, SettingANameResolvesItAgainAndKeepsTheName)
{
    NameEnv env(Env{nullptr, "D:\\logs", nullptr, nullptr, nullptr});
    LogosInfo info("svc", "xml", "E:\\x", "F:\\a.ini");
    // A given extension is taken only when the setter accepts it: log replaces xml, json is
    // refused and log stays.
    info.set_logext("log");
    EXPECT_EQ("log", info.logext());
    info.set_logext("json");
    EXPECT_EQ("log", info.logext());
    // An empty folder or file is resolved again as if not given: the folder from VX_TRACE_LOGDIR,
    // the file as the default for the kept name svc.
    info.set_logdir("");
    EXPECT_EQ("D:\\logs", info.logdir());
    info.set_configfile("");
    EXPECT_EQ(".\\svc_trace.ini", info.configfile());
    EXPECT_EQ("svc", info.name());
}

namespace {

class ReReadTest : public ServiceTest {
protected:
    // The same file in two forms: the library path for the service to read, and the host path for
    // the test to write.
    std::string config_path() const { return dir.lib() + "\\svc_trace.ini"; }
    void write_config(const std::string& text) { test_support::write_file(dir / "svc_trace.ini", text); }
    // A service that re-reads its file at the period.
    void open_pulling(const SimpleTime::Duration& period = SimpleTime::Duration::Minute)
    {
        // true makes the service re-read the file, at the given period.
        open_service("svc", "log", std::string(), config_path(), true, period);
    }
};

} // namespace

TEST_F(ReReadTest, FileTurnsTracingOnAtTheFirstStatement)
{
    write_config("active = true;\n");
    open_pulling();
    Jotwell::Printf(Jotwell::M)("first");
    // The file is read before the first statement is decided, so even that one is written.
    EXPECT_EQ(std::vector<std::string>{"first"}, messages());
}

TEST_F(ReReadTest, FileInTheWorkingDirectoryByDefault)
{
    NameEnv env(Env{nullptr, nullptr, nullptr, nullptr, nullptr});
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    test_support::write_file(dir / (process_name + "_trace.ini"), "active = true; importance = '<<';\n");
    // With empty names, the name is the process's and the file is the default one in the working
    // directory.
    open_service(std::string(), std::string(), std::string(), std::string(), true);
    Jotwell::Printf(Jotwell::XS)("read from the working directory");
    close_service();
    std::filesystem::current_path(was);
    EXPECT_EQ(std::vector<std::string>{"read from the working directory"}, messages());
}

TEST_F(ReReadTest, EditedFileIsReadAgainAfterThePeriod)
{
    StoppedClock clock;
    // With importance '>=', this file refuses the M statement and accepts the L one, as the
    // expected messages show.
    write_config("active = true; importance = '>=';\n");
    open_pulling();
    Jotwell::Printf(Jotwell::M)("refused");
    Jotwell::Printf(Jotwell::L)("one");

    // The line that set active is gone: active stays as it was.
    write_config("importance = '<<';\n");
    // At 59 s the period is not over and the edit is not seen; one more second reaches the minute,
    // and M is then accepted.
    clock.advance(SimpleTime::Duration::Second * 59);
    Jotwell::Printf(Jotwell::M)("not read yet");
    clock.advance(SimpleTime::Duration::Second);
    Jotwell::Printf(Jotwell::M)("two");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), messages());

    // A faulty file leaves the record as it was, and is tried again only a
    // period later.
    write_config("importance = ;\n");
    clock.advance(SimpleTime::Duration::Minute);
    {
        test_support::CaptureStreams capture;
        Jotwell::Printf(Jotwell::XS)("three");
        // The error line comes first on standard error, and the XS statement is still written
        // under the unchanged record.
        EXPECT_EQ(0u, capture.err().find("error: ")) << capture.err();
    }
    write_config("active = false;\n");
    // Half a period after the failed reading, at 150 s, the file is not tried; at 180 s it is read
    // and turns tracing off.
    clock.advance(SimpleTime::Duration::Second * 30);
    Jotwell::Printf(Jotwell::XS)("four");
    EXPECT_TRUE(Admin::config().active);
    clock.advance(SimpleTime::Duration::Second * 30);
    Jotwell::Printf(Jotwell::XS)("not written");
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four"}), messages());
}

TEST_F(ReReadTest, MissingFileGivesTheDefaultRecordAndIsTriedEveryPeriod)
{
    StoppedClock clock;
    open_pulling();
    // With no file, the default record refuses this Error statement but writes the Assert one.
    Jotwell::Printf(Jotwell::Error)("refused by the default record");
    Jotwell::Printf(Jotwell::Assert)("assertion");
    write_config("active = true;\n");
    Jotwell::Printf(Jotwell::Error)("file not read yet");
    // The file written above has no effect until a period has passed since the last try.
    clock.advance(SimpleTime::Duration::Minute);
    Jotwell::Printf(Jotwell::Error)("read");
    EXPECT_EQ((std::vector<std::string>{"assertion", "read"}), messages());
}

TEST_F(ReReadTest, PeriodZeroReadsTheFileForEveryStatement)
{
    write_config("active = true;\n");
    open_pulling();
    // A negative period is stored as zero, and re-reading stays on.
    Admin::period(-5 * SimpleTime::Duration::Second);
    EXPECT_EQ(SimpleTime::Duration::Zero, Admin::period());
    EXPECT_TRUE(Admin::pullable());
    for (int i = 0; i < 3; ++i) {
        // Each statement reads the file just written: i = 0 and 2 turn tracing on, and i = 1 turns
        // it off.
        write_config(i % 2 ? "active = false;\n" : "active = true;\n");
        Jotwell::Printf(Jotwell::M)("statement %d", i);
    }
    EXPECT_EQ((std::vector<std::string>{"statement 0", "statement 2"}), messages());
}

TEST_F(ReReadTest, AnEditSwitchesReReadingOffOnTopOfTheDefaults)
{
    StoppedClock clock;
    write_config("active = true; keep = true; size = 500;\n");
    open_pulling();
    EXPECT_TRUE(Admin::config().keep);

    Admin::importance(XS);
    const Config edited = Admin::config();
    EXPECT_FALSE(edited.keep) << "the edit starts from the default record";
    EXPECT_FALSE(edited.active);
    EXPECT_EQ(0, edited.importance.level);
    EXPECT_FALSE(Admin::pullable());
    // An hour is many periods, yet with re-reading off the file stays unread.
    clock.advance(SimpleTime::Duration::Hour);
    EXPECT_FALSE(Admin::config().keep) << "the file is not read again";

    Admin::pullable(true);
    EXPECT_TRUE(Admin::config().keep) << "switched on, the next snapshot reads it";
    EXPECT_EQ(500u, Admin::config().size);
}

TEST_F(ReReadTest, XmlFlagChoosesTheDefaultExtension)
{
    NameEnv env(Env{nullptr, nullptr, nullptr, nullptr, "1"});
    // No extension given, so the XML flag makes it xml; after the edit to log, the second
    // statement goes to the .log file that messages() reads.
    open_service("svc", std::string());
    EXPECT_EQ("xml", Admin::logext());
    Jotwell::Printf(Jotwell::Assert)("as XML");
    Admin::logext("log");
    EXPECT_EQ("log", Admin::logext());
    Jotwell::Printf(Jotwell::Assert)("as text");
    close_service();
    ASSERT_EQ(1u, logs("xml").size());
    // The first statement is in the XML file, its text inside a Msg element.
    EXPECT_NE(std::string::npos, test_support::read_text(logs("xml")[0]).find(">\nas XML\n</Msg>"));
    EXPECT_EQ(std::vector<std::string>{"as text"}, messages());
}

namespace {

// Returns once count has grown, so that a writer's burst of edits
// overlaps the readers' work; gives up after a few seconds.
void wait_for_more(const std::atomic<long>& count)
{
    const long before = count.load();
    // At most 5000 one-millisecond sleeps, about five seconds, so a stalled reader cannot hang the
    // test.
    for (int i = 0; i < 5000 && count.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A record of many words, each set to the same number by every writer, so
// that a copy mixing two writes shows.
struct Stamps {
    // Many words make a copy that mixes two writes likely to show.
    std::uint32_t word[24] = {};
    bool whole() const
    {
        for (std::uint32_t w : word)
            if (w != word[0]) return false;
        return true;
    }
};

class StampSource : public Kitbase::MT::Pullable<Stamps, Kitbase::Native::Mutex> {
public:
    explicit StampSource(bool pullable = false, const SimpleTime::Duration& period = SimpleTime::Duration::Zero)
        : Pullable(Stamps(), pullable, period)
    {
    }
    bool pull(Stamps& s) override
    {
        // Pulls number 1, 2, 3 and so on, far below the edits' 1000000 + n, and every word gets
        // the same number.
        const std::uint32_t next = ++pulls;
        for (std::uint32_t& w : s.word) w = next;
        return true;
    }
    std::atomic<std::uint32_t> pulls{0};
};

} // namespace

TEST(PullableTest, SnapshotsAreWhollyBeforeOrAfterEachEditAndPull)
{
    StampSource source;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0}, seen{0}, went_back{0};
    auto reader = [&] {
        // The last number seen in a snapshot not marked pullable, that is, one set by an edit.
        std::uint32_t last_pullable_off = 0;
        while (!stop.load()) {
            const StampSource::State s = source.snapshot();
            ++seen;
            if (!s.value.whole()) ++torn;
            // Only edited values are checked for order, since pulled values start from 1 and would
            // look like a step back.
            if (!s.pullable) {
                // Edits only ever raise the numbers.
                if (s.value.word[0] < last_pullable_off) ++went_back;
                last_pullable_off = s.value.word[0];
            }
        }
    };
    std::thread r1(reader), r2(reader);
    // Every 200th step waits for the readers to take more snapshots; every 1000th switches to
    // period zero instead of editing the value.
    for (std::uint32_t n = 1; n <= 20000; ++n) {
        if (n % 200 == 0) wait_for_more(seen);
        if (n % 1000 == 0) {
            // Now and then the holder pulls for a while: with period zero
            // every snapshot pulls, under the writer lock.
            {
                StampSource::Edit e(source);
                e.set_period(SimpleTime::Duration::Zero);
            }
            wait_for_more(seen);
        } else {
            StampSource::Edit e(source);
            Stamps s;
            for (std::uint32_t& w : s.word) w = 1000000 + n;
            e.set_value(s);
        }
    }
    stop = true;
    r1.join();
    r2.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(0, went_back.load());
    EXPECT_GT(source.pulls.load(), 0u) << "the readers pulled while re-reading was on";
}

TEST(PullableTest, ACheapClockNeverHidesADuePull)
{
    // No replaced clock here: the real clock, with a period short enough to
    // pass within the test.
    StampSource source;
    {
        StampSource::Edit e(source);
        // A 20 ms period, then a 30 ms sleep, so the second snapshot falls past the period and
        // must pull a larger number.
        e.set_period(SimpleTime::Duration::Millisecond * 20);
    }
    const std::uint32_t first = source.snapshot().value.word[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LT(first, source.snapshot().value.word[0]);
}

TEST(PullableTest, ALaggingCheapClockNeverPutsOffADuePull)
{
    // Just after a second begins, the host's cheap clock may still show the
    // second before (by up to a tick: 16 ms on Windows). A pull due from
    // that moment must happen at the next snapshot all the same.
    const SimpleTime::Duration after = SimpleTime::Duration::Millisecond * 0.5;
    // One Windows tick: with after at 0.5 ms, the cheap clock still shows the second before.
    const SimpleTime::Duration lag = SimpleTime::Duration::Millisecond * 16;
    const SimpleTime::Duration minute = SimpleTime::Duration::Minute;
    const struct {
        const char* what;
        bool pullable;
        SimpleTime::Duration period;
        void (*before)(StampSource&);
        // A new pullable holder pulls once and then waits a minute; period zero pulls at both
        // snapshots; switching on pulls at the first only.
        std::uint32_t pulls_by_two_snapshots;
    } cases[] = {
        {"a new holder pulls at once", true, minute, [](StampSource&) {}, 1},
        {"period zero pulls at every snapshot", false, minute,
         [](StampSource& s) {
             StampSource::Edit e(s);
             e.set_period(SimpleTime::Duration::Zero);
         },
         2},
        {"switched on, the next snapshot pulls", false, minute,
         [](StampSource& s) {
             StampSource::Edit e(s);
             e.set_pullable(true);
         },
         1},
    };
    for (const auto& c : cases) {
        StoppedClock clock;
        // A fresh stopped clock for each case, set 0.5 ms into a second with the cheap clock 16 ms
        // behind.
        clock.just_after_a_second(after, lag);
        StampSource source(c.pullable, c.period);
        c.before(source);
        source.snapshot();
        source.snapshot();
        EXPECT_EQ(c.pulls_by_two_snapshots, source.pulls.load()) << c.what;
    }

    // A statement's quick decision must not skip the first reading either:
    // a new service whose file turns tracing on states its first statement.
    test_support::TempDir dir;
    test_support::write_file(dir / "svc_trace.ini", "active = true;\n");
    StoppedClock clock;
    clock.just_after_a_second(after, lag);
    LogosInfo info("svc", "log", dir.lib(), dir.lib() + "\\svc_trace.ini");
    EditableConfig config(&info, true, minute);
    bool active = false;
    // quick_decision returns false when it cannot decide without a snapshot; the snapshot then
    // reads the file and gives active.
    if (!config.quick_decision(M, active)) active = config.snapshot().value.active;
    EXPECT_TRUE(active) << "the first statement was decided without reading the file";
}

TEST(PullableTest, AChildMadeWhileItsParentPulledPullsItself)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows makes no child processes by fork";
#else
    // Its pull waits in the parent until let go; in a child it returns.
    class Source : public Kitbase::MT::Pullable<Stamps, Kitbase::Native::Mutex> {
    public:
        // Pullable with period zero, so every snapshot pulls.
        Source() : Pullable(Stamps(), true, SimpleTime::Duration::Zero) {}
        bool pull(Stamps&) override
        {
            // parent is the pid taken at construction, so in the forked child getpid differs and
            // the pull returns at once.
            if (::getpid() == parent) {
                entered = true;
                while (!let_go.load()) std::this_thread::yield();
            }
            ++pulls;
            return true;
        }
        const pid_t parent = ::getpid();
        std::atomic<bool> entered{false}, let_go{false};
        std::atomic<int> pulls{0};
    };
    Source source;
    // The puller stays inside its pull until let_go, so the fork below happens while the parent is
    // pulling.
    std::thread puller([&] { source.snapshot(); });
    while (!source.entered.load()) std::this_thread::yield();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's own snapshot must pull exactly once; _exit ends it without the test
        // framework's teardown.
        source.snapshot();
        ::_exit(source.pulls.load() == 1 ? 0 : 1);
    }
    // Released only after the fork, so the child was made during the pull.
    source.let_go = true;
    puller.join();
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child never pulled: its parent's pull held it off";
#endif
}

TEST(PullableTest, QuickDecisionNeverMixesTwoRecords)
{
    // Each record alone refuses an M statement; a decision that read
    // active from one and the threshold from the other would accept it.
    LogosInfo info("svc", "log", ".", "none.ini");
    // Not pullable, so the record changes only by the edits below.
    EditableConfig config(&info, false, SimpleTime::Duration::Minute);
    Config on_but_high, off_but_low;
    on_but_high.active = true;
    on_but_high.importance = XL;
    off_but_low.active = false;
    off_but_low.importance = XS;

    std::atomic<bool> stop{false};
    std::atomic<long> decided{0}, accepted{0};
    auto reader = [&] {
        while (!stop.load()) {
            bool active = false;
            // true only when a decision was made, and active then holds it.
            if (config.quick_decision(M, active)) {
                ++decided;
                if (active) ++accepted;
            }
        }
    };
    std::thread r1(reader), r2(reader);
    for (int n = 0; n < 20000; ++n) {
        // A reader decides quickly only between edits: now and then, wait
        // until the readers have decided again.
        if (n % 200 == 0) wait_for_more(decided);
        EditableConfig::Holder::Edit e(config);
        // Odd n sets on_but_high and even n sets off_but_low, so the records alternate.
        e.set_value(n % 2 ? on_but_high : off_but_low);
    }
    // Read before stop, so only decisions made while the edits ran count.
    const long decided_while_editing = decided.load();
    stop = true;
    r1.join();
    r2.join();
    EXPECT_GT(decided_while_editing, 0);
    EXPECT_EQ(0, accepted.load());
}
