// The trace service: activity decision, statement lock, records, names.
#include "jotwell/runtime/logos.h"

#include "jotwell/env/echo.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "kitbase/native/os.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace Jotwell {

// The live services, and what a fork does with their locks. Locks are
// taken in the one order the library knows: the registry's, then every
// statement lock, then every commit queue (once its records are written),
// then every configuration lock, then every filter mutex.
struct LogosRegistry {
    Kitbase::Native::Mutex mutex;
    std::vector<Logos*> live; // under mutex

    // Never destroyed: services (and threads using them) may outlive the
    // library's static objects.
    static LogosRegistry& get()
    {
        static LogosRegistry* registry = [] {
            LogosRegistry* r = new LogosRegistry;
            Kitbase::Native::Os::set_fork_hooks(before_fork, after_fork_in_parent, after_fork_in_child);
            return r;
        }();
        return *registry;
    }

    static void before_fork()
    {
        LogosRegistry& r = get();
        r.mutex.lock();
        // A fork from inside a statement re-enters its own thread's lock.
        for (Logos* l : r.live) l->statement_lock_.lock();
        for (Logos* l : r.live) l->commit_queue_.hold_for_fork();
        for (Logos* l : r.live) l->config_.hold_for_fork();
        for (Logos* l : r.live) l->filter_mutex_.lock();
    }

    static void after_fork_in_parent()
    {
        LogosRegistry& r = get();
        for (Logos* l : r.live) l->filter_mutex_.unlock();
        for (Logos* l : r.live) l->config_.release_after_fork();
        for (Logos* l : r.live) l->commit_queue_.release_after_fork();
        for (Logos* l : r.live) l->statement_lock_.unlock();
        r.mutex.unlock();
    }

    // The child has one thread, the one that forked: no record of another
    // thread is half written, and its own statement (if it forked inside
    // one) goes on holding its lock.
    static void after_fork_in_child()
    {
        LogosRegistry& r = get();
        r.mutex.renew_after_fork();
        for (Logos* l : r.live) {
            l->filter_mutex_.renew_after_fork();
            l->config_.renew_after_fork();
            l->commit_queue_.renew_after_fork();
            l->statement_lock_.renew_after_fork();
            l->output_inherited_ = true;
        }
    }
};

// A build without group commit (to compare the two) gives its log files
// no queue: each record is then written under the statement lock.
CommitQueue* Logos::files_queue()
{
#if defined(JOTWELL_NO_GROUP_COMMIT)
    return nullptr;
#else
    return &commit_queue_;
#endif
}

Logos::Logos(const std::string& name, const std::string& logext, const std::string& logdir,
             const std::string& configfile, bool pullable, const SimpleTime::Duration& period)
    : rank_(0), info_(name, logext, logdir, configfile), has_filter_(false), depth_(0), max_depth_(0),
      log_file_(info_.factory().create(info_)), config_(&info_, pullable, period), stopped_(false),
      output_inherited_(false)
{
    commit_queue_.set_stage_lock(&statement_lock_);
    log_file_->set_commit_queue(files_queue());
    LogosRegistry& r = LogosRegistry::get();
    Kitbase::Native::Guard guard(r.mutex);
    r.live.push_back(this);
    try {
        OffGateKeeper::enlist(this);
    } catch (...) {
        // No destructor runs for a service whose constructor failed: it
        // must not stay on record.
        r.live.pop_back();
        throw;
    }
}

std::size_t Logos::live_count()
{
    LogosRegistry& r = LogosRegistry::get();
    Kitbase::Native::Guard guard(r.mutex);
    return r.live.size();
}

Logos::~Logos()
{
    {
        LogosRegistry& r = LogosRegistry::get();
        Kitbase::Native::Guard guard(r.mutex);
        r.live.erase(std::remove(r.live.begin(), r.live.end(), this), r.live.end());
    }
    leave_inherited_output();
    OffGateKeeper::leave(this);
}

void Logos::stop_all()
{
    LogosRegistry& r = LogosRegistry::get();
    Kitbase::Native::Guard guard(r.mutex);
    for (Logos* l : r.live) l->stop();
}

void Logos::stop()
{
    statement_lock_.lock(); // the records in flight end first
    stopped_.store(true, std::memory_order_release);
    leave_inherited_output();
    log_file_.reset();
    statement_lock_.unlock();
    // Re-reading ends, so no configuration file is read for a stopped
    // service; an edit waits for a re-reading at work.
    EditableConfig::Holder::Edit edit(config_);
}

bool Logos::lock_in_write()
{
    if (!statement_lock_.try_lock()) {
        commit_queue_.count_lost();
        return false;
    }
    if (++depth_ > max_depth_) max_depth_ = depth_;
    return true;
}

void Logos::leave_inherited_output()
{
    if (!output_inherited_) return;
    output_inherited_ = false;
    if (log_file_) log_file_->leave_inherited_output();
}

bool Logos::ask_installed_filter(const Importance& importance, Logger::Tag tag, const Config& config,
                                 Context::Data* data)
{
    {
        // The program's code, with the filter mutex held: never cancelled
        // there.
        const Kitbase::Native::Os::NoCancel no_cancel;
        Kitbase::Native::Guard guard(filter_mutex_);
        if (filter_) return (*filter_)(importance, tag, config, data);
    }
    // Removed since the flag was read.
    return ActivityRule::of(config).admits(importance);
}

void Logos::update_names(const std::optional<std::string>& logext, const std::optional<std::string>& logdir,
                         const std::optional<std::string>& configfile)
{
    if (logext) info_.set_logext(*logext);
    if (logdir) info_.set_logdir(*logdir);
    if (configfile) info_.set_configfile(*configfile);
    if (!(logext || logdir || configfile) || stopped_.load(std::memory_order_relaxed)) return;
    leave_inherited_output();
    std::unique_ptr<LogFile> next = info_.factory().create(info_);
    next->set_commit_queue(files_queue());
    if (log_file_) next->take_losses(*log_file_);
    log_file_ = std::move(next);
}

void Logos::install_filter(std::unique_ptr<const Admin::IsActive> filter)
{
    std::unique_ptr<const Admin::IsActive> previous;
    {
        Kitbase::Native::Guard guard(filter_mutex_);
        previous = std::move(filter_);
        filter_ = std::move(filter);
        has_filter_.store(filter_ != nullptr, std::memory_order_release);
    }
    OffGateKeeper::close();
    // Deleted outside the mutex: a filter's destructor is the program's code.
}

} // namespace Jotwell
