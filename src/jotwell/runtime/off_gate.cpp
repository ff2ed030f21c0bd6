// The statements' inline check and its keeper.
#include "jotwell/runtime/off_gate_keeper.h"

#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/logos.h"
#include "kitbase/native/os.h"
#include "simpletime/clock_override.h"

#include <jotwell/off_gate.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace Jotwell {

namespace {

std::time_t unknown_time(std::time_t* out)
{
    const std::time_t latest = std::numeric_limits<std::time_t>::max();
    if (out) *out = latest;
    return latest;
}

// The wall second in which the words were last opened. Their seconds are
// wall seconds reckoned from then, and the checks read the wall clock as it
// is: set back below this second, it would keep them refusing until it came
// round to theirs again, and the configuration file unread meanwhile. The
// checks do not look (a statement that is off must not pay for a rare
// event); the slower roads that run anyway do, and close the words: an off
// statement that reaches the library, and a written record's once-a-second
// look.
std::atomic<std::time_t> opened_in{0};

// The host's coarse wall clock, which the checks read too; set with the
// first service's enlisting, before any word opens. Until then a clock
// that is never before any second.
std::atomic<std::time_t (*)(std::time_t*)> host_clock{&unknown_time};

} // namespace

namespace Detail {

// Constant-initialised: closed, before any unit's constructor runs.
QuickGate quick_gate{{0}, &unknown_time};
StatementGate statement_gate{{StatementGate::closed_floor}, &unknown_time};
FirstOffGate off_gate{{0}, {&unknown_time}};

} // namespace Detail

namespace {

using Detail::FirstOffGate;
using Detail::off_gate;
using Detail::quick_gate;
using Detail::QuickGate;
using Detail::statement_gate;
using Detail::StatementGate;

std::atomic<std::uint32_t> closings{0};
// The closed word the last opening failed on: nothing it rests on has
// changed while the word still reads so, so trying again is no use.
std::atomic<std::uint64_t> failed_on{~std::uint64_t(0)};

// The services, under a lock that records the process id of its holder,
// so that a child made by fork while a thread of its parent held it takes
// it anew rather than waiting for a thread it does not have.
// Set under the lock, with the second form's clock, before its first
// opening.
bool clock_set = false;
// Set under the lock by the first service's enlisting, with the check's
// clock: the default service's, while the library starts, before any
// thread can state a statement through it.
bool quick_clock_set = false;

std::vector<Logos*>& services()
{
    static std::vector<Logos*>* list = new std::vector<Logos*>(); // outlives every unit's stop
    return *list;
}
std::atomic<int> holder{0};

bool try_hold()
{
    const int process = Kitbase::Native::Os::process_id();
    int seen = 0;
    if (holder.compare_exchange_strong(seen, process, std::memory_order_acquire)) return true;
    return seen != process && holder.compare_exchange_strong(seen, process, std::memory_order_acquire);
}

void hold()
{
    while (!try_hold()) std::this_thread::yield();
}

void release() { holder.store(0, std::memory_order_release); }

} // namespace

namespace OffGateKeeper {

void close()
{
    const std::uint32_t count = closings.fetch_add(1, std::memory_order_relaxed) + 1;
    // Exchanges, not stores: every closing then heads or continues one
    // release sequence, so an opening that read a word after it sees the
    // changes of all closings before it, not only of the last one.
    quick_gate.word.exchange(count, std::memory_order_seq_cst);
    statement_gate.word.exchange((static_cast<std::uint64_t>(count) << 32) | StatementGate::closed_floor,
                                 std::memory_order_seq_cst);
    off_gate.word.exchange(count, std::memory_order_seq_cst);
}

void enlist(Logos* logos)
{
    // A test clock put in place from now on closes the word too.
    SimpleTime::ClockOverride::on_replace.store(&close, std::memory_order_seq_cst);
    hold();
    if (!quick_clock_set) {
        host_clock.store(Kitbase::Native::Os::coarse_clock(), std::memory_order_relaxed);
        quick_gate.clock = host_clock.load(std::memory_order_relaxed);
        quick_clock_set = true;
    }
    try {
        services().push_back(logos);
    } catch (...) {
        release();
        throw;
    }
    release();
    close();
}

void leave(Logos* logos)
{
    hold();
    std::vector<Logos*>& list = services();
    list.erase(std::remove(list.begin(), list.end(), logos), list.end());
    release();
    close();
}

void reopen()
{
    // Words opened before the wall clock was set back, or whose second has
    // come on a wall clock set forward while no re-reading is due (the
    // statements that come here would keep coming): closed, to be worked
    // out anew from the clock as it is now.
    const std::time_t wall = host_clock.load(std::memory_order_relaxed)(nullptr);
    const std::uint64_t seen = statement_gate.word.load(std::memory_order_seq_cst);
    if (wall < opened_in.load(std::memory_order_relaxed) ||
        (static_cast<std::uint32_t>(seen) != StatementGate::closed_floor &&
         static_cast<std::int64_t>(wall) >= static_cast<std::int64_t>(seen >> 32)))
        close();
    // Read before the facts: a closing after this read makes the exchange
    // below fail, and one before it is seen with the change it follows.
    std::uint64_t closed = statement_gate.word.load(std::memory_order_seq_cst);
    std::uint64_t first_closed = off_gate.word.load(std::memory_order_seq_cst);
    std::uint64_t quick_closed = quick_gate.word.load(std::memory_order_seq_cst);
    if (static_cast<std::uint32_t>(closed) != StatementGate::closed_floor ||
        closed == failed_on.load(std::memory_order_relaxed))
        return;
    if (!try_hold()) return;
    // Written once, under the lock, before any opening: a thread that
    // opens later took the lock after this one let it go, and a statement
    // that sees an open word sees the pointer.
    if (!clock_set) {
        statement_gate.clock = host_clock.load(std::memory_order_relaxed);
        clock_set = true;
    }
    bool provable = !EnvFlags::echo() && !SimpleTime::ClockOverride::replacement.load(std::memory_order_seq_cst) &&
                    !services().empty();
    std::int32_t floor = INT32_MAX;
    std::int64_t due_from = LLONG_MAX;
    for (Logos* logos : services()) {
        if (!provable) break;
        std::int32_t its_floor = 0;
        std::int64_t its_due_from = 0;
        provable = logos->quick_floor(its_floor, its_due_from);
        floor = std::min(floor, its_floor);
        due_from = std::min(due_from, its_due_from);
    }
    release();
    // The coarse clock may lag by a tick: it shows that a second has come,
    // never that it has not, so only a reading before the second ahead of
    // the due one proves "not yet due". Re-reading goes by the steady
    // clock, the checks by the wall clock: the steady seconds left until
    // then, counted from a wall second read now, less one for the two
    // readings' lags. While the wall clock runs as the steady one does, the
    // words refuse nothing past the due moment; set forward, they let
    // statements through sooner; set back, they are closed (above).
    // A word that would refuse nothing now is not opened: it would only
    // send every statement here to be closed and worked out again.
    std::int64_t until = LLONG_MAX;
    if (due_from != LLONG_MAX) {
        const std::int64_t left = due_from - 1 - SimpleTime::coarse_steady_seconds();
        until = left > 1 ? static_cast<std::int64_t>(wall) + left - 1 : 0;
    }
    if (!provable || floor == INT32_MIN || until <= 0) {
        failed_on.store(closed, std::memory_order_relaxed);
        return;
    }
    // No later second than the word and the host's time can both hold
    // (a 32-bit time ends in 2038); a later one is never told apart.
    const std::int64_t latest =
        std::min<std::int64_t>(0xFFFFFFFF, static_cast<std::int64_t>(std::numeric_limits<std::time_t>::max()));
    const std::uint32_t until_word = static_cast<std::uint32_t>(std::min(until, latest));
    const std::uint64_t open = (static_cast<std::uint64_t>(until_word) << 32) | static_cast<std::uint32_t>(floor);
    // Before any word opens: a check that sees one open sees this second.
    opened_in.store(wall, std::memory_order_seq_cst);
    statement_gate.word.compare_exchange_strong(closed, open, std::memory_order_seq_cst);
    // The check's word, from the same facts, where it can say them: a
    // floor of 1 or more, and a host clock whose seconds fit its 32 bits.
    const std::int64_t now = static_cast<std::int64_t>(quick_gate.clock(nullptr));
    if ((quick_closed >> 32) == 0 && floor > 0 && now < static_cast<std::int64_t>(0xFFFFFFFF)) {
        const std::uint64_t quick_open = (static_cast<std::uint64_t>(floor) << 32) | until_word;
        quick_gate.word.compare_exchange_strong(quick_closed, quick_open, std::memory_order_seq_cst);
    }
    // The first form's word, from the same facts. Its own closings fail
    // this exchange as they fail the one above.
    if ((first_closed >> 32) != 0) return;
    const std::uint64_t first_open =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(floor) ^ FirstOffGate::level_bias) << 32) | until_word;
    off_gate.clock.store(host_clock.load(std::memory_order_relaxed), std::memory_order_relaxed);
    off_gate.word.compare_exchange_strong(first_closed, first_open, std::memory_order_seq_cst);
}

void notice_wall_clock()
{
    // Only an open word can hold anything off; a closed one is worked out
    // anew by the next statement that comes to the library.
    if (static_cast<std::uint32_t>(statement_gate.word.load(std::memory_order_relaxed)) == StatementGate::closed_floor)
        return;
    if (host_clock.load(std::memory_order_relaxed)(nullptr) < opened_in.load(std::memory_order_relaxed)) close();
}

#if defined(JOTWELL_TEST_SEAMS)
void replace_host_clock_for_test(std::time_t (*clock)(std::time_t*))
{
    std::time_t (*const host)(std::time_t*) = clock ? clock : Kitbase::Native::Os::coarse_clock();
    host_clock.store(host, std::memory_order_relaxed);
    hold();
    if (quick_clock_set) quick_gate.clock = host;
    if (clock_set) statement_gate.clock = host;
    release();
    if (off_gate.clock.load(std::memory_order_relaxed) != &unknown_time)
        off_gate.clock.store(host, std::memory_order_relaxed);
}
#endif

} // namespace OffGateKeeper
} // namespace Jotwell
