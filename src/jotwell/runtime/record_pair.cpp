// The Open and Close records of scopes and calls.
#include <jotwell/scopes.h>

#include "jotwell/runtime/context_install.h"
#include "jotwell/runtime/library_state.h"
#include "jotwell/runtime/logger_maker.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/refused_by_summary.h"
#include "kitbase/native/os.h"
#include "simpletime/duration_text.h"

#include <jotwell/off_gate.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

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

SubFields* RecordPair::borrow_message(Data* d, const Source& source) const
{
    const bool spare = d && !d->spare_actors_.empty();
    std::unique_ptr<SubFields> made(spare ? nullptr : new SubFields);
    SubFields* m = spare ? d->spare_actors_.back() : made.get();
    // Into the buffers m has: a failure (memory) leaves a spare in the list.
    m->text_.clear();
    m->parts_.resize(2);
    std::string& text = m->parts_[1];
    if (kind_ == Workflow) {
        // Sized once, then filled: the buffer usually holds a text as long.
        const std::string& name = source.name->text();
        const std::string& id = source.id->text();
        text.resize(name.size() + 1 + id.size());
        char* at = &text[0];
        std::memcpy(at, name.data(), name.size());
        at[name.size()] = '#';
        std::memcpy(at + name.size() + 1, id.data(), id.size());
    } else {
        text.assign(source.actor->text());
    }
    if (spare) d->spare_actors_.pop_back();
    made.release();
    return m;
}

void RecordPair::give_back(Data* d) noexcept
{
    SubFields* message = message_;
    message_ = nullptr;
    if (!message) return;
    if (d) {
        try {
            d->spare_actors_.push_back(message);
            return;
        } catch (...) {
            // Without room to keep it, it is freed below.
        }
    }
    delete message;
}

RecordPair::RecordPair(const Importance& importance, const SubFields& name, const SubFields& id)
    : importance_(importance), open_written_(false), kind_(Workflow), message_(nullptr)
{
    const Source source{&name, &id, nullptr, nullptr};
    Data* context = nullptr;
    write(Logger::Open, &source, context);
}

RecordPair::RecordPair(const Importance& importance, const SubFields& actor)
    : importance_(importance), open_written_(false), kind_(Actor), message_(nullptr)
{
    const Source source{nullptr, nullptr, &actor, nullptr};
    Data* context = nullptr;
    write(Logger::Open, &source, context);
}

RecordPair::RecordPair(const Importance& importance, const std::string& text)
    : importance_(importance), open_written_(false), kind_(Call), message_(nullptr)
{
    const Source source{nullptr, nullptr, nullptr, &text};
    Data* context = nullptr;
    write(Logger::Open, &source, context);
}

RecordPair::~RecordPair()
{
    Data* context = nullptr;
    bool looked_up = false;
    try {
        looked_up = write(Logger::Close, nullptr, context);
    } catch (...) {
        // Only memory can fail here; a scope's end never throws.
    }
    if (message_) give_back(looked_up ? context : current_data());
}

void RecordPair::change(const Importance& importance, const std::string& text)
{
    importance_ = importance;
    text_ = text;
}

bool RecordPair::write(Logger::Tag tag, const Source* source, Data*& context)
{
    if (tag == Logger::Close && !open_written_) return false;
    // Most scopes' records are filtered out: decided, as for a statement,
    // by the off gate, else by the service's summary.
    if (tag == Logger::Open && (Detail::off_gate.refuses(importance_) || refused_by_summary(importance_))) return false;
    // The scope opens now, not when its record gets the lock: the Close
    // record's elapsed time includes any wait for another thread's record.
    SimpleTime::PhysicalTime opening;
    if (tag == Logger::Open) opening = SimpleTime::clock().now();
    const Kitbase::Native::Os::ErrorCodesKept kept; // as for a statement
    // The Open record's text is made before its statement begins: a
    // failure then writes no Open, rather than an Open without its Close.
    if (tag == Logger::Open) {
        if (kind_ == Call)
            text_ = *source->text;
        else if (!message_)
            message_ = borrow_message(current_data(), *source);
    }
    Logger statement = Detail::LoggerMaker::start(importance_, tag);
    context = statement.data();
    std::ostream* out = statement.stream();
    if (!out) {
        if (tag == Logger::Open) OffGateKeeper::reopen();
        return true;
    }
    if (tag == Logger::Open) {
        opened_at_ = opening;
        open_written_ = true;
    }
    // Straight into the record's buffer: the stream is fresh, so its
    // formatting and state checks would do nothing.
    std::streambuf& buffer = *out->rdbuf();
    statement.logos()->put_scope_text(*out, kind_ == Call ? text_ : message_->parts_[1]);
    if (tag == Logger::Close) {
        // The time elapsed up to the Close record's own, as the duration's
        // printed form on a stream in its default state.
        char elapsed[2 + 64] = {':', ' '};
        const SimpleTime::Duration d = statement.logos()->record_time() - opened_at_;
        const std::size_t n = SimpleTime::duration_text(d, elapsed + 2, sizeof elapsed - 2);
        buffer.sputn(elapsed, static_cast<std::streamsize>(2 + n));
    }
    return true;
}

} // namespace Context
} // namespace Jotwell
