// The XML log format: the document, the Msg records, and what a real XML
// parser (xmllint) makes of them. What every format promises is held to it
// by format_conformance_test.cpp.
#include "jotwell/logfile/log_file_xml.h"
#include "log_test_support.h"
#include "xmllint.h"

#include <jotwell/context.h>
#include <jotwell/kitbase/xml.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

using namespace Jotwell;
using namespace log_test;
using Context::SubFields;

namespace {

// Values that differ from run to run become "*".
std::string normalised(const std::string& xml)
{
    // Anchored at the line start, this matches only lines that begin with one of these attributes.
    // The value stops at its closing quote, so a trailing ">" or "/>" is kept: `Build="x">`
    // becomes `Build="*">`. Name, Rank and Imp are not in the list and must match literally.
    static const std::regex varying("^(LogFile|Process|Pid|Tid|Time|Build)=\"[^\"]*\"");
    std::string out;
    // Each line gets its own "\n" back, so the result always ends in a line end, whether or not
    // the input did.
    for (const std::string& line : lines_of(xml)) out += std::regex_replace(line, varying, "$1=\"*\"") + "\n";
    return out;
}

// Writes its record from the destructor, so when a throw leaves the scope the record is written
// while the exception is in flight. The expected output then shows Exc="X" and the
// lost-nested-trace comment. It holds references, so it must not outlive the log file or the
// logger.
struct RecordDuringUnwinding {
    LogFile& lf;
    const Logger& l;
    unsigned rank;
    const char* text;
    ~RecordDuringUnwinding() { write_record(lf, l, rank, text, true); }
};

class XmlLogTest : public ::testing::Test {
protected:
    // info is built from dir.lib(), which is only valid because dir is declared before info and so
    // is constructed first.
    XmlLogTest() : info("orders", "xml", dir.lib()) {}

    // A Plain logger, which in the expected output carries no Workflow or Actors unless context
    // data is given.
    Logger plain(const Importance& imp, Context::Data* d = nullptr, const Config& c = Config())
    {
        return LoggerAccess::make_value(imp, Logger::Plain, c, d);
    }

    // Writes the records that write() makes into a fresh log file, closes
    // it, checks that xmllint accepts it and returns its path.
    template <class F>
    std::filesystem::path document(F write)
    {
        // The log file lives in the inner scope so its destructor closes the document before the
        // file is read back. The name must be taken while it is still open.
        std::string name;
        {
            LogFileXml lf(info);
            write(lf);
            name = lf.state().name;
        }
        // An empty name would leave nothing to read or check.
        EXPECT_FALSE(name.empty());
        const std::filesystem::path path = host(name);
        // Every document a test writes through here must pass xmllint, on top of the test's own
        // checks.
        xml_test::expect_well_formed(read_text(path), path.string());
        return path;
    }

    test_support::TempDir dir;
    TestInfo info;
    // Level 2 with severity 0 and no source file: shows as Imp="==" with no Sev attribute and no
    // Source element.
    const Importance m = {2, 0, nullptr, 0};
};

} // namespace

TEST_F(XmlLogTest, WorkedExample)
{
    const Importance warning = {3, 1, nullptr, 0};
    const Importance error = {4, 2, "src\\billing.cpp", 118};
    const Config inactive; // the file is closed and re-opened around every record
    std::string path;
    const std::filesystem::path file = document([&](LogFileXml& lf) {
        write_record(lf, plain(m), 1, "connected to database");
        Context::WithContext scope;
        Context::Data& d = *scope.data();
        // Clearing caller and architect makes them vanish. The expected Workflow has no Caller
        // element, and Actors has only User.
        test_support::fill_billing_context(d);
        d.caller = Context::Position();
        d.architect = SubFields();
        // This Open record shows Scope="Open". The closing record that follows shows the same Tick
        // and Depth values, 15 and 4.
        write_record(lf, LoggerAccess::make_value(warning, Logger::Open, inactive, &d), 2,
                     "posting \"invoice\" 42 & more");
        // Severity 2 with a source file gives Sev="E" and a Source element placed after the
        // message text.
        const Logger close = LoggerAccess::make_value(error, Logger::Close, inactive, &d);
        try {
            // The throw unwinds through r, whose destructor writes record 3 during unwinding. The
            // catch only stops the exception from leaving the lambda.
            RecordDuringUnwinding r{lf, close, 3, "ledger unreachable"};
            throw 1;
        } catch (int) {
        }
        // Taken inside the lambda because the document helper closes the file as soon as the
        // lambda returns.
        path = lf.state().name;
    });
    const std::string expected = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Jotwell
LogFile="D:\logs\server_orders_4242_2009_06_15_14_03_27_480_trace.xml"
Process="server"
Name="TODO: NYI: name"
Pid="4242"
Time="2009/06/15 14:03:27.480"
Build="Build release at Jun 15 2009 09:00:00 on MSWin32 MsDev (_MSC_VER = 1310)">
<Msg
Rank="1"
Time="2009/06/15 14:03:27.481"
Pid="4242"
Tid="3368"
Imp="==">
connected to database
</Msg>
<Msg
Rank="2"
Time="2009/06/15 14:03:27.484"
Pid="4242"
Tid="3368"
Imp="&gt;="
Sev="W">
<Workflow>
<Tick
Major="2"
Minor="15"/>
<Depth
Major="1"
Minor="4"
Scope="Open"/>
<Root
Name="Billing"
Id="B-17"/>
<Callee
Name="Ledger"
Id="7"/>
</Workflow>
<Actors
User="alice"/>
posting "invoice" 42 &amp; more
</Msg>
<Msg
Rank="3"
Time="2009/06/15 14:03:27.490"
Pid="4242"
Tid="3368"
Imp="&gt;&gt;"
Sev="E"
Exc="X">
<Workflow>
<Tick
Major="2"
Minor="15"/>
<Depth
Major="1"
Minor="4"
Scope="Close"/>
<Root
Name="Billing"
Id="B-17"/>
<Callee
Name="Ledger"
Id="7"/>
</Workflow>
<Actors
User="alice"/>
ledger unreachable
<Source
File="src\billing.cpp"
Line="118"/>
<!--Lost Nested Trace-->
</Msg>
</Jotwell>
)xml";
    const std::string actual = read_text(file);
    // Each attribute and element sits on its own line. The count would catch an extra or missing
    // line even where the normalised comparison lines up.
    EXPECT_EQ(74u, lines_of(actual).size());
    // Both sides go through normalised(), so everything except the run-dependent values is
    // compared here. The lines after check those values directly.
    EXPECT_EQ(normalised(expected), normalised(actual));

    // The varying values themselves.
    const std::string pid = std::to_string(Kitbase::Portable::Process().id());
    const std::string tid = std::to_string(Kitbase::Native::current_thread_id());
    const std::vector<std::string> lines = lines_of(actual);
    // Indexes count from the XML declaration at 0: 2 to 7 are the Jotwell attributes, and 8 to 12
    // open the first Msg, with its Tid at 12.
    EXPECT_EQ("LogFile=\"" + path + "\"", lines[2]);
    EXPECT_EQ("Process=\"" + Kitbase::Portable::Process().name() + "\"", lines[3]);
    EXPECT_EQ("Pid=\"" + pid + "\"", lines[5]);
    EXPECT_EQ("Tid=\"" + tid + "\"", lines[12]);
    const std::regex time("Time=\"[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\"");
    EXPECT_TRUE(std::regex_match(lines[6], time)) << lines[6];
    EXPECT_TRUE(std::regex_match(lines[10], time)) << lines[10];
    // The day field allows a leading space, as in "Jun  5 2009". The trailing `">` is required
    // because Build is the root's last attribute.
    EXPECT_TRUE(
        std::regex_match(lines[7], std::regex("Build=\"Build release at [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} "
                                              "[0-9]{2}:[0-9]{2}:[0-9]{2} on [^ ]+ [^ ]+ \\(.+ = [0-9]+\\)\">")))
        << lines[7];
}

TEST_F(XmlLogTest, BuildNamesTheRealSystemAndCompiler)
{
    const Kitbase::Native::Os::BuildFacts facts = Kitbase::Native::Os::build_facts();
    const std::string text = build_text();
    const std::string tail = std::string(" on ") + facts.os_name + " " + facts.compiler + " (" +
                             facts.compiler_version_macro + " = " + std::to_string(facts.compiler_version) + ")";
    // Guards the substr below and ensures some text precedes the tail.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    // Only a Win32 build may name MSWin32 and MsDev; elsewhere neither word may appear anywhere in
    // the text.
    if (facts.win32) {
        EXPECT_NE(std::string::npos, text.find(" on MSWin32 MsDev (_MSC_VER = "));
    } else {
        EXPECT_EQ(std::string::npos, text.find("MSWin32"));
        EXPECT_EQ(std::string::npos, text.find("MsDev"));
    }
}

TEST_F(XmlLogTest, RecordShapes)
{
    Context::WithContext scope;
    Context::Data& d = *scope.data();
    const std::string xml = read_text(document([&](LogFileXml& lf) {
        const Importance levels[] = {
            {0, 0, nullptr, 0}, {1, 0, nullptr, 0}, {3, 0, nullptr, 0}, {4, 0, nullptr, 0}, {9, 7, nullptr, 0}};
        unsigned rank = 0;
        for (const Importance& imp : levels) write_record(lf, plain(imp), ++rank, "");
        // A context with nothing in it, then one left one level too often.
        write_record(lf, plain(m, &d), ++rank, "empty context");
        // A Close on a context at depth 0. Its own record still shows Minor depth 0, but the later
        // actors record shows 4294967295: the unsigned 32-bit depth went below zero.
        write_record(lf, LoggerAccess::make_value(m, Logger::Close, Config(), &d), ++rank, "close");
        // An Open with no context data yields a Workflow that holds only the Scope attribute.
        write_record(lf, LoggerAccess::make_value(m, Logger::Open, Config(), nullptr), ++rank, "open, no context");
        d.consultant = SubFields("carol");
        d.architect = SubFields("core");
        write_record(lf, plain(m, &d), ++rank, "actors");
    }));
    // An empty message still has its (empty) line.
    EXPECT_NE(std::string::npos, xml.find("Imp=\"&lt;&lt;\">\n\n</Msg>\n"));
    EXPECT_NE(std::string::npos, xml.find("Imp=\"&lt;=\">\n\n</Msg>\n"));
    EXPECT_NE(std::string::npos, xml.find("Imp=\"&gt;=\">\n\n</Msg>\n"));
    EXPECT_NE(std::string::npos, xml.find("Imp=\"&gt;&gt;\">\n\n</Msg>\n"));
    // The only record here with a nonzero severity, so it is the only one followed by a Sev line.
    EXPECT_NE(std::string::npos, xml.find("Imp=\"??\"\nSev=\"?\">\n\n</Msg>\n"));
    // No record in this document is written during unwinding.
    EXPECT_EQ(std::string::npos, xml.find("Exc="));
    // An empty context still writes zeroed Tick and Depth, with no Scope, no positions, and an
    // empty, self-closing Actors.
    EXPECT_NE(std::string::npos,
              xml.find("Imp=\"==\">\n<Workflow>\n<Tick\nMajor=\"0\"\nMinor=\"0\"/>\n<Depth\nMajor=\"0\"\n"
                       "Minor=\"0\"/>\n</Workflow>\n<Actors/>\nempty context\n</Msg>"));
    EXPECT_NE(std::string::npos, xml.find("<Depth\nMajor=\"0\"\nMinor=\"0\"\nScope=\"Close\"/>"));
    // Tick Minor is 1 after the Close. Actors are listed Architect before Consultant, whatever
    // order they were set in.
    EXPECT_NE(std::string::npos, xml.find("<Tick\nMajor=\"0\"\nMinor=\"1\"/>\n<Depth\nMajor=\"0\"\n"
                                          "Minor=\"4294967295\"/>\n</Workflow>\n<Actors\nArchitect=\"core\"\n"
                                          "Consultant=\"carol\"/>\nactors\n"));
    EXPECT_NE(std::string::npos, xml.find("Imp=\"==\">\n<Workflow\nScope=\"Open\"/>\nopen, no context\n</Msg>"));
}

// A message arrives in pieces: plain runs go out as they are, and the
// escaping sees the pieces as one text (a UTF-8 sequence split across two
// writes stays one character; an unfinished one is written at the end,
// and is no part of the next record).
TEST_F(XmlLogTest, MessagesWrittenInPiecesAreEscapedAsOneText)
{
    // Each case is one record whose pieces reach the stream in separate write calls. An unmatched
    // byte becomes a reference to its own value: 0xE9 becomes &#233;, 0xC3 becomes &#195;, 0xA9
    // becomes &#169;.
    const struct {
        std::vector<std::string> pieces;
        const char* line;
    } cases[] = {
        {{"plain ", "text ", "only"}, "plain text only"},
        {{"caf\xC3", "\xA9 ", "<x> & 42"}, "caf\xC3\xA9 &lt;x&gt; &amp; 42"},
        {{"<", "first"}, "&lt;first"},
        {{"tab\there", " then \x01"}, "tab&#9;here then &#9217;"},
        {{"lone \xE9 byte"}, "lone &#233; byte"},
        {{"unfinished \xC3"}, "unfinished &#195;"},
        // The record before ended on an unfinished sequence: nothing of it
        // is left to finish this one's first byte.
        {{"\xA9 next record"}, "&#169; next record"},
    };
    const std::string xml = read_text(document([&](LogFileXml& lf) {
        unsigned rank = 0;
        for (const auto& k : cases) {
            const Logger l = plain(m);
            std::ostream* s = lf.begin_message(l, ++rank);
            // An ASSERT here returns only from the lambda; the document is still closed and
            // checked by document().
            ASSERT_NE(nullptr, s);
            for (const std::string& piece : k.pieces)
                s->write(piece.data(), static_cast<std::streamsize>(piece.size()));
            lf.end_message(l, rank);
        }
    }));
    // The search pins the message as the whole line right after the Msg start tag and right before
    // `</Msg>`.
    for (const auto& k : cases)
        EXPECT_NE(std::string::npos, xml.find(std::string("\">\n") + k.line + "\n</Msg>\n")) << k.line << "\n" << xml;
}

TEST_F(XmlLogTest, DisplaySettingsHaveNoEffect)
{
    // Every display option is set away from its default, including a consultant name, yet the XML
    // must come out the same.
    Config shown;
    shown.display_mask = all_mask;
    shown.actors_display_width = 30;
    shown.major_steps_display_width = 9;
    std::strcpy(shown.consultant, "bob");
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        Context::WithContext scope;
        scope.data()->user = SubFields("u");
        // Each pass writes its own document and context. normalised() removes the time and process
        // values that differ between the two files.
        texts[i] = normalised(read_text(document(
            [&](LogFileXml& lf) { write_record(lf, plain(m, scope.data(), i == 0 ? Config() : shown), 1, "same"); })));
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(std::string::npos, texts[1].find("bob"));
}

TEST_F(XmlLogTest, MessageStaysOnOneLineAndRoundTrips)
{
    // Holds a line break, both quote kinds, markup characters, tab, CR, two controls below 0x20
    // and DEL.
    const std::string message = "first\nsecond \"quoted\" 'single' & <tag> \t tab\r\x01\x1f\x7f end";
    const std::filesystem::path file = document([&](LogFileXml& lf) {
        write_record(lf, plain(m), 1, message);
        Config c;
        c.active = true;
        // A second record of 100 KiB written through an active config. Its length is checked after
        // parsing.
        write_record(lf, plain(m, nullptr, c), 2, std::string(100 * 1024, 'k'));
    });
    const std::vector<std::string> lines = lines_of(read_text(file));
    // The message's line break is escaped, so the whole message sits on one line that starts with
    // "first".
    const auto text =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("first", 0) == 0; });
    ASSERT_NE(lines.end(), text);
    EXPECT_EQ("</Msg>", *(text + 1));
    // DEL is also absent from the raw line, although after parsing it comes back as DEL.
    EXPECT_EQ(std::string::npos, text->find_first_of("<>\t\r\x01\x1f\x7f"));
    // Everything above ran without xmllint; only the parsing checks need it.
    const std::string missing = xml_test::xmllint_missing_reason();
    if (!missing.empty()) GTEST_SKIP() << missing;
    // The text node is the message between the line ends around it.
    // Controls that XML cannot hold come back as their visible symbols;
    // DEL is a character XML holds.
    const std::string expected = "\n" + std::string("first\nsecond \"quoted\" 'single' & <tag> \t tab\r") +
                                 "\xe2\x90\x81\xe2\x90\x9f\x7f end" + "\n";
    const std::string parsed = xml_test::xpath_string(read_text(file), "/Jotwell/Msg[1]");
    // xmllint normalises a CR in text to LF on output.
    EXPECT_EQ(expected.size(), parsed.size());
    std::string without_cr = expected;
    without_cr[without_cr.find('\r')] = '\n';
    EXPECT_TRUE(parsed == expected || parsed == without_cr) << parsed;
    // 100 × 1024 bytes of message plus the two line ends around it: 102402.
    EXPECT_EQ(100u * 1024 + 2, xml_test::xpath_string(read_text(file), "/Jotwell/Msg[2]").size());
}

TEST_F(XmlLogTest, ScreenOutputIsADocumentPerStream)
{
    Flags flags(false, true);
    StillClock still;
    std::string out;
    {
        test_support::CaptureCout capture;
        {
            LogFileXml lf(info);
            Config c;
            c.active = true;
            // With size 2 and the clock ticked while record 2 is open, the output starts a new
            // document after record 2. Records 1 and 2 share the first document, and record 3
            // opens the second.
            c.size = 2;
            for (unsigned rank = 1; rank <= 3; ++rank) {
                const Logger l = plain(m, nullptr, c);
                *lf.begin_message(l, rank) << "screen " << rank;
                if (rank == 2) still.tick();
                lf.end_message(l, rank);
            }
        }
        out = capture.text();
    }
    // Screen output writes no file.
    EXPECT_TRUE(files_in(dir.path()).empty());
    // Searching from 1 skips the first document's declaration at offset 0.
    const std::size_t second = out.find("<?xml", 1);
    ASSERT_NE(std::string::npos, second);
    EXPECT_EQ(0u, out.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\nLogFile=\"ToScreen\"\n"));
    const std::string documents[] = {out.substr(0, second), out.substr(second)};
    EXPECT_NE(std::string::npos, documents[0].find("screen 2\n</Msg>\n</Jotwell>\n"));
    EXPECT_NE(std::string::npos, documents[1].find("screen 3\n</Msg>\n</Jotwell>\n"));
    // Each document must be well formed by itself.
    for (const std::string& document : documents) xml_test::expect_well_formed(document);
}

// The document starts while its directory is missing and no record ever
// comes: when the file can finally be made, it still gets the whole
// (empty) document.
TEST_F(XmlLogTest, DocumentWithoutRecordsReachesAFileOpenedLate)
{
    const std::filesystem::path later = dir / "later";
    const std::string name = test_support::library_path(later / "late.xml");
    {
        // The directory is missing, so the stream opens nothing and commit fails. The directory is
        // created before the destructor runs, and the destructor's write then produces the whole
        // document.
        XmlOfstream out(name);
        EXPECT_FALSE(out.opened());
        EXPECT_FALSE(out.commit());
        std::filesystem::create_directory(later);
    }
    const std::string xml = read_library_file(name);
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\nLogFile=\"" + name + "\"\n"));
    // With no records, the root closes itself right after its last attribute, Build, whose value
    // ends with ")".
    EXPECT_EQ(")\"/>\n", xml.substr(xml.size() - 5));
    xml_test::expect_well_formed(xml);
}

// The log's own layout and the XML writer's style 1 must stay one layout:
// the same document rendered through Kitbase::Xml comes out byte for byte
// as the log file, values that need escaping included.
TEST_F(XmlLogTest, LaidOutAsTheXmlWriterLaysOutTheSameDocument)
{
    test_support::StoppedClock clock;
    // Every character here needs escaping in an attribute or in text, or turning into a reference
    // or symbol. It is used as a message, an id, a name and an actor.
    const std::string odd = "a&b<c>\"d\"\te\x01";
    const Importance plain_imp = {2, 0, nullptr, 0};
    const Importance open_imp = {3, 1, nullptr, 0};
    // Angle brackets in the file name test escaping inside the Source element's attribute.
    const Importance close_imp = {4, 2, "src\\<billing>.cpp", 118};
    Context::WithContext scope;
    Context::Data& d = *scope.data();
    // Set to tick 14 and depth 3, which the records below must show as 15 and 4.
    d.major_tick = 2;
    d.minor_tick = 14;
    d.major_depth = 1;
    d.minor_depth = 3;
    d.root = Context::Position(SubFields("Billing"), SubFields(odd));
    d.caller = Context::Position(SubFields(odd), SubFields("9"));
    d.callee = Context::Position(SubFields("Ledger"), SubFields("7"));
    d.user = SubFields("alice");
    d.architect = SubFields(odd);
    d.developer = SubFields("dev");
    d.consultant = SubFields("carol");

    // Each time is read just before its record. With the clock stopped, the document header and
    // record 1 share times[0].
    std::vector<SimpleTime::PhysicalTime> times;
    std::string name;
    const std::filesystem::path file = document([&](LogFileXml& lf) {
        times.push_back(SimpleTime::clock().now());
        write_record(lf, plain(plain_imp), 1, "plain " + odd);
        clock.tick();
        times.push_back(SimpleTime::clock().now());
        write_record(lf, LoggerAccess::make_value(open_imp, Logger::Open, Config(), &d), 2, odd);
        clock.tick();
        times.push_back(SimpleTime::clock().now());
        const Logger close = LoggerAccess::make_value(close_imp, Logger::Close, Config(), &d);
        try {
            RecordDuringUnwinding r{lf, close, 3, "closing"};
            throw 1;
        } catch (int) {
        }
        name = lf.state().name;
    });

    // The same through the XML writer. Times and counters are those the
    // records were given; everything else is the statements' own.
    auto time_text = [](const SimpleTime::PhysicalTime& t) {
        std::ostringstream os;
        SimpleTime::UtcTime(t).print(os, SimpleTime::UtcTime::Separator());
        return os.str();
    };
    const std::string pid = std::to_string(Kitbase::Portable::Process().id());
    const std::string tid = std::to_string(Kitbase::Native::current_thread_id());
    std::ostringstream expected;
    {
        using Kitbase::Xml::Tag;
        // Style 1 is the layout the log file must reproduce byte for byte.
        Kitbase::Xml::XmlOstream x(&expected, Kitbase::Xml::Format(1));
        // Opens the attribute on the tag, then streams its value so the writer escapes it.
        auto attribute = [&x](Tag& t, const char* attribute_name, const std::string& value) {
            t.attribute(attribute_name);
            x << value;
        };
        auto position = [&](const char* element, const Context::Position& p) {
            Tag t(x, element);
            attribute(t, "Name", p.name.text());
            attribute(t, "Id", p.id.text());
        };
        // Fixes the element order the log must follow: Tick, Depth with its Scope, Root, Caller
        // and Callee inside Workflow, then Actors as User, Architect, Developer, Consultant.
        auto context = [&](const char* scope_name, std::uint32_t minor_tick, std::uint32_t minor_depth) {
            {
                Tag w(x, "Workflow");
                {
                    Tag t(x, "Tick");
                    attribute(t, "Major", "2");
                    attribute(t, "Minor", std::to_string(minor_tick));
                }
                {
                    Tag t(x, "Depth");
                    attribute(t, "Major", "1");
                    attribute(t, "Minor", std::to_string(minor_depth));
                    attribute(t, "Scope", scope_name);
                }
                position("Root", d.root);
                position("Caller", d.caller);
                position("Callee", d.callee);
            }
            Tag a(x, "Actors");
            attribute(a, "User", d.user.text());
            attribute(a, "Architect", d.architect.text());
            attribute(a, "Developer", d.developer.text());
            attribute(a, "Consultant", d.consultant.text());
        };
        // Sev is written only for a nonzero severity, so record 1 has none.
        auto msg_start = [&](Tag& msg, const char* rank, std::size_t at, const Importance& imp) {
            attribute(msg, "Rank", rank);
            attribute(msg, "Time", time_text(times[at]));
            attribute(msg, "Pid", pid);
            attribute(msg, "Tid", tid);
            attribute(msg, "Imp", imp.level_glyph());
            if (imp.severity != 0) attribute(msg, "Sev", imp.severity_glyph());
        };

        // The root tag closes when the enclosing block ends, which must happen before
        // expected.str() is read below.
        Tag root(x, "Jotwell");
        attribute(root, "LogFile", name);
        attribute(root, "Process", Kitbase::Portable::Process().name());
        attribute(root, "Name", "TODO: NYI: name");
        attribute(root, "Pid", pid);
        attribute(root, "Time", time_text(times[0]));
        attribute(root, "Build", build_text());
        {
            Tag msg(x, "Msg");
            msg_start(msg, "1", 0, plain_imp);
            // Ends the attribute list so that what follows is the element's text.
            msg.text();
            x << "plain " << odd;
        }
        {
            Tag msg(x, "Msg");
            msg_start(msg, "2", 1, open_imp);
            context("Open", 15, 4);
            msg.text();
            x << odd;
        }
        {
            Tag msg(x, "Msg");
            msg_start(msg, "3", 2, close_imp);
            // Exc goes after Imp and Sev and before the Workflow, the place it takes in the log.
            attribute(msg, "Exc", "X");
            context("Close", 15, 4);
            msg.text();
            x << "closing";
            {
                Tag source(x, "Source");
                attribute(source, "File", close_imp.file);
                attribute(source, "Line", "118");
            }
            // Produces the lost-nested-trace comment that ends record 3, after the Source element.
            Kitbase::Xml::Section lost(x, false);
            x << "Lost Nested Trace";
        }
    }
    // Any difference in layout, escaping or attribute order between the log and the XML writer
    // fails here.
    EXPECT_EQ(expected.str(), read_text(file));
}
