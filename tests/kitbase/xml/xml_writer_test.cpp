// The XML writer: layout in the three styles, element shapes, refusals,
// the exception family and closing.
#include <jotwell/kitbase/xml.h>

#include "xmllint.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Kitbase::Xml;
using xml_test::expect_well_formed;

namespace {

// Every XmlOstream writes this declaration first. Style 1 and style 2 follow it with a line end,
// and style 0 does not.
const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Everything a writer of the given style writes for calls, up to and
// including its destruction.
std::string written(int style, const std::function<void(XmlOstream&)>& calls)
{
    std::ostringstream out;
    {
        // Built in the inner block, so everything the writer emits when destroyed, including end
        // tags, is in out before str() is taken.
        XmlOstream xml(&out, Format(style));
        calls(xml);
    }
    return out.str();
}

// A root a with x = "1 & 2", a child b with the text "hello<", then a
// comment "note".
void write_example(Ostream& xml)
{
    // write_example uses the base Ostream and reaches the open tag through current_tag(), so it
    // relies only on calls shared by all Ostreams. Three insertions build the single attribute
    // value "1 & 2".
    Tag a(xml, "a");
    xml.current_tag().attribute("x");
    xml << 1 << " & " << 2;
    {
        Tag b(xml, "b");
        xml.current_tag().text();
        xml << "hello<";
    }
    // The comment opens after b has closed and stays open until the function returns. Locals are
    // destroyed in reverse order, so the comment closes before a, and <!--note--> comes before
    // </a>.
    Section note(xml, false);
    xml << "note";
}

// Returns what Exception::print writes. For an Error that is the class name, ": " and the message.
std::string printed(const Kitbase::Exception& e)
{
    std::ostringstream ss;
    e.print(ss);
    return ss.str();
}

// op must be refused with message, and write nothing.
void expect_refused(const std::function<void()>& op, const std::string& message, const std::ostringstream& out)
{
    // op must throw Error and print "Kitbase::Xml::Error: " followed by message. It must also
    // leave out unchanged, so a refused call writes no partial markup. Any other exception type
    // passes through and fails the test. A call that does not throw is recorded by ADD_FAILURE.
    SCOPED_TRACE(message);
    const std::string before = out.str();
    try {
        op();
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_EQ(printed(e), "Kitbase::Xml::Error: " + message);
    }
    EXPECT_EQ(out.str(), before);
}

// These are the exact message texts of the refusals. expect_refused compares them after the
// "Kitbase::Xml::Error: " prefix.
const char* const no_data = "Must be in Attribute, Text, Comment or CData to insert data";
const char* const no_current = "Ostream state must be in Tag and tags stack non-empty to use current tag";
const char* const no_attribute = "Tag must be in Start or in Attribute to insert Attribute";
const char* const no_section = "Ostream tags stack should not be empty to open a Comment or CData section";
const char* const multi_root = "multi root tree";

} // namespace

// Style 1 adds line ends, style 2 adds line ends and 2 blanks per level, and any other style (0,
// 3, -1) adds neither. Every style starts at depth 0.
TEST(XmlFormat, StylesAndIndentation)
{
    const struct {
        int style;
        unsigned indent;
        bool newline;
    } styles[] = {{0, 0, false}, {1, 0, true}, {2, 2, true}, {3, 0, false}, {-1, 0, false}};
    for (const auto& s : styles) {
        const Format f(s.style);
        EXPECT_EQ(f.depth, 0u) << s.style;
        EXPECT_EQ(f.indent, s.indent) << s.style;
        EXPECT_EQ(f.newline, s.newline) << s.style;
    }

    const struct {
        std::uint32_t depth;
        std::uint32_t indent;
        std::uint32_t blanks;
    } cases[] = {
        {0, 2, 0},
        {1, 2, 2},
        {19, 2, 38},
        {20, 2, 40},
        {21, 2, 40},
        {7, 0, 0},
        {0x80000000u, 2, 40}, // a product that wraps to 0 in 32 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, 40},
    };
    // indentation() is depth × indent, capped at 40. Depth 19 × 2 gives 38, and depth 21 × 2 would
    // give 42 but is capped at 40. Depth 0x80000000 × 2 is also 40 even though the 32-bit product
    // wraps to 0, so the cap is applied before any wrap. An indent of 0 gives 0 whatever the
    // depth.
    for (const auto& c : cases) {
        Format f(0);
        f.depth = c.depth;
        f.indent = c.indent;
        EXPECT_EQ(f.indentation(), c.blanks) << c.depth << " x " << c.indent;
    }
    // Two deeper() steps from Format(2) give depth 2 and 2 × 2 = 4 blanks.
    EXPECT_EQ(Format(2).deeper().deeper().indentation(), 4u);
}

// Style 1 puts each start tag, attribute, text, end tag and comment on its own line. Style 2 also
// indents elements, text and attributes by 2 blanks per level, with an attribute one level deeper
// than its element. Style 9 lays out like style 0, with nothing between the parts.
TEST(XmlOstream, WorkedExampleInEachStyle)
{
    const struct {
        int style;
        std::string expected;
    } cases[] = {
        {1, decl + "\n<a\nx=\"1 &amp; 2\">\n<b>\nhello&lt;\n</b>\n<!--note-->\n</a>\n"},
        {2, decl + "\n<a\n  x=\"1 &amp; 2\">\n  <b>\n    hello&lt;\n  </b>\n  <!--note-->\n</a>\n"},
        {0, decl + "<a x=\"1 &amp; 2\"><b>hello&lt;</b><!--note--></a>"},
        {9, decl + "<a x=\"1 &amp; 2\"><b>hello&lt;</b><!--note--></a>"},
    };
    for (const auto& c : cases) {
        const std::string doc = written(c.style, write_example);
        EXPECT_EQ(doc, c.expected) << "style " << c.style;
        expect_well_formed(doc);
    }
}

// Every case is written in style 1. An element that got only attributes, or nothing, closes with
// "/>". Text or a child makes it ">" … "</name>". Each text() call starts a new line, even when no
// data follows it.
TEST(XmlOstream, ElementShapes)
{
    const struct {
        const char* what;
        std::function<void(XmlOstream&)> calls;
        std::string body; // style 1, after the declaration line
    } cases[] = {
        {"attributes only close with /> after the last quote",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.attribute("x");
             xml << 1;
             a.attribute("y");
             xml << "two";
         },
         "<a\nx=\"1\"\ny=\"two\"/>\n"},
        {"an element with nothing is <name/>", [](XmlOstream& xml) { Tag a(xml, "a"); }, "<a/>\n"},
        {"an empty child",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             Tag b(xml, "b");
         },
         "<a>\n<b/>\n</a>\n"},
        {"two texts are separated by a line end",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.text();
             xml << "one";
             a.text();
             xml << "two";
         },
         "<a>\none\ntwo\n</a>\n"},
        {"texts and children mixed",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.text();
             xml << "t";
             {
                 Tag b(xml, "b");
             }
             a.text();
             xml << "u";
         },
         "<a>\nt\n<b/>\nu\n</a>\n"},
        {"an empty text still has its line",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.attribute("k");
             xml << "v";
             a.text();
         },
         "<a\nk=\"v\">\n\n</a>\n"},
        {"attributes, then a child with attributes only",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.attribute("x");
             xml << 1;
             Tag b(xml, "b");
             b.attribute("y");
             xml << 2;
         },
         "<a\nx=\"1\">\n<b\ny=\"2\"/>\n</a>\n"},
        {"a CDATA section",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             Section s(xml, true);
             xml << "x<&y";
         },
         "<a>\n<![CDATA[x<&y]]>\n</a>\n"},
        {"a text ended by a comment",
         [](XmlOstream& xml) {
             Tag a(xml, "a");
             a.text();
             xml << "t";
             Section s(xml, false);
             xml << "c";
         },
         "<a>\nt\n<!--c-->\n</a>\n"},
    };
    for (const auto& c : cases) {
        const std::string doc = written(1, c.calls);
        EXPECT_EQ(doc, decl + "\n" + c.body) << c.what;
        expect_well_formed(doc, c.what);
    }
}

namespace {

// Opens t0 to t{levels-1} by recursion. Each Tag is destroyed as its call returns, so the
// innermost element closes first.
void nest(Ostream& xml, int level, int levels)
{
    Tag t(xml, "t" + std::to_string(level));
    if (level + 1 < levels) nest(xml, level + 1, levels);
}

} // namespace

// 25 levels in style 2: level n is indented by min(2n, 40) blanks, so levels 20 to 24 all share
// 40. The innermost t24 has no children and is written as "<t24/>". End tags then follow from t23
// down to t0.
TEST(XmlOstream, IndentationStopsGrowingAtFortyBlanks)
{
    const int levels = 25;
    const std::string doc = written(2, [&](XmlOstream& xml) { nest(xml, 0, levels); });
    std::istringstream lines(doc);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, decl);
    for (int level = 0; level < levels; ++level) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::string name = "t" + std::to_string(level);
        const std::string tag = level + 1 < levels ? "<" + name + ">" : "<" + name + "/>";
        // For example, level 3 gets 6 blanks and level 22 gets 40.
        EXPECT_EQ(line, std::string(std::min(2 * level, 40), ' ') + tag);
    }
    for (int level = levels - 2; level >= 0; --level) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, std::string(std::min(2 * level, 40), ' ') + "</t" + std::to_string(level) + ">");
    }
    EXPECT_FALSE(std::getline(lines, line));
    expect_well_formed(doc);
}

TEST(XmlOstream, EachValueStartsFreshAndTargetStateStaysOut)
{
    // The width, fill and left alignment set on the target before the writer exists must not show
    // anywhere: not in the declaration, the tags or the values.
    std::ostringstream out;
    out.width(12);
    out.fill('*');
    out.setf(std::ios::left, std::ios::adjustfield);
    {
        XmlOstream xml(&out, Format(1));
        Tag a(xml, "a");
        a.attribute("hex");
        // std::hex here changes only this value: the next attribute prints 255 in decimal. setw
        // and setfill apply only to the 7. The double uses the default precision of 6, giving
        // 3.14159. A bool prints as 1.
        xml << std::hex << 255;
        a.attribute("dec");
        xml << 255;
        a.attribute("wide");
        xml << std::setw(4) << std::setfill('0') << 7;
        a.attribute("pi");
        xml << 3.14159265358979;
        a.text();
        xml << true << ' ' << -12 << ' ' << std::string("s");
    }
    const std::string doc = out.str();
    EXPECT_EQ(doc, decl + "\n<a\nhex=\"ff\"\ndec=\"255\"\nwide=\"0007\"\npi=\"3.14159\">\n1 -12 s\n</a>\n");
}

// A plain Ostream given the same calls writes only the inserted data. It writes no declaration,
// tags, escaping or comment delimiters, so "1 & 2" and "--" pass through as they are.
TEST(XmlOstream, PlainOstreamWritesValuesOnly)
{
    std::ostringstream out;
    {
        Ostream plain(&out, Format(1));
        Tag a(plain, "a");
        a.attribute("x");
        plain << "1 & 2";
        Tag b(plain, "b");
        b.text();
        plain << "<t>";
        Section s(plain, false);
        plain << "--";
    }
    EXPECT_EQ(out.str(), "1 & 2<t>--");
}

TEST(XmlOstream, NullTargetWritesNothing)
{
    // With a null target the calls still succeed, and the writer still tracks its state: it
    // reports an open section afterwards.
    XmlOstream xml(nullptr, Format(1));
    Tag a(xml, "a");
    a.attribute("x");
    xml << "value";
    a.text();
    xml << "text";
    Section s(xml, true);
    xml << "cdata";
    EXPECT_TRUE(xml.in_section());
}

// The element layout the XML log writes, with literal values.
TEST(XmlOstream, LogDocumentLayout)
{
    // Style 1: the root gets its attributes from the table, in order. The first Msg closes in its
    // own block. The second gets attributes, then children: Workflow, whose Tick and Depth have
    // only attributes and so end in "/>", and an empty Actors written as <Actors/>. Then come
    // text, another child and a comment. The ">=" becomes "&gt;=", the line end in the text
    // becomes &#10;, backslashes stay, and 4294967295u prints as an unsigned number.
    const std::string doc = written(1, [](XmlOstream& xml) {
        Tag root(xml, "Jotwell");
        const char* root_attributes[][2] = {
            {"LogFile", "D:\\logs\\server_orders_4242_2009_06_15_14_03_27_480_trace.xml"},
            {"Process", "server"},
            {"Name", "TODO: NYI: name"},
            {"Pid", "4242"},
        };
        for (auto& a : root_attributes) {
            root.attribute(a[0]);
            xml << a[1];
        }
        {
            Tag msg(xml, "Msg");
            msg.attribute("Rank");
            xml << 1u;
            msg.attribute("Imp");
            xml << "==";
            msg.text();
            xml << "connected to database";
        }
        Tag msg(xml, "Msg");
        msg.attribute("Rank");
        xml << 2u;
        msg.attribute("Imp");
        xml << ">=";
        msg.attribute("Sev");
        xml << "W";
        {
            Tag workflow(xml, "Workflow");
            {
                Tag tick(xml, "Tick");
                tick.attribute("Major");
                xml << 2u;
                tick.attribute("Minor");
                xml << 4294967295u;
            }
            Tag depth(xml, "Depth");
            depth.attribute("Scope");
            xml << "Open";
        }
        {
            Tag actors(xml, "Actors");
        }
        // Text is still accepted after the children have closed; only attributes are refused at
        // that point.
        msg.text();
        xml << "posting \"invoice\" 42 & more\nsecond line";
        {
            Tag source(xml, "Source");
            source.attribute("File");
            xml << "src\\billing.cpp";
            source.attribute("Line");
            xml << 118;
        }
        Section lost(xml, false);
        xml << "Lost Nested Trace";
    });
    EXPECT_EQ(doc, decl +
                       "\n"
                       "<Jotwell\n"
                       "LogFile=\"D:\\logs\\server_orders_4242_2009_06_15_14_03_27_480_trace.xml\"\n"
                       "Process=\"server\"\n"
                       "Name=\"TODO: NYI: name\"\n"
                       "Pid=\"4242\">\n"
                       "<Msg\n"
                       "Rank=\"1\"\n"
                       "Imp=\"==\">\n"
                       "connected to database\n"
                       "</Msg>\n"
                       "<Msg\n"
                       "Rank=\"2\"\n"
                       "Imp=\"&gt;=\"\n"
                       "Sev=\"W\">\n"
                       "<Workflow>\n"
                       "<Tick\n"
                       "Major=\"2\"\n"
                       "Minor=\"4294967295\"/>\n"
                       "<Depth\n"
                       "Scope=\"Open\"/>\n"
                       "</Workflow>\n"
                       "<Actors/>\n"
                       "posting \"invoice\" 42 &amp; more&#10;second line\n"
                       "<Source\n"
                       "File=\"src\\billing.cpp\"\n"
                       "Line=\"118\"/>\n"
                       "<!--Lost Nested Trace-->\n"
                       "</Msg>\n"
                       "</Jotwell>\n");
    expect_well_formed(doc);
}

// Data is refused before any tag, in a start tag before attribute() or text(), and through data()
// there. It is also refused in a new child, and back in a after that child closes. Each refusal
// writes nothing. Data is accepted again after a.text().
TEST(XmlRefusals, DataWithNothingOpenToTakeIt)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        expect_refused([&] { xml << 1; }, no_data, out);
        Tag a(xml, "a");
        expect_refused([&] { xml << "x"; }, no_data, out);
        expect_refused([&] { xml.data(); }, no_data, out);
        a.attribute("k");
        xml << "v";
        {
            Tag b(xml, "b");
            expect_refused([&] { xml << "y"; }, no_data, out);
        }
        // Opening b ended the value of a's attribute k, so after b closes, a needs a new
        // attribute() or text() before it takes data.
        expect_refused([&] { xml << "z"; }, no_data, out);
        a.text();
        xml << "t";
    }
    EXPECT_EQ(out.str(), decl + "\n<a\nk=\"v\">\n<b/>\nt\n</a>\n");
    expect_well_formed(out.str());
}

// Inside a comment, current_tag(), a new Tag, a nested Section and text() are refused with
// no_current, and attribute() with no_attribute. None of these changes the state: one open tag,
// still in the section, and the comment continues to "ne".
TEST(XmlRefusals, CurrentTagOutsideATagOrInsideASection)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        expect_refused([&] { xml.current_tag(); }, no_current, out);
        Tag a(xml, "a");
        EXPECT_EQ(&xml.current_tag(), &a);
        {
            Section note(xml, false);
            xml << "n";
            expect_refused([&] { xml.current_tag(); }, no_current, out);
            expect_refused([&] { Tag b(xml, "b"); }, no_current, out);
            expect_refused([&] { Section inner(xml, true); }, no_current, out);
            expect_refused([&] { a.text(); }, no_current, out);
            expect_refused([&] { a.attribute("late"); }, no_attribute, out);
            EXPECT_EQ(xml.open_tags(), 1u);
            EXPECT_TRUE(xml.in_section());
            xml << "e";
        }
        EXPECT_FALSE(xml.in_section());
        Tag b(xml, "b");
        // Text for an outer element would land inside the inner one.
        expect_refused([&] { a.text(); }, no_current, out);
        b.text();
        xml << "t";
    }
    EXPECT_EQ(out.str(), decl + "\n<a>\n<!--ne-->\n<b>\nt\n</b>\n</a>\n");
    expect_well_formed(out.str());
}

// attribute() is refused after the element has text or a child. The refusal does not end the open
// text, so "u" continues it as "tu". A refused attribute on b leaves its count at 0.
TEST(XmlRefusals, AttributeAfterTextOrChild)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        Tag a(xml, "a");
        a.attribute("x");
        xml << 1;
        a.text();
        xml << "t";
        expect_refused([&] { a.attribute("y"); }, no_attribute, out);
        xml << "u"; // the text goes on
        Tag b(xml, "b");
        {
            Tag c(xml, "c");
        }
        expect_refused([&] { b.attribute("z"); }, no_attribute, out);
        EXPECT_EQ(b.attributes(), 0u);
    }
    EXPECT_EQ(out.str(), decl + "\n<a\nx=\"1\">\ntu\n<b>\n<c/>\n</b>\n</a>\n");
    expect_well_formed(out.str());
}

TEST(XmlRefusals, SectionWithNoTagOpen)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        // With no tag open, both kinds of section are refused, and in_section() stays false.
        expect_refused([&] { Section s(xml, false); }, no_section, out);
        expect_refused([&] { Section s(xml, true); }, no_section, out);
        EXPECT_FALSE(xml.in_section());
        Tag a(xml, "a");
        Section s(xml, false);
        xml << "c";
    }
    EXPECT_EQ(out.str(), decl + "\n<a>\n<!--c-->\n</a>\n");
    expect_well_formed(out.str());
}

TEST(XmlRefusals, SecondRootElement)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        EXPECT_FALSE(xml.root_seen());
        {
            Tag a(xml, "a");
            // root_seen() turns true as soon as the first Tag is built. After that root closes, a
            // second Tag is refused as a second root, and a Section is refused because no tag is
            // open.
            EXPECT_TRUE(xml.root_seen());
        }
        expect_refused([&] { Tag b(xml, "b"); }, multi_root, out);
        expect_refused([&] { Section s(xml, false); }, no_section, out);
        EXPECT_EQ(xml.open_tags(), 0u);
    }
    EXPECT_EQ(out.str(), decl + "\n<a/>\n");
    expect_well_formed(out.str());
}

TEST(XmlExceptions, FamilyAndMessages)
{
    // Exception prints only its class name. Error prints its class name, ": " and the message, and
    // a copy prints the same.
    EXPECT_EQ(printed(Exception()), "Kitbase::Xml::Exception");
    const char* const message = "multi root tree";
    const Error error(message);
    const Error copy(error);
    // gtest compares two const char* by address, so this check holds only if the copy keeps the
    // very pointer it was given.
    EXPECT_EQ(copy.message(), message); // the same pointer
    EXPECT_EQ(printed(copy), "Kitbase::Xml::Error: multi root tree");
    // what() gives "Kitbase::Exception" for an Error as well, so the message is reached only
    // through print() or message().
    EXPECT_STREQ(copy.what(), "Kitbase::Exception");

    std::ostringstream out;
    XmlOstream xml(&out, Format(0));
    {
        Tag a(xml, "a");
    }
    // Each temporary Tag after the root has closed throws the same Error, which can be caught as
    // Xml::Exception, as Kitbase::Exception or as std::runtime_error.
    EXPECT_THROW(Tag(xml, "b"), Exception);
    EXPECT_THROW(Tag(xml, "b"), Kitbase::Exception);
    EXPECT_THROW(Tag(xml, "b"), std::runtime_error);
    try {
        Tag b(xml, "b");
    } catch (const Kitbase::Exception& e) {
        EXPECT_STREQ(e.what(), "Kitbase::Exception");
        EXPECT_EQ(printed(e), "Kitbase::Xml::Error: multi root tree");
    }
}

namespace {

// A target without a buffer of its own that can be made to fail; with
// badbit among the stream's exceptions every markup write then throws.
struct FailingBuf : std::streambuf {
    // Collects everything written. While failing is set, both overflow and xsputn throw instead of
    // storing.
    std::string text;
    bool failing = false;

protected:
    int_type overflow(int_type c) override
    {
        if (failing) throw std::runtime_error("disk gone");
        // An eof passed to overflow is not a character and is not stored. not_eof returns a value
        // other than eof, which reports success to the stream.
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (failing) throw std::runtime_error("disk gone");
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// Counts close errors, and throws from the hook to show that even that is
// swallowed.
struct CountingXmlOstream : XmlOstream {
    using XmlOstream::XmlOstream;
    int close_errors = 0;

protected:
    // Counts each failure reported while closing, then throws. The test checks that no exception
    // leaves the writer's destructors even so.
    void on_close_error() override
    {
        ++close_errors;
        throw std::logic_error("from the hook");
    }
};

} // namespace

TEST(XmlClosing, DestructorsNeverThrowWhenTheTargetFails)
{
    FailingBuf buf;
    std::ostream target(&buf);
    // With badbit in exceptions(), std::ostream rethrows the exception thrown by the streambuf
    // after setting badbit, so the writer's closing code meets a real exception.
    target.exceptions(std::ios::badbit);
    CountingXmlOstream xml(&target, Format(1));
    Tag a(xml, "a");
    {
        Tag b(xml, "b");
        b.text();
        xml << "t";
        buf.failing = true;
    }
    // b's close failed: one error is counted, but b is still taken off the stack. Only a is open
    // and current, and its text was ended, so data() is refused.
    EXPECT_EQ(xml.close_errors, 1);
    EXPECT_EQ(xml.open_tags(), 1u);
    EXPECT_EQ(&xml.current_tag(), &a);
    EXPECT_THROW(xml.data(), Error); // the text's stream is gone
    {
        buf.failing = false;
        // clear() resets the badbit left by the failed write. Without it the stream would still be
        // bad, and the next write would throw.
        target.clear();
        Section s(xml, false);
        xml << "c";
        buf.failing = true;
    }
    // The comment's failed close is counted as the second error, and the writer is no longer in a
    // section.
    EXPECT_EQ(xml.close_errors, 2);
    EXPECT_FALSE(xml.in_section());

    buf.failing = false;
    target.clear();
    // With the target working again, a can take text, and its data reaches the buffer.
    a.text();
    xml << "again";
    EXPECT_NE(buf.text.find("again"), std::string::npos);
}

TEST(XmlClosing, WriterDestroyedWithElementsOpenWritesNothing)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(1));
        // Storage for a tag that is never destroyed: the writer goes first.
        alignas(Tag) unsigned char room[sizeof(Tag)];
        // The Tag is built in local storage with placement new and is never destroyed. The writer
        // is destroyed with a still open, and the output stops right after the value: no closing
        // quote, no "/>" and no end tag.
        Tag* a = new (room) Tag(xml, "a");
        a->attribute("x");
        xml << "1";
    }
    EXPECT_EQ(out.str(), decl + "\n<a\nx=\"1");
}
