// The Open and Close records of scopes and calls.
#include <jotwell/scopes.h>

#include "jotwell/runtime/context_install.h"
#include "jotwell/runtime/library_state.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/quick_decision.h"
#include "simpletime/duration_text.h"

#include <jotwell/off_gate.h>

#include <optional>
#include <ostream>

namespace Jotwell {
namespace Context {

namespace {

// The layout pairs had when they kept the payload in place: programs built
// then find the members after it where they were.
struct EarlierPair {
    Importance importance;
    bool open_written;
    RecordPair::Kind kind;
    std::optional<Position> position;
    std::optional<SubFields> actor;
    std::string text;
    SimpleTime::PhysicalTime opened_at;
};

} // namespace

static_assert(sizeof(EarlierPair) == sizeof(RecordPair) && alignof(EarlierPair) == alignof(RecordPair),
              "a record pair keeps its size and alignment");

Position* RecordPair::borrow_position(Data* d, const SubFields& name, const SubFields& id)
{
    if (!d || d->spare_positions_.empty()) return new Position(name, id);
    Position* p = d->spare_positions_.back();
    p->name.take_value(name); // a failure leaves the spare in the list
    p->id.take_value(id);
    d->spare_positions_.pop_back();
    return p;
}

SubFields* RecordPair::borrow_actor(Data* d, const SubFields& actor)
{
    if (!d || d->spare_actors_.empty()) return new SubFields(actor);
    SubFields* a = d->spare_actors_.back();
    a->take_value(actor); // a failure leaves the spare in the list
    d->spare_actors_.pop_back();
    return a;
}

void RecordPair::give_back() noexcept
{
    Position* position = position_;
    SubFields* actor = actor_;
    position_ = nullptr;
    actor_ = nullptr;
    if (!position && !actor) return;
    Data* d = current_data();
    if (d && position) {
        try {
            d->spare_positions_.push_back(position);
            position = nullptr;
        } catch (...) {
            // Without room to keep it, it is freed below.
        }
    }
    if (d && actor) {
        try {
            d->spare_actors_.push_back(actor);
            actor = nullptr;
        } catch (...) {
        }
    }
    delete position;
    delete actor;
}

RecordPair::RecordPair(const Importance& importance, const SubFields& name, const SubFields& id)
    : importance_(importance), open_written_(false), kind_(Workflow), position_(nullptr), actor_(nullptr)
{
    const Source source{&name, &id, nullptr, nullptr};
    write(Logger::Open, &source);
}

RecordPair::RecordPair(const Importance& importance, const SubFields& actor)
    : importance_(importance), open_written_(false), kind_(Actor), position_(nullptr), actor_(nullptr)
{
    const Source source{nullptr, nullptr, &actor, nullptr};
    write(Logger::Open, &source);
}

RecordPair::RecordPair(const Importance& importance, const std::string& text)
    : importance_(importance), open_written_(false), kind_(Call), position_(nullptr), actor_(nullptr)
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
    give_back();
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
        case Workflow: position_ = borrow_position(statement.data(), *source->name, *source->id); break;
        case Actor: actor_ = borrow_actor(statement.data(), *source->actor); break;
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
