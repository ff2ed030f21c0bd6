// Written scopes reuse what earlier scopes on the thread left: once a
// thread has had scopes as deep, writing their Open and Close records
// allocates nothing. A program of its own, since it replaces the global
// allocator to count.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};

void* counted(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace Jotwell;
using namespace Jotwell::Context;

namespace {

class ScopeAllocationTest : public trace_test::ServiceTest {
protected:
    ScopeAllocationTest() { open_service(); }
};

} // namespace

TEST_F(ScopeAllocationTest, WrittenScopesAllocateNothingOnceWarm)
{
    ASSERT_TRUE(Admin::config("active = true; importance = '<<';"));
    const Root root(SubFields("orders").append("intake"), SubFields("A-1001"), SubFields("carol"));
    const Step step(SubFields("validate").append("address"), SubFields("A-1001/line-7"));
    const SubFields developer("alice");
    WorkflowScope work(root);
    const auto round = [&] {
        WorkflowScope outer(step);
        WorkflowScope inner(step);
        DeveloperScope who(developer);
        Printf{M}("inside %d", 7);
    };
    round(); // leaves the spares and buffers the next rounds reuse

    counting = true;
    for (int i = 0; i < 20; ++i) round();
    counting = false;
    EXPECT_EQ(0u, allocations.load());

    // The scopes were written, each with its own values.
    int opens = 0;
    int closes = 0;
    for (const std::string& line : log_lines("log")) {
        if (line.find("validate/address#A-1001/line-7") == std::string::npos && line.find("alice") == std::string::npos)
            continue;
        if (line.find("|{|") != std::string::npos) ++opens;
        if (line.find("|}|") != std::string::npos) ++closes;
    }
    EXPECT_EQ(21 * 3, opens);
    EXPECT_EQ(21 * 3, closes);
}
