// Counts a program's heap allocations (a benchmark's or a test's): the global operator new
// and delete are replaced by ones that count and forward to malloc/free.
// Include it in exactly one unit of a program; read test_support::allocations
// (or allocated_bytes, what they asked for) before and after the work to
// measure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace test_support {

inline std::atomic<unsigned long long> allocations{0};
inline std::atomic<unsigned long long> allocated_bytes{0};
// While above 0: counted down by each allocation, and the one that brings
// it to 0 fails (throws std::bad_alloc, or gives null for the no-throw
// forms). For tests that fail each allocation of a piece of work in turn.
inline std::atomic<long long> fail_countdown{0};

} // namespace test_support

namespace {

bool failing_now()
{
    return test_support::fail_countdown.load(std::memory_order_relaxed) > 0 &&
           test_support::fail_countdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}

void* counted(std::size_t size)
{
    test_support::allocations.fetch_add(1, std::memory_order_relaxed);
    test_support::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    if (failing_now()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    test_support::allocations.fetch_add(1, std::memory_order_relaxed);
    test_support::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    if (failing_now()) return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    test_support::allocations.fetch_add(1, std::memory_order_relaxed);
    test_support::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    if (failing_now()) return nullptr;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
