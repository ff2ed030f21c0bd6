// The program on logs the library wrote for real: threads running
// workflows with nested steps and actor scopes, a workflow carried to
// another thread by a call, a step routed to a device with a log of its
// own, and a rotated series kept whole, in text and in XML; and a writer
// killed in the middle of its stream. What the program gives back is
// compared with what the threads stated, and read by Python's json module
// as an operator's script would read it.
#include "reader_test_support.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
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
    Noted(Script& s, const Importance& imp, std::string message, Move move)
        : s_(s), imp_(imp), message_(std::move(message)), saved_(s.now)
    {
        move(s.now);
        s_.note(Scope::open, imp_, message_);
    }
    ~Noted()
    {
        s_.note(Scope::close, imp_, message_);
        s_.now = saved_;
    }
    Noted(const Noted&) = delete;
    Noted& operator=(const Noted&) = delete;

private:
    Script& s_;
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
    Noted root_noted(s, XL, "orders#" + id, [&](Where& x) {
        x.names[JotwellLog::root] = x.names[callee] = "orders";
        x.names[root_id] = x.names[callee_id] = id;
        x.names[user] = customer;
    });
    WorkflowScope root(Root(SubFields("orders"), SubFields(id), SubFields(customer)));
    Noted arch_noted(s, L, arch, [&](Where& x) { x.names[architect] = arch; });
    ArchitectScope architect_scope{SubFields(arch)};
    s.note(Scope::plain, M, "posting \"" + id + "\" | to C:\\ledger é\nline two <&>", __FILE__, __LINE__ + 1);
    Jotwell::Printf(JOTWELL_HERE(Jotwell::M))(awkward, id.c_str());
    {
        Noted check_noted(s, L, "check#" + id, step_to("check", id));
        WorkflowScope check(Step(SubFields("check"), SubFields(id)));
        {
            Noted dev_noted(s, M, "dev" + id, [&](Where& x) { x.names[developer] = "dev" + id; });
            DeveloperScope dev(SubFields("dev" + id));
            s.note(Scope::plain, Warning, "slow ledger " + id, __FILE__, __LINE__ + 1);
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Warning))("slow ledger %s", id.c_str());
        }
        {
            Noted stock_noted(s, L, "stock#" + id, step_to("stock", id));
            WorkflowScope stock(Step(SubFields("stock"), SubFields(id)));
            s.note(Scope::plain, S, "in stock " + id);
            Jotwell::Printf(Jotwell::S)("in stock %s", id.c_str());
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
        Noted charge_noted(s, L, "charge#" + id, step_to("charge", id, true));
        WorkflowScope charge(Step(SubFields("charge"), SubFields(id), &payments));
        s.note(Scope::plain, M, "charged " + id);
        Jotwell::Printf(Jotwell::M)("charged %s", id.c_str());
    }
    try {
        Noted ship_noted(s, L, "ship#" + id, step_to("ship", id));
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
        // Records of one service are numbered in the order it took them.
        ASSERT_TRUE(got[i].contains("rank")) << got[i];
        const bool whole = xml || got[i].contains("file");
        EXPECT_EQ(whole ? i + 1 : (i + 1) % 100, got[i]["rank"].get<std::size_t>()) << got[i];
        EXPECT_EQ(whole ? 0 : 100, got[i].value("rank_modulo", 0)) << got[i];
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

class EndToEndTest : public trace_test::ServiceTest {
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
            Jotwell::Printf(Jotwell::M)("%s", message(n).c_str());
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
