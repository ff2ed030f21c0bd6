// What the XML writer makes of the bytes it is given: attribute and text
// escaping, UTF-8 checking, comment and CDATA contents.
#include <jotwell/kitbase/xml.h>

#include "xmllint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Kitbase::Xml;
using xml_test::expect_well_formed;

namespace {

// Every XmlOstream writes this declaration first. In style 0 nothing separates it from the root,
// so expected documents are built as decl plus markup.
const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Builds a string byte by byte, so a case can hold a NUL. A "\x00" literal turned into std::string
// would stop at the NUL and give an empty string.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// A style-0 document <a v="value">value</a>, the value inserted whole or
// one character at a time (the stream buffer's two ways in).
std::string value_document(const std::string& value, bool char_by_char)
{
    std::ostringstream out;
    {
        // The writer and the tag live in the inner block. The closing quote, the end tag and any
        // pending bytes are written as they go out of scope, before out.str() is read below.
        XmlOstream xml(&out, Format(0));
        Tag a(xml, "a");
        // Data inserted after attribute("v") becomes the value of v. The a.text() call below ends
        // that value and starts the element text.
        a.attribute("v");
        if (char_by_char)
            for (char c : value) xml << c;
        else
            xml << value;
        a.text();
        if (char_by_char)
            for (char c : value) xml << c;
        else
            xml << value;
    }
    return out.str();
}

} // namespace

// Each case gives a raw value and its expected form as an attribute value and as element text. The
// two columns differ only for the double quote, which text leaves alone. '>' is escaped in both,
// so a "]]>" in text cannot appear.
TEST(XmlEscaping, AttributeAndTextRules)
{
    const struct {
        std::string value;
        std::string attribute;
        std::string text;
    } cases[] = {
        {"plain text 42", "plain text 42", "plain text 42"},
        {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
        {"it's", "it's", "it's"},
        {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"line\nnext", "line&#10;next", "line&#10;next"},
        {"\tx\r", "&#9;x&#13;", "&#9;x&#13;"},
        {"\x7f", "&#127;", "&#127;"},
        // Controls XML 1.0 cannot hold become their symbols.
        {bytes({0x00}), "&#9216;", "&#9216;"},
        {"\x01", "&#9217;", "&#9217;"},
        {"\x0b\x0c", "&#9227;&#9228;", "&#9227;&#9228;"},
        {"\x1f", "&#9247;", "&#9247;"},
        // Valid UTF-8 passes unchanged.
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xe2\x82\xac 5", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        // Other bytes from 0x80 up are read as ISO 8859-1.
        {"caf\xe9", "caf&#233;", "caf&#233;"},
        {"\x80\xff", "&#128;&#255;", "&#128;&#255;"},
        {"\xc3", "&#195;", "&#195;"}, // unfinished at the end
        {"\xc3"
         "A",
         "&#195;A", "&#195;A"}, // broken by ASCII
        {"\xe2\x82"
         "<",
         "&#226;&#130;&lt;", "&#226;&#130;&lt;"},
        {"\xc3\xc3\xa9", "&#195;\xc3\xa9", "&#195;\xc3\xa9"}, // a new lead restarts
        {"\xc0\x80", "&#192;&#128;", "&#192;&#128;"},         // overlong
        {"\xe0\x80\x80", "&#224;&#128;&#128;", "&#224;&#128;&#128;"},
        {"\xed\xa0\x80", "&#237;&#160;&#128;", "&#237;&#160;&#128;"},                 // surrogate
        {"\xef\xbf\xbf", "&#239;&#191;&#191;", "&#239;&#191;&#191;"},                 // U+FFFF
        {"\xf4\x90\x80\x80", "&#244;&#144;&#128;&#128;", "&#244;&#144;&#128;&#128;"}, // above U+10FFFF
        {"\xf5", "&#245;", "&#245;"},
        {"-]]>-", "-]]&gt;-", "-]]&gt;-"},
    };
    // Each case is written whole and then one char at a time, and both must give the identical
    // document. Single-char insertion must therefore carry an unfinished multi-byte sequence over
    // to the next character.
    for (const auto& c : cases) {
        // For "a & b < c > d" the expected document is decl, then <a v="a &amp; b &lt; c &gt; d">,
        // then the same escaped text, then </a>.
        const std::string expected = decl + "<a v=\"" + c.attribute + "\">" + c.text + "</a>";
        for (bool char_by_char : {false, true}) {
            const std::string doc = value_document(c.value, char_by_char);
            EXPECT_EQ(doc, expected) << "value " << ::testing::PrintToString(c.value)
                                     << (char_by_char ? " char by char" : " whole");
            expect_well_formed(doc);
        }
    }
}

// Long values are looked at many bytes at a time: a byte to escape, at
// any place in a long value, comes out as it does in a short one, and the
// plain bytes around it as they are.
TEST(XmlEscaping, LongValuesEscapeEveryByteWhereverItStands)
{
    // The specials are the quote, the markup characters, controls including NUL, high bytes, a
    // complete two-byte sequence and its lead byte alone, the tab, and '-' and ']', which matter
    // in comments and CDATA.
    const std::string specials[] = {"\"", "&",    "<",        ">",    "'",    "\x7f", bytes({0x00}), "\x1f",
                                    "\n", "\x80", "\xc3\xa9", "\xff", "\xc3", "-",    "]",           "\t"};
    const std::string plain = "plain text with words and 0123456789 digits";
    // The document around a value: its start and end.
    const std::string head = decl + "<a v=\"";
    // The attribute is cut from the end of head up to the first `">`. Any quote in the value is
    // written as &quot;, so that first `">` ends the attribute. The text then ends 4 bytes before
    // the end of the document, the length of "</a>". For decl + <a v="x">x</a>, attribute = "x"
    // and text length = size - (mid + 2) - 4 = 1.
    auto escaped = [&](const std::string& value, std::string& attribute, std::string& text) {
        const std::string doc = value_document(value, false);
        const std::size_t mid = doc.find("\">", head.size());
        attribute = doc.substr(head.size(), mid - head.size());
        text = doc.substr(mid + 2, doc.size() - (mid + 2) - 4);
    };
    for (const std::string& special : specials) {
        std::string alone_attribute, alone_text;
        escaped(special, alone_attribute, alone_text);
        // at runs from 0 to plain.size() inclusive, so the special is tried before the first plain
        // byte, between every pair and after the last. Each result must be the plain prefix, then
        // the special's escaping as written alone, then the plain rest unchanged.
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            const std::string value = plain.substr(0, at) + special + plain.substr(at);
            std::string attribute, text;
            escaped(value, attribute, text);
            EXPECT_EQ(plain.substr(0, at) + alone_attribute + plain.substr(at), attribute)
                << ::testing::PrintToString(special) << " at " << at;
            EXPECT_EQ(plain.substr(0, at) + alone_text + plain.substr(at), text)
                << ::testing::PrintToString(special) << " at " << at;
        }
    }
}

// One three-byte sequence reaches the attribute in three insertions of different kinds: a char
// pointer, a char and a std::string. A four-byte sequence reaches the text in two insertions. Both
// must come out as raw bytes, not references. The lead byte still waiting when the text closes is
// written as &#195;, as in the single-byte case.
TEST(XmlEscaping, SequenceSplitAcrossInsertions)
{
    std::ostringstream out;
    {
        XmlOstream xml(&out, Format(0));
        Tag a(xml, "a");
        a.attribute("v");
        xml << "\xe2" << '\x82' << std::string("\xac!");
        a.text();
        xml << "\xf0\x9f"
            << "\x98\x80";
        xml << "\xc3"; // still unfinished when the text ends
    }
    EXPECT_EQ(out.str(), decl + "<a v=\"\xe2\x82\xac!\">\xf0\x9f\x98\x80&#195;</a>");
    expect_well_formed(out.str());
}

// Section(xml, false) opens a comment and Section(xml, true) opens a CDATA section inside <a>. In
// comments a blank goes between two adjacent hyphens and after a final hyphen, so "--" never forms
// and "-->" is the only end. In CDATA an inner "]]>" is split by closing the section after "]]"
// and reopening it before ">". Controls and lone high bytes are written as UTF-8 bytes here,
// because a reference would be read literally inside these sections.
TEST(XmlEscaping, CommentAndCDataContents)
{
    const struct {
        bool cdata;
        std::string content;
        std::string written;
    } cases[] = {
        {false, "note", "<!--note-->"},
        {false, "<&>\"'", "<!--<&>\"'-->"},
        {false, "a\tb\nc", "<!--a\tb\nc-->"},
        {false, "a-b", "<!--a-b-->"},
        {false, "-x", "<!---x-->"},
        {false, "a--b", "<!--a- -b-->"},
        {false, "a-->b", "<!--a- ->b-->"},
        {false, "x-", "<!--x- -->"},
        {false, "---", "<!--- - - -->"},
        {false, "\x01\xe9", "<!--\xe2\x90\x81\xc3\xa9-->"},
        {true, "x<&y>\"", "<![CDATA[x<&y>\"]]>"},
        {true, "]] > ]>", "<![CDATA[]] > ]>]]>"},
        {true, "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {true, "]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {true, "end]]", "<![CDATA[end]]]]>"},
        {true, "\x02\x80", "<![CDATA[\xe2\x90\x82\xc2\x80]]>"},
    };
    for (const auto& c : cases) {
        for (bool char_by_char : {false, true}) {
            std::ostringstream out;
            {
                XmlOstream xml(&out, Format(0));
                Tag a(xml, "a");
                Section s(xml, c.cdata);
                if (char_by_char)
                    for (char ch : c.content) xml << ch;
                else
                    xml << c.content;
            }
            // Each expected document is decl, "<a>", the section as written, then "</a>", checked
            // in both the whole and the char-by-char way.
            EXPECT_EQ(out.str(), decl + "<a>" + c.written + "</a>")
                << ::testing::PrintToString(c.content) << (char_by_char ? " char by char" : " whole");
            expect_well_formed(out.str());
        }
    }
}
