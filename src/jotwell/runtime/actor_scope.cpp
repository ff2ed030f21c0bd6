// Actor scopes: the architect or developer a thread works for, for a
// scope's lifetime.
#include <jotwell/scopes.h>

#include <utility>

namespace Jotwell {
namespace Context {

ActorScopeBase::~ActorScopeBase() { delete saved_; }

void ActorScopeBase::swap_in(SubFields Data::*field, const SubFields& actor)
{
    Data* d = get_data();
    if (!d) return; // no context is made for an actor
    // The thread's actor is moved, not copied, into an object an earlier
    // scope left, and the new one copied into that object's buffers: once
    // the thread has had actor scopes as deep, this allocates nothing.
    SubFields* saved = nullptr;
    if (d->spare_actors_.empty()) {
        saved = new SubFields();
    } else {
        saved = d->spare_actors_.back();
        d->spare_actors_.pop_back();
    }
    std::swap(*saved, d->*field);
    try {
        d->*field = actor;
    } catch (...) {
        // Only memory can fail: the thread keeps its actor.
        std::swap(*saved, d->*field);
        delete saved;
        throw;
    }
    saved_ = saved;
}

void ActorScopeBase::swap_out(SubFields Data::*field)
{
    if (!saved_) return;
    SubFields* saved = saved_;
    saved_ = nullptr;
    if (Data* d = get_data()) {
        std::swap(d->*field, *saved);
        try {
            d->spare_actors_.push_back(saved);
            return;
        } catch (...) {
            // Without room to keep it, it is freed below.
        }
    }
    delete saved;
}

ArchitectScopeBase::ArchitectScopeBase(const SubFields& architect) { swap_in(&Data::architect, architect); }
ArchitectScopeBase::~ArchitectScopeBase() { swap_out(&Data::architect); }

DeveloperScopeBase::DeveloperScopeBase(const SubFields& developer) { swap_in(&Data::developer, developer); }
DeveloperScopeBase::~DeveloperScopeBase() { swap_out(&Data::developer); }

ArchitectScope::ArchitectScope(const SubFields& architect) : ArchitectScopeBase(architect), pair_(L, architect) {}

DeveloperScope::DeveloperScope(const SubFields& developer) : DeveloperScopeBase(developer), pair_(M, developer) {}

} // namespace Context
} // namespace Jotwell
