// The statements' off gate and its keeper.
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

// The wall second in which the gate was last opened. Its seconds are wall
// seconds reckoned from then, and the gate reads the wall clock as it is:
// set back below this second, it would keep refusing until the clock came
// round to its second again, and the configuration file unread meanwhile.
// The gate does not look (a statement that is off must not pay for a rare
// event); the slower roads that run anyway do, and close it: an off
// statement that reaches the library, and a written record's
// once-a-second look.
std::atomic<std::time_t> opened_in{0};

// The host's coarse wall clock, which the gate reads too; set with the
// first service's enlisting, before the gate opens. Until then a clock
// that is never before any second.
std::atomic<std::time_t (*)(std::time_t*)> host_clock{&unknown_time};

} // namespace

namespace Detail {

// Constant-initialised: closed, before any unit's constructor runs.
OffGate off_gate{{0}, &unknown_time};

} // namespace Detail

namespace {

using Detail::off_gate;

std::atomic<std::uint32_t> closings{0};
// The closed word the last opening failed on: nothing it rests on has
// changed while the word still reads so, so trying again is no use.
std::atomic<std::uint64_t> failed_on{~std::uint64_t(0)};

// The services, under a lock that records the process id of its holder,
// so that a child made by fork while a thread of its parent held it takes
// it anew rather than waiting for a thread it does not have.
// Set under the lock by the first service's enlisting, with the gate's
// clock: the default service's, while the library starts, before any
// thread can state a statement through it.
bool clock_set = false;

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
    // An exchange, not a store: every closing then heads or continues one
    // release sequence, so an opening that read a word after it sees the
    // changes of all closings before it, not only of the last one.
    off_gate.word.exchange(count, std::memory_order_seq_cst);
}

void enlist(Logos* logos)
{
#if defined(JOTWELL_TEST_SEAMS)
    // A test clock put in place from now on closes the word too.
    SimpleTime::ClockOverride::on_replace.store(&close, std::memory_order_seq_cst);
#endif
    hold();
    if (!clock_set) {
        host_clock.store(Kitbase::Native::Os::coarse_clock(), std::memory_order_relaxed);
        off_gate.clock = host_clock.load(std::memory_order_relaxed);
        clock_set = true;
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
    // A gate opened before the wall clock was set back, or whose second has
    // come on a wall clock set forward while no re-reading is due (the
    // statements that come here would keep coming): closed, to be worked
    // out anew from the clock as it is now.
    const std::time_t wall = host_clock.load(std::memory_order_relaxed)(nullptr);
    const std::uint64_t seen = off_gate.word.load(std::memory_order_seq_cst);
    if (wall < opened_in.load(std::memory_order_relaxed) ||
        ((seen >> 32) != 0 && static_cast<std::int64_t>(wall) >= static_cast<std::int64_t>(seen & 0xFFFFFFFFu)))
        close();
    // Read before the facts: a closing after this read makes the exchange
    // below fail, and one before it is seen with the change it follows.
    std::uint64_t closed = off_gate.word.load(std::memory_order_seq_cst);
    if ((closed >> 32) != 0 || closed == failed_on.load(std::memory_order_relaxed)) return;
    if (!try_hold()) return;
    bool provable = !EnvFlags::echo() && !services().empty();
#if defined(JOTWELL_TEST_SEAMS)
    // The host's clock that the gate reads is not the one a test put in place.
    if (SimpleTime::ClockOverride::replacement.load(std::memory_order_seq_cst)) provable = false;
#endif
    std::int32_t floor = INT32_MAX;
    std::int64_t due_from = LLONG_MAX;
    for (Logos* logos : services()) {
        if (!provable) break;
        std::int32_t its_floor = 0;
        std::int64_t its_due_from = 0;
        provable = logos->gate_floor(its_floor, its_due_from);
        floor = std::min(floor, its_floor);
        due_from = std::min(due_from, its_due_from);
    }
    release();
    // The coarse clock may lag by a tick: it shows that a second has come,
    // never that it has not, so only a reading before the second ahead of
    // the due one proves "not yet due". Re-reading goes by the steady
    // clock, the gate by the wall clock: the steady seconds left until
    // then, counted from a wall second read now, less one for the two
    // readings' lags. While the wall clock runs as the steady one does, the
    // gate refuses nothing past the due moment; set forward, it lets
    // statements through sooner; set back, it is closed (above). A gate
    // that would refuse nothing now is not opened: it would only send every
    // statement here to be closed and worked out again.
    std::int64_t until = LLONG_MAX;
    if (due_from != LLONG_MAX) {
        const std::int64_t left = due_from - 1 - SimpleTime::coarse_steady_seconds();
        until = left > 1 ? static_cast<std::int64_t>(wall) + left - 1 : 0;
    }
    // The word holds a floor of 1 or more (0 reads as closed), and seconds
    // in 32 bits: no later second than the word and the host's time can
    // both hold (a 32-bit time ends in 2038), and no opening while the
    // host's clock is past them.
    const std::int64_t latest =
        std::min<std::int64_t>(0xFFFFFFFF, static_cast<std::int64_t>(std::numeric_limits<std::time_t>::max()));
    const std::int64_t now = static_cast<std::int64_t>(wall);
    if (!provable || floor <= 0 || until <= 0 || now >= latest) {
        failed_on.store(closed, std::memory_order_relaxed);
        return;
    }
    const std::uint32_t until_word = static_cast<std::uint32_t>(std::min(until, latest));
    const std::uint64_t open = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(floor)) << 32) | until_word;
    // Before the gate opens: a statement that sees it open sees this second.
    opened_in.store(wall, std::memory_order_seq_cst);
    off_gate.word.compare_exchange_strong(closed, open, std::memory_order_seq_cst);
}

void notice_wall_clock()
{
    // Only an open gate can hold anything off; a closed one is worked out
    // anew by the next statement that comes to the library.
    if ((off_gate.word.load(std::memory_order_relaxed) >> 32) == 0) return;
    if (host_clock.load(std::memory_order_relaxed)(nullptr) < opened_in.load(std::memory_order_relaxed)) close();
}

#if defined(JOTWELL_TEST_SEAMS)
void replace_host_clock_for_test(std::time_t (*clock)(std::time_t*))
{
    std::time_t (*const host)(std::time_t*) = clock ? clock : Kitbase::Native::Os::coarse_clock();
    host_clock.store(host, std::memory_order_relaxed);
    hold();
    if (clock_set) off_gate.clock = host;
    release();
}
#endif

} // namespace OffGateKeeper
} // namespace Jotwell
