// The merge's order of one thread's records across the logs of the
// services it wrote to, where their times are equal: what each rule
// decides, the same whichever input is named first.
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A text record line of process 4242 at 14:03:27.MS; counters is
// "major_tick|minor_tick|major_depth|minor_depth" or empty, root
// "name|id" or "|".
struct Line {
    // The three digits appended to "2009/06/15 14:03:27." by text(); every case uses 480, 481 or
    // 482, so records of the two services often share a millisecond and only the merge's rules can
    // order them.
    const char* ms;
    unsigned tid;
    // Written as the scope column as it is. The cases use '{' for an Open, '}' for a Close and ' '
    // for a plain record.
    char scope;
    // An empty string writes "|||" in its place, so the line keeps the same number of bars as with
    // four values.
    const char* counters;
    const char* root;
    const char* message;
};

// Builds a whole log text, one record line per Line, in the order given; the reader sees the
// records in exactly this order.
std::string text(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& l : lines) {
        char tid[16];
        // Pads the thread id to four characters, so 7 becomes "   7", as wide as the " 4242" of
        // the process column; 16 bytes hold any unsigned.
        std::snprintf(tid, sizeof tid, "%4u", l.tid);
        // Stamp, fixed columns up to the process, thread, scope, four counter fields, the root's
        // two fields, nine empty fields and then the message, each followed by a bar.
        out += std::string("2009/06/15 14:03:27.") + l.ms + "|==| | | 4242|" + tid + "|" + l.scope + "|" +
               (*l.counters ? l.counters : "|||") + "|" + l.root + "|||||||||" + l.message + "\n";
    }
    return out;
}

} // namespace

// Each case writes two logs of one process and checks the merged order of the messages, once with
// each log named first.
TEST(OrderTest, AThreadsRecordsAcrossServicesWithinOneMillisecond)
{
    // For example, in "the counters rise" the orders log goes from order#1 (major tick 0) to done
    // (major tick 2), and every payments record carries major tick 1. All three therefore belong
    // between order#1 and done, although all six records share millisecond 481.
    const struct {
        const char* what;
        std::vector<Line> orders, payments; // the two services' logs
        std::vector<const char*> expected;  // the messages, merged
    } cases[] = {
        {"a Close waits while a scope another service opened inside its own is open",
         {{"481", 7, '{', "", "|", "outer"}, {"482", 7, '}', "", "|", "outer: 0.001"}},
         {{"481", 7, '{', "", "|", "inner"}, {"482", 7, '}', "", "|", "inner: 0"}},
         {"outer", "inner", "inner: 0", "outer: 0.001"}},
        {"the counters rise within a workflow",
         {{"481", 7, '{', "0|1|0|1", "|", "order#1"},
          {"481", 7, ' ', "2|0|0|1", "|", "done"},
          {"481", 7, '}', "2|0|0|1", "|", "order#1: 0"}},
         {{"481", 7, '{', "1|1|1|1", "|", "charge#1"},
          {"481", 7, ' ', "1|1|1|1", "|", "declined"},
          {"481", 7, '}', "1|1|1|1", "|", "charge#1: 0"}},
         {"order#1", "charge#1", "declined", "charge#1: 0", "done", "order#1: 0"}},
        {"a new context's first Open follows the end of the workflow before",
         {{"481", 7, '{', "0|1|0|1", "|", "r#1"},
          {"481", 7, '}', "0|1|0|1", "|", "r#1: 0"},
          {"481", 7, '{', "0|1|0|1", "|", "r#2"},
          {"481", 7, '}', "2|0|0|1", "|", "r#2: 0"}},
         {{"481", 7, '{', "1|1|1|1", "|", "s#2"}, {"481", 7, '}', "1|1|1|1", "|", "s#2: 0"}},
         {"r#1", "r#1: 0", "r#2", "s#2", "s#2: 0", "r#2: 0"}},
        {"a record of another root waits while the last root goes on",
         {{"481", 7, '{', "0|1|0|1", "r|1", "r#1"},
          {"481", 7, ' ', "5|0|0|1", "r|1", "late"},
          {"481", 7, '}', "5|0|0|1", "r|1", "r#1: 0"},
          {"481", 7, '{', "0|1|0|1", "r|2", "r#2"}},
         {{"481", 7, '{', "1|1|1|1", "r|2", "s#2"}},
         {"r#1", "late", "r#1: 0", "r#2", "s#2"}},
        {"the Close of an outgoing call comes back at minor tick 0",
         {{"481", 7, '{', "0|1|0|1", "|", "order#1"},
          {"481", 7, '{', "0|2|0|2", "|", "call pack"},
          {"481", 7, '}', "0|0|0|2", "|", "packed"},
          {"481", 7, '}', "2|0|0|1", "|", "order#1: 0"}},
         {{"481", 7, '{', "1|1|1|1", "|", "charge#1"}, {"481", 7, '}', "1|1|1|1", "|", "charge#1: 0"}},
         {"order#1", "call pack", "packed", "charge#1", "charge#1: 0", "order#1: 0"}},
        {"without counters, the service of the innermost open scope goes on",
         {{"481", 7, ' ', "", "|", "orders plain"}},
         {{"480", 7, '{', "", "|", "payments scope"}, {"481", 7, ' ', "", "|", "payments plain"}},
         {"payments scope", "payments plain", "orders plain"}},
        {"a thread's next record is found behind another thread's",
         {{"481", 1, ' ', "", "|", "other thread"}, {"481", 2, ' ', "2|0|0|1", "|", "after the step"}},
         {{"481", 2, '{', "1|1|1|1", "|", "step#1"}},
         {"other thread", "step#1", "after the step"}},
    };
    // Each case gets its own directory, so no file of an earlier case is merged in.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        reader_test::TempDir dir;
        // The two names differ only in the part after "server_orders"; both carry process 4242 and
        // the same opening stamp, like the records inside them.
        const std::string orders = (dir / "server_orders_4242_2009_06_15_14_03_00_000_trace.log").string();
        const std::string payments = (dir / "server_orders_payments_4242_2009_06_15_14_03_00_000_trace.log").string();
        reader_test::write_file(orders, text(k.orders));
        reader_test::write_file(payments, text(k.payments));
        // Both input orders must give the same expected list, so no rule may rest on which file
        // was named first.
        for (const auto& inputs :
             {std::vector<std::string>{orders, payments}, std::vector<std::string>{payments, orders}}) {
            // Names the file given first, to tell the two runs apart when one fails.
            SCOPED_TRACE(inputs.front());
            reader_test::CollectingSink sink;
            std::ostringstream err;
            JotwellLog::Diagnostics diagnostics(err);
            // A fresh reader and sink for each run, so records of the first order never reach the
            // second run's check.
            JotwellLog::LogReader(sink, diagnostics).merge(inputs);
            // Any diagnostic, even a warning, fails the case: these inputs are all well formed.
            EXPECT_EQ("", err.str());
            std::vector<std::string> got;
            // Only the messages are compared; each case's messages are unique, so their sequence
            // identifies the order.
            for (const auto& r : sink.records) got.push_back(r.message);
            EXPECT_EQ(std::vector<std::string>(k.expected.begin(), k.expected.end()), got);
        }
    }
}
