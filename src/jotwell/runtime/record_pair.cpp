// The Open and Close records of scopes and calls.
#include <jotwell/scopes.h>

#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/quick_decision.h"
#include "simpletime/duration_text.h"

#include <jotwell/off_gate.h>

#include <ostream>

namespace Jotwell {
namespace Context {

RecordPair::RecordPair(const Importance& importance, const SubFields& name, const SubFields& id)
    : importance_(importance), open_written_(false), kind_(Workflow)
{
    const Source source{&name, &id, nullptr, nullptr};
    write(Logger::Open, &source);
}

RecordPair::RecordPair(const Importance& importance, const SubFields& actor)
    : importance_(importance), open_written_(false), kind_(Actor)
{
    const Source source{nullptr, nullptr, &actor, nullptr};
    write(Logger::Open, &source);
}

RecordPair::RecordPair(const Importance& importance, const std::string& text)
    : importance_(importance), open_written_(false), kind_(Call)
{
    const Source source{nullptr, nullptr, nullptr, &text};
    write(Logger::Open, &source);
}

RecordPair::~RecordPair()
{
    try {
        write(Logger::Close, nullptr);
    } catch (...) {
        // Only memory can fail here; a scope's end never throws.
    }
}

void RecordPair::change(const Importance& importance, const std::string& text)
{
    importance_ = importance;
    text_ = text;
}

void RecordPair::write(Logger::Tag tag, const Source* source)
{
    if (tag == Logger::Close && !open_written_) return;
    // Most scopes' records are filtered out: decided, as for a statement,
    // by the inline check, else without copying the configuration record.
    if (tag == Logger::Open && (Detail::quick_gate.refuses(importance_) || quickly_off(importance_))) return;
    // The scope opens now, not when its record gets the lock: the Close
    // record's elapsed time includes any wait for another thread's record.
    SimpleTime::PhysicalTime opening;
    if (tag == Logger::Open) opening = SimpleTime::clock().now();
    Logger statement(importance_, tag);
    std::ostream* out = statement.stream();
    if (!out) {
        if (tag == Logger::Open) OffGateKeeper::reopen();
        return;
    }
    if (tag == Logger::Open) {
        switch (kind_) {
        case Workflow: position_.emplace(*source->name, *source->id); break;
        case Actor: actor_.emplace(*source->actor); break;
        case Call: text_ = *source->text; break;
        }
        opened_at_ = opening;
        open_written_ = true;
    }
    auto put = [out](const std::string& text) { out->write(text.data(), static_cast<std::streamsize>(text.size())); };
    switch (kind_) {
    case Workflow:
        put(position_->name.text());
        out->put('#');
        put(position_->id.text());
        break;
    case Actor: put(actor_->text()); break;
    case Call: put(text_); break;
    }
    if (tag == Logger::Close) {
        // The record's stream is in its default state: the elapsed time
        // reads as the duration's printed form there.
        char elapsed[64];
        const std::size_t n =
            SimpleTime::duration_text(SimpleTime::clock().now() - opened_at_, elapsed, sizeof elapsed);
        out->write(": ", 2);
        out->write(elapsed, static_cast<std::streamsize>(n));
    }
}

} // namespace Context
} // namespace Jotwell
