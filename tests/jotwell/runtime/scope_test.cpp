// Workflow, actor and call scopes end to end: the context they move and the
// Open/Close records they write, in text and XML.
#include "jotwell/runtime/logger_access.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using namespace Jotwell::Context;
using trace_test::ServiceTest;
using trace_test::StoppedClock;

namespace {

// A text record line cut at its '|': [0] the time, [1]..[20] the fields,
// [21] the message.
std::vector<std::string> fields_of(const std::string& line)
{
    // Walks the line bar by bar, taking the text between each pair of bars as one field. If the
    // line holds fewer than 21 bars it returns an empty vector, so a caller sees size 0 rather
    // than a short record.
    std::vector<std::string> f;
    std::size_t at = 0;
    for (int i = 0; i < 21; ++i) {
        const std::size_t bar = line.find('|', at);
        if (bar == std::string::npos) return {};
        f.push_back(line.substr(at, bar - at));
        at = bar + 1;
    }
    // Whatever follows the 21st bar is the message, kept whole. A message that itself holds bars
    // is therefore not split.
    f.push_back(line.substr(at));
    return f;
}

// The columns a test reads from a record.
struct Record {
    // Only the columns the tests compare. The level comes from field 1 and the thread id from
    // field 5. Field 20 is not kept.
    std::string scope, major_tick, minor_tick, major_depth, minor_depth, root, root_id, caller, caller_id, callee,
        callee_id, user, architect, developer, message, level, tid;
};

// A line that does not cut into exactly 22 pieces gives a Record with empty columns and a message
// naming the line. A failing comparison then shows the line that could not be read.
Record record_of(const std::string& line)
{
    const std::vector<std::string> f = fields_of(line);
    if (f.size() != 22) {
        Record none;
        none.message = "<not a record: " + line + ">";
        return none;
    }
    // Strips leading spaces only, so a padded thread id column compares equal to std::to_string of
    // the thread id.
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        return s;
    };
    // Fields 6 to 19 map in order onto scope, the ticks and depths, root, caller and callee names
    // and ids, then user, architect and developer. Field 21 is the message and field 1 the level.
    return Record{f[6],  f[7],  f[8],  f[9],  f[10], f[11], f[12], f[13],     f[14],
                  f[15], f[16], f[17], f[18], f[19], f[21], f[1],  trim(f[5])};
}

class ScopeTest : public ServiceTest {
protected:
    // Every test starts with the fixture's service opened, so the records it writes land in the
    // files log_lines reads.
    ScopeTest() { open_service(); }

    // Every column of the workflow and actors shown, no widths.
    void show_everything()
    {
        // Turns the library on with threshold '<<', the level the records show for XS. Every
        // importance these tests use is therefore written. The display mask asks for the step,
        // workflow and actor columns that Record reads.
        ASSERT_TRUE(
            Admin::config("active = true; importance = '<<';"
                          "display_mask = steps_mask | workflow_mask | actors_mask;"));
    }

    // One Record per line of the log with this extension. Lines that are not records still appear,
    // with a message naming them.
    std::vector<Record> records(const std::string& ext = "log")
    {
        std::vector<Record> out;
        for (const std::string& line : log_lines(ext)) out.push_back(record_of(line));
        return out;
    }
};

// Renders a Duration with its own stream operator. Expected Close messages then match whatever
// format that operator gives.
std::string printed(const SimpleTime::Duration& d)
{
    std::ostringstream os;
    os << d;
    return os.str();
}

} // namespace

TEST_F(ScopeTest, RootWritesItsPositionAndElapsedTime)
{
    StoppedClock clock;
    show_everything();
    // Before any scope the thread has no context.
    EXPECT_EQ(nullptr, get_data());
    {
        WorkflowScope work(Root(SubFields("a").append("b"), SubFields("7"), SubFields("alice")));
        Data* d = get_data();
        ASSERT_NE(nullptr, d) << "the scope made the thread a context";
        EXPECT_EQ("a/b", d->root.name.text());
        EXPECT_EQ("7", d->callee.id.text());
        EXPECT_TRUE(d->caller.empty());
        // The stopped clock only moves when told, so the elapsed time the Close record shows is
        // exactly 1.5 s.
        clock.advance(SimpleTime::Duration::Second * 1.5);
    }
    EXPECT_EQ(nullptr, get_data()) << "and deleted it at its end";

    const std::vector<Record> r = records();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ("{", r[0].scope);
    EXPECT_EQ(">>", r[0].level) << "a root writes at XL";
    EXPECT_EQ("a/b#7", r[0].message);
    EXPECT_EQ("}", r[1].scope);
    // A Close message is its Open message, then ": ", then the printed elapsed time.
    EXPECT_EQ("a/b#7: " + printed(SimpleTime::Duration::Second * 1.5), r[1].message);
    for (const Record& x : r) {
        EXPECT_EQ("a/b", x.root);
        EXPECT_EQ("7", x.root_id);
        EXPECT_EQ("alice", x.user);
        // A root is at major tick 0. Open and Close both sit at minor depth 1.
        EXPECT_EQ("0", x.major_tick);
        EXPECT_EQ("1", x.minor_depth) << "Open and Close show the same depth";
    }
    EXPECT_EQ("1", r[0].minor_tick);
    EXPECT_EQ("1", r[1].minor_tick) << "the Close record counts its tick after its line";
}

TEST_F(ScopeTest, OpenAndCloseMessagesShowTheirTextsAsTheColumnsDo)
{
    // A workflow's name and id may hold bars and line ends; its Open and
    // Close messages show them escaped as its columns do, on the record's
    // own line, and a long one is cut as a message of Printf is.
    StoppedClock clock;
    // The forged text looks like a whole record line. If a line end in a name or id were written
    // raw, it would start a line of its own and the record count would be off.
    show_everything();
    const std::string forged = "2009/06/15 14:03:27.481|==| | | 4242|3368| |||||||||||||||forged";
    // 200 KiB of 'i', then a line end, then the forged line, all in one id. The message is cut
    // long before the line end is reached.
    const std::string long_id = std::string(200 * 1024, 'i') + "\n" + forged;
    const struct {
        std::string name, id;
    } cases[] = {
        {"a|b", "7"}, {"a\nb", forged}, {"x", "1\r\n2"}, {"w\\x7c", "\\"}, {"big", long_id},
    };
    // Each iteration opens and at once closes a root scope, which gives two records per case.
    for (const auto& k : cases) WorkflowScope work(Root(SubFields(k.name), SubFields(k.id), SubFields("u")));

    const std::vector<Record> r = records();
    ASSERT_EQ(2 * std::size(cases), r.size());
    for (std::size_t i = 0; i < r.size(); i += 2) {
        SCOPED_TRACE(cases[i / 2].name);
        // For ordinary cases the expected message is built from the parsed root and root_id
        // columns, which hold the escaped texts. The message must therefore escape exactly as the
        // columns do. For the long id: "big#" is 4 characters, so 1023 - 4 = 1019 characters of
        // the id follow it, and the message is 1023 characters long.
        const std::string shown =
            cases[i / 2].id == long_id ? "big#" + long_id.substr(0, 1023 - 4) : r[i].root + "#" + r[i].root_id;
        EXPECT_EQ(shown, r[i].message);
        EXPECT_EQ(shown + ": " + printed(SimpleTime::Duration()), r[i + 1].message);
    }
    // The bar in the name is written as \x7c.
    EXPECT_EQ("a\\x7cb#7", r[0].message);
    // The name's backslash, which would otherwise read as the start of an escape before "x7c", is
    // written as \x5c. The id's lone backslash stays as it is.
    EXPECT_EQ("w\\x5cx7c#\\", r[6].message);
}

// The major tick counts step Opens and Closes. Each Open record shows the tick after its increase,
// and each Close record shows the tick before its increase.
TEST_F(ScopeTest, StepsEnterAndLeave)
{
    show_everything();
    {
        WorkflowScope root(Root(SubFields("order"), SubFields("42")));
        // Statements write at M, shown as "==". Steps show ">=" and the root ">>".
        Jotwell::Printf{Jotwell::M}("in the root");
        {
            WorkflowScope step(Step(SubFields("check"), SubFields("c1")));
            Data& d = *get_data();
            EXPECT_EQ("order", d.caller.name.text());
            EXPECT_EQ("check", d.callee.name.text());
            EXPECT_EQ(1u, d.major_tick);
            EXPECT_EQ(1u, d.major_depth);
            {
                WorkflowScope inner(Step(SubFields("stock"), SubFields("s9")));
                Jotwell::Printf{Jotwell::M}("two steps down");
            }
        }
        Data& d = *get_data();
        EXPECT_EQ("order", d.callee.name.text());
        EXPECT_TRUE(d.caller.empty());
        // Traced: Open check gives 1, Open stock gives 2, Close stock writes 2 and then counts 3,
        // Close check writes 3 and then counts 4.
        EXPECT_EQ(4u, d.major_tick);
        EXPECT_EQ(0u, d.major_depth);
        Jotwell::Printf{Jotwell::M}("back in the root");
    }
    const std::vector<Record> r = records();
    ASSERT_EQ(9u, r.size());
    struct Expected {
        const char* scope;
        const char* message;
        const char* major_tick;
        const char* major_depth;
        const char* minor_depth;
        const char* caller;
        const char* callee;
        const char* level;
    };
    const Expected expected[] = {
        {"{", "order#42", "0", "0", "1", "", "order", ">>"},
        {" ", "in the root", "0", "0", "1", "", "order", "=="},
        {"{", "check#c1", "1", "1", "1", "order", "check", ">="},
        {"{", "stock#s9", "2", "2", "1", "check", "stock", ">="},
        {" ", "two steps down", "2", "2", "1", "check", "stock", "=="},
        {"}", "stock#s9: ", "2", "2", "1", "check", "stock", ">="},
        {"}", "check#c1: ", "3", "1", "1", "order", "check", ">="},
        {" ", "back in the root", "4", "0", "1", "", "order", "=="},
        {"}", "order#42: ", "4", "0", "1", "", "order", ">>"},
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(e.scope, r[i].scope);
        // Messages are compared as prefixes, because Close messages end with an elapsed time from
        // a clock that is not stopped here.
        EXPECT_EQ(0u, r[i].message.find(e.message)) << r[i].message;
        EXPECT_EQ(e.major_tick, r[i].major_tick);
        EXPECT_EQ(e.major_depth, r[i].major_depth);
        EXPECT_EQ(e.minor_depth, r[i].minor_depth);
        EXPECT_EQ(e.caller, r[i].caller);
        EXPECT_EQ(e.callee, r[i].callee);
        EXPECT_EQ("order", r[i].root);
        EXPECT_EQ(e.level, r[i].level);
    }
}

// With no root in the context, a step becomes the root, at depth 0 and tick 0.
TEST_F(ScopeTest, AStepWithoutAWorkflowStartsOne)
{
    show_everything();
    WithContext context;
    {
        WorkflowScope step(Step(SubFields("lonely"), SubFields("1")));
        EXPECT_EQ("lonely", context.data()->root.name.text());
        EXPECT_EQ(0u, context.data()->major_depth);
    }
    // The context belongs to WithContext, not to the step, so the workflow the step started is
    // still there after the step ends.
    EXPECT_EQ("lonely", context.data()->root.name.text()) << "a started workflow stays";
    EXPECT_EQ(0u, context.data()->major_tick);
}

// Each actor scope saves the field it replaces and puts it back at its end. That covers a value
// set by hand and an architect that was empty.
TEST_F(ScopeTest, ActorScopesNestAndRestore)
{
    show_everything();
    WithContext context;
    Data& d = *context.data();
    d.developer = SubFields("before");
    {
        ArchitectScope architect(SubFields("core"));
        DeveloperScope outer(SubFields("alice"));
        {
            DeveloperScope inner(SubFields("bob"));
            EXPECT_EQ("bob", d.developer.text());
            Jotwell::Printf{Jotwell::M}("inner");
        }
        EXPECT_EQ("alice", d.developer.text());
    }
    EXPECT_EQ("before", d.developer.text());
    EXPECT_TRUE(d.architect.empty());

    const std::vector<Record> r = records();
    // Seven records: three Opens, the inner statement, then the Closes of bob, alice and core in
    // that order.
    ASSERT_EQ(7u, r.size());
    EXPECT_EQ("core", r[0].message);
    EXPECT_EQ(">=", r[0].level) << "an architect writes at L";
    EXPECT_EQ("alice", r[1].message);
    EXPECT_EQ("==", r[1].level) << "a developer writes at M";
    EXPECT_EQ("bob", r[3].developer);
    EXPECT_EQ("core", r[3].architect);
    EXPECT_EQ(0u, r[4].message.find("bob: "));
    EXPECT_EQ("alice", r[5].developer);
    EXPECT_EQ(0u, r[6].message.find("core: "));
}

// With no context there is nowhere to keep the developer. The records are still written, but the
// developer column stays empty.
TEST_F(ScopeTest, ActorScopeWithoutAContextStillWritesItsRecords)
{
    show_everything();
    {
        DeveloperScope dev(SubFields("alice"));
        EXPECT_EQ(nullptr, get_data()) << "an actor scope makes no context";
    }
    const std::vector<Record> r = records();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ("alice", r[0].message);
    EXPECT_EQ("", r[0].developer);
}

// Scopes that follow others reuse what those left in the context: each
// still shows exactly its own position or actor, whatever the earlier ones
// held (more parts, longer texts, a joined text already made).
TEST_F(ScopeTest, LaterScopesShowTheirOwnValuesOnly)
{
    // The rounds shrink in parts and text length, so the later rounds reuse storage that held more
    // than they need.
    const std::string long_part(40, 'x');
    const struct {
        SubFields outer;
        SubFields inner;
        SubFields developer;
    } rounds[] = {
        {SubFields("a").append_part(long_part).append_part("c"), SubFields(long_part).append_part("d"),
         SubFields("alice").append_part(long_part)},
        {SubFields("b"), SubFields("e"), SubFields("bob")},
        {SubFields(), SubFields("f").append_part("g"), SubFields()},
    };
    StoppedClock clock;
    show_everything();
    std::vector<std::string> messages; // of the rounds' records, in order
    // The clock is stopped, so every Close shows zero elapsed time.
    const std::string after = ": " + printed(SimpleTime::Duration::Zero);
    WorkflowScope root(Root(SubFields("order"), SubFields("42")));
    Data& d = *get_data();
    d.developer = SubFields("before");
    for (const auto& round : rounds) {
        // The ids "1" and "2" are fixed, so Open messages are name#1 and name#2. In the third
        // round, an empty outer name gives just "#1".
        const std::string outer_text = round.outer.text() + "#1", inner_text = round.inner.text() + "#2";
        for (const std::string& m : {outer_text, inner_text, round.developer.text()}) messages.push_back(m);
        // Closes come in reverse order of the Opens: developer, inner, outer.
        for (const std::string& m : {round.developer.text(), inner_text, outer_text}) messages.push_back(m + after);
        SCOPED_TRACE(round.outer.text() + " " + round.inner.text());
        {
            WorkflowScope outer(Step(round.outer, SubFields("1")));
            {
                WorkflowScope inner(Step(round.inner, SubFields("2")));
                DeveloperScope dev(round.developer);
                EXPECT_EQ(round.outer.text(), d.caller.name.text());
                EXPECT_EQ(round.inner.text(), d.callee.name.text());
                EXPECT_EQ(round.inner.parts(), d.callee.name.parts());
                EXPECT_EQ("2", d.callee.id.text());
                EXPECT_EQ(round.developer.text(), d.developer.text());
                EXPECT_EQ(round.developer.parts(), d.developer.parts());
            }
            EXPECT_EQ(round.outer.text(), d.callee.name.text());
            EXPECT_EQ("order", d.caller.name.text());
            // The developer scope ends before the outer step does, and puts back the value set
            // directly on the Data.
            EXPECT_EQ("before", d.developer.text());
        }
        EXPECT_EQ("order", d.callee.name.text());
        EXPECT_TRUE(d.caller.empty());
    }
    // Each record shows its own scope's text, whatever the objects the
    // scopes reused held before.
    const std::vector<Record> r = records();
    // The root is still open when the log is read. Only its Open is there, ahead of the rounds'
    // records.
    ASSERT_EQ(1 + messages.size(), r.size());
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i], r[1 + i].message) << i;
}

// Steps and actors whose records are filtered out, with statements written
// inside them: each record shows the scopes around it, although the texts
// of the fields they replaced were printed, hence cached, before; a second
// round reuses the first one's buffers.
TEST_F(ScopeTest, RecordsInsideFilteredScopesShowTheirValues)
{
    // Threshold '>>' lets only XL through: the root's records and the XL statements. Steps (L) and
    // developers (M) still move the context without writing.
    ASSERT_TRUE(
        Admin::config("active = true; importance = '>>';"
                      "display_mask = steps_mask | workflow_mask | actors_mask;"));
    {
        WorkflowScope root(Root(SubFields("order"), SubFields("42")));
        Jotwell::Printf{Jotwell::XL}("in the root");
        // The second round reuses the buffers the first round left.
        for (int round = 0; round < 2; ++round) {
            WorkflowScope step(Step(SubFields("check").append_part("stock"), SubFields("c1")));
            DeveloperScope dev(SubFields("alice"));
            Jotwell::Printf{Jotwell::XL}("in the step");
            {
                WorkflowScope inner(Step(SubFields("pick"), SubFields("p2")));
                DeveloperScope other(SubFields("bob"));
                Jotwell::Printf{Jotwell::XL}("two steps down");
            }
            Jotwell::Printf{Jotwell::XL}("back in the step");
        }
        Jotwell::Printf{Jotwell::XL}("back in the root");
    }
    struct Expected {
        const char* message;
        const char* caller;
        const char* callee;
        const char* callee_id;
        const char* developer;
    };
    const Expected in_root = {"in the root", "", "order", "42", ""};
    const Expected round[] = {
        {"in the step", "order", "check/stock", "c1", "alice"},
        {"two steps down", "check/stock", "pick", "p2", "bob"},
        {"back in the step", "order", "check/stock", "c1", "alice"},
    };
    // Expected records: the root Open, one statement, three statements per round, one statement,
    // then the root Close, ten in all.
    std::vector<Expected> expected = {{"order#42", "", "order", "42", ""}, in_root};
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), std::begin(round), std::end(round));
    expected.push_back({"back in the root", "", "order", "42", ""});
    expected.push_back({"order#42: ", "", "order", "42", ""});
    const std::vector<Record> r = records();
    ASSERT_EQ(expected.size(), r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, r[i].message.find(expected[i].message)) << r[i].message;
        EXPECT_EQ(expected[i].caller, r[i].caller);
        EXPECT_EQ(expected[i].callee, r[i].callee);
        EXPECT_EQ(expected[i].callee_id, r[i].callee_id);
        EXPECT_EQ(expected[i].developer, r[i].developer);
        EXPECT_EQ("order", r[i].root);
    }
}

TEST_F(ScopeTest, DefaultConfigurationWritesNothingButTheContextMoves)
{
    {
        WorkflowScope root(Root(SubFields("quiet"), SubFields("1")));
        WorkflowScope step(Step(SubFields("step"), SubFields("2")));
        DeveloperScope dev(SubFields("alice"));
        EXPECT_EQ("step", get_data()->callee.name.text());
        EXPECT_EQ("alice", get_data()->developer.text());
        // The minor tick only advances with a written record.
        EXPECT_EQ(0u, get_data()->minor_tick) << "no record, no tick";
    }
    EXPECT_TRUE(logs().empty());
}

// The step's Open passed the threshold, so its Close is written even though the threshold was
// raised to XL inside the step.
TEST_F(ScopeTest, CloseIsWrittenAfterTheThresholdRose)
{
    show_everything();
    {
        WorkflowScope step(Step(SubFields("s"), SubFields("1")));
        Admin::importance(XL);
        Admin::active(true);
    }
    {
        // And a Close whose Open was filtered out is not written.
        WorkflowScope step(Step(SubFields("t"), SubFields("2")));
    }
    const std::vector<Record> r = records();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ("{", r[0].scope);
    EXPECT_EQ("}", r[1].scope);
    EXPECT_EQ(0u, r[1].message.find("s#1: "));
}

TEST_F(ScopeTest, XmlRecordsOfAScope)
{
    // Reopens the service with XML output. This test does not call show_everything, so only
    // Admin::active(true) is set.
    open_service("svc", "xml");
    Admin::active(true);
    {
        WorkflowScope work(Root(SubFields("Billing"), SubFields("B-17"), SubFields("alice")));
        ArchitectScope arch(SubFields("core"));
    }
    // The file is read after the service is closed.
    close_service();
    std::string text;
    for (const std::string& l : log_lines("xml")) text += l + "\n";
    const std::regex open_root(
        "<Workflow>\n<Tick\nMajor=\"0\"\nMinor=\"1\"/>\n<Depth\nMajor=\"0\"\nMinor=\"1\"\nScope="
        "\"Open\"/>\n<Root\nName=\"Billing\"\nId=\"B-17\"/>\n<Callee\nName=\"Billing\"\nId=\"B-17\""
        "/>\n</Workflow>\n<Actors\nUser=\"alice\"/>\nBilling#B-17\n</Msg>");
    EXPECT_TRUE(std::regex_search(text, open_root)) << text;
    // The architect scope opens inside the root, one minor depth deeper.
    EXPECT_NE(std::string::npos, text.find("Minor=\"2\"\nScope=\"Open\"/>")) << "the architect's Open is one deeper";
    EXPECT_NE(std::string::npos, text.find("<Actors\nUser=\"alice\"\nArchitect=\"core\"/>\ncore\n</Msg>")) << text;
    EXPECT_NE(std::string::npos, text.find("Scope=\"Close\"/>")) << text;
}

namespace {

// The first importance is used for the outermost call and the second for calls nested inside
// another.
const Importance& first_importance = L;
const Importance& second_importance = XS;

} // namespace

// An incoming call with no context makes one for itself and marks it auto_installed. Its end
// removes that context again.
TEST_F(ScopeTest, CallsChooseTheirRecordsAndCarryTheWorkflow)
{
    show_everything();
    using namespace LowLevelAPI;
    Call received;
    received.major_tick = 5;
    received.major_depth = 2;
    received.root = Position(SubFields("shop"), SubFields("9"));
    received.callee = Position(SubFields("pay"), SubFields("3"));

    EXPECT_EQ(nullptr, get_data());
    before_incoming_call(received, SubFields("carol"), first_importance, "incoming outer", second_importance,
                         "incoming inner");
    ASSERT_NE(nullptr, get_data());
    EXPECT_TRUE(get_data()->auto_installed);
    EXPECT_EQ("carol", get_data()->user.text());
    {
        // Inside one incoming call an outgoing call is outermost...
        before_outgoing_call(first_importance, "out 1", second_importance, "out inner 1");
        // ...inside an outgoing call it is not.
        before_outgoing_call(first_importance, "out 2", second_importance, "out inner 2");
        Call reply = current_call();
        reply.major_tick = 11;
        // The reply's fields replace the thread's. This Close takes the Warning importance and
        // message given here.
        after_outgoing_call(reply, SubFields("carol"), Warning, "out 2 done");
        after_outgoing_call(current_call(), SubFields("carol"));
    }
    after_incoming_call();
    EXPECT_EQ(nullptr, get_data()) << "the context made for the call is gone after it";

    const std::vector<Record> r = records();
    std::vector<std::string> messages;
    // Each message is cut at its first ':' to drop the elapsed time of the Close records.
    for (const Record& x : r) messages.push_back(x.message.substr(0, x.message.find(':')));
    EXPECT_EQ(
        (std::vector<std::string>{"incoming outer", "out 1", "out inner 2", "out 2 done", "out 1", "incoming outer"}),
        messages);
    ASSERT_EQ(6u, r.size());
    EXPECT_EQ(">=", r[0].level);
    EXPECT_EQ("<<", r[2].level) << "the second importance for an inner call";
    EXPECT_EQ(">=", r[3].level) << "the Close record takes the importance given at the end";
    // Column 2 is not kept in Record, so the raw line is read for it.
    EXPECT_EQ("W", fields_of(log_lines()[3])[2]);
    for (const Record& x : r) {
        EXPECT_EQ("shop", x.root);
        EXPECT_EQ("pay", x.callee);
    }
    EXPECT_EQ("5", r[0].major_tick);
    EXPECT_EQ("11", r[3].major_tick) << "the reply's fields continue on this thread";
    // An Open and its Close share the same minor depth, for the inner outgoing call and for the
    // incoming call alike.
    EXPECT_EQ(r[2].minor_depth, r[3].minor_depth);
    EXPECT_EQ(r[0].minor_depth, r[5].minor_depth);
}

TEST_F(ScopeTest, WorkflowCarriedToAnotherThread)
{
    show_everything();
    std::string sender_tid = std::to_string(Kitbase::Native::current_thread_id());
    std::string receiver_tid;
    {
        WorkflowScope root(Root(SubFields("order"), SubFields("77"), SubFields("dave")));
        WorkflowScope step(Step(SubFields("ship"), SubFields("s1")));
        // The call is copied before the outgoing call starts. The worker reads this copy by
        // reference, which is safe only because the worker is joined while the copy is still in
        // scope.
        const LowLevelAPI::Call call = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call();
        std::thread worker([&] {
            receiver_tid = std::to_string(Kitbase::Native::current_thread_id());
            LowLevelAPI::before_incoming_call(call, SubFields("dave"), M, "handle", M, "handle nested");
            Jotwell::Printf{Jotwell::M}("on the worker");
            LowLevelAPI::after_incoming_call();
        });
        worker.join();
        LowLevelAPI::after_outgoing_call(LowLevelAPI::current_call(), SubFields("dave"));
    }
    bool saw_worker = false;
    for (const Record& x : records()) {
        // Only the worker's records are checked, chosen by thread id.
        if (x.tid != receiver_tid) continue;
        saw_worker = true;
        EXPECT_EQ("order", x.root);
        EXPECT_EQ("77", x.root_id);
        EXPECT_EQ("order", x.caller);
        EXPECT_EQ("ship", x.callee);
        // The worker continues the step's major tick, which is 1.
        EXPECT_EQ("1", x.major_tick);
        EXPECT_EQ("dave", x.user);
    }
    EXPECT_TRUE(saw_worker);
    EXPECT_NE(sender_tid, receiver_tid);
}

// Ends without a matching beginning are ignored and make no context.
TEST_F(ScopeTest, UnbalancedCallsLeaveTheContextSound)
{
    show_everything();
    using namespace LowLevelAPI;
    // Ends without beginnings: nothing to end, no context made.
    after_incoming_call();
    after_outgoing_call(Call(), SubFields());
    EXPECT_EQ(nullptr, get_data());

    WithContext context;
    Data& d = *context.data();
    before_incoming_call(Call(), SubFields("u"), M, "in", M, "in2");
    // An outgoing end with only an incoming call open ends that call, and resets both counts and
    // the call list.
    after_outgoing_call(Call(), SubFields("u")); // the other kind: ends the last call
    EXPECT_EQ(0u, d.incoming);
    EXPECT_EQ(0u, d.outgoing);
    EXPECT_TRUE(d.calls.empty());
    after_incoming_call();
    after_incoming_call();
    EXPECT_EQ(0u, d.incoming) << "never below zero";
    // The context WithContext installed is not removed by the calls' ends, unlike one an incoming
    // call made itself.
    EXPECT_EQ(&d, get_data()) << "a context made by a scope stays the scope's";
    before_outgoing_call();
    EXPECT_EQ(1u, d.outgoing);
    after_outgoing_call(current_call(), SubFields("u"));
    EXPECT_EQ(0u, d.outgoing);
}

// Deleting a context with calls still open writes no Close record for them.
TEST_F(ScopeTest, ContextDeletedWithCallsOpenWritesNoClose)
{
    show_everything();
    {
        WithContext context;
        LowLevelAPI::before_incoming_call(LowLevelAPI::Call(), SubFields("u"), M, "left open", M, "left open");
        LowLevelAPI::before_outgoing_call(M, "also open", M, "also open");
    }
    // The pairs were freed with the context (the address sanitizer run
    // would see a leak), and none wrote its Close record.
    const std::vector<Record> r = records();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ("{", r[0].scope);
    EXPECT_EQ("{", r[1].scope);
}

// A program may delete the thread's context while scopes that moved it are
// still open: their ends must not touch the deleted context (the address
// sanitizer run sees it if they do), and the thread starts afresh.
TEST_F(ScopeTest, ContextDeletedInsideScopesIsLeftAlone)
{
    // uninstall_data deletes the context while four scopes are open. Their ends find no context
    // and leave the thread without one.
    show_everything();
    {
        WorkflowScope root(Root(SubFields("order"), SubFields("42"), SubFields("carol")));
        WorkflowScope step(Step(SubFields("check"), SubFields("c1")));
        DeveloperScope who(SubFields("alice"));
        ArchitectScope plan(SubFields("bob"));
        uninstall_data();
        EXPECT_EQ(nullptr, get_data());
    }
    EXPECT_EQ(nullptr, get_data()) << "the ends made no context";
    {
        WorkflowScope root(Root(SubFields("next"), SubFields("7")));
        WorkflowScope step(Step(SubFields("pack"), SubFields("p1")));
        const Data& d = *get_data();
        // The next workflow starts fresh: step depth 1, caller is the new root, and the actors are
        // empty.
        EXPECT_EQ(1u, d.major_depth);
        EXPECT_EQ("next", d.caller.name.text());
        EXPECT_TRUE(d.developer.empty());
        EXPECT_TRUE(d.architect.empty());
    }
    EXPECT_EQ(nullptr, get_data());
    const std::vector<Record> r = records();
    // The first block's Opens come first, so only the last record, the new root's Close at depth
    // 0, is checked.
    ASSERT_FALSE(r.empty());
    EXPECT_EQ("}", r.back().scope);
    EXPECT_EQ(0u, r.back().message.find("next#7: ")) << r.back().message;
    EXPECT_EQ("0", r.back().major_depth);
}

// A scope opens when it is made: its Close record's elapsed time includes
// the wait of its Open record for another thread's record.
TEST_F(ScopeTest, ElapsedTimeIncludesTheOpenRecordsWait)
{
    // A clock that one thread moves while another reads it, and that tells
    // when the watched thread has read it.
    struct WatchedClock : SimpleTime::Clock {
        // Counts only the watched thread's reads and wakes the waiter on each. Reads from any
        // other thread return the time unchanged.
        SimpleTime::PhysicalTime now() const override
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (std::this_thread::get_id() == watched) {
                ++reads;
                read.notify_all();
            }
            return time;
        }
        mutable std::mutex mutex;
        mutable std::condition_variable read;
        mutable int reads = 0;
        std::thread::id watched;
        // The time only moves when the test adds to it.
        SimpleTime::PhysicalTime time = SimpleTime::PhysicalTime();
    } clock;
    show_everything();
    // A program's filter (here one that decides as the default does) sends
    // every Open the ordinary road, so the off decisions read no time and
    // the scope thread's first read of the clock is its opening time.
    Admin::is_active(std::unique_ptr<const Admin::IsActive>(new Admin::IsActive));
    SimpleTime::replace_clock(&clock);
    {
        // This thread's record holds the statement lock until the clock has
        // moved on.
        std::unique_ptr<Logger> holder = LoggerAccess::start(XS, Logger::Close);
        // A non-null stream means the holder's record is open and holds the statement lock.
        ASSERT_NE(nullptr, holder->stream());
        // The mutex is taken before the scope thread starts. The thread's first now() therefore
        // blocks until wait_for releases the mutex, and by then watched has been set.
        std::unique_lock<std::mutex> lock(clock.mutex);
        std::thread scope_thread([] { DeveloperScope dev(SubFields("d")); });
        clock.watched = scope_thread.get_id();
        // The fault shows as a read that never comes before the lock is
        // free; the bound only keeps a faulty build from hanging.
        const bool opened = clock.read.wait_for(lock, std::chrono::seconds(30), [&] { return clock.reads > 0; });
        // The time moves 400 ms after the scope has read its opening time but before its Open
        // record can get the lock.
        clock.time += SimpleTime::Duration::Millisecond * 400;
        lock.unlock();
        // Ending the holder's record frees the lock. The scope's Open and Close are then written,
        // and the Close shows the 400 ms.
        holder.reset();
        scope_thread.join();
        EXPECT_TRUE(opened) << "the scope read no time before its Open record got the lock";
    }
    SimpleTime::replace_clock(nullptr);
    Admin::is_active(nullptr);

    const std::vector<Record> r = records();
    // Three records: the holder's Close statement, the scope's Open "d", and its Close.
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ("d", r[1].message);
    EXPECT_EQ("d: " + printed(SimpleTime::Duration::Millisecond * 400), r[2].message);
}

TEST_F(ScopeTest, FilteredScopesAndStatementsNeverWaitForAnotherThreadsRecord)
{
    Admin::active(true);
    Admin::importance(XL); // steps (L) and M statements are filtered out
    std::atomic<bool> holding{false}, done{false};
    // Set only if the holder gives up waiting before the main thread's rounds finish.
    std::atomic<bool> released_before_done{false};
    std::thread holder([&] {
        // A Close statement is never filtered: it holds the statement lock
        // with its record open until the other thread is done, or for at
        // most five seconds.
        const std::unique_ptr<Logger> open = LoggerAccess::start(XS, Logger::Close);
        holding = true;
        // At most 500 sleeps of 10 ms each, about five seconds, while done is false.
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // True only when the loop ran out with done still false, meaning the rounds took the whole
        // five seconds.
        released_before_done = !done.load();
    });
    while (!holding) std::this_thread::yield();
    for (int i = 0; i < 100; ++i) {
        WithContext context;
        // With a root already set, the step enters under it instead of starting a workflow. A root
        // writes at XL, which would pass this threshold.
        context.data()->root = Position(SubFields("r"), SubFields("1"));
        WorkflowScope step(Step(SubFields("s"), SubFields("2")));
        DeveloperScope dev(SubFields("d"));
        Jotwell::Printf{Jotwell::M}("filtered %d", i);
    }
    done = true;
    holder.join();
    // If any filtered scope or statement had blocked on the lock, done would have come only after
    // the holder timed out.
    EXPECT_FALSE(released_before_done.load()) << "a filtered scope or statement waited for the lock";
}
