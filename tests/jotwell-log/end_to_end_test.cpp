// The program on logs the library wrote for real: threads running
// workflows with nested steps and actor scopes, a workflow carried to
// another thread by a call, a step routed to a device with a log of its
// own, and a rotated series kept whole, in text and in XML; and a writer
// killed in the middle of its stream. What the program gives back is
// compared with what the threads stated, and read by Python's json module
// as an operator's script would read it.
#include "log_check.h"
#include "reader_test_support.h"
#include "series_fixture.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using namespace Jotwell::Context;
using JotwellLog::Scope;
using nlohmann::json;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs command with its standard output and error captured in files of
// dir (its output in the file to, when given).
Outcome run(const std::filesystem::path& dir, const std::string& command, const std::string& to = std::string())
{
    const std::string out = (dir / (to.empty() ? "run.out" : to)).string();
    const std::string err = (dir / "run.err").string();
    const int raw = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, reader_test::read_file(out), reader_test::read_file(err)};
}

std::string program() { return JOTWELL_LOG_PROGRAM; }

std::string checker(const std::string& args)
{
    return "/usr/bin/python3 " JOTWELL_LOG_TESTS "/check_outputs.py " + args;
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Now, as the JSON Lines write a time.
std::string iso_now()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t s = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// One record as a thread stated it.
struct Stated {
    Scope scope;
    int level;
    int severity;
    bool exception;
    std::string message; // a Close record's is this, ": " and the elapsed time
    std::array<std::string, JotwellLog::name_count> names;
    std::int32_t major_depth;
    std::string file; // empty: stated without JOTWELL_HERE
    int line;
    // What opened the scope of an Open or Close record: a call unless a
    // scope object's record says otherwise.
    JotwellLog::ScopeKind kind = JotwellLog::ScopeKind::call;
};

// What a thread's records carry at a point of its run, and where they go.
struct Where {
    std::array<std::string, JotwellLog::name_count> names;
    std::int32_t major_depth = 0;
    bool device = false;
};

// The records one thread stated, per service.
struct Script {
    std::uint32_t tid = 0;
    Where now;
    std::vector<Stated> main, device;

    void note(Scope scope, const Importance& imp, const std::string& message, const char* file = "", int line = 0)
    {
        (now.device ? device : main)
            .push_back(Stated{scope, imp.level, imp.severity, std::uncaught_exceptions() > 0, message, now.names,
                              now.major_depth, file, line});
    }
};

// Notes a scope's Open record and moves the script as the scope moves the
// context; at its end notes the Close record and moves the script back.
// Declared just before the scope it describes, so it ends just after it.
class Noted {
public:
    template <class Move>
    Noted(Script& s, JotwellLog::ScopeKind kind, const Importance& imp, std::string message, Move move)
        : s_(s), kind_(kind), imp_(imp), message_(std::move(message)), saved_(s.now)
    {
        move(s.now);
        s_.note(Scope::open, imp_, message_);
        last().kind = kind_;
    }
    ~Noted()
    {
        s_.note(Scope::close, imp_, message_);
        last().kind = kind_;
        s_.now = saved_;
    }
    Noted(const Noted&) = delete;
    Noted& operator=(const Noted&) = delete;

private:
    Stated& last() { return (s_.now.device ? s_.device : s_.main).back(); }

    Script& s_;
    JotwellLog::ScopeKind kind_;
    const Importance& imp_;
    std::string message_;
    Where saved_;
};

using JotwellLog::architect;
using JotwellLog::callee;
using JotwellLog::callee_id;
using JotwellLog::caller;
using JotwellLog::caller_id;
using JotwellLog::developer;
using JotwellLog::root_id;
using JotwellLog::user;

const unsigned threads = 4;
const unsigned workflows = 3;
const unsigned records_per_file = 40;
const char* const settings = "active = true; importance = '<<'; display_mask = all_mask; consultant = \"acme\";";
// A message with what each format has to escape or keep.
const char* const awkward = "posting \"%s\" | to C:\\ledger é\nline two <&>";

// Steps into a workflow step, on the script as the scope does in the context.
auto step_to(const std::string& name, const std::string& id, bool device = false)
{
    return [=](Where& w) {
        w.names[caller] = w.names[callee];
        w.names[caller_id] = w.names[callee_id];
        w.names[callee] = name;
        w.names[callee_id] = id;
        ++w.major_depth;
        w.device = w.device || device;
    };
}

// The work of one order on one thread; the packing is handed to a thread
// of its own with the workflow, as a call to a worker pool would be.
void order(Script& s, Script& packer, unsigned t, unsigned w, const Device& payments)
{
    const std::string id = "t" + std::to_string(t) + "-w" + std::to_string(w);
    const std::string customer = "user" + std::to_string(t);
    const std::string arch = "arch" + std::to_string(t);
    Noted root_noted(s, JotwellLog::ScopeKind::root, XL, "orders#" + id, [&](Where& x) {
        x.names[JotwellLog::root] = x.names[callee] = "orders";
        x.names[root_id] = x.names[callee_id] = id;
        x.names[user] = customer;
    });
    WorkflowScope root(Root(SubFields("orders"), SubFields(id), SubFields(customer)));
    Noted arch_noted(s, JotwellLog::ScopeKind::architect, L, arch, [&](Where& x) { x.names[architect] = arch; });
    ArchitectScope architect_scope{SubFields(arch)};
    s.note(Scope::plain, M, "posting \"" + id + "\" | to C:\\ledger é\nline two <&>", __FILE__, __LINE__ + 1);
    Jotwell::Printf(JOTWELL_HERE(Jotwell::M))(awkward, id.c_str());
    {
        Noted check_noted(s, JotwellLog::ScopeKind::step, L, "check#" + id, step_to("check", id));
        WorkflowScope check(Step(SubFields("check"), SubFields(id)));
        {
            Noted dev_noted(s, JotwellLog::ScopeKind::developer, M, "dev" + id,
                            [&](Where& x) { x.names[developer] = "dev" + id; });
            DeveloperScope dev(SubFields("dev" + id));
            s.note(Scope::plain, Warning, "slow ledger " + id, __FILE__, __LINE__ + 1);
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Warning))("slow ledger %s", id.c_str());
        }
        {
            Noted stock_noted(s, JotwellLog::ScopeKind::step, L, "stock#" + id, step_to("stock", id));
            WorkflowScope stock(Step(SubFields("stock"), SubFields(id)));
            s.note(Scope::plain, S, "in stock " + id);
            Jotwell::Printf{Jotwell::S}("in stock %s", id.c_str());
        }
        // The call: Open and Close here, the work on the packer's thread.
        s.note(Scope::open, L, "call pack " + id);
        const LowLevelAPI::Call sent = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call(L, "call pack " + id, XS, "inner call");
        LowLevelAPI::Call reply;
        packer.now = s.now;
        packer.now.names[architect].clear();
        packer.now.names[developer].clear();
        packer.now.names[user] = "packer";
        std::thread worker([&] {
            packer.tid = Kitbase::Native::current_thread_id();
            packer.note(Scope::open, M, "pack " + id);
            LowLevelAPI::before_incoming_call(sent, SubFields("packer"), M, "pack " + id, XS, "nested pack");
            packer.note(Scope::plain, Error, "no box for " + id, __FILE__, __LINE__ + 1);
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("no box for %s", id.c_str());
            reply = LowLevelAPI::current_call();
            LowLevelAPI::after_incoming_call();
            packer.note(Scope::close, M, "pack " + id);
        });
        worker.join();
        LowLevelAPI::after_outgoing_call(reply, SubFields(customer), Warning, "packed " + id);
        s.note(Scope::close, Warning, "packed " + id);
    }
    {
        Noted charge_noted(s, JotwellLog::ScopeKind::step, L, "charge#" + id, step_to("charge", id, true));
        WorkflowScope charge(Step(SubFields("charge"), SubFields(id), &payments));
        s.note(Scope::plain, M, "charged " + id);
        Jotwell::Printf{Jotwell::M}("charged %s", id.c_str());
    }
    try {
        Noted ship_noted(s, JotwellLog::ScopeKind::step, L, "ship#" + id, step_to("ship", id));
        WorkflowScope ship(Step(SubFields("ship"), SubFields(id)));
        throw std::runtime_error("no truck"); // the Close records are written while it propagates
    } catch (const std::runtime_error&) {
    }
}

// The JSON Lines of a run, by thread id, in the order read.
std::map<std::uint64_t, std::vector<json>> by_thread(const std::vector<json>& lines)
{
    std::map<std::uint64_t, std::vector<json>> out;
    for (const json& j : lines) out[j.at("tid").get<std::uint64_t>()].push_back(j);
    return out;
}

std::vector<json> json_lines(const std::string& text)
{
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

// Compares the records of one service read back from a run with what the
// scripts stated for it. An XML log shows every record's number, and the
// consultant of the thread's context (none here) where a text log shows
// the one its service's settings name; a text log shows the number modulo
// 100 (rank_mask) but in full where a source line goes with the record.
void expect_stated(const std::vector<json>& got, const std::vector<Script>& scripts,
                   std::vector<Stated> Script::*service, bool xml, const std::string& since, const std::string& until,
                   const std::string& service_name)
{
    std::size_t stated = 0;
    for (const Script& s : scripts) stated += (s.*service).size();
    ASSERT_EQ(stated, got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Records of one service are numbered in the order it took them:
        // the whole number under rank where the log shows it, its last two
        // digits always.
        const bool whole = xml || got[i].contains("file");
        EXPECT_EQ(whole, got[i].contains("rank")) << got[i];
        if (whole) {
            EXPECT_EQ(i + 1, got[i]["rank"].get<std::size_t>()) << got[i];
        }
        EXPECT_EQ((i + 1) % 100, got[i].value("rank_mod100", 100u)) << got[i];
        const std::string named = got[i].value("service", "");
        EXPECT_TRUE(named.size() >= service_name.size() &&
                    named.compare(named.size() - service_name.size(), service_name.size(), service_name) == 0)
            << got[i];
    }
    const auto threads_read = by_thread(got);
    for (const Script& s : scripts) {
        const std::vector<Stated>& want = s.*service;
        if (want.empty()) continue;
        SCOPED_TRACE("thread " + std::to_string(s.tid) + ", first record " + want.front().message);
        const auto found = threads_read.find(s.tid);
        ASSERT_NE(threads_read.end(), found);
        const std::vector<json>& read = found->second;
        ASSERT_EQ(want.size(), read.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const Stated& w = want[i];
            const json& r = read[i];
            SCOPED_TRACE(r.dump());
            EXPECT_EQ(w.scope == Scope::open ? "open" : w.scope == Scope::close ? "close" : "", r.value("scope", ""));
            if (w.scope != Scope::plain) {
                EXPECT_EQ(JotwellLog::scope_kind_name(w.kind), r.value("scope_kind", ""));
            }
            EXPECT_EQ(JotwellLog::level_name(w.level), r.value("level", ""));
            const char* severity = JotwellLog::severity_name(w.severity);
            EXPECT_EQ(severity ? severity : "", r.value("severity", ""));
            EXPECT_EQ(w.exception, r.value("exception", false));
            EXPECT_EQ(static_cast<long long>(getpid()), r.value("pid", 0LL));
            const std::string message = r.value("message", "");
            if (w.scope == Scope::close)
                EXPECT_TRUE(message.size() > w.message.size() + 2 && message.rfind(w.message + ": ", 0) == 0);
            else
                EXPECT_EQ(w.message, message);
            for (int n = 0; n < JotwellLog::name_count; ++n)
                EXPECT_EQ(n == JotwellLog::consultant && !xml ? "acme" : w.names[n],
                          r.value(JotwellLog::name_key(n), ""))
                    << JotwellLog::name_key(n);
            EXPECT_EQ(w.major_depth, r.value("major_depth", -100));
            for (int c = 0; c < JotwellLog::counter_count; ++c)
                EXPECT_TRUE(r.contains(JotwellLog::counter_key(c))) << JotwellLog::counter_key(c);
            EXPECT_EQ(w.file, r.value("file", ""));
            EXPECT_EQ(w.line, r.value("line", 0));
            const std::string time = r.value("time", "");
            EXPECT_TRUE(since <= time && time <= until) << since << " " << until;
        }
    }
}

// The counters of every record of every script, in the scripts' order.
std::vector<std::array<int, JotwellLog::counter_count>> counters(const std::vector<json>& got,
                                                                 const std::vector<Script>& scripts)
{
    const auto threads_read = by_thread(got);
    std::vector<std::array<int, JotwellLog::counter_count>> out;
    for (const Script& s : scripts) {
        const auto found = threads_read.find(s.tid);
        if (found == threads_read.end()) continue;
        for (const json& r : found->second) {
            std::array<int, JotwellLog::counter_count> c{};
            for (int i = 0; i < JotwellLog::counter_count; ++i) c[i] = r.value(JotwellLog::counter_key(i), -100);
            out.push_back(c);
        }
    }
    return out;
}

std::size_t count_stated(const std::vector<Script>& scripts, std::vector<Stated> Script::*service)
{
    std::size_t n = 0;
    for (const Script& s : scripts) n += (s.*service).size();
    return n;
}

std::size_t count_open(const std::vector<Script>& scripts, std::vector<Stated> Script::*service)
{
    std::size_t n = 0;
    for (const Script& s : scripts)
        for (const Stated& x : s.*service) n += x.scope == Scope::open;
    return n;
}

std::size_t count_threads(const std::vector<Script>& scripts, std::vector<Stated> Script::*service)
{
    std::set<std::uint32_t> tids;
    for (const Script& s : scripts)
        if (!(s.*service).empty()) tids.insert(s.tid);
    return tids.size();
}

class EndToEndTest : public reader_test::SeriesTest {
protected:
    // One run in its own folder: the threads' orders through a service
    // of the format ext (rotated every records_per_file records, every
    // file kept) and a device of its own in XML.
    std::vector<Script> run_orders(const std::string& ext, const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        const std::string lib = test_support::library_path(folder);
        open_service("orders", ext, lib);
        EXPECT_TRUE(Admin::config(std::string(settings)));
        Admin::size(records_per_file);
        Admin::keep(true);
        EXPECT_EQ(records_per_file, Admin::config().size);
        EXPECT_TRUE(Admin::config().keep);
        std::vector<Script> scripts(threads + threads * workflows);
        {
            Device payments("payments", "xml", lib, lib + "\\none.ini");
            {
                WithDevice route(payments);
                EXPECT_TRUE(Admin::config(std::string(settings)));
            }
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    scripts[t].tid = Kitbase::Native::current_thread_id();
                    for (unsigned w = 0; w < workflows; ++w) {
                        order(scripts[t], scripts[threads + t * workflows + w], t, w, payments);
                        // A full file rotates once the clock has moved on
                        // from the time in its name.
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
            for (std::thread& w : workers) w.join();
        }
        close_service();
        return scripts;
    }
};

} // namespace

TEST_F(EndToEndTest, ThreadsScopesCallsDeviceAndRotationInBothFormats)
{
    std::map<std::string, std::vector<std::array<int, JotwellLog::counter_count>>> counters_of;
    for (const std::string ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        const std::filesystem::path folder = dir / ext;
        const std::string since = iso_now();
        const std::vector<Script> scripts = run_orders(ext, folder);
        const std::string until = iso_now();
        auto files = test_support::files_ending(folder, "_trace." + ext); // the device's too, in XML
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::filesystem::path& f) {
                                       return f.filename().string().find("_orders_") == std::string::npos;
                                   }),
                    files.end());
        ASSERT_GE(files.size(), 2u) << "no rotation happened";
        // What each file holds, as the reader itself gives it.
        std::vector<std::vector<JotwellLog::Record>> in_file;
        for (const auto& f : files) {
            reader_test::ReadResult read = reader_test::read_path(f);
            EXPECT_EQ(0u, read.errors) << read.diagnostics;
            in_file.push_back(std::move(read.records));
        }
        for (std::size_t i = 0; i + 1 < in_file.size(); ++i)
            EXPECT_LE(records_per_file, in_file[i].size()) << "a file rotated before it was full";
        const std::string series = program() + " --dir " + quoted(folder) + " --name orders";
        const std::string device = program() + " --dir " + quoted(folder) + " --name payments";

        // Every record back with its fields, from the rotated series and
        // from the device's log.
        Outcome r = run(folder, series + " --format jsonl", "out.jsonl");
        ASSERT_EQ(0, r.status) << r.err;
        const std::vector<json> lines = json_lines(r.out);
        expect_stated(lines, scripts, &Script::main, ext == "xml", since, until, "orders");
        counters_of[ext] = counters(lines, scripts);
        r = run(folder, device + " --format jsonl", "device.jsonl");
        ASSERT_EQ(0, r.status) << r.err;
        expect_stated(json_lines(r.out), scripts, &Script::device, true, since, until, "payments");

        // The same read by a script, line by line.
        r = run(folder, checker("jsonl " + quoted(folder / "out.jsonl") + " " + std::to_string(lines.size()) + " " +
                                std::to_string(count_threads(scripts, &Script::main))));
        EXPECT_EQ("ok\n", r.out) << r.err;

        // Every service of the folder (the orders' series and the device's)
        // as one stream: in time order, each record with its service.
        const std::string all = program() + " --dir " + quoted(folder);
        r = run(folder, all + " --format jsonl", "all.jsonl");
        ASSERT_EQ(0, r.status) << r.err;
        const std::vector<json> merged = json_lines(r.out);
        ASSERT_EQ(lines.size() + count_stated(scripts, &Script::device), merged.size());
        std::map<std::string, std::size_t> per_service;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            ++per_service[merged[i].value("service", "")];
            if (i > 0) {
                EXPECT_LE(merged[i - 1]["time"], merged[i]["time"]) << "record " << i << " goes back in time";
            }
        }
        EXPECT_EQ(2u, per_service.size());
        // One span tree: a step routed to the device has its caller's
        // scope for its parent.
        r = run(folder, checker("tree " + quoted(folder / "all.jsonl")));
        EXPECT_EQ("ok\n", r.out) << r.err;

        // The timeline of both: a thread's step routed to the device nests
        // in the step that called it, each event where its records say.
        r = run(folder, all + " --format trace", "out.json");
        ASSERT_EQ(0, r.status) << r.err;
        r = run(folder,
                checker("trace " + quoted(folder / "out.json") + " " +
                        std::to_string(count_threads(scripts, &Script::main)) + " " +
                        std::to_string(count_open(scripts, &Script::main) + count_open(scripts, &Script::device)) +
                        " " + quoted(folder / "all.jsonl")));
        EXPECT_EQ("ok\n", r.out) << r.err;

        // The text: one line per record.
        r = run(folder, series);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')));

        // Nothing lost: the check is clean for both.
        r = run(folder, series + " --check");
        EXPECT_EQ(0, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("check: 0 problems in " + std::to_string(files.size()) + " inputs, " +
                                                std::to_string(lines.size()) + " records\n"))
            << r.out;
        r = run(folder, device + " --check");
        EXPECT_EQ(0, r.status) << r.out << r.err;

        // Take two records out of the middle of files, a plain one and the
        // Close of a step: the check finds both gaps and the step left open.
        // A step's Open and Close both start "stock#"; only the Close goes
        // on with ": " and its elapsed time. Which of the two is last in the
        // middle of a file depends on how the threads ran.
        const auto middle = [&](const std::string& start, bool closes, bool from_end) {
            std::vector<std::size_t> found; // indexes in the series
            for (std::size_t f = 0, before = 0; f < in_file.size(); before += in_file[f++].size())
                for (std::size_t i = 1; i + 1 < in_file[f].size(); ++i) {
                    const std::string& message = in_file[f][i].message;
                    if (message.rfind(start, 0) == 0 && closes == (message.find(": ") != std::string::npos))
                        found.push_back(before + i);
                }
            return found.empty() ? lines.size() : from_end ? found.back() : found.front();
        };
        const std::size_t plain = middle("in stock ", false, false), close = middle("stock#", true, true);
        ASSERT_LT(plain + 1, close) << "two gaps, not one";
        ASSERT_LT(close, lines.size());
        for (const std::size_t gone : {plain, close}) {
            const std::string message = lines[gone]["message"];
            const std::string pattern = std::regex_replace(message, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
            const std::regex record(ext == "log" ? "\n[^\n]*\\|" + pattern + "\n"
                                                 : "<Msg\n(?:(?!</Msg>)[^])*?\n" + pattern + "\n</Msg>\n");
            unsigned erased = 0;
            for (const auto& f : files) {
                std::string text = reader_test::read_file(f);
                std::smatch m;
                if (!std::regex_search(text, m, record)) continue;
                // The text's match starts at the line end before the record.
                const std::size_t skip = ext == "log" ? 1 : 0;
                text.erase(static_cast<std::size_t>(m.position(0)) + skip,
                           static_cast<std::size_t>(m.length(0)) - skip);
                reader_test::write_file(f, text);
                ++erased;
            }
            ASSERT_EQ(1u, erased) << message;
        }
        r = run(folder, series + " --check");
        EXPECT_EQ(1, r.status) << r.out << r.err;
        const auto two = [](std::size_t rank) { return std::to_string(rank / 10 % 10) + std::to_string(rank % 10); };
        for (const std::size_t gone : {plain, close}) {
            // A text log shows the whole number only on a record with a
            // source line; which record follows the gap depends on how the
            // threads ran, so either form of the same finding will do.
            const std::string whole = "record " + std::to_string(gone + 1) + " is missing before this record";
            const std::string finding =
                ext == "xml" ? whole
                             : "(?:" + whole + "|1 record is missing \\(record numbers modulo 100 go from " +
                                   two(gone) + " to " + two(gone + 2) + "\\) before this record)";
            EXPECT_TRUE(std::regex_search(r.out, std::regex("_trace\\." + ext + ":[0-9]+: " + finding + "\n")))
                << finding << "\n"
                << r.out;
        }
        const std::string step = lines[close]["message"].get<std::string>();
        EXPECT_NE(std::string::npos, r.out.find(": Open record without its Close on pid " + std::to_string(getpid()) +
                                                " tid " + std::to_string(lines[close]["tid"].get<std::uint64_t>()) +
                                                ": " + step.substr(0, step.find(':')) + "\n"))
            << r.out;
        EXPECT_NE(std::string::npos, r.out.find("check: 3 problems in " + std::to_string(files.size()) + " inputs, " +
                                                std::to_string(lines.size() - 2) + " records\n"))
            << r.out;
    }
    // Both formats carry the same counters for the same statements.
    EXPECT_EQ(counters_of["log"], counters_of["xml"]);
}

namespace {

// Worker threads in lockstep with the test's thread, which moves the
// stopped clock on only while every worker waits in pause(): all records
// written between two moves share one millisecond.
class Lockstep {
public:
    explicit Lockstep(unsigned workers) : workers_(workers) {}

    void pause()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const unsigned round = round_;
        if (++waiting_ == workers_) moved_.notify_all();
        moved_.wait(lock, [&] { return round_ != round; });
    }
    // Once every worker waits, runs move and lets them go on.
    void move_on(const std::function<void()>& move)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [&] { return waiting_ == workers_; });
        move();
        waiting_ = 0;
        ++round_;
        moved_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    const unsigned workers_;
    unsigned waiting_ = 0, round_ = 0;
};

// A record as its thread wrote it: the service's name ends with service;
// a Close record's message starts with message and ": ".
struct Written {
    std::string service;
    Scope scope;
    std::string message;

    bool operator==(const Written& o) const { return service == o.service && scope == o.scope && message == o.message; }
};

std::ostream& operator<<(std::ostream& out, const Written& w)
{
    return out << w.service << (w.scope == Scope::open ? " { " : w.scope == Scope::close ? " } " : " ") << w.message;
}

// What the program gave for a record, in the terms of Written.
Written written(const json& r)
{
    const std::string service = r.value("service", "");
    const std::string scope = r.value("scope", "");
    std::string message = r.value("message", "");
    if (scope == "close" && message.rfind(": ") != std::string::npos) message.resize(message.rfind(": "));
    return Written{service.substr(service.rfind('_') + 1),
                   scope == "open"    ? Scope::open
                   : scope == "close" ? Scope::close
                                      : Scope::plain,
                   message};
}

const unsigned shop_workers = 3;
const unsigned shop_orders = 4;
const unsigned shop_pauses = 2; // per order

// One order of the shop on a worker thread: a root in the shop's own
// service, a step routed to the inventory with a step nested in it, a call
// to a packer thread, a step routed to the payments with a developer's
// scope in it. The clock moves at the pauses, with scopes open in two
// services, so that the files rotate under them.
void shop_order(std::vector<Written>& w, Lockstep& lockstep, unsigned t, unsigned o, const Device& inventory,
                const Device& payments)
{
    const std::string id = std::to_string(t) + "-" + std::to_string(o);
    WorkflowScope root(Root(SubFields("order"), SubFields(id), SubFields("cust" + std::to_string(t))));
    w.push_back({"shop", Scope::open, "order#" + id});
    Jotwell::Printf{Jotwell::M}("received %s", id.c_str());
    w.push_back({"shop", Scope::plain, "received " + id});
    {
        WorkflowScope reserve(Step(SubFields("reserve"), SubFields(id), &inventory));
        w.push_back({"inventory", Scope::open, "reserve#" + id});
        Jotwell::Printf{Jotwell::M}("reserving %s", id.c_str());
        w.push_back({"inventory", Scope::plain, "reserving " + id});
        {
            WorkflowScope pick(Step(SubFields("pick"), SubFields(id)));
            w.push_back({"inventory", Scope::open, "pick#" + id});
            Jotwell::Printf{Jotwell::S}("picked %s", id.c_str());
            w.push_back({"inventory", Scope::plain, "picked " + id});
            lockstep.pause();
            w.push_back({"inventory", Scope::close, "pick#" + id});
        }
        w.push_back({"inventory", Scope::close, "reserve#" + id});
    }
    {
        const LowLevelAPI::Call sent = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call(L, "call pack " + id, XS, "nested call");
        w.push_back({"shop", Scope::open, "call pack " + id});
        LowLevelAPI::Call reply;
        std::thread packer([&] {
            LowLevelAPI::before_incoming_call(sent, SubFields("packer"), M, "pack " + id, XS, "nested pack");
            Jotwell::Printf{Jotwell::M}("packing %s", id.c_str());
            reply = LowLevelAPI::current_call();
            LowLevelAPI::after_incoming_call();
        });
        packer.join();
        LowLevelAPI::after_outgoing_call(reply, SubFields("cust" + std::to_string(t)), Warning, "packed " + id);
        w.push_back({"shop", Scope::close, "packed " + id});
    }
    {
        WorkflowScope charge(Step(SubFields("charge"), SubFields(id), &payments));
        w.push_back({"payments", Scope::open, "charge#" + id});
        {
            DeveloperScope dev(SubFields("dev" + id));
            w.push_back({"payments", Scope::open, "dev" + id});
            if (o % 2) {
                Jotwell::Printf{Jotwell::Error}("card declined %s", id.c_str());
                w.push_back({"payments", Scope::plain, "card declined " + id});
            }
            Jotwell::Printf{Jotwell::M}("charged %s", id.c_str());
            w.push_back({"payments", Scope::plain, "charged " + id});
        }
        w.push_back({"payments", Scope::close, "dev" + id});
        lockstep.pause();
        w.push_back({"payments", Scope::close, "charge#" + id});
    }
    Jotwell::Printf{Jotwell::M}("done %s", id.c_str());
    w.push_back({"shop", Scope::plain, "done " + id});
    w.push_back({"shop", Scope::close, "order#" + id});
}

} // namespace

// A shop's threads route their steps to two devices (the inventory's text
// log, the payments' XML log) beside the shop's own text log, every
// service rotating every few records, many records of several threads in
// each millisecond. Merged, each thread's records come in the order it
// wrote them when the text logs show the counters, and the outputs are
// the same, byte for byte, whichever order the files are named in.
TEST_F(EndToEndTest, AThreadsRecordsAcrossServicesInTheOrderItWroteThem)
{
    for (const char* mask : {"steps_mask", "0"}) {
        SCOPED_TRACE(mask);
        const bool counters = std::string(mask) != "0";
        const std::filesystem::path folder = dir / (std::string("shop-") + mask);
        std::filesystem::create_directories(folder);
        const std::string lib = test_support::library_path(folder);
        const std::string shop_settings =
            std::string("active = true; importance = '<<'; size = 10; keep = true; display_mask = ") + mask + ";";
        std::map<std::uint32_t, std::vector<Written>> stated;
        {
            test_support::StoppedClock clock;
            open_service("shop", "log", lib);
            ASSERT_TRUE(Admin::config(shop_settings));
            Device inventory("inventory", "log", lib, lib + "\\none.ini");
            Device payments("payments", "xml", lib, lib + "\\none.ini");
            for (const Device* d : {&inventory, &payments}) {
                WithDevice route(*d);
                ASSERT_TRUE(Admin::config(shop_settings));
            }
            Lockstep lockstep(shop_workers);
            std::vector<std::vector<Written>> scripts(shop_workers);
            std::vector<std::uint32_t> tids(shop_workers);
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < shop_workers; ++t)
                workers.emplace_back([&, t] {
                    tids[t] = Kitbase::Native::current_thread_id();
                    for (unsigned o = 0; o < shop_orders; ++o)
                        shop_order(scripts[t], lockstep, t, o, inventory, payments);
                });
            for (unsigned p = 0; p < shop_orders * shop_pauses; ++p) lockstep.move_on([&] { clock.tick(); });
            for (std::thread& w : workers) w.join();
            for (unsigned t = 0; t < shop_workers; ++t) stated[tids[t]] = scripts[t];
            close_service();
        }
        std::vector<std::filesystem::path> files;
        for (const std::string ext : {"log", "xml"})
            for (const auto& f : test_support::files_ending(folder, "_trace." + ext)) files.push_back(f);
        std::sort(files.begin(), files.end());
        for (const char* service : {"_shop_", "_inventory_", "_payments_"})
            EXPECT_LT(1, std::count_if(files.begin(), files.end(),
                                       [&](const std::string& f) {
                                           return std::filesystem::path(f).filename().string().find(service) !=
                                                  std::string::npos;
                                       }))
                << service << " did not rotate";
        std::string named, reversed;
        for (const auto& f : files) named += " " + quoted(f);
        for (auto f = files.rbegin(); f != files.rend(); ++f) reversed += " " + quoted(*f);

        // The same output, byte for byte, whichever way the files are named.
        for (const char* format : {"jsonl", "trace", "text"}) {
            SCOPED_TRACE(format);
            const std::string command = program() + " --format " + format;
            const Outcome a = run(folder, command + named, std::string("named.") + format);
            const Outcome b = run(folder, command + reversed, std::string("reversed.") + format);
            const Outcome c = run(folder, command + " --dir " + quoted(folder), std::string("dir.") + format);
            ASSERT_EQ(0, a.status) << a.err;
            EXPECT_EQ("", a.err);
            EXPECT_TRUE(a.out == b.out && a.out == c.out) << "the order of the inputs changed the output";
        }

        const std::vector<json> lines = json_lines(reader_test::read_file(folder / "named.jsonl"));
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(i + 1, lines[i].value("seq", 0u)) << lines[i];
        if (counters) {
            // Each worker's records in the order it wrote them, across the
            // three services.
            std::map<std::uint32_t, std::vector<Written>> merged;
            for (const json& r : lines) {
                const auto tid = r.at("tid").get<std::uint32_t>();
                if (stated.count(tid)) merged[tid].push_back(written(r));
            }
            for (const auto& [tid, want] : stated) {
                SCOPED_TRACE("thread " + std::to_string(tid));
                const std::vector<Written>& got = merged[tid];
                ASSERT_EQ(want.size(), got.size());
                for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], got[i]) << "record " << i;
            }
            // No scope is cut short by one that ends after it in the same
            // millisecond; every event nests in its parent.
            const std::string timeline = reader_test::read_file(folder / "named.trace");
            EXPECT_EQ(std::string::npos, timeline.find("\"cut\"")) << timeline;
            std::set<std::uint64_t> tids_seen;
            std::size_t opens = 0;
            for (const json& r : lines) {
                tids_seen.insert(r.at("tid").get<std::uint64_t>());
                opens += r.value("scope", "") == "open";
            }
            const Outcome r =
                run(folder, checker("trace " + quoted(folder / "named.trace") + " " + std::to_string(tids_seen.size()) +
                                    " " + std::to_string(opens) + " " + quoted(folder / "named.jsonl")));
            EXPECT_EQ("ok\n", r.out) << r.err;
            const Outcome tree = run(folder, checker("tree " + quoted(folder / "named.jsonl")));
            EXPECT_EQ("ok\n", tree.out) << tree.err;
        }

        // Healthy logs: the check pairs each series' Opens and Closes across
        // its files, whatever the other services' records around them.
        const std::string clean = "check: 0 problems in " + std::to_string(files.size()) + " inputs, " +
                                  std::to_string(lines.size()) + " records\n";
        const Outcome check = run(folder, program() + " --check --dir " + quoted(folder));
        EXPECT_EQ(0, check.status) << check.out << check.err;
        EXPECT_NE(std::string::npos, check.out.find(clean)) << check.out;
        // And the same when the series take turns a record at a time, each
        // file an input of its own, as --follow hands them over.
        struct File {
            JotwellLog::InputInfo info;
            std::vector<JotwellLog::Record> records;
            JotwellLog::InputSummary summary;
        };
        std::vector<std::vector<File>> series;
        for (const char* service : {"_shop_", "_inventory_", "_payments_"}) {
            series.emplace_back();
            for (const auto& f : files) // in name order: a series' files in the order they were written
                if (f.filename().string().find(service) != std::string::npos) {
                    reader_test::CollectingSink sink;
                    std::ostringstream err;
                    JotwellLog::Diagnostics diagnostics(err);
                    JotwellLog::LogReader(sink, diagnostics).read(f.string());
                    ASSERT_EQ(1u, sink.inputs.size());
                    series.back().push_back(File{sink.inputs[0], sink.records, sink.summaries.at(0)});
                }
        }
        std::ostringstream report;
        JotwellLog::LogCheck turns(report);
        std::vector<std::pair<std::size_t, std::size_t>> at(series.size()); // file, record
        for (bool more = true; more;) {
            more = false;
            for (std::size_t s = 0; s < series.size(); ++s) {
                auto& [f, i] = at[s];
                if (f == series[s].size()) continue;
                more = true;
                File& file = series[s][f];
                if (i == 0) turns.begin_input(file.info);
                if (i < file.records.size()) {
                    file.records[i].input = &file.info.name;
                    turns.record(file.records[i++]);
                }
                if (i == file.records.size()) {
                    turns.end_input(file.info, file.summary);
                    ++f;
                    i = 0;
                }
            }
        }
        turns.finish();
        EXPECT_EQ(0u, turns.problems()) << report.str();
        EXPECT_NE(std::string::npos, report.str().find(clean)) << report.str();
    }
}

TEST_F(EndToEndTest, WriterKilledMidStream)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    open_service("killed", "log");
    ASSERT_TRUE(Admin::config(std::string("active = true; display_mask = debug_mask;")));
    Device xml("killed_xml", "xml", dir.lib(), dir.lib() + "\\none.ini");
    {
        WithDevice route(xml);
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
    }
    // Messages long now and then, so that the kill can land while a
    // record is being written.
    const auto message = [](unsigned n) {
        return "record " + std::to_string(n) + " " + std::string(n % 7 == 0 ? 1000 : n % 50, 'm');
    };
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        for (unsigned n = 1;; ++n) {
            Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("%s", message(n).c_str());
            WithDevice route(xml);
            Jotwell::Printf{Jotwell::M}("%s", message(n).c_str());
        }
    }
    // Wait for a few hundred records, then kill it where it stands.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto files = logs("log");
        if (!files.empty() && std::filesystem::file_size(files[0]) > 1000000) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (const std::string ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        const auto files = logs(ext);
        ASSERT_EQ(1u, files.size());
        const reader_test::ReadResult r = reader_test::read_path(files[0]);
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
        ASSERT_GT(r.records.size(), 100u);
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            ASSERT_EQ(i + 1, r.records[i].rank);
            ASSERT_EQ(message(static_cast<unsigned>(i + 1)), r.records[i].message);
            ASSERT_EQ(static_cast<std::int64_t>(child), r.records[i].pid);
        }
        const std::string tail = reader_test::read_file(files[0]);
        if (ext == "xml")
            EXPECT_TRUE(r.summary.cut) << "a killed writer leaves its document open";
        else
            EXPECT_EQ(tail.back() != '\n', r.summary.cut);
    }
#endif
}

// A time window reads only the files of a rotated series that can hold
// records of it: a file's name gives the time it was started, and its
// records run until the next file's start. Every file that neither holds
// a record of the window nor lies next to one that does is replaced by a
// decoy that is no log; the window prints what a whole read keeps of it,
// and not a word about the decoys.
TEST_F(EndToEndTest, TimeWindowReadsOnlyTheFilesItNeeds)
{
#if defined(_WIN32)
    GTEST_SKIP() << "runs the program through the shell";
#else
    const unsigned records = 14;
    const std::filesystem::path written = dir / "written";
    // Two records in one millisecond, one across a rotation.
    ASSERT_NO_FATAL_FAILURE(write_series(written, records, {4, 9}));
    const std::vector<std::filesystem::path> files = test_support::files_ending(written, "_trace.log");
    ASSERT_LE(7u, files.size());
    // Each file's lines as a whole read prints them, and every line in order.
    std::vector<std::vector<std::string>> lines_of;
    std::vector<std::string> every;
    for (const auto& file : files) {
        const Outcome o = run(written, program() + " " + quoted(file));
        ASSERT_EQ(0, o.status) << o.err;
        std::istringstream in(o.out);
        lines_of.emplace_back();
        for (std::string line; std::getline(in, line);) lines_of.back().push_back(line);
        ASSERT_FALSE(lines_of.back().empty());
        every.insert(every.end(), lines_of.back().begin(), lines_of.back().end());
    }
    const auto time_of = [](const std::string& line) { return line.substr(0, 23); };

    const struct {
        unsigned since, until; // places in every (from 0)
    } windows[] = {{0, 0}, {5, 6}, {4, 10}, {9, 9}, {12, 15}, {2, 15}, {0, 15}};
    bool decoyed = false;
    for (const auto& w : windows) {
        ASSERT_LT(w.until, every.size());
        const std::string since = time_of(every[w.since]), until = time_of(every[w.until]);
        SCOPED_TRACE(since + " to " + until);
        std::string wanted;
        std::vector<bool> holds;
        for (const auto& lines : lines_of) {
            holds.push_back(false);
            for (const std::string& line : lines)
                if (time_of(line) >= since && time_of(line) <= until) {
                    holds.back() = true;
                    wanted += line + "\n";
                }
        }
        const std::filesystem::path folder = dir / ("window-" + std::to_string(&w - windows));
        std::filesystem::create_directories(folder);
        std::string inputs;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::filesystem::path copy = folder / files[f].filename();
            const bool near = holds[f] || (f > 0 && holds[f - 1]) || (f + 1 < files.size() && holds[f + 1]);
            if (near) {
                std::filesystem::copy_file(files[f], copy);
            } else {
                reader_test::write_file(copy, "not a log\n");
                decoyed = true;
            }
            inputs += " " + quoted(copy);
        }
        const Outcome o = run(folder, program() + " --since '" + since + "' --until '" + until + "'" + inputs);
        EXPECT_EQ(0, o.status);
        EXPECT_EQ("", o.err);
        EXPECT_EQ(wanted, o.out);
    }
    EXPECT_TRUE(decoyed);
#endif
}
