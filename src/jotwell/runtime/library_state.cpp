// The library's start and stop, and the objects they create.
#include "jotwell/runtime/library_state.h"

#include "jotwell/env/echo.h"
#include "jotwell/runtime/logos.h"
#include "kitbase/native/os.h"

#include <jotwell/kitbase/portable.h>
#include <jotwell/simpletime.h>

#include <atomic>
#include <vector>

namespace Jotwell {

namespace {

// The multi-threading placeholder: kept for the start's shape, no behaviour.
struct MtInitExit {};

MtInitExit* mt_init_exit_ptr = nullptr;
Kitbase::Portable::ProcessInitExit* process_init_exit_ptr = nullptr;
std::atomic<Kitbase::Native::Tls*> data_ptr{nullptr};
bool is_started = false;

// The slot is kept, not freed: a thread may be between reading the
// pointer and asking the slot. Reached from a static pointer, so never
// taken for a leak.
void retire(Kitbase::Native::Tls* slot)
{
    static std::vector<Kitbase::Native::Tls*>* retired = new std::vector<Kitbase::Native::Tls*>;
    if (slot) retired->push_back(slot);
}

} // namespace

std::atomic<Logos*> LibraryObjects::default_logos{nullptr};

Kitbase::Native::Tls* LibraryState::tls_data() { return data_ptr.load(std::memory_order_acquire); }
bool LibraryState::started() { return is_started; }

void LibraryState::start()
{
    JOTWELL_ECHO(2915, "Hello Jotwell {");

    JOTWELL_ECHO(2921, "JotwellInitExit::init, before new Mt::InitExit");
    mt_init_exit_ptr = new MtInitExit;
    JOTWELL_ECHO(2923, "JotwellInitExit::init, after  new Mt::InitExit");

    JOTWELL_ECHO(2930, "JotwellInitExit::init, before new XxxInitExit");
    process_init_exit_ptr = new Kitbase::Portable::ProcessInitExit;
    JOTWELL_ECHO(2932, "JotwellInitExit::init, after  new XxxInitExit");

    JOTWELL_ECHO(2941, "JotwellInitExit::init, Importance constants");
    set_importance_constants();

    JOTWELL_ECHO(2958, "JotwellInitExit::init, before logos_ptr = new Logos");
    Logos* logos =
        new Logos(std::string(), std::string(), std::string(), std::string(), true, SimpleTime::Duration::Minute);
    LibraryObjects::default_logos.store(logos, std::memory_order_release);
    JOTWELL_ECHO(2962, "JotwellInitExit::init, logos_ptr is logos=" << static_cast<const void*>(logos));

    JOTWELL_ECHO(2968, "JotwellInitExit::init, before new TlsData");
    data_ptr.store(new Kitbase::Native::Tls, std::memory_order_release);
    JOTWELL_ECHO(2970, "JotwellInitExit::init, after  new TlsData");

    is_started = true;
    JOTWELL_ECHO(2985, "} Hello Jotwell");
}

void LibraryState::stop()
{
    JOTWELL_ECHO(2993, "Goodbye Jotwell {");
    is_started = false;

    // Other threads may still be tracing (a program's detached threads
    // while main returns): whatever they may have read a pointer to stays
    // valid. They find no slot and no default service from here on.
    // Threads that still hold a Context::Data keep it: it is theirs.
    JOTWELL_ECHO(3005, "JotwellInitExit::exit, before delete data_ptr");
    retire(data_ptr.exchange(nullptr, std::memory_order_acq_rel));
    JOTWELL_ECHO(3007, "JotwellInitExit::exit, after  delete data_ptr");

    // Every service (devices' too) waits for its records in flight and
    // closes its log file; later statements find it stopped. The default
    // one stays on the services' record for the rest of the process.
    JOTWELL_ECHO(3012, "JotwellInitExit::exit, before delete logos_ptr");
    LibraryObjects::default_logos.store(nullptr, std::memory_order_release);
    Logos::stop_all();
    // No record file is written from here on: SIGXFSZ goes back to its
    // default if the library set it aside.
    Kitbase::Native::Os::restore_file_size_signal();

    JOTWELL_ECHO(3018, "JotwellInitExit::exit, before delete ProcessInitExit_ptr");
    delete process_init_exit_ptr;
    process_init_exit_ptr = nullptr;
    JOTWELL_ECHO(3020, "JotwellInitExit::exit, after  delete ProcessInitExit_ptr");

    JOTWELL_ECHO(3025, "JotwellInitExit::exit, before delete MtInitExit_ptr");
    delete mt_init_exit_ptr;
    mt_init_exit_ptr = nullptr;
    JOTWELL_ECHO(3027, "JotwellInitExit::exit, after  delete MtInitExit_ptr");

    JOTWELL_ECHO(3031, "} Goodbye Jotwell");
}

} // namespace Jotwell
