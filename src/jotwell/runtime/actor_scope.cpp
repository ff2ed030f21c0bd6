// Actor scopes: the architect or developer a thread works for, for a
// scope's lifetime.
#include <jotwell/scopes.h>

namespace Jotwell {
namespace Context {

ActorScopeBase::~ActorScopeBase() { delete saved_; }

void ActorScopeBase::swap_in(SubFields Data::*field, const SubFields& actor)
{
    Data* d = get_data();
    if (!d) return; // no context is made for an actor
    // The new actor is copied into the buffers of an object an earlier
    // scope left, before anything changes, so that a copy that fails
    // leaves the thread its actor; then the thread's field and that object
    // exchange their parts. Once the thread has had actor scopes as deep,
    // this allocates nothing.
    SubFields* saved = nullptr;
    if (d->spare_actors_.empty()) {
        saved = new SubFields(actor);
    } else {
        saved = d->spare_actors_.back();
        saved->take_value(actor); // a failure leaves it in the list
        d->spare_actors_.pop_back();
    }
    saved->exchange(d->*field);
    saved_ = saved;
}

void ActorScopeBase::swap_out(SubFields Data::*field)
{
    if (!saved_) return;
    SubFields* saved = saved_;
    saved_ = nullptr;
    if (Data* d = get_data()) {
        saved->exchange(d->*field);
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
