// The summary's scope times and roots: the nearest-rank percentiles per
// kind, service and scope name, and the roots with the most errors,
// whether they stay in memory or go through runs on temporary files.
#include "summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include <stdlib.h>

using namespace JotwellLog;

namespace {

struct Close {
    ScopeKind kind;
    std::string service, name;
    double seconds;
};

// A record with a warning (1), an error (2) or an assertion (3) in a root.
struct Problem {
    int severity;
    std::string root, id;
};

std::string summed_up(const std::vector<Close>& closes, const std::vector<Problem>& problems, std::size_t held_times,
                      std::size_t held_roots)
{
    std::ostringstream out;
    Summary summary(out, 20, Summary::Format::jsonl, held_times, held_roots);
    Record r;
    r.clear();
    r.scope = Scope::close;
    r.has_elapsed = true;
    for (const Close& c : closes) {
        r.scope_kind = c.kind;
        r.service = c.service;
        r.scope_name = c.name;
        r.elapsed_s = c.seconds;
        summary.record(r);
    }
    Record p;
    p.clear();
    for (const Problem& k : problems) {
        p.severity = k.severity;
        p.names[root] = k.root;
        p.names[root_id] = k.id;
        summary.record(p);
    }
    summary.finish();
    return out.str();
}

} // namespace

// Thousands of Closes of six scopes, their times (some repeated) in a
// random order: each row's count, percentiles and maximum are those of
// the scope's times sorted, and a summary that may hold only 64 distinct
// times, and so goes through dozens of runs, writes the same rows.
TEST(SummaryTest, PercentilesAreNearestRankWhereverTheTimesAreHeld)
{
    const Close kinds[] = {{ScopeKind::root, "shop", "order", 0},      {ScopeKind::step, "shop", "pick", 0},
                           {ScopeKind::step, "inventory", "pick", 0},  {ScopeKind::developer, "shop", "team", 0},
                           {ScopeKind::call, "payments", "charge", 0}, {ScopeKind::unknown, "shop", "misc", 0}};
    std::mt19937 random(7);
    std::vector<Close> closes;
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<double>> times;
    for (int i = 0; i < 3000; ++i) {
        Close c = kinds[random() % 6];
        // Microseconds, from a range that makes many repeat.
        c.seconds = static_cast<double>(random() % (c.name == "pick" ? 50 : 5000)) / 1e6;
        if (c.name == "misc" && i % 2) continue; // a scope of fewer Closes
        closes.push_back(c);
        times[{Summary::group_name(Summary::group_of(c.kind)), c.service, c.name}].push_back(c.seconds);
    }
    const std::string held = summed_up(closes, {}, Summary::default_held_times, Summary::default_held_roots);
    EXPECT_EQ(held, summed_up(closes, {}, 64, Summary::default_held_roots));

    std::size_t rows = 0;
    std::istringstream in(held);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json row = nlohmann::json::parse(line);
        if (row["summary"] != "scope") continue;
        ++rows;
        auto sorted = times.at({row["kind"], row["service"], row["scope"]});
        SCOPED_TRACE(line);
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        EXPECT_EQ(n, row["count"].get<std::size_t>());
        const std::pair<const char*, std::size_t> percents[] = {{"p50_ms", 50}, {"p95_ms", 95}, {"p99_ms", 99}};
        for (const auto& [key, percent] : percents) {
            const std::size_t rank = std::max<std::size_t>((n * percent + 99) / 100, 1);
            EXPECT_NEAR(sorted[rank - 1] * 1000, row[key].get<double>(), 0.0005) << key;
        }
        EXPECT_NEAR(sorted.back() * 1000, row["max_ms"].get<double>(), 0.0005);
    }
    EXPECT_EQ(times.size(), rows);
}

// Records with warnings, errors and assertions in a few hundred roots, a
// root's records far apart: the summary counts the roots and lists the 20
// with the most errors and assertions, then warnings, then by name, the
// same whether it may hold every root or only 16 at a time.
TEST(SummaryTest, RootsWithTheMostErrorsWhereverTheRootsAreHeld)
{
    std::mt19937 random(11);
    std::vector<Problem> problems;
    std::map<std::pair<std::string, std::string>, std::array<std::uint64_t, 4>> counts;
    for (int i = 0; i < 4000; ++i) {
        // Warnings most often.
        const int severity = random() % 8 < 5 ? 1 : random() % 2 ? 2 : 3;
        const Problem k{severity, random() % 2 ? "order" : "refund", std::to_string(random() % 300)};
        problems.push_back(k);
        ++counts[{k.root, k.id}][static_cast<std::size_t>(k.severity)];
    }
    const std::string held = summed_up({}, problems, Summary::default_held_times, Summary::default_held_roots);
    EXPECT_EQ(held, summed_up({}, problems, Summary::default_held_times, 16));

    std::vector<std::pair<std::pair<std::string, std::string>, std::array<std::uint64_t, 4>>> wanted(counts.begin(),
                                                                                                     counts.end());
    std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(b.second[2] + b.second[3], b.second[1], a.first) <
               std::make_tuple(a.second[2] + a.second[3], a.second[1], b.first);
    });
    wanted.resize(20);
    std::vector<std::pair<std::pair<std::string, std::string>, std::array<std::uint64_t, 4>>> listed;
    std::uint64_t roots = 0;
    std::istringstream in(held);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json row = nlohmann::json::parse(line);
        if (row["summary"] == "roots") roots = row["roots"];
        if (row["summary"] != "root") continue;
        listed.push_back({{row["root"], row["root_id"]}, {0, row["warnings"], row["errors"], row["assertions"]}});
    }
    EXPECT_EQ(counts.size(), roots);
    EXPECT_EQ(wanted, listed);
}

// The runs are files in $TMPDIR where it is set (std::tmpfile alone would
// put them in /tmp, often a small memory-backed file system), open while
// the summary needs them and without a name, so nothing stays behind.
TEST(SummaryTest, RunsAreNamelessFilesInTheTemporaryFolderTheEnvironmentNames)
{
#ifndef __linux__
    GTEST_SKIP() << "looks through /proc/self/fd";
#else
    std::string folder = ::testing::TempDir() + "summary-runs-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(&folder[0]));
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", folder.c_str(), 1);

    std::ostringstream out;
    Summary summary(out, 20, Summary::Format::jsonl, Summary::default_held_times, 16);
    Record p;
    p.clear();
    p.severity = 2;
    for (int i = 0; i < 100; ++i) {
        p.names[root] = "order";
        p.names[root_id] = std::to_string(i);
        summary.record(p);
    }
    // Where the open descriptors lead now that roots have gone to runs.
    std::size_t runs = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.rfind(folder + "/", 0) == 0) {
            ++runs;
            EXPECT_NE(std::string::npos, target.find("(deleted)")) << target;
        }
    }
    summary.finish();
    if (before)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_GT(runs, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_NE(std::string::npos, out.str().find("\"roots\":100")) << out.str();
    std::filesystem::remove(folder);
#endif
}
