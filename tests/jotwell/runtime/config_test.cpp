// A service's configuration record re-read from the configuration file,
// and the decision taken from that record's summary.
#include "jotwell/runtime/editable_config.h"
#include "jotwell/runtime/logos_info.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

using namespace Jotwell;
using test_support::ScopedEnv;
using trace_test::Env;
using trace_test::NameEnv;
using trace_test::process_name;
using trace_test::ServiceTest;
using trace_test::StoppedClock;

namespace {

class ReReadTest : public ServiceTest {
protected:
    std::string config_path() const { return dir.lib() + "\\svc_trace.ini"; }
    void write_config(const std::string& text) { test_support::write_file(dir / "svc_trace.ini", text); }
    // A service that re-reads its file at the period.
    void open_pulling(const SimpleTime::Duration& period = SimpleTime::Duration::Minute)
    {
        open_service("svc", "log", std::string(), config_path(), true, period);
    }
};

} // namespace

TEST_F(ReReadTest, FileTurnsTracingOnAtTheFirstStatement)
{
    write_config("active = true;\n");
    open_pulling();
    Jotwell::Printf{Jotwell::M}("first");
    EXPECT_EQ(std::vector<std::string>{"first"}, messages());
}

TEST_F(ReReadTest, FileInTheWorkingDirectoryByDefault)
{
    NameEnv env(Env{nullptr, nullptr, nullptr, nullptr, nullptr});
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    test_support::write_file(dir / (process_name + "_trace.ini"), "active = true; importance = '<<';\n");
    open_service(std::string(), std::string(), std::string(), std::string(), true);
    Jotwell::Printf{Jotwell::XS}("read from the working directory");
    close_service();
    std::filesystem::current_path(was);
    EXPECT_EQ(std::vector<std::string>{"read from the working directory"}, messages());
}

TEST_F(ReReadTest, EditedFileIsReadAgainAfterThePeriod)
{
    StoppedClock clock;
    write_config("active = true; importance = '>=';\n");
    open_pulling();
    Jotwell::Printf{Jotwell::M}("refused");
    Jotwell::Printf{Jotwell::L}("one");

    // The line that set active is gone: active stays as it was.
    write_config("importance = '<<';\n");
    clock.advance(SimpleTime::Duration::Second * 59);
    Jotwell::Printf{Jotwell::M}("not read yet");
    clock.advance(SimpleTime::Duration::Second);
    Jotwell::Printf{Jotwell::M}("two");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), messages());

    // A faulty file leaves the record as it was, and is tried again only a
    // period later.
    write_config("importance = ;\n");
    clock.advance(SimpleTime::Duration::Minute);
    {
        test_support::CaptureStreams capture;
        Jotwell::Printf{Jotwell::XS}("three");
        EXPECT_EQ(0u, capture.err().find("error: ")) << capture.err();
    }
    write_config("active = false;\n");
    clock.advance(SimpleTime::Duration::Second * 30);
    Jotwell::Printf{Jotwell::XS}("four");
    EXPECT_TRUE(Admin::config().active);
    clock.advance(SimpleTime::Duration::Second * 30);
    Jotwell::Printf{Jotwell::XS}("not written");
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four"}), messages());
}

TEST_F(ReReadTest, MissingFileGivesTheDefaultRecordAndIsTriedEveryPeriod)
{
    StoppedClock clock;
    open_pulling();
    Jotwell::Printf{Jotwell::Error}("refused by the default record");
    Jotwell::Printf{Jotwell::Assert}("assertion");
    write_config("active = true;\n");
    Jotwell::Printf{Jotwell::Error}("file not read yet");
    clock.advance(SimpleTime::Duration::Minute);
    Jotwell::Printf{Jotwell::Error}("read");
    EXPECT_EQ((std::vector<std::string>{"assertion", "read"}), messages());
}

TEST_F(ReReadTest, PeriodZeroReadsTheFileForEveryStatement)
{
    write_config("active = true;\n");
    open_pulling();
    Admin::period(-5 * SimpleTime::Duration::Second);
    EXPECT_EQ(SimpleTime::Duration::Zero, Admin::period());
    EXPECT_TRUE(Admin::pullable());
    for (int i = 0; i < 3; ++i) {
        write_config(i % 2 ? "active = false;\n" : "active = true;\n");
        Jotwell::Printf{Jotwell::M}("statement %d", i);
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
    clock.advance(SimpleTime::Duration::Hour);
    EXPECT_FALSE(Admin::config().keep) << "the file is not read again";

    Admin::pullable(true);
    EXPECT_TRUE(Admin::config().keep) << "switched on, the next snapshot reads it";
    EXPECT_EQ(500u, Admin::config().size);
}

// The wall clock set back an hour: the period is measured on the steady
// clock, so the file is read again once it has passed there.
TEST_F(ReReadTest, FileReadAgainAfterThePeriodWhenTheClockIsSetBack)
{
    StoppedClock clock;
    write_config("active = false;\n");
    open_pulling(SimpleTime::Duration::Second);
    Jotwell::Printf{Jotwell::M}("off");
    write_config("active = true;\n");
    clock.clock().step(-SimpleTime::Duration::Hour);
    clock.advance(SimpleTime::Duration::Second);
    Jotwell::Printf{Jotwell::M}("read after a second");
    EXPECT_EQ(std::vector<std::string>{"read after a second"}, messages());
}

TEST_F(ReReadTest, XmlFlagChoosesTheDefaultExtension)
{
    NameEnv env(Env{nullptr, nullptr, nullptr, nullptr, "1"});
    open_service("svc", std::string());
    EXPECT_EQ("xml", Admin::logext());
    Jotwell::Printf{Jotwell::Assert}("as XML");
    Admin::logext("log");
    EXPECT_EQ("log", Admin::logext());
    Jotwell::Printf{Jotwell::Assert}("as text");
    close_service();
    ASSERT_EQ(1u, logs("xml").size());
    EXPECT_NE(std::string::npos, test_support::read_text(logs("xml")[0]).find(">\nas XML\n</Msg>"));
    EXPECT_EQ(std::vector<std::string>{"as text"}, messages());
}

TEST(EditableConfigTest, ALaggingCheapClockNeverSkipsTheFirstReading)
{
    // A statement's decision by summary must not skip the first reading: a new
    // service whose file turns tracing on states its first statement, even
    // just after a second begins, while the host's cheap clock may still
    // show the second before (by up to a tick: 16 ms on Windows).
    const SimpleTime::Duration after = SimpleTime::Duration::Millisecond * 0.5;
    const SimpleTime::Duration lag = SimpleTime::Duration::Millisecond * 16;
    const SimpleTime::Duration minute = SimpleTime::Duration::Minute;
    test_support::TempDir dir;
    test_support::write_file(dir / "svc_trace.ini", "active = true;\n");
    StoppedClock clock;
    clock.just_after_a_second(after, lag);
    LogosInfo info("svc", "log", dir.lib(), dir.lib() + "\\svc_trace.ini");
    EditableConfig config(&info, true, minute);
    bool active = false;
    if (!config.decide_by_summary(M, active)) active = config.snapshot().value.active;
    EXPECT_TRUE(active) << "the first statement was decided without reading the file";
}

namespace {

// Returns once count has grown, so that a writer's burst of edits
// overlaps the readers' work.
void wait_for_more(const std::atomic<long>& count)
{
    const long before = count.load();
    test_support::wait_until([&] { return count.load() != before; });
}

} // namespace

TEST(EditableConfigTest, SummaryDecisionNeverMixesTwoRecords)
{
    // Each record alone refuses an M statement; a decision that read
    // active from one and the threshold from the other would accept it.
    LogosInfo info("svc", "log", ".", "none.ini");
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
            if (config.decide_by_summary(M, active)) {
                ++decided;
                if (active) ++accepted;
            }
        }
    };
    std::thread r1(reader), r2(reader);
    for (int n = 0; n < 20000; ++n) {
        // A reader decides by summary only between edits: now and then, wait
        // until the readers have decided again.
        if (n % 200 == 0) wait_for_more(decided);
        EditableConfig::Holder::Edit e(config);
        e.set_value(n % 2 ? on_but_high : off_but_low);
    }
    const long decided_while_editing = decided.load();
    stop = true;
    r1.join();
    r2.join();
    EXPECT_GT(decided_while_editing, 0);
    EXPECT_EQ(0, accepted.load());
}
