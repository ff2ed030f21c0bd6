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

} // namespace test_support

namespace {

void* counted(std::size_t size)
{
    test_support::allocations.fetch_add(1, std::memory_order_relaxed);
    test_support::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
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
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    test_support::allocations.fetch_add(1, std::memory_order_relaxed);
    test_support::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
