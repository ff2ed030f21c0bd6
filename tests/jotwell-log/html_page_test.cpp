// The web page of a run: what a record says is shown as text, never read
// as markup, whatever bytes it holds; the N slowest roots are the ones
// drawn; the step times are counted as --summary counts them.
#include "html_page.h"
#include "html_text.h"
#include "json_escaper.h"
#include "log_time.h"
#include "reader_test_support.h"
#include "span_tracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

using namespace JotwellLog;

namespace {

Record at(const char* stamp, Scope scope, std::uint64_t tid, const std::string& message)
{
    Record r = reader_test::record_at(stamp, scope, tid, message);
    r.service = "shop";
    return r;
}

std::string page(const std::vector<Record>& records, unsigned top)
{
    return reader_test::through_c_stream([&](OutputBuffer& out) {
        HtmlPage p(out, top);
        p.check_input().finish();
        SpanTracker spans(p);
        for (const Record& r : records) spans.record(r);
        spans.finish();
    });
}

} // namespace

TEST(HtmlTextTest, HostileTextsAreText)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"<b>Ann</b>", "&lt;b&gt;Ann&lt;/b&gt;"},
        {"a & b", "a &amp; b"},
        {"\"q\" 'r'", "&quot;q&quot; &#39;r&#39;"},
        {"</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<!-- x --><![CDATA[", "&lt;!-- x --&gt;&lt;![CDATA["},
        {"caf\xe9", "caf\\xe9"},                                          // Latin-1, not UTF-8
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"}, // UTF-8 kept
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                              // a surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},                                       // an overlong '/'
        {"\xe2\x82", "\\xe2\\x82"},                                       // cut short
        {"\x01\x1b[2J\x7f", "\\x01\\x1b[2J\\x7f"},
        {"\xc2\x9b"
         "1m",
         "\\xc2\\x9b1m"}, // a C1 control
        {"one\ntwo\r", "one\\ntwo\\r"},
        {"a\tb", "a\tb"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.shown, html(k.text)) << k.text;
        EXPECT_TRUE(JsonEscaper::valid_utf8(html(k.text))) << k.text;
    }
}

// Hostile names, ids, services and messages: the page's elements are the
// page's own, its text is UTF-8, and each hostile text is there escaped.
TEST(HtmlPageTest, RecordsCannotMakeMarkup)
{
    const std::string hostile[] = {
        "<b>bold</b>",           "</script><script>alert(1)</script>", "x\" onmouseover=\"alert(1)",
        "<svg onload=alert(1)>", "caf\xe9 \x01 \x1b]0;title\x07",      "&amp; &lt;"};
    std::vector<Record> records;
    for (const std::string& h : hostile) {
        Record open = at("2009/06/15 14:03:27.481", Scope::open, 7, h + "#" + h);
        open.service = h;
        open.names[root] = open.names[callee] = h;
        open.names[root_id] = open.names[callee_id] = h;
        records.push_back(open);
        Record error = open;
        error.scope = Scope::plain;
        error.severity = 2;
        error.message = "failed: " + h;
        error.has_source = true;
        error.file = h;
        records.push_back(error);
        Record close = open;
        close.scope = Scope::close;
        std::copy_n("2009/06/15 14:03:27.490", 23, close.time_text.begin());
        close.time_ms += 9;
        close.message = h + "#" + h + ": 0.009";
        records.push_back(close);
    }
    const std::string text = page(records, 20);
    EXPECT_TRUE(JsonEscaper::valid_utf8(text));
    const std::set<std::string> own = {"html", "head",    "meta", "title", "style", "body",    "header",  "h1",   "h2",
                                       "h3",   "section", "p",    "table", "tr",    "th",      "td",      "span", "svg",
                                       "rect", "line",    "text", "g",     "path",  "details", "summary", "pre"};
    const std::regex tag("<(/?)([A-Za-z][A-Za-z0-9-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(own.count((*it)[2].str())) << "an element <" << (*it)[2] << "> of a record's text";
    for (const char* raw : {"<b>", "</script>", "<svg onload", "\" onmouseover", "\x01", "\x1b", "\xe9 "})
        EXPECT_EQ(std::string::npos, text.find(raw)) << raw;
    for (const std::string& h : hostile) EXPECT_NE(std::string::npos, text.find("failed: " + html(h))) << h;
    EXPECT_NE(std::string::npos, text.find("&amp;amp; &amp;lt;")); // escaped once more, shown as written
}

// The N slowest roots are drawn, the earlier of equals; each step's
// histogram holds every Close that gives a time, and its percentiles are
// the nearest-rank ones.
TEST(HtmlPageTest, SlowestRootsAndStepTimes)
{
    const double elapsed[] = {0.007, 0.009, 0.007, 0.008, 0.002, 0.001, 0.004};
    std::vector<Record> records;
    for (std::size_t i = 0; i < sizeof elapsed / sizeof *elapsed; ++i) {
        const std::string id = "A-" + std::to_string(i);
        Record open = at("2009/06/15 14:03:27.481", Scope::open, 1, "order#" + id);
        open.names[root] = "order";
        open.names[root_id] = id;
        Record close = open;
        close.scope = Scope::close;
        char text[64];
        std::snprintf(text, sizeof text, "order#%s: %.3f", id.c_str(), elapsed[i]);
        close.message = text;
        records.push_back(open);
        records.push_back(close);
    }
    const std::string text = page(records, 3);
    std::vector<std::string> drawn;
    const std::regex root("<section class=\"root slow\" data-root=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), root); it != std::sregex_iterator(); ++it)
        drawn.push_back((*it)[1]);
    EXPECT_EQ((std::vector<std::string>{"order#A-1", "order#A-3", "order#A-0"}), drawn);
    EXPECT_NE(std::string::npos, text.find("3 of 7 roots")) << text;
    // Seven times; p50 the 4th (0.007), p95 and p99 the 7th (0.009).
    EXPECT_NE(std::string::npos, text.find("<td class=\"n count\">7</td><td class=\"n\">0.007000</td><td "
                                           "class=\"n\">0.009000</td><td class=\"n\">0.009000</td><td "
                                           "class=\"n\">0.009000</td>"))
        << text;
    std::uint64_t binned = 0;
    const std::regex bin("class=\"bin[^\"]*\" data-count=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), bin); it != std::sregex_iterator(); ++it)
        binned += std::stoull((*it)[1]);
    EXPECT_EQ(7u, binned);
}

// Hovering a row shows its name and id, its service, its times and its
// Close on lines of their own, then the first line of each record in it.
TEST(HtmlPageTest, ARowsTipHasALinePerFact)
{
    Record open = at("2009/06/15 14:03:27.481", Scope::open, 1, "order#A-1");
    open.names[root] = "order";
    open.names[root_id] = "A-1";
    Record inside = open;
    inside.scope = Scope::plain;
    inside.message = "first\nsecond";
    Record close = open;
    close.scope = Scope::close;
    std::copy_n("2009/06/15 14:03:27.490", 23, close.time_text.begin());
    close.time_ms += 9;
    close.message = "order#A-1: 0.009";
    const std::string text = page({open, inside, close}, 20);
    const std::regex tip("<g class=\"row\"[^>]*><title>([^<]*)</title>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, tip)) << text;
    EXPECT_EQ("order#A-1\nshop\nfrom +0 \xc2\xb5s to +9.000 ms (9.000 ms)\norder#A-1: 0.009\n+0 \xc2\xb5s M first",
              m[1].str());
}

// A root's memory goes once it is done and not among the kept: a long run
// of roots, each with an id of its own, on two threads, a call of each
// worked on a third; the page holds the N slowest and the N first with
// errors, and the ones in progress.
TEST(HtmlPageTest, HoldsTheRootsKeptNotEveryRootSeen)
{
    std::FILE* f = std::tmpfile();
    {
        OutputBuffer out(f);
        HtmlPage p(out, 3);
        p.check_input().finish();
        SpanTracker spans(p);
        std::int64_t ms = 1245074607481;
        for (unsigned i = 0; i < 5000; ++i) {
            const std::uint64_t tid = 1 + i % 2;
            const std::string id = "A-" + std::to_string(i);
            Record open = at("2009/06/15 14:03:27.481", Scope::open, tid, "order#" + id);
            open.time_ms = ms + i;
            open.names[root] = "order";
            open.names[root_id] = id;
            Record call = open;
            call.tid = 3;
            call.message = "pack " + id;
            Record called = call;
            called.scope = Scope::close;
            called.message = "packed: 0.001";
            Record error = open;
            error.scope = Scope::plain;
            error.severity = i % 7 == 0 ? 2 : 0;
            error.message = "checked " + id;
            Record close = open;
            close.scope = Scope::close;
            close.time_ms += 1;
            close.message = "order#" + id + ": 0.00" + std::to_string(1 + i % 9);
            for (const Record* r : {&open, &call, &error, &called, &close}) spans.record(*r);
            if (i == 2500) {
                EXPECT_LE(p.roots_held(), 3u + 3u + 2u);
            }
        }
        spans.finish();
        EXPECT_LE(p.roots_held(), 3u + 3u);
    }
    std::fclose(f);
}

// Calls whose texts carry an id have a name per call: the tables keep the
// most counted names of each kind (the slower first among equals) and say
// how many more there are, so the page does not grow with the calls.
TEST(HtmlPageTest, TheMostCountedScopeNames)
{
    const std::size_t limit = HtmlPage::name_limit;
    std::vector<Record> records;
    const auto call = [&](const std::string& text, const char* elapsed) {
        Record open = at("2009/06/15 14:03:27.481", Scope::open, 1, text);
        Record close = open;
        close.scope = Scope::close;
        close.message = text + ": " + elapsed;
        records.push_back(open);
        records.push_back(close);
    };
    for (std::size_t i = 0; i < limit + 5; ++i) call("call pack A-" + std::to_string(i), i == 7 ? "0.009" : "0.001");
    for (int i = 0; i < 2; ++i) call("call ship", "0.002");
    const std::string text = page(records, 20);
    std::vector<std::string> names;
    const std::regex row("<tr class=\"step\" data-step=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    ASSERT_EQ(limit, names.size());
    // The slowest first; of the names counted once, the slower and then
    // those first in order of their names.
    EXPECT_EQ("call pack A-7", names[0]);
    EXPECT_EQ("call ship", names[1]);
    EXPECT_EQ("call pack A-0", names[2]);
    EXPECT_NE(std::string::npos, text.find("data-names=\"6\" data-count=\"6\">... and 6 more names")) << text;
}
