// The trace service: activity decision, statement lock, records, names.
#include "jotwell/runtime/logos.h"

#include "jotwell/env/echo.h"
#include "jotwell/runtime/off_gate_keeper.h"

#include <ostream>

namespace Jotwell {

Logos::Logos(const std::string& name, const std::string& logext, const std::string& logdir,
             const std::string& configfile, bool pullable, const SimpleTime::Duration& period)
    : rank_(0), info_(name, logext, logdir, configfile), has_filter_(false), depth_(0), max_depth_(0),
      log_file_(info_.factory().create(info_)), config_(&info_, pullable, period)
{
    OffGateKeeper::enlist(this);
}

Logos::~Logos() { OffGateKeeper::leave(this); }

bool Logos::ask_filter(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data)
{
    if (has_filter_.load(std::memory_order_acquire)) {
        Kitbase::Native::Guard guard(filter_mutex_);
        if (filter_) return (*filter_)(importance, tag, config, data);
    }
    return default_filter_(importance, tag, config, data);
}

Logos* Logos::active_logos(const Importance& importance, Logger::Tag tag, Config& config, Context::Data* data)
{
    JOTWELL_ECHO(1371, "active_logos");
    config = config_.snapshot().value;
    if (tag != Logger::Close && !ask_filter(importance, tag, config, data)) {
        JOTWELL_ECHO(1394, "active_logos, returning nil");
        return nullptr;
    }
    JOTWELL_ECHO(1389, "active_logos, returning logos=" << static_cast<const void*>(this));
    return this;
}

void Logos::lock()
{
    statement_lock_.lock();
    if (++depth_ > max_depth_) max_depth_ = depth_;
}

void Logos::unlock()
{
    if (--depth_ == 0) max_depth_ = 0;
    statement_lock_.unlock();
}

std::ostream* Logos::begin_record(const Logger& statement)
{
    if (depth_ > 1) return nullptr;
    return log_file_->begin_message(statement, ++rank_);
}

void Logos::end_record(const Logger& statement)
{
    log_file_->nested_trace_lost = max_depth_ > 1;
    log_file_->end_message(statement, rank_);
}

void Logos::update_names(const std::optional<std::string>& logext, const std::optional<std::string>& logdir,
                         const std::optional<std::string>& configfile)
{
    if (logext) info_.set_logext(*logext);
    if (logdir) info_.set_logdir(*logdir);
    if (configfile) info_.set_configfile(*configfile);
    if (logext || logdir || configfile) {
        std::unique_ptr<LogFile> next = info_.factory().create(info_);
        next->take_losses(*log_file_);
        log_file_ = std::move(next);
    }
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
