// Written scopes reuse what earlier scopes on the thread left: once a
// thread has had scopes as deep, writing their Open and Close records
// allocates nothing. A program of its own, since it replaces the global
// allocator to count.
#include "counted_new.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <string>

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

    const unsigned long long before = test_support::allocations.load();
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(before, test_support::allocations.load());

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
