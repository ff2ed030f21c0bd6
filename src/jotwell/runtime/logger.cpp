// The road of one statement: routing, activity decision, statement lock,
// record.
#include <jotwell/logger.h>

#include "jotwell/runtime/logos.h"

#include <jotwell/context.h>

namespace Jotwell {

void LogosLock::take(Logos* x)
{
    if (!x) return;
    x->lock();
    logos = x;
}

void LogosLock::release()
{
    if (!logos) return;
    Logos* held = logos;
    logos = nullptr;
    held->unlock();
}

Logger::Logger(const Importance& importance, Tag tag, Context::Data* data)
    : importance_(&importance), tag_(tag), config_(), data_(data), stream_(nullptr)
{
}

Logger::Logger(const Importance& importance, Tag tag) : Logger(importance, tag, Context::get_data())
{
    Logos* logos = Context::get_logos(data_);
    if (!logos) return; // before the library's start or after its stop
    begin(logos->active_logos(importance, tag, config_, data_));
}

Logger::Logger(const Importance& importance, Tag tag, Logos*& active) : Logger(importance, tag, Context::get_data())
{
    Logos* logos = active ? active : Context::get_logos(data_);
    active = logos ? logos->active_logos(importance, tag, config_, data_) : nullptr;
}

void Logger::begin(Logos* active)
{
    if (!active) return;
    // The lock is taken only now: an inactive statement never waits for
    // another thread's record.
    if (!active->lock_for_record()) return;
    logos_.logos = active;
    try {
        stream_ = active->begin_record(*this);
    } catch (...) {
        logos_.release();
        throw;
    }
    if (!stream_) logos_.release();
}

Logger::Logger(Logger& other)
    : importance_(other.importance_), tag_(other.tag_), config_(other.config_), data_(other.data_),
      stream_(other.stream_)
{
    logos_.logos = other.logos_.logos;
    other.logos_.logos = nullptr;
    other.stream_ = nullptr;
}

Logger::~Logger() { reset(); }

void Logger::reset()
{
    Logos* held = logos_.logos;
    if (!held) return;
    const CommitQueue::Ticket ticket = held->end_record(*this);
    stream_ = nullptr;
    logos_.release();
    // The next thread's record is laid out while this one's is written.
    held->settle_record(ticket);
}

} // namespace Jotwell
