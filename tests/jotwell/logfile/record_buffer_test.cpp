// What the record buffer knows of the line ends in the text written into
// it: the text layout skips its own look for them on that word alone.
#include "jotwell/logfile/record_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Jotwell::RecordBuffer;

namespace {

// The ways bytes reach the buffer, and the ways it shrinks.
struct Step {
    enum Kind { append, watch, sputn, sputc, cut, cut_back, clear } kind;
    std::string text; // append, sputn: the text; sputc: each byte in turn
    std::size_t size; // cut, cut_back: what is kept
};

Step append(std::string text) { return {Step::append, std::move(text), 0}; }
const Step watch = {Step::watch, "", 0};
Step sputn(std::string text) { return {Step::sputn, std::move(text), 0}; }
Step sputc(std::string text) { return {Step::sputc, std::move(text), 0}; }
Step cut(std::size_t size) { return {Step::cut, "", size}; }
Step cut_back(std::size_t size) { return {Step::cut_back, "", size}; }
Step clear() { return {Step::clear, "", 0}; }

// sputn and sputc are the ways a message's stream writes into its buffer.
// watched is set to where the last watch began.
void run(RecordBuffer& b, const Step& s, std::size_t& watched)
{
    switch (s.kind) {
    case Step::append: b.append(s.text.data(), s.text.size()); break;
    case Step::watch:
        watched = b.size();
        b.watch_line_ends();
        break;
    case Step::sputn: b.sputn(s.text.data(), static_cast<std::streamsize>(s.text.size())); break;
    case Step::sputc:
        for (char c : s.text) b.sputc(c);
        break;
    case Step::cut: b.cut(s.size); break;
    case Step::cut_back: b.cut_back(s.size); break;
    case Step::clear: b.clear(); break;
    }
}

} // namespace

TEST(RecordBufferTest, LineEndsAreNeverMissed)
{
    const std::string header = "2026/01/01 00:00:00.000|";
    const std::string plain = "msg number 000042 some payload text here"; // 40 bytes
    // The same length as plain, with a line feed where a sixteen-byte
    // block starts, ends, and in the overlapping last block.
    const std::string at_0 = "\n" + plain.substr(1);
    const std::string at_15 = plain.substr(0, 15) + "\n" + plain.substr(16);
    const std::string at_16 = plain.substr(0, 16) + "\n" + plain.substr(17);
    const std::string at_end = plain.substr(0, 39) + "\n";
    const std::string cr_end = plain.substr(0, 39) + "\r";
    const std::string cr_inside = plain.substr(0, 20) + "\r" + plain.substr(21);
    const std::string big(5000, 'b');
    const struct {
        const char* what;
        std::vector<Step> steps;
        bool seen_plain; // what no_line_end_watched() says
    } cases[] = {
        {"one plain sputn", {append(header), watch, sputn(plain)}, true},
        {"nothing since the watch", {append(header), watch}, true},
        {"plain sputn calls one after the other",
         {append(header), watch, sputn(plain), sputn("x"), sputn(plain)},
         true},
        {"a short plain text", {append(header), watch, sputn("ok")}, true},
        {"exactly sixteen bytes", {append(header), watch, sputn(plain.substr(0, 16))}, true},
        {"a line feed before the watch", {sputn(at_0), watch, sputn(plain)}, true},
        {"a CR inside", {append(header), watch, sputn(cr_inside)}, true},
        {"a CR at the end", {append(header), watch, sputn(cr_end)}, false},
        {"a CR at the end of a short text", {append(header), watch, sputn("ok\r")}, false},
        {"a CR put at the end", {append(header), watch, sputn(plain), sputc("\r")}, false},
        {"line feed in the first byte", {append(header), watch, sputn(at_0)}, false},
        {"line feed ending the first block", {append(header), watch, sputn(at_15)}, false},
        {"line feed starting the second block", {append(header), watch, sputn(at_16)}, false},
        {"line feed in the last byte", {append(header), watch, sputn(at_end)}, false},
        {"line feed in a short text", {append(header), watch, sputn("a\nb")}, false},
        {"line feed in sixteen bytes", {append(header), watch, sputn(at_15.substr(0, 16))}, false},
        {"a plain sputn after one with a line feed", {append(header), watch, sputn(at_16), sputn(plain)}, false},
        {"a line feed put after the plain text", {append(header), watch, sputn(plain), sputc("\n")}, false},
        {"a line feed put before the plain text", {append(header), watch, sputc("a\n"), sputn(plain)}, false},
        {"a line feed appended after the plain text", {append(header), watch, sputn(plain), append("\n")}, false},
        {"a large text with a line feed", {append(header), watch, sputn(big + "\n")}, false},
        {"no watch", {append(header), sputn(plain)}, false},
        // A shrunk buffer whose next bytes end where the watched plain
        // text ended: those bytes were never seen.
        {"after clear", {append(header), watch, sputn(plain), clear(), append(header), sputc(at_16)}, false},
        {"after cut", {append(header), watch, sputn(plain), cut(header.size()), sputc(at_16)}, false},
        {"after cut_back", {append(header), watch, sputn(plain), cut_back(header.size()), sputc(at_16)}, false},
    };
    for (const auto& k : cases) {
        RecordBuffer b;
        std::size_t watched = 0;
        for (const Step& s : k.steps) run(b, s, watched);
        ASSERT_FALSE(b.failed()) << k.what;
        EXPECT_EQ(k.seen_plain, b.no_line_end_watched()) << k.what;
        const std::string since(b.data() + watched, b.size() - watched);
        if (b.no_line_end_watched()) {
            EXPECT_EQ(std::string::npos, since.find('\n')) << k.what;
            EXPECT_TRUE(since.empty() || since.back() != '\r') << k.what;
        }
    }
}

TEST(RecordBufferTest, SputnCopiesEveryByte)
{
    // Lengths around the sixteen-byte blocks the copy takes, each byte
    // distinct from its neighbours, written after an odd-sized start so
    // that the copy meets every alignment.
    for (std::size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 4096u, 4097u}) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
        RecordBuffer b;
        b.append("abc", 3);
        EXPECT_EQ(static_cast<std::streamsize>(size), b.sputn(text.data(), static_cast<std::streamsize>(size)));
        EXPECT_EQ("abc" + text, std::string(b.data(), b.size())) << size;
    }
}
