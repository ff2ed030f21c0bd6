// Statements and scopes' Open records decided off before the ordinary
// road: every change that can turn one on reaches the next one, whichever
// thread made it, and a configuration file is still read by the first one
// after its period.
#include "trace_fixture.h"

#include "jotwell/runtime/editable_config.h"
#include "jotwell/runtime/off_gate_keeper.h"

#include <jotwell/off_gate.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Jotwell;
using trace_test::ServiceTest;

struct AcceptAll : Admin::IsActive {
    bool operator()(const Importance&, Logger::Tag, const Config&, Context::Data*) const override { return true; }
};

// The two roads to the off gate: a plain statement, decided in the
// caller's code, and a scope's Open record (a call's, which takes any
// importance). Each writes its text as its first record; a scope writes its
// Close record after it.
struct Stating {
    const char* name;
    void (*state)(const Importance& importance, const char* text);
    std::size_t records;
};

void plain_statement(const Importance& importance, const char* text) { Printf{importance}("%s", text); }

void scope_open(const Importance& importance, const char* text)
{
    Context::LowLevelAPI::before_outgoing_call(importance, text, importance, text);
    Context::LowLevelAPI::after_outgoing_call(Context::LowLevelAPI::Call(), Context::SubFields());
}

const Stating statings[] = {{"statement", &plain_statement, 1}, {"scope's Open", &scope_open, 2}};

class OffGateTest : public ServiceTest {
protected:
    void SetUp() override
    {
        // The process's own service stands aside for the test's; left to
        // fall due for re-reading it would keep every statement on the
        // ordinary road, and nothing here would reach the off gate.
        real_ = LibraryState::default_logos();
        {
            EditableConfig::Edit off(real_->config());
        }
    }
    void TearDown() override
    {
        close_service();
        EditableConfig::Edit on(real_->config());
        on.set_pullable(true);
    }

    // States one that is off, after which the off gate refuses the
    // importance: the precondition of every case here.
    void settle_off(const Stating& how, const Importance& importance)
    {
        how.state(importance, "off");
        ASSERT_TRUE(Detail::off_gate.refuses(importance)) << "the off gate never opened";
    }

    // The service's records: texts, each written once as a first record.
    void expect_written(const Stating& how, const std::vector<std::string>& texts)
    {
        const std::vector<std::string> got = messages();
        ASSERT_EQ(texts.size() * how.records, got.size());
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], got[i * how.records]);
    }

    void remove_logs()
    {
        for (const auto& f : logs()) std::filesystem::remove(f);
    }

    Logos* real_ = nullptr;
};

// A change made on another thread, then one statement on this one.
TEST_F(OffGateTest, ChangeOnAnotherThreadReachesTheNextStatement)
{
    const struct {
        const char* name;
        std::function<void()> before; // on this thread, before the check opens
        std::function<void()> change; // on another thread
        const Importance& statement;  // off before the change, on after it
    } cases[] = {
        {"active", [] {}, [] { Admin::active(true); }, M},
        {"threshold lowered",
         [] {
             Admin::active(true);
             Admin::importance(L);
         },
         [] { Admin::importance(S); }, S},
        {"whole record", [] {},
         [] {
             Config c;
             c.active = true;
             c.importance = XS;
             Admin::config(c);
         },
         S},
        {"configuration text", [] {}, [] { EXPECT_TRUE(Admin::config(std::string("active = true;\n"))); }, M},
    };
    for (const Stating& how : statings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(how.name) + ", " + c.name);
            open_service("svc");
            c.before();
            settle_off(how, c.statement);
            std::thread other(c.change);
            other.join();
            EXPECT_FALSE(Detail::off_gate.refuses(c.statement));
            how.state(c.statement, "after the change");
            close_service();
            expect_written(how, {"after the change"});
            remove_logs();
        }
    }
}

TEST_F(OffGateTest, FilterInstalledAndRemoved)
{
    for (const Stating& how : statings) {
        SCOPED_TRACE(how.name);
        open_service("svc");
        settle_off(how, XS);
        Admin::is_active(std::unique_ptr<const Admin::IsActive>(new AcceptAll));
        how.state(XS, "through the filter");
        Admin::is_active(nullptr);
        settle_off(how, XS);
        Admin::is_active(std::unique_ptr<const Admin::IsActive>(new AcceptAll));
        how.state(XS, "through it again");
        Admin::is_active(nullptr);
        close_service();
        expect_written(how, {"through the filter", "through it again"});
        remove_logs();
    }
}

TEST_F(OffGateTest, EchoSwitchedOnWritesTheOffStatementsEchoLines)
{
    for (const Stating& how : statings) {
        SCOPED_TRACE(how.name);
        open_service("svc");
        settle_off(how, XS);
        test_support::CaptureCout out;
        {
            test_support::EchoOn echo;
            how.state(XS, "off, but echoed");
        }
        EXPECT_NE(std::string::npos, out.text().find("active_logos, returning nil")) << out.text();
    }
}

// A device comes into being and is routed to on one thread while another
// thread states off statements on the default service all along.
TEST_F(OffGateTest, DeviceRoutedWhileAnotherThreadStates)
{
    const std::filesystem::path file = dir / "dev_trace.ini";
    test_support::write_file(file, "active = true;\n");
    for (const Stating& how : statings) {
        SCOPED_TRACE(how.name);
        open_service("svc");
        settle_off(how, M);
        std::atomic<bool> stop{false};
        std::atomic<int> stated{0};
        std::thread other([&] {
            while (!stop.load()) {
                how.state(M, "off on the default service");
                stated.fetch_add(1);
            }
        });
        while (stated.load() == 0) std::this_thread::yield();
        {
            Context::Device device("dev", "log", dir.lib(), test_support::library_path(file));
            Context::WithDevice routed(device);
            how.state(M, "on the device");
        }
        stop.store(true);
        other.join();
        close_service();
        expect_written(how, {"on the device"});
        remove_logs();
    }
}

// The first statement after the period reads the file that turns tracing
// on, although the statements before it were decided in the caller's code.
TEST_F(OffGateTest, ConfigurationFileReadAtTheFirstStatementAfterItsPeriod)
{
    const std::filesystem::path file = dir / "svc_trace.ini";
    const SimpleTime::Duration period = SimpleTime::Duration::Second * 3.0;
    for (const Stating& how : statings) {
        SCOPED_TRACE(how.name);
        std::filesystem::remove(file);
        open_service("svc", "log", std::string(), test_support::library_path(file), true, period);
        // The first snapshot reads the file (there is none yet); on a
        // machine quick enough, the check then opens until a second before
        // the period may have run out. Nothing here depends on whether it
        // did.
        how.state(M, "off");
        const SimpleTime::Duration read_by = SimpleTime::steady_now();
        test_support::write_file(file, "active = true;\n");
        // Wait for the period to pass on the clock periods are measured
        // on; nothing is stated meanwhile.
        while (SimpleTime::steady_now() + -read_by < period) std::this_thread::yield();
        how.state(M, "first after the period");
        close_service();
        expect_written(how, {"first after the period"});
        remove_logs();
    }
}

// The host's wall clock an hour behind the real one, or an hour ahead.
std::time_t an_hour_ago(std::time_t* out)
{
    const std::time_t t = std::time(nullptr) - 3600;
    if (out) *out = t;
    return t;
}

// The wall clock set back an hour while the gate refuses off statements
// until a second reckoned on it. The gate does not look (that would cost
// every off statement); the next record's once-a-second look does, and
// closes it, so that neither the statements nor the configuration file
// are held off for the hour; the ordinary road then works it out anew
// from the clock as it is. Here only the gate's clock is set back, not
// the records' own, so the look comes with the records' count, at the
// latest a thousand records on. Set forward again, past its second, the
// gate refuses nothing until worked out anew.
TEST_F(OffGateTest, WallClockSetBackOrForwardLeavesNoStatementHeldOff)
{
    const std::filesystem::path file = dir / "svc_trace.ini";
    // Records on (L), statements off (M).
    const int records_between_looks = 1000;
    for (const Stating& how : statings) {
        SCOPED_TRACE(how.name);
        test_support::write_file(file, "active = true; importance = '>=';\n");
        open_service("svc", "log", std::string(), test_support::library_path(file), true, SimpleTime::Duration::Minute);
        settle_off(how, M);
        OffGateKeeper::replace_host_clock_for_test(&an_hour_ago);
        int written = 0;
        while (Detail::off_gate.refuses(M) && written <= records_between_looks) {
            Printf{L}("on");
            ++written;
        }
        EXPECT_FALSE(Detail::off_gate.refuses(M)) << "still refusing after " << written << " records";
        how.state(M, "off");
        EXPECT_TRUE(Detail::off_gate.refuses(M)) << "not opened again on the clock set back";
        OffGateKeeper::replace_host_clock_for_test(nullptr);
        EXPECT_FALSE(Detail::off_gate.refuses(M));
        how.state(M, "off");
        EXPECT_TRUE(Detail::off_gate.refuses(M)) << "not opened again on the clock set forward";
        close_service();
        const std::vector<std::string> got = messages();
        EXPECT_EQ(static_cast<std::size_t>(written), got.size());
        for (const std::string& m : got) EXPECT_EQ("on", m);
        remove_logs();
    }
}

// A host clock whose seconds no longer fit the gate's 32 bits: the word
// stays closed.
std::time_t far_future(std::time_t* out)
{
    const std::time_t t = static_cast<std::time_t>(0x100000000LL);
    if (out) *out = t;
    return t;
}

TEST_F(OffGateTest, NoOpeningWhileTheHostClockIsPastWhatTheWordHolds)
{
    if (sizeof(std::time_t) < 8) GTEST_SKIP() << "the host's seconds end before the word's";
    OffGateKeeper::replace_host_clock_for_test(&far_future);
    open_service("svc");
    plain_statement(XS, "off");
    OffGateKeeper::replace_host_clock_for_test(nullptr);
    EXPECT_EQ(0u, Detail::off_gate.word.load() >> 32);
    close_service();
}

std::time_t fake_now = 0;
std::time_t fake_clock(std::time_t* out)
{
    if (out) *out = fake_now;
    return fake_now;
}

// The gate's own arithmetic, on words as the keeper makes them.
TEST(OffGate, RefusesOnlyPlainStatementsBelowFloorBeforeUntil)
{
    const auto open = [](std::uint32_t floor, std::uint32_t until) {
        return (static_cast<std::uint64_t>(floor) << 32) | until;
    };
    const struct {
        const char* name;
        std::uint64_t word;
        std::time_t now;
        Importance importance;
        bool refused;
    } cases[] = {
        {"plain, below floor, before until", open(3, 1000), 999, {2, 0, nullptr, 0}, true},
        {"level 0", open(3, 1000), 999, {0, 0, nullptr, 0}, true},
        {"at floor", open(3, 1000), 999, {3, 0, nullptr, 0}, false},
        {"the until second itself", open(3, 1000), 1000, {2, 0, nullptr, 0}, false},
        {"past until", open(3, 1000), 5000, {2, 0, nullptr, 0}, false},
        {"warning", open(5, 1000), 999, {2, 1, nullptr, 0}, false},
        {"error", open(5, 1000), 999, {2, 2, nullptr, 0}, false},
        {"assertion", open(5, 1000), 999, {0, 3, nullptr, 0}, false},
        {"severity 5", open(5, 1000), 999, {0, 5, nullptr, 0}, false},
        {"severity -1", open(5, 1000), 999, {0, -1, nullptr, 0}, false},
        {"negative level", open(5, 1000), 999, {-1, 0, nullptr, 0}, false},
        {"closed, the closings above now", 2000, 999, {0, 0, nullptr, 0}, false},
        {"never due", open(3, 0xFFFFFFFFu), 0x7FFFFFFF, {1, 0, nullptr, 0}, true},
        {"seconds before 1970", open(3, 1000), -5, {1, 0, nullptr, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Detail::OffGate gate{{c.word}, &fake_clock};
        fake_now = c.now;
        EXPECT_EQ(c.refused, gate.refuses(c.importance));
    }
}

} // namespace
