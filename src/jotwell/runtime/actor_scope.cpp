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
    saved_ = new SubFields(d->*field);
    d->*field = actor;
}

void ActorScopeBase::swap_out(SubFields Data::*field)
{
    if (!saved_) return;
    if (Data* d = get_data()) d->*field = *saved_;
    delete saved_;
    saved_ = nullptr;
}

ArchitectScopeBase::ArchitectScopeBase(const SubFields& architect) { swap_in(&Data::architect, architect); }
ArchitectScopeBase::~ArchitectScopeBase() { swap_out(&Data::architect); }

DeveloperScopeBase::DeveloperScopeBase(const SubFields& developer) { swap_in(&Data::developer, developer); }
DeveloperScopeBase::~DeveloperScopeBase() { swap_out(&Data::developer); }

ArchitectScope::ArchitectScope(const SubFields& architect) : ArchitectScopeBase(architect), pair_(L, architect) {}

DeveloperScope::DeveloperScope(const SubFields& developer) : DeveloperScopeBase(developer), pair_(M, developer) {}

} // namespace Context
} // namespace Jotwell
