// Workflow and actor scopes: objects on the stack of the code they bracket
// that move the thread's workflow position or actors for their lifetime
// and write an Open record when they begin and a Close record, with the
// elapsed time, when they end.
//
//   void handle(const Order& order)
//   {
//       using namespace Jotwell::Context;
//       WorkflowScope work(Root(SubFields("orders").append("handle"), SubFields(order.id)));
//       WorkflowScope step(Step(SubFields("check"), SubFields(order.id)));
//       DeveloperScope who(SubFields("alice"));
//       ...
//   }
//
// A root writes its records at importance XL, a step and an architect at
// L, a developer at M; they are filtered like any statement, and a Close
// record is written exactly when its Open record was. Scopes must end in
// the reverse order of their beginning, on the thread that made them.
#pragma once

#include <jotwell/context.h>
#include <jotwell/device.h>
#include <jotwell/export.h>
#include <jotwell/importance.h>
#include <jotwell/logger.h>
#include <jotwell/simpletime.h>

#include <optional>
#include <string>

namespace Jotwell {
namespace Context {

// Where a workflow starts: its position, the user it works for, and
// optionally a device whose service its records go to.
struct JOTWELL_API Root {
    Root(const SubFields& workflow_name, const SubFields& workflow_id, const SubFields& user_name = SubFields(),
         const Device* route = nullptr)
        : name(workflow_name), id(workflow_id), user(user_name), device(route)
    {
    }

    SubFields name;
    SubFields id;
    SubFields user;
    const Device* device; // may be null
};

// One step of a workflow; on a thread without a workflow it starts one.
struct JOTWELL_API Step {
    Step(const SubFields& step_name, const SubFields& step_id, const Device* route = nullptr)
        : name(step_name), id(step_id), device(route)
    {
    }

    SubFields name;
    SubFields id;
    const Device* device; // may be null
};

// The two records of a scope or a call: Open when it is made, Close when
// it is destroyed (only if the Open record was written), the Close message
// followed by ": " and the elapsed time. The scopes' part; programs use the
// scopes and the low-level calls.
class JOTWELL_API RecordPair {
public:
    enum Kind { Workflow, Actor, Call };

    // Writes the Open record: the position's "name#id", the actor's text,
    // or the call's text.
    RecordPair(const Importance& importance, const SubFields& name, const SubFields& id);
    RecordPair(const Importance& importance, const SubFields& actor);
    RecordPair(const Importance& importance, const std::string& text);
    // Writes the Close record, if the Open record was written.
    ~RecordPair();
    RecordPair(const RecordPair&) = delete;
    RecordPair& operator=(const RecordPair&) = delete;

    bool open_written() const { return open_written_; }
    // The Close record uses these instead (a call's end may say more).
    void change(const Importance& importance, const std::string& text);
    // Ends the pair without its Close record (a context that is being
    // deleted with calls still open).
    void abandon() { open_written_ = false; }

private:
    struct Source {
        const SubFields* name;
        const SubFields* id;
        const SubFields* actor;
        const std::string* text;
    };
    // Writes the record of tag, if it is to be; false when no statement
    // was begun, else context is the thread's context the statement saw.
    bool write(Logger::Tag tag, const Source* source, Data*& context);
    // The message text of a workflow's or actor's records, as the one part
    // of an object from d's spares (d may be null), or of a new one.
    SubFields* borrow_message(Data* d, const Source& source) const;
    // Gives the borrowed object to the spares of d, the thread's context,
    // or frees it when d is null.
    void give_back(Data* d) noexcept;

    Importance importance_;
    bool open_written_;
    Kind kind_;
    // The payload, made only once the Open record is written: a scope
    // whose records are filtered out copies nothing here. A workflow's or
    // actor's message text (the position's "name#id", the actor's text) is
    // copied into an object borrowed from the thread's spares and given
    // back at the end (owned meanwhile), so that written scopes allocate
    // nothing once the thread has had as many, and each record writes it
    // as it is. The pointer takes the room of the position and the actor
    // that pairs of earlier headers kept in place, so that the members
    // after it stay where they were.
    union alignas(std::optional<Position>) {
        SubFields* message_;
        unsigned char message_room_[sizeof(std::optional<Position>) + sizeof(std::optional<SubFields>)];
    };
    std::string text_;
    SimpleTime::PhysicalTime opened_at_;
};

// The part of a workflow scope that moves the context: routes to the
// root's or step's device, starts a workflow or enters a step, and undoes
// it at the end.
class JOTWELL_API WorkflowScopeBase {
protected:
    explicit WorkflowScopeBase(const Root& root);
    explicit WorkflowScopeBase(const Step& step);
    ~WorkflowScopeBase();
    WorkflowScopeBase(const WorkflowScopeBase&) = delete;
    WorkflowScopeBase& operator=(const WorkflowScopeBase&) = delete;

private:
    void begin(const SubFields& name, const SubFields& id, bool created);
    // Exchanges the two positions' parts; allocates nothing.
    static void exchange(Position& a, Position& b) noexcept;

    WithDevice device_;
    // Set when this scope entered a step: the caller it replaced (owned;
    // taken from the context's spares, and given back with the buffers of
    // the step at the end), and the minor depth to return to. The pointer
    // takes the room of the saved position that scopes of earlier headers
    // kept here, so that the record pair after it stays where the inline
    // destructors of programs built against them look for it.
    union alignas(std::optional<Position>) {
        Position* saved_;
        unsigned char layout_[sizeof(std::optional<Position>)];
    };
    std::uint32_t saved_minor_depth_;
};

class JOTWELL_API WorkflowScope : private WorkflowScopeBase {
public:
    explicit WorkflowScope(const Root& root); // records at XL
    explicit WorkflowScope(const Step& step); // records at L
    ~WorkflowScope() = default;
    WorkflowScope(const WorkflowScope&) = delete;
    WorkflowScope& operator=(const WorkflowScope&) = delete;

private:
    RecordPair pair_;
};

// The part of an actor scope that swaps the actor; a thread without a
// context is left as it is.
class JOTWELL_API ActorScopeBase {
protected:
    ActorScopeBase() : saved_(nullptr) {}
    ~ActorScopeBase();
    ActorScopeBase(const ActorScopeBase&) = delete;
    ActorScopeBase& operator=(const ActorScopeBase&) = delete;

    // Saves the thread's field and puts actor in its place.
    void swap_in(SubFields Data::*field, const SubFields& actor);
    // Puts the saved value back.
    void swap_out(SubFields Data::*field);

private:
    SubFields* saved_;
};

class JOTWELL_API ArchitectScopeBase : protected ActorScopeBase {
protected:
    explicit ArchitectScopeBase(const SubFields& architect);
    ~ArchitectScopeBase();
};

class JOTWELL_API DeveloperScopeBase : protected ActorScopeBase {
protected:
    explicit DeveloperScopeBase(const SubFields& developer);
    ~DeveloperScopeBase();
};

class JOTWELL_API ArchitectScope : private ArchitectScopeBase {
public:
    explicit ArchitectScope(const SubFields& architect); // records at L
    ~ArchitectScope() = default;
    ArchitectScope(const ArchitectScope&) = delete;
    ArchitectScope& operator=(const ArchitectScope&) = delete;

private:
    RecordPair pair_;
};

class JOTWELL_API DeveloperScope : private DeveloperScopeBase {
public:
    explicit DeveloperScope(const SubFields& developer); // records at M
    ~DeveloperScope() = default;
    DeveloperScope(const DeveloperScope&) = delete;
    DeveloperScope& operator=(const DeveloperScope&) = delete;

private:
    RecordPair pair_;
};

} // namespace Context
} // namespace Jotwell
