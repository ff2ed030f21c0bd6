// The Open and Close records of scopes and calls.
#include <jotwell/scopes.h>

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
    Logger statement(importance_, tag);
    std::ostream* out = statement.stream();
    if (!out) return;
    if (tag == Logger::Open) {
        switch (kind_) {
        case Workflow:
            position_.name = *source->name;
            position_.id = *source->id;
            break;
        case Actor: actor_ = *source->actor; break;
        case Call: text_ = *source->text; break;
        }
        opened_at_ = SimpleTime::clock().now();
        open_written_ = true;
    }
    switch (kind_) {
    case Workflow: *out << position_; break;
    case Actor: *out << actor_.text(); break;
    case Call: *out << text_; break;
    }
    if (tag == Logger::Close) *out << ": " << (SimpleTime::clock().now() - opened_at_);
}

} // namespace Context
} // namespace Jotwell
