// Work whose allocation fails part way leaves nothing half done: each
// allocation of the work is made to fail in turn, and what the library
// keeps on record afterwards is what it kept before. A program of its own,
// since it replaces the global allocator.
#include "counted_new.h"
#include "test_files.h"
#include "trace_fixture.h"
#include "xmllint.h"

#include "jotwell/runtime/logos.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

using namespace Jotwell;
using Jotwell::Context::SubFields;

TEST(AllocationFailureTest, ADeviceWhoseConstructionFailsLeavesNothingRegistered)
{
    test_support::TempDir dir;
    // The registries of services grow as devices are added: of four devices
    // made one after another, some find them full, and their construction
    // then allocates there too.
    std::vector<std::unique_ptr<Context::Device>> kept;
    for (int k = 0; k < 4; ++k) {
        int failures = 0;
        for (long long n = 1;; ++n) {
            const std::size_t before = Logos::live_count();
            std::unique_ptr<Context::Device> device;
            test_support::fail_countdown = n;
            try {
                device.reset(new Context::Device("dev" + std::to_string(k), "log", dir.lib(), ""));
            } catch (const std::bad_alloc&) {
            }
            const bool failed_one = test_support::fail_countdown.exchange(0) <= 0;
            if (device) {
                EXPECT_EQ(before + 1, Logos::live_count()) << "device " << k << ", allocation " << n;
            } else {
                EXPECT_EQ(before, Logos::live_count()) << "device " << k << ", allocation " << n;
                ++failures;
            }
            if (!failed_one) {
                ASSERT_TRUE(device) << "no allocation failed, yet no device";
                kept.push_back(std::move(device));
                break;
            }
        }
        EXPECT_GT(failures, 0) << "device " << k;
    }
}

namespace {

// Record n's message: "record n" and a padding, long for odd n (as long as
// a Printf text goes), so that the first record outgrows its buffer's
// first room.
std::string message(int n) { return "record " + std::to_string(n) + " " + std::string(n % 2 ? 950 : 10, 'x'); }

// Made before any allocation is failed: the statement's own are the ones.
const std::vector<std::string> messages = {message(0), message(1), message(2), message(3), message(4)};

void state_record(int n) { Printf{M}("%s", messages[static_cast<std::size_t>(n)].c_str()); }

// The ranks of the records in the log files of ext in folder, each record
// checked to be whole: a text line from its time stamp to the end of its
// message, or an XML Msg whose text is its rank's message in a
// well-formed document.
std::vector<int> whole_records_in(const std::filesystem::path& folder, const std::string& ext)
{
    std::vector<int> ranks;
    const std::regex stamp("^" + trace_test::time_re + "\\|");
    for (const std::filesystem::path& f : test_support::files_ending(folder, "_trace." + ext)) {
        const std::string text = test_support::read_text(f);
        if (ext == "log") {
            for (const std::string& line : test_support::lines_of(text)) {
                const std::string m = trace_test::message_of(line);
                const std::size_t space = m.find(' ', 7);
                const int n = m.compare(0, 7, "record ") == 0 && space != std::string::npos
                                  ? std::atoi(m.substr(7, space - 7).c_str())
                                  : 0;
                EXPECT_TRUE(n > 0 && m == message(n) && std::regex_search(line.substr(0, 40), stamp))
                    << "not a whole record line: " << line.substr(0, 200);
                if (n > 0) ranks.push_back(n);
            }
            EXPECT_TRUE(text.empty() || text.back() == '\n') << "the file ends in a fragment";
        } else {
            xml_test::expect_well_formed(text);
            std::size_t opened = 0;
            for (std::size_t at = 0; (at = text.find("<Msg\n", at)) != std::string::npos; ++at) {
                ++opened;
                const std::size_t rank_at = text.find("Rank=\"", at);
                const std::size_t body = text.find(">\n", at);
                if (rank_at == std::string::npos || body == std::string::npos) {
                    ADD_FAILURE() << "a Msg cut short";
                    break;
                }
                const int n = std::atoi(text.c_str() + rank_at + 6);
                const std::size_t body_end = text.find('\n', body + 2);
                EXPECT_EQ(message(n), text.substr(body + 2, body_end - body - 2)) << "Msg " << n;
                EXPECT_EQ(0u, text.compare(body_end, 8, "\n</Msg>\n")) << "Msg " << n;
                ranks.push_back(n);
            }
            std::size_t closed = 0;
            for (std::size_t at = 0; (at = text.find("</Msg>", at)) != std::string::npos; ++at) ++closed;
            EXPECT_EQ(opened, closed) << "a Msg that is not whole";
        }
    }
    return ranks;
}

class RecordAllocationTest : public trace_test::ServiceTest {};

} // namespace

// A record whose layout finds no memory is dropped whole and counted lost,
// never torn: the first record of a new file (the file opened, an XML
// document started) meets each allocation failing in turn; the files then
// read back as whole records, the next ones included, and the ranks missing
// are the records counted lost.
TEST_F(RecordAllocationTest, ARecordWithoutMemoryIsDroppedWholeAndCounted)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        int failures = 0;
        for (long long n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            test_support::TempDir folder;
            open_service("svc", ext, folder.lib());
            ASSERT_TRUE(Admin::config("active = true;"));
            const std::uint64_t lost_before = Admin::lost_records();
            test_support::fail_countdown = n;
            state_record(1);
            const bool failed_one = test_support::fail_countdown.exchange(0) <= 0;
            for (int k = 2; k <= 4; ++k) state_record(k);
            const std::uint64_t lost = Admin::lost_records() - lost_before;
            close_service();

            const std::vector<int> ranks = whole_records_in(folder.path(), ext);
            EXPECT_EQ(4u, ranks.size() + lost) << ::testing::PrintToString(test_support::names_in(folder.path()));
            EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
            EXPECT_LE(lost, 1u) << "only the record that met the failure may be lost";
            if (!ranks.empty()) {
                EXPECT_EQ(4, ranks.back());
            }
            if (!failed_one) {
                EXPECT_EQ(0u, lost);
                break;
            }
            ++failures;
            if (HasFailure()) break;
        }
        EXPECT_GT(failures, 0);
    }
}

namespace {

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
}

struct ScopeCase {
    const char* name;
    void (*make)(const SubFields& name, const SubFields& id);
};

const ScopeCase scope_cases[] = {
    {"workflow root",
     [](const SubFields& name, const SubFields& id) { Context::WorkflowScope root(Context::Root(name, id)); }},
    {"workflow step",
     [](const SubFields& name, const SubFields& id) {
         Context::WorkflowScope root(Context::Root(name, id));
         Context::WorkflowScope step(Context::Step(id, name));
     }},
    {"architect", [](const SubFields& name, const SubFields&) { Context::ArchitectScope who(name); }},
};

} // namespace

// A scope whose making meets a failed allocation either writes no Open or
// writes its Close too (a record dropped for want of memory is counted
// lost): each allocation of a scope's making and end fails
// in turn (names longer each time, so that the buffers the thread kept from
// earlier scopes do not hold them), and every Open in the document has its
// Close, but for records counted lost.
TEST_F(RecordAllocationTest, AScopeThatFailsWritesItsOpenOnlyWithItsClose)
{
    for (const ScopeCase& c : scope_cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (long long n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            test_support::TempDir folder;
            open_service("svc", "xml", folder.lib());
            ASSERT_TRUE(Admin::config("active = true; importance = '<<';"));
            Printf{M}("warm"); // the file and its buffer are made
            static std::size_t length = 100;
            length += 200;
            const SubFields name(std::string(length, 'n'));
            const SubFields id(std::string(length, 'i'));
            const std::uint64_t lost_before = Admin::lost_records();
            test_support::fail_countdown = n;
            try {
                c.make(name, id);
            } catch (const std::bad_alloc&) {
            }
            const bool failed_one = test_support::fail_countdown.exchange(0) <= 0;
            const std::uint64_t lost = Admin::lost_records() - lost_before;
            close_service();

            const std::vector<std::filesystem::path> files = test_support::files_ending(folder.path(), "_trace.xml");
            ASSERT_EQ(1u, files.size());
            const std::string text = test_support::read_file(files[0]);
            xml_test::expect_well_formed(text);
            // An Open or a Close may stand alone only where its partner was
            // dropped and counted lost.
            const std::size_t opens = count_of(text, "Scope=\"Open\"");
            const std::size_t closes = count_of(text, "Scope=\"Close\"");
            EXPECT_LE(std::max(opens, closes) - std::min(opens, closes), lost)
                << opens << " Opens, " << closes << " Closes";
            if (!failed_one) {
                EXPECT_GE(count_of(text, "Scope=\"Open\""), 1u);
                break;
            }
            ++failures;
            if (HasFailure()) break;
        }
        EXPECT_GT(failures, 0);
    }
}
