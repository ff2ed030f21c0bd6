// What a configuration text costs is bounded by its length: a chain of
// concatenations makes its result once (not once per link), and no string
// value grows past 1 MiB. The work is counted in bytes asked of the heap,
// never timed. A program of its own, since it replaces the global
// allocator to count.
#include "config_test_support.h"
#include "counted_new.h"

#include <gtest/gtest.h>

#include <string>

using namespace Jotwell;
using config_test::run_text;

namespace {

const std::size_t mib = 1u << 20;

// "echo(first + piece + piece ...)" with links pieces after the first.
std::string chain(const std::string& first, const std::string& piece, int links)
{
    std::string text = "echo(" + first;
    for (int i = 0; i < links; ++i) text += " + " + piece;
    return text + ");";
}

std::string quoted(std::size_t n, char c = 'x') { return '"' + std::string(n, c) + '"'; }

} // namespace

TEST(ConfigCostTest, StringValuesCostTheirLengthAndStopAtOneMebibyte)
{
    // Windows holds a variable of at most 32,767 characters.
    test_support::set_env("JOTWELL_COST_TEST_30K", std::string(30000, 'v'));
    const struct {
        const char* label;
        std::string text;
        bool ok;
        std::size_t out_size; // echoed, newline included
    } cases[] = {
        // Quadratic work would ask for about 1.6 GB here.
        {"20,000 links", chain("\"\"", quoted(8), 20000), true, 160001},
        {"exactly 1 MiB", chain(quoted(mib / 2), quoted(mib / 2), 1), true, mib + 1},
        {"a byte past 1 MiB", "echo(" + quoted(mib / 2) + " + " + quoted(mib / 2) + " + \"x\");", false, 0},
        {"one literal past 1 MiB", "echo(" + quoted(mib + 1) + ");", false, 0},
        {"one large variable", chain("\"\"", "getenv(\"JOTWELL_COST_TEST_30K\")", 1), true, 30001},
        {"300 large variables", chain("\"\"", "getenv(\"JOTWELL_COST_TEST_30K\")", 300), false, 0},
        {"an integer past 1 MiB", chain(quoted(mib), "7", 1), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Config record;
        const unsigned long long before = test_support::allocated_bytes.load();
        const config_test::RunResult r = run_text(record, c.text);
        const unsigned long long asked = test_support::allocated_bytes.load() - before;
        EXPECT_EQ(c.ok, r.ok);
        EXPECT_EQ(c.out_size, r.out.size());
        if (!c.ok) {
            EXPECT_NE(std::string::npos, r.err.find("a string longer than 1048576 bytes")) << r.err;
        }
        // The text, the values the run holds and the captured output, each
        // a few times over: never a copy per link.
        EXPECT_LT(asked, 64 * c.text.size() + 8 * mib) << asked;
    }
}
