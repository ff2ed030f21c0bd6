// The Open and Close records of scopes and calls.
#include <jotwell/scopes.h>

#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/routing.h"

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
    // without copying the configuration record.
    if (tag == Logger::Open && !EnvFlags::echo()) {
        Logos* logos = Routing::current();
        if (!logos || logos->quickly_refused(importance_)) return;
    }
    Logger statement(importance_, tag);
    std::ostream* out = statement.stream();
    if (!out) return;
    if (tag == Logger::Open) {
        switch (kind_) {
        case Workflow: position_.emplace(*source->name, *source->id); break;
        case Actor: actor_.emplace(*source->actor); break;
        case Call: text_ = *source->text; break;
        }
        opened_at_ = SimpleTime::clock().now();
        open_written_ = true;
    }
    switch (kind_) {
    case Workflow: *out << *position_; break;
    case Actor: *out << actor_->text(); break;
    case Call: *out << text_; break;
    }
    if (tag == Logger::Close) *out << ": " << (SimpleTime::clock().now() - opened_at_);
}

} // namespace Context
} // namespace Jotwell
