// The scanner on its own: token kinds, values and positions, and the
// machinery's failures.
#include "config_test_support.h"

#include "config_parser.hh"
#include "jotwell/config/config_lexer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace Jotwell;
namespace T = Jotwell::ConfigToken;

namespace {

// One scanned token: the lexer writes its value and position through the slots that point here.
struct Scanned {
    int kind;
    T::Value value;
    T::Position at;
};

// Every token up to and including the end of input.
std::vector<Scanned> scan(const std::string& text, Config& record)
{
    std::istringstream in(text);
    // The lexer holds the record, so names such as size or importance scan as pointers to that
    // record's fields.
    ConfigLexer lexer(&record, "svc", "dir", "file", in);
    std::vector<Scanned> tokens;
    for (;;) {
        Scanned s{};
        // The slots must be set again for each token, because every token gets a fresh Scanned.
        lexer.set_slots(&s.value, &s.at);
        s.kind = lexer.next_token();
        tokens.push_back(s);
        // The end-of-input token is kept as the last element, so an empty text still gives one
        // token.
        if (s.kind == TOK_YYEOF) return tokens;
    }
}

std::vector<int> kinds(const std::vector<Scanned>& tokens)
{
    std::vector<int> k;
    for (const Scanned& s : tokens) k.push_back(s.kind);
    return k;
}

TEST(ConfigScanner, OperatorsAndSpacing)
{
    Config c;
    // Blanks between tokens do not change the kinds.
    EXPECT_EQ(kinds(scan("size=5;", c)), kinds(scan("size = 5 ;", c)));

    // "==" scans as one equivalence token with code EQ_EQ, not as two '=' tokens.
    auto t = scan("size==5", c);
    ASSERT_EQ(kinds(t), (std::vector<int>{TOK_VAL_INT_LHS, TOK_TK_EQUIV, TOK_VAL_INT, TOK_YYEOF}));
    EXPECT_EQ(t[1].value.op, T::EQ_EQ);
    EXPECT_EQ(t[2].value.i, 5);

    // "<<=" scans as one compound-assignment token with code 8; with a blank inside, it splits
    // into a shift and a plain '='.
    t = scan("size<<=2", c);
    ASSERT_EQ(kinds(t), (std::vector<int>{TOK_VAL_INT_LHS, TOK_TK_OPEQ, TOK_VAL_INT, TOK_YYEOF}));
    EXPECT_EQ(t[1].value.op, 8);
    t = scan("size<< =2", c);
    ASSERT_EQ(kinds(t), (std::vector<int>{TOK_VAL_INT_LHS, TOK_TK_SHIFT, TOK_TK_EQ, TOK_VAL_INT, TOK_YYEOF}));
    EXPECT_EQ(t[1].value.op, T::SH_LEFT);

    // Each operator text and its code, in the order of the lexical rules.
    const struct {
        const char* text;
        int kind;
        int code;
    } ops[] = {
        {"|=", TOK_TK_OPEQ, 6},  {"^=", TOK_TK_OPEQ, 7},  {"&=", TOK_TK_OPEQ, 5},  {"<<=", TOK_TK_OPEQ, 8},
        {">>=", TOK_TK_OPEQ, 9}, {"-=", TOK_TK_OPEQ, 0},  {"+=", TOK_TK_OPEQ, 1},  {"*=", TOK_TK_OPEQ, 2},
        {"/=", TOK_TK_OPEQ, 3},  {"%=", TOK_TK_OPEQ, 4},  {"!=", TOK_TK_EQUIV, 0}, {"==", TOK_TK_EQUIV, 1},
        {"<", TOK_TK_ORDER, 0},  {"<=", TOK_TK_ORDER, 1}, {">=", TOK_TK_ORDER, 2}, {">", TOK_TK_ORDER, 3},
        {"<<", TOK_TK_SHIFT, 0}, {">>", TOK_TK_SHIFT, 1}, {"*", TOK_TK_MULT, 0},   {"/", TOK_TK_MULT, 1},
        {"%", TOK_TK_MULT, 2},
    };
    for (const auto& o : ops) {
        SCOPED_TRACE(o.text);
        t = scan(o.text, c);
        // Each operator alone gives exactly its own token and the end of input.
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].kind, o.kind);
        EXPECT_EQ(t[0].value.op, o.code);
    }
    // Each single-character and doubled operator has its own kind, and they appear here in the
    // order written.
    EXPECT_EQ(kinds(scan("= ? : || && | ^ & - + -- ++ ! ~ ( ) { } ; ,", c)),
              (std::vector<int>{TOK_TK_EQ,         TOK_TK_QUESTION,  TOK_TK_COLON,      TOK_TK_OROR,  TOK_TK_ANDAND,
                                TOK_TK_OR,         TOK_TK_XOR,       TOK_TK_AND,        TOK_TK_MINUS, TOK_TK_PLUS,
                                TOK_TK_MINUSMINUS, TOK_TK_PLUSPLUS,  TOK_TK_NOT,        TOK_TK_COMPL, TOK_TK_OPENPAREN,
                                TOK_TK_CLOSEPAREN, TOK_TK_OPENBRACE, TOK_TK_CLOSEBRACE, TOK_TK_SEMI,  TOK_TK_COMMA,
                                TOK_YYEOF}));
    // No block comments.
    EXPECT_EQ(kinds(scan("/*", c)), (std::vector<int>{TOK_TK_MULT, TOK_TK_MULT, TOK_YYEOF}));
}

TEST(ConfigScanner, LiteralsAndNames)
{
    Config c;
    // A leading zero ends a literal: "007" scans as 0, 0 and 7. "-5" is a minus token followed by
    // 5, so a negative number is left to the parser.
    auto t = scan("007 -5 2147483647 99999999999", c);
    ASSERT_EQ(kinds(t), (std::vector<int>{TOK_VAL_INT, TOK_VAL_INT, TOK_VAL_INT, TOK_TK_MINUS, TOK_VAL_INT, TOK_VAL_INT,
                                          TOK_VAL_INT, TOK_YYEOF}));
    EXPECT_EQ(t[2].value.i, 7);
    EXPECT_EQ(t[5].value.i, 2147483647);
    EXPECT_EQ(t[6].value.i, 2147483647) << "literals beyond 32 bits stand for the largest int";

    // The five quoted operator forms and the five letter names map to the same importance objects
    // in the same order; the bare word importance is the record's field.
    t = scan("'<<' '<=' '==' '>=' '>>' xs s m l xl importance", c);
    const Importance* expected[] = {&XS, &S, &M, &L, &XL, &XS, &S, &M, &L, &XL};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t[i].kind, TOK_VAL_IMP);
        EXPECT_EQ(t[i].value.imp, expected[i]);
    }
    EXPECT_EQ(t[10].kind, TOK_VAL_IMP_LHS);
    EXPECT_EQ(t[10].value.imp_lhs, &c.importance);

    // active and keep scan as pointers to the record's fields, true and false as booleans, and the
    // mask names as integers, with none_mask equal to 0.
    t = scan("active keep true false all_mask src_line_mask none_mask", c);
    EXPECT_EQ(t[0].value.bool_lhs, &c.active);
    EXPECT_EQ(t[1].value.bool_lhs, &c.keep);
    EXPECT_TRUE(t[2].value.b);
    EXPECT_FALSE(t[3].value.b);
    EXPECT_EQ(t[4].value.i, 0x1FFFFFF);
    EXPECT_EQ(t[5].value.i, 0x01000000);
    EXPECT_EQ(t[6].kind, TOK_VAL_INT);
    EXPECT_EQ(t[6].value.i, 0);

    const char* keywords[] = {"if",  "else",   "echo", "print", "eprint", "warn",
                              "die", "system", "bool", "int",   "string", "getenv"};
    // The keyword kinds are consecutive from TOK_KW_IF in the order of this array, so the kind can
    // simply be counted up.
    int kind = TOK_KW_IF;
    for (const char* k : keywords) EXPECT_EQ(scan(k, c)[0].kind, kind++) << k;
}

TEST(ConfigScanner, BuildNamesTellTheTruth)
{
    const ConfigBuildNames b = config_build_names();
    // Exactly one of debug and release is set, and likewise one of win32 and unix_like.
    EXPECT_NE(b.debug, b.release);
    EXPECT_EQ(b.compile_option, b.debug ? "debug" : "release");
    EXPECT_TRUE(b.cxx);
    EXPECT_FALSE(b.java);
    EXPECT_EQ(b.language, "C++");
    EXPECT_NE(b.win32, b.unix_like);
#if defined(__linux__)
    EXPECT_TRUE(b.linux_kernel);
    EXPECT_EQ(b.oskind, "linux");
#endif
    Config c;
    // The build names scan as boolean literals with the same values that config_build_names
    // reports; cxx is always true and java always false.
    const auto t = scan("debug release win32 unix linux cxx java", c);
    EXPECT_EQ(t[0].value.b, b.debug);
    EXPECT_EQ(t[1].value.b, b.release);
    EXPECT_EQ(t[2].value.b, b.win32);
    EXPECT_EQ(t[3].value.b, b.unix_like);
    EXPECT_EQ(t[4].value.b, b.linux_kernel);
    EXPECT_TRUE(t[5].value.b);
    EXPECT_FALSE(t[6].value.b);
}

TEST(ConfigScanner, Positions)
{
    Config c;
    // A literal over two lines advances the column by its length only.
    auto t = scan("size = \"a\nbc\" ;\n  keep", c);
    // The tokens are size, '=', the literal, ';', keep and the end of input.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[2].at.first_line, 1);
    // The literal "a\nbc" is six characters from column 8, so last_column is 14, one past its last
    // character.
    EXPECT_EQ(t[2].at.first_column, 8);
    EXPECT_EQ(t[2].at.last_column, 14);
    EXPECT_EQ(t[3].at.first_line, 1);
    EXPECT_EQ(t[3].at.first_column, 15);
    EXPECT_EQ(t[4].at.first_line, 2);
    EXPECT_EQ(t[4].at.first_column, 3);
    EXPECT_EQ(t[4].at.last_column, 7);
    // The end of input has zero width.
    EXPECT_EQ(t[5].at.first_line, 2);
    EXPECT_EQ(t[5].at.first_column, 7);
    EXPECT_EQ(t[5].at.last_column, 7);

    // Empty input gives only the end token, at 1.1.
    t = scan("", c);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].at.first_line, 1);
    EXPECT_EQ(t[0].at.first_column, 1);

    // Comments, blanks and CR count as columns.
    t = scan("\t# c\r\n //x\r\n\r size", c);
    ASSERT_EQ(kinds(t), (std::vector<int>{TOK_VAL_INT_LHS, TOK_YYEOF}));
    EXPECT_EQ(t[0].at.first_line, 3);
    EXPECT_EQ(t[0].at.first_column, 3);
}

TEST(ConfigScanner, StringsArePooled)
{
    Config c;
    // String tokens carry a handle into the lexer's string pool instead of the text itself.
    std::istringstream in("\"lit\" name stdout stderr");
    ConfigLexer lexer(&c, "svc", "dir", "file", in);
    T::Value v{};
    T::Position p{};
    lexer.set_slots(&v, &p);
    std::vector<int> handles;
    while (lexer.next_token() == TOK_VAL_STR) handles.push_back(v.str);
    ASSERT_EQ(handles.size(), 4u);
    // A negative handle marks a kept string, such as a literal or a name's value.
    for (int h : handles) EXPECT_LT(h, 0) << "literals and names are kept";
    EXPECT_EQ(lexer.get(handles[0]), "lit");
    // name gives the service name passed to the lexer, stdout gives "-", and stderr gives "--".
    EXPECT_EQ(lexer.get(handles[1]), "svc");
    EXPECT_EQ(lexer.get(handles[2]), "-");
    EXPECT_EQ(lexer.get(handles[3]), "--");
    lexer.release(handles[0]);
    EXPECT_EQ(lexer.get(handles[0]), "lit") << "a kept string is never released";

    // copy makes a temporary positive handle, and releasing it removes exactly one pool entry.
    const int temp = lexer.copy(handles[0]);
    EXPECT_GT(temp, 0);
    const std::size_t before = lexer.pool_size();
    lexer.release(temp);
    EXPECT_EQ(lexer.pool_size(), before - 1);
}

TEST(ConfigScanner, FlagStack)
{
    ConfigLexerStack s;
    // An empty stack executes.
    EXPECT_TRUE(s.executing());
    s.push(true);
    s.push(false);
    // executing is true only while every pushed flag is true.
    EXPECT_FALSE(s.executing());
    s.push(true);
    EXPECT_FALSE(s.executing()) << "a push combines with the enclosing flag";
    s.pop();
    s.pop();
    EXPECT_TRUE(s.executing());
    s.pop();
    // The fourth pop is on an empty stack; it leaves the depth at zero and the stack still
    // executing.
    s.pop();
    EXPECT_TRUE(s.executing());
    EXPECT_EQ(s.depth(), 0u);
}

// A stream whose characters cannot be read after the first few: get()
// then sets the bad bit.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(const std::string& readable) : text_(readable)
    {
        // The readable text becomes the whole get area, so the characters are read without calling
        // underflow.
        setg(&text_[0], &text_[0], &text_[0] + text_.size());
    }

protected:
    // Reached once the text is used up; istream catches the exception and sets badbit, as its
    // default exception mask allows.
    int_type underflow() override { throw std::runtime_error("device gone"); }

private:
    std::string text_;
};

TEST(ConfigScanner, AReadFailureEndsTheRunNotTheProcess)
{
    const struct {
        const char* readable;
        const char* error;
    } cases[] = {
        {"", "error: the text could not be read: at line 1.1\n"},
        {"size = 5; active", "error: the text could not be read: at line 1.11\n"},
        {"size = 5;\nconsultant = \"never closed", "error: the text could not be read: at line 2.14\n"},
    };
    for (const auto& c : cases) {
        FailingBuf buf(c.readable);
        std::istream in(&buf);
        Config record;
        config_test::CaptureStreams capture;
        EXPECT_FALSE(record.parse(in, "svc", "dir", "file")) << c.readable;
        EXPECT_EQ(c.error, capture.err()) << c.readable;
        // Although "size = 5;" was read before the failure, the record keeps its default size.
        EXPECT_EQ(10000u, record.size) << c.readable;
    }

    // A directory opened as a stream fails at its first read, where the
    // host lets it be opened at all.
    std::ifstream directory(std::filesystem::temp_directory_path());
    // Some hosts refuse to open a directory as a file stream, and then this part is skipped.
    if (directory.is_open()) {
        Config record;
        config_test::CaptureStreams capture;
        EXPECT_FALSE(record.parse(directory, "svc", "dir", "file"));
        EXPECT_EQ("error: the text could not be read: at line 1.1\n", capture.err());
    }
}

TEST(ConfigScanner, ABadStreamIsWrongSyntax)
{
    std::istringstream in("size = 20;");
    // A stream that is already bad is reported as wrong syntax at 1.1, not as a read failure, and
    // the record keeps its default size.
    in.setstate(std::ios::badbit);
    Config c;
    config_test::CaptureStreams capture;
    EXPECT_FALSE(c.parse(in, "svc", "dir", "file"));
    EXPECT_EQ(capture.err(), "error: wrong syntax: at line 1.1\n");
    EXPECT_EQ(c.size, 10000u);
}

TEST(ConfigScanner, ARunThatEndsEarlyLeavesTheRestUnread)
{
    std::istringstream in("die(\"stop\"); size = 20; # and much more\n");
    Config c;
    config_test::CaptureStreams capture;
    // die stops the run with failure.
    EXPECT_FALSE(c.parse(in, "svc", "dir", "file"));
    std::string rest;
    // The scanner took the stream by reference, so the rest of the line is still in it.
    std::getline(in, rest);
    // The scanner may have looked one character past the last token.
    EXPECT_GE(rest.size(), std::string("size = 20; # and much more").size());
    EXPECT_NE(rest.find("size = 20;"), std::string::npos);
}

} // namespace
