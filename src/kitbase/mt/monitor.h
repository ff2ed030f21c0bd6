// Kitbase::MT::Monitor: a lock with a condition to wait on, for the few
// places where a thread must sleep until another one is done (the statement
// lock's waiters, a group commit's writers).
//
// Thread safety: any thread. wait() only while holding the lock once.
#pragma once

#include "kitbase/native/os.h"

namespace Kitbase {
namespace MT {

class Monitor {
public:
    Monitor()
    {
        Native::Os::lock_init(lock_);
        Native::Os::cond_init(cond_);
    }
    ~Monitor()
    {
        Native::Os::cond_destroy(cond_);
        Native::Os::lock_destroy(lock_);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock() { Native::Os::lock_enter(lock_); }
    void unlock() { Native::Os::lock_leave(lock_); }
    // Under the lock: lets it go until woken (or for no cause), then holds
    // it again. Callers wait in a loop on their own condition.
    void wait() { Native::Os::cond_wait(cond_, lock_); }
    void wake_one() { Native::Os::cond_wake_one(cond_); }
    void wake_all() { Native::Os::cond_wake_all(cond_); }

    // In a child process made by fork, while no other thread of the child
    // can use it: free again, with nobody waiting. held_here as for
    // Os::lock_renew.
    void renew_after_fork(bool held_here)
    {
        Native::Os::lock_renew(lock_, held_here);
        Native::Os::cond_renew(cond_);
    }

private:
    alignas(16) unsigned char lock_[Native::Os::lock_storage_size];
    alignas(16) unsigned char cond_[Native::Os::cond_storage_size];
};

} // namespace MT
} // namespace Kitbase
