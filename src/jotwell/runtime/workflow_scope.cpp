// Workflow scopes: a root starts a workflow, a step enters one level
// deeper and leaves it at its end.
#include <jotwell/scopes.h>

#include <utility>

namespace Jotwell {
namespace Context {

WorkflowScopeBase::WorkflowScopeBase(const Root& root) : device_(root.device), saved_minor_depth_(0)
{
    Data* d = device_.data();
    if (!d) return; // outside the library's lifetime
    if (device_.is_owner() || !root.user.empty()) d->user = root.user;
    begin(root.name, root.id, device_.is_owner());
}

WorkflowScopeBase::WorkflowScopeBase(const Step& step) : device_(step.device), saved_minor_depth_(0)
{
    if (!device_.data()) return;
    begin(step.name, step.id, device_.is_owner());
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
    // Enter a step: what was the caller is saved, the current step becomes
    // the caller. Moved, not copied; the step's position is copied into
    // the buffers of one that was left before, so that it allocates
    // nothing once the thread has had a step as deep.
    saved_position_.emplace(std::move(d.caller));
    d.caller = std::move(d.callee);
    if (!d.spare_positions_.empty()) {
        d.callee = std::move(d.spare_positions_.back());
        d.spare_positions_.pop_back();
    }
    d.callee.name = name;
    d.callee.id = id;
    ++d.major_tick;
    ++d.major_depth;
    saved_minor_depth_ = d.minor_depth;
    d.minor_tick = 0;
    d.minor_depth = 0;
}

WorkflowScopeBase::~WorkflowScopeBase()
{
    Data* d = device_.data();
    if (!saved_position_ || !d) return;
    // Leave the step. A scope that started the workflow leaves it in place.
    d->minor_tick = 0;
    d->minor_depth = saved_minor_depth_;
    --d->major_depth;
    ++d->major_tick;
    try {
        d->spare_positions_.push_back(std::move(d->callee));
    } catch (...) {
        // Without room to keep them the buffers are freed below instead.
    }
    d->callee = std::move(d->caller);
    d->caller = std::move(*saved_position_);
}

WorkflowScope::WorkflowScope(const Root& root) : WorkflowScopeBase(root), pair_(XL, root.name, root.id) {}

WorkflowScope::WorkflowScope(const Step& step) : WorkflowScopeBase(step), pair_(L, step.name, step.id) {}

} // namespace Context
} // namespace Jotwell
