// Kitbase::MT::Pullable: whole snapshots while other threads edit and
// pull, and pulls that come when they are due.
#include "kitbase/mt/pullable.h"
#include "kitbase/native/os.h"
#include "test_support.h"

#include <jotwell/kitbase/native.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#if !defined(_WIN32)
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using test_support::StoppedClock;

namespace {

// Returns once count has grown, so that a writer's burst of edits
// overlaps the readers' work.
void wait_for_more(const std::atomic<long>& count)
{
    const long before = count.load();
    test_support::wait_until([&] { return count.load() != before; });
}

// A record of many words, each set to the same number by every writer, so
// that a copy mixing two writes shows. An odd count of 32-bit words, so
// that its last part fills no 64-bit word.
struct Stamps {
    std::uint32_t word[25] = {};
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
        const std::uint32_t next = ++pulls;
        for (std::uint32_t& w : s.word) w = next;
        return true;
    }
    std::atomic<std::uint32_t> pulls{0};
};

// The two ways to read a holder: the whole state, or the value alone.
const struct Reading {
    const char* what;
    Stamps (*read)(StampSource&);
} readings[] = {
    {"snapshot", [](StampSource& s) { return s.snapshot().value; }},
    {"snapshot_value",
     [](StampSource& s) {
         Stamps v;
         s.snapshot_value(v);
         return v;
     }},
};

} // namespace

TEST(PullableTest, SnapshotsAreWhollyBeforeOrAfterEachEditAndPull)
{
    StampSource source;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0}, seen{0}, went_back{0}, torn_values{0};
    auto reader = [&] {
        std::uint32_t last_pullable_off = 0;
        while (!stop.load()) {
            const StampSource::State s = source.snapshot();
            ++seen;
            if (!s.value.whole()) ++torn;
            if (!s.pullable) {
                // Edits only ever raise the numbers.
                if (s.value.word[0] < last_pullable_off) ++went_back;
                last_pullable_off = s.value.word[0];
            }
        }
    };
    // The value alone, taken the hot path's way.
    auto value_reader = [&] {
        while (!stop.load()) {
            Stamps v;
            source.snapshot_value(v);
            ++seen;
            if (!v.whole()) ++torn_values;
        }
    };
    std::thread r1(reader), r2(reader), r3(value_reader);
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
    r3.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(0, torn_values.load());
    EXPECT_EQ(0, went_back.load());
    EXPECT_GT(source.pulls.load(), 0u) << "the readers pulled while re-reading was on";
}

TEST(PullableTest, ACheapClockNeverHidesADuePull)
{
    // No replaced clock here: the real clock, with a period short enough to
    // pass within the test. Snapshots taken while the clock runs must come
    // to pull once the period is over, however coarse the cheap clock is.
    StampSource source;
    {
        StampSource::Edit e(source);
        e.set_period(SimpleTime::Duration::Millisecond * 20);
    }
    const std::uint32_t first = source.snapshot().value.word[0];
    EXPECT_TRUE(test_support::wait_until([&] { return source.snapshot().value.word[0] > first; }));
}

TEST(PullableTest, ALaggingCheapClockNeverPutsOffADuePull)
{
    // Just after a second begins, the host's cheap clock may still show the
    // second before (by up to a tick: 16 ms on Windows). A pull due from
    // that moment must happen at the next snapshot all the same.
    const SimpleTime::Duration after = SimpleTime::Duration::Millisecond * 0.5;
    const SimpleTime::Duration lag = SimpleTime::Duration::Millisecond * 16;
    const SimpleTime::Duration minute = SimpleTime::Duration::Minute;
    const struct {
        const char* what;
        bool pullable;
        SimpleTime::Duration period;
        void (*before)(StampSource&);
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
    for (const Reading& r : readings)
        for (const auto& c : cases) {
            StoppedClock clock;
            clock.just_after_a_second(after, lag);
            StampSource source(c.pullable, c.period);
            c.before(source);
            const Stamps first = r.read(source);
            const Stamps second = r.read(source);
            EXPECT_EQ(c.pulls_by_two_snapshots, source.pulls.load()) << r.what << ": " << c.what;
            // Each reading shows the latest pull's result.
            EXPECT_EQ(c.pulls_by_two_snapshots, second.word[24]) << r.what << ": " << c.what;
            EXPECT_EQ(1u, first.word[24]) << r.what << ": " << c.what;
        }
}

TEST(PullableTest, TheValueAloneIsTheLatestEdit)
{
    // Re-reading off and on (with a period that never runs out on the
    // stopped clock): each read after an edit shows that edit.
    for (const bool pullable : {false, true}) {
        StoppedClock clock;
        StampSource source(pullable, SimpleTime::Duration::Minute);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            {
                StampSource::Edit e(source);
                Stamps s;
                for (std::uint32_t& w : s.word) w = 100 + n;
                e.set_value(s);
                if (pullable) e.set_pullable(true);
            }
            Stamps v;
            source.snapshot_value(v);
            EXPECT_TRUE(v.whole()) << n;
            EXPECT_EQ(pullable ? source.pulls.load() : 100 + n, v.word[0]) << "pullable " << pullable << ", edit " << n;
        }
    }
}

TEST(PullableTest, AChildMadeWhileItsParentPulledPullsItself)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows makes no child processes by fork";
#else
    // Its pull waits in the parent until let go; in a child it returns.
    class Source : public Kitbase::MT::Pullable<Stamps, Kitbase::Native::Mutex> {
    public:
        Source() : Pullable(Stamps(), true, SimpleTime::Duration::Zero) {}
        bool pull(Stamps&) override
        {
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
    std::thread puller([&] { source.snapshot(); });
    while (!source.entered.load()) std::this_thread::yield();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        source.snapshot();
        ::_exit(source.pulls.load() == 1 ? 0 : 1);
    }
    source.let_go = true;
    puller.join();
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child never pulled: its parent's pull held it off";
#endif
}
