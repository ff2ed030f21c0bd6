// Workflow scopes: a root starts a workflow, a step enters one level
// deeper and leaves it at its end.
#include <jotwell/scopes.h>

#include "jotwell/runtime/context_install.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Jotwell {
namespace Context {

namespace {

// The layout scopes had when they kept the saved position in place: the
// record pair after the base must stay where programs built then find it.
struct EarlierBase {
    WithDevice device;
    std::optional<Position> saved;
    std::uint32_t saved_minor_depth;
};

} // namespace

static_assert(sizeof(EarlierBase) == sizeof(WorkflowScopeBase) && alignof(EarlierBase) == alignof(WorkflowScopeBase),
              "a workflow scope's base keeps its size and alignment");

WorkflowScopeBase::WorkflowScopeBase(const Root& root) : device_(root.device), saved_(nullptr), saved_minor_depth_(0)
{
    Data* d = device_.data();
    if (!d) return; // outside the library's lifetime
    if (device_.is_owner() || !root.user.empty()) d->user = root.user;
    begin(root.name, root.id, device_.is_owner());
}

WorkflowScopeBase::WorkflowScopeBase(const Step& step) : device_(step.device), saved_(nullptr), saved_minor_depth_(0)
{
    if (!device_.data()) return;
    begin(step.name, step.id, device_.is_owner());
}

void WorkflowScopeBase::exchange(Position& a, Position& b) noexcept
{
    a.name.exchange(b.name);
    a.id.exchange(b.id);
}

void WorkflowScopeBase::begin(const SubFields& name, const SubFields& id, bool created)
{
    Data& d = *device_.data();
    if (created || d.root.empty()) {
        d.root.name = name;
        d.root.id = id;
        d.caller = Position();
        d.callee.name = name;
        d.callee.id = id;
        d.major_tick = d.major_depth = d.minor_tick = d.minor_depth = 0;
        return;
    }
    // Enter a step. The step's position is copied into the buffers of one
    // that was left before, before anything changes, so that a copy that
    // fails leaves the context as it was; then the fields only exchange
    // their parts: the step becomes the callee, the callee the caller, and
    // the caller is kept here.
    Position* saved = nullptr;
    if (d.spare_positions_.empty()) {
        saved = new Position(name, id);
    } else {
        saved = d.spare_positions_.back();
        saved->name.take_value(name); // a failure leaves the spare in the list
        saved->id.take_value(id);
        d.spare_positions_.pop_back();
    }
    exchange(*saved, d.callee);
    exchange(*saved, d.caller);
    saved_ = saved;
    ++d.major_tick;
    ++d.major_depth;
    saved_minor_depth_ = d.minor_depth;
    d.minor_tick = 0;
    d.minor_depth = 0;
}

WorkflowScopeBase::~WorkflowScopeBase()
{
    if (!saved_) return;
    std::unique_ptr<Position> saved(saved_);
    saved_ = nullptr;
    // A context the program deleted meanwhile is not touched; the saved
    // position is freed with this scope instead.
    Data* d = device_.data();
    if (!still_current(d)) return;
    // Leave the step. A scope that started the workflow leaves it in place.
    d->minor_tick = 0;
    d->minor_depth = saved_minor_depth_;
    --d->major_depth;
    ++d->major_tick;
    exchange(*saved, d->caller);
    exchange(*saved, d->callee);
    try {
        d->spare_positions_.push_back(saved.get());
        saved.release();
    } catch (...) {
        // Without room to keep it, it is freed here instead.
    }
}

WorkflowScope::WorkflowScope(const Root& root) : WorkflowScopeBase(root), pair_(XL, root.name, root.id) {}

WorkflowScope::WorkflowScope(const Step& step) : WorkflowScopeBase(step), pair_(L, step.name, step.id) {}

} // namespace Context
} // namespace Jotwell
