// The language's table of names walked row by row: every word scans as its
// row says, every assignable field takes what its row allows, and every
// field is printed, so that a row whose other parts are missing or wrong
// fails here.
#include "config_test_support.h"

#include "config_parser.hh"
#include "jotwell/config/config_lexer.h"
#include "jotwell/config/config_names.h"

#include <jotwell/kitbase/portable.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

using namespace Jotwell;
using config_test::printed;
using config_test::run_text;
namespace T = Jotwell::ConfigToken;

namespace {

// One word scanned by a run that stays open, so that the places it yields
// can still be used.
struct ScannedWord {
    // The lexer is built on the record passed in, so field tokens carry places inside that record.
    // It also gets the same three channel names that the first test keeps in given.
    ScannedWord(const std::string& word, Config& record)
        : in(word), lexer(&record, "svc", "dir", "file", in), value{}, at{}
    {
        // The slots must be set before next_token, which writes the token's value and position
        // through them. Only one token is ever read, so only the start of the word is scanned.
        lexer.set_slots(&value, &at);
        kind = lexer.next_token();
        // The token counts as the whole word only if it starts at column 1 and ends at 1 plus the
        // word's length. For "size" that is columns 1 and 5, so a word that splits into two tokens
        // fails.
        whole = at.first_column == 1 && at.last_column == 1 + static_cast<int>(word.size());
    }

    // Declared before lexer on purpose: members are built in declaration order, and the lexer
    // reads from this stream.
    std::istringstream in;
    ConfigLexer lexer;
    // Filled by next_token. Which member holds the value depends on kind, e.g. bool_lhs for
    // TOK_VAL_BOOL_LHS and i for TOK_VAL_INT.
    T::Value value;
    T::Position at;
    // The token code returned by next_token, compared against the TOK_ constants.
    int kind;
    bool whole;
};

// An int as the language writes it: there are no negative literals.
std::string literal(int v) { return v < 0 ? "~" + std::to_string(~v) : std::to_string(v); }

// The line of the printed record that assigns name, or "" when there is
// none.
std::string printed_line(const std::string& text, const std::string& name)
{
    std::istringstream in(text);
    // A line matches only when the name is followed by a space, so looking for "size" never picks
    // up a line for a longer name that starts with it. The first match wins.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size() + 1, name + " ") == 0) return line;
    return "";
}

// The value of a printed line: what follows the label's "= ", without the
// final ';'. The label is the name, blanks, "= ".
std::string printed_value(const std::string& line, const std::string& name)
{
    // The value starts after the first "= " and the line must end in ';'. Otherwise a marker
    // string comes back, so the comparison fails and shows the line.
    const std::size_t eq = line.find("= ");
    if (eq == std::string::npos || line.back() != ';') return "<malformed: " + line + ">";
    // Only spaces may stand between the name and "= ". In "size   = 20;" the first non-blank after
    // the four-letter name is at index 7, which is where "= " starts.
    if (line.find_first_not_of(' ', name.size()) != eq) return "<malformed label: " + line + ">";
    // Continuing that example: eq is 7, so the value begins at 9 and runs 12 - 7 - 3 = 2
    // characters, giving "20" without the ';'.
    return line.substr(eq + 2, line.size() - eq - 3);
}

// Each row of config_names.def, and of display_mask.def below, expands through the macros defined
// here into one braced block. That block scans the row's word and checks the token against the
// row, and the braces keep each block's s apart.
TEST(ConfigNames, EveryWordScansAsItsRowSays)
{
    Config record;
    const ConfigBuildNames build = config_build_names();
    // Built on the same three names that ScannedWord hands its lexer, so a channel row can be
    // compared with the name the lexer was given.
    const ConfigLexerChannel given("svc", "dir", "file");
    // Every expanded row bumps rows and adds its word, so a word used by two rows leaves the set
    // smaller than the count.
    std::set<std::string> words;
    std::size_t rows = 0;
    // Declares s, the scanned word, for the checks that follow.
#define JW_SCAN(text)            \
    ++rows;                      \
    words.insert(text);          \
    SCOPED_TRACE(text);          \
    ScannedWord s(text, record); \
    EXPECT_TRUE(s.whole) << "the word is one token"

// A keyword row only checks the token code pasted from its second argument.
#define JW_CONFIG_KEYWORD(text, token)  \
    {                                   \
        JW_SCAN(text);                  \
        EXPECT_EQ(s.kind, TOK_##token); \
    }
// The token must carry a pointer to this very field of record, not just to any bool place.
#define JW_CONFIG_FLAG_FIELD(field, paragraph, shown) \
    {                                                 \
        JW_SCAN(#field);                              \
        ASSERT_EQ(s.kind, TOK_VAL_BOOL_LHS);          \
        EXPECT_EQ(s.value.bool_lhs, &record.field);   \
    }
#define JW_CONFIG_LEVEL_FIELD(field, paragraph, shown) \
    {                                                  \
        JW_SCAN(#field);                               \
        ASSERT_EQ(s.kind, TOK_VAL_IMP_LHS);            \
        EXPECT_EQ(s.value.imp_lhs, &record.field);     \
    }
// Writes high into the field directly and expects the token's place to read it back. Then record
// is reset so later rows start from defaults. If the kind is wrong, ASSERT returns from the whole
// test.
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high)                    \
    {                                                                               \
        JW_SCAN(#field);                                                            \
        ASSERT_EQ(s.kind, TOK_VAL_INT_LHS);                                         \
        record.field = static_cast<decltype(record.field)>(high);                   \
        EXPECT_EQ(s.value.int_lhs->get(), high) << "the place reads its own field"; \
        record = Config();                                                          \
    }
// All bits are set, and the place must read what the record's reader gives for them rather than
// the raw bits.
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader)                   \
    {                                                                         \
        JW_SCAN(#field);                                                      \
        ASSERT_EQ(s.kind, TOK_VAL_INT_LHS);                                   \
        record.field = static_cast<decltype(record.field)>(~0u);              \
        EXPECT_EQ(s.value.int_lhs->get(), static_cast<int>(record.reader())); \
        record = Config();                                                    \
    }
// Writes through the token's place and reads the record's character field, the opposite direction
// to the number row. Then record is reset.
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs)                            \
    {                                                                          \
        JW_SCAN(#field);                                                       \
        ASSERT_EQ(s.kind, TOK_VAL_STR_LHS);                                    \
        s.value.str_lhs->set("Rud");                                           \
        EXPECT_STREQ(record.field, "Rud") << "the place writes its own field"; \
        record = Config();                                                     \
    }
// A place row only has its token kind checked; its value is not examined.
#define JW_CONFIG_PLACE(word, Lhs, argument) \
    {                                        \
        JW_SCAN(#word);                      \
        EXPECT_EQ(s.kind, TOK_VAL_STR_LHS);  \
    }
#define JW_CONFIG_BOOL(text, expected)    \
    {                                     \
        JW_SCAN(text);                    \
        ASSERT_EQ(s.kind, TOK_VAL_BOOL);  \
        EXPECT_EQ(s.value.b, (expected)); \
    }
#define JW_CONFIG_INT(text, expected)     \
    {                                     \
        JW_SCAN(text);                    \
        ASSERT_EQ(s.kind, TOK_VAL_INT);   \
        EXPECT_EQ(s.value.i, (expected)); \
    }
// A name that stands for text yields a negative handle, which the lexer turns back into text with
// get.
#define JW_CONFIG_TEXT(text, expected)                                    \
    {                                                                     \
        JW_SCAN(text);                                                    \
        ASSERT_EQ(s.kind, TOK_VAL_STR);                                   \
        EXPECT_LT(s.value.str, 0) << "a name's text is kept for the run"; \
        EXPECT_EQ(s.lexer.get(s.value.str), std::string(expected));       \
    }
// A channel word reads as the matching name handed to the lexer, looked up by the row's own name
// in given.
#define JW_CONFIG_CHANNEL(name)                          \
    {                                                    \
        JW_SCAN(#name);                                  \
        ASSERT_EQ(s.kind, TOK_VAL_STR);                  \
        EXPECT_EQ(s.lexer.get(s.value.str), given.name); \
    }
// A level word must point at the named level constant itself, so addresses are compared.
#define JW_CONFIG_LEVEL(text, constant)    \
    {                                      \
        JW_SCAN(text);                     \
        ASSERT_EQ(s.kind, TOK_VAL_IMP);    \
        EXPECT_EQ(s.value.imp, &constant); \
    }
#include "jotwell/config/config_names.def"
// Display mask words come from a second table, included after the names table. They scan as plain
// int values holding the mask's bits.
#define JW_DISPLAY_MASK(name, bits)                   \
    {                                                 \
        JW_SCAN(#name);                               \
        ASSERT_EQ(s.kind, TOK_VAL_INT);               \
        EXPECT_EQ(s.value.i, static_cast<int>(bits)); \
    }
#include <jotwell/display_mask.def>
#undef JW_SCAN
    // Equal sizes mean no word appears in two rows, since the lexer can only ever return one token
    // kind for a word.
    EXPECT_EQ(words.size(), rows) << "a word has two rows, and one of them is never reached";
}

// Each row kind runs assignments through run_text on a fresh record. Numbers go through literal,
// since the language has no negative literals: -1 is written "~0", and INT_MIN as "~" followed by
// INT_MAX. A number row expects silent clamping: with limits 1 and 100, assigning 0 stores 1 and
// 101 stores 100, each echoed as stored. A text row expects the record to keep sizeof minus one
// characters while echo returns the whole text.
TEST(ConfigNames, EveryAssignableFieldTakesWhatItsRowAllows)
{
// The field starts at the opposite value, so an assignment that has no effect is caught.
#define JW_CONFIG_FLAG_FIELD(field, paragraph, shown)                                         \
    for (const bool v : {true, false}) {                                                      \
        Config c;                                                                             \
        c.field = !v;                                                                         \
        const auto r = run_text(c, std::string(#field " = ") + (v ? "true" : "false") + ";"); \
        EXPECT_TRUE(r.ok) << #field << r.err;                                                 \
        EXPECT_EQ(c.field, v) << #field;                                                      \
    }
// All five glyphs are assigned in turn. The stored level must report the same glyph, and string()
// must print it back.
#define JW_CONFIG_LEVEL_FIELD(field, paragraph, shown)                                                   \
    for (const char* glyph : {"<<", "<=", "==", ">=", ">>"}) {                                           \
        Config c;                                                                                        \
        const auto r = run_text(c, std::string(#field " = '") + glyph + "'; echo(string(" #field "));"); \
        EXPECT_TRUE(r.ok) << #field << r.err;                                                            \
        EXPECT_STREQ(c.field.level_glyph(), glyph) << #field;                                            \
        EXPECT_EQ(r.out, std::string(glyph) + "\n") << #field;                                           \
    }
    // Values outside the limits are brought to the nearer one, silently.
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high)                                            \
    {                                                                                                       \
        const struct {                                                                                      \
            int assigned;                                                                                   \
            int stored;                                                                                     \
        } cases[] = {{INT_MIN, low}, {(low)-1, low},       {low, low},         {(low) + 1, (low) + 1},      \
                     {high, high},   {(high)-1, (high)-1}, {(high) + 1, high}, {INT_MAX, high}};            \
        for (const auto& k : cases) {                                                                       \
            Config c;                                                                                       \
            const auto r = run_text(c, #field " = " + literal(k.assigned) + "; echo(string(" #field "));"); \
            EXPECT_TRUE(r.ok) << #field << " = " << k.assigned << r.err;                                    \
            EXPECT_EQ(r.err, "") << #field << " = " << k.assigned;                                          \
            EXPECT_EQ(c.field, static_cast<decltype(c.field)>(k.stored)) << #field << " = " << k.assigned;  \
            EXPECT_EQ(r.out, std::to_string(k.stored) + "\n") << #field << " = " << k.assigned;             \
        }                                                                                                   \
    }
    // Raw bits are stored as they are; reading gives the reader's view.
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader)                                            \
    for (const int v : {0, -1, 2, INT_MIN, INT_MAX}) {                                                 \
        Config c;                                                                                      \
        const auto r = run_text(c, #field " = " + literal(v) + "; echo(string(" #field "));");         \
        EXPECT_TRUE(r.ok) << #field << " = " << v << r.err;                                            \
        EXPECT_EQ(c.field, static_cast<decltype(c.field)>(v)) << #field << " = " << v;                 \
        EXPECT_EQ(r.out, std::to_string(static_cast<int>(c.reader())) + "\n") << #field << " = " << v; \
    }
    // The record keeps what fits before its NUL; the run reads back all.
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs)                                              \
    {                                                                                            \
        const std::size_t room = sizeof(Config::field) - 1;                                      \
        for (const std::size_t length : {std::size_t{0}, room - 1, room, room + 1, 2 * room}) {  \
            const std::string text(length, 'c');                                                 \
            Config c;                                                                            \
            const auto r = run_text(c, #field " = \"" + text + "\"; echo(" #field ");");         \
            EXPECT_TRUE(r.ok) << #field << r.err;                                                \
            EXPECT_EQ(std::string(c.field), text.substr(0, room)) << #field << " of " << length; \
            EXPECT_EQ(r.out, text + "\n") << #field << " of " << length;                         \
        }                                                                                        \
    }
#include "jotwell/config/config_names.def"
}

// Each field in turn is set away from its default. Its printed line must then hold the expected
// text, and a record read back from that output must print the same.
TEST(ConfigNames, EveryFieldPrintsAndReadsBack)
{
    const Config defaults;
    // Printed once with every field at its default, to check which fields a default record shows:
    // number, mask and text rows pass shown_when_changed, so they must be absent here.
    const std::string printed_defaults = printed(defaults);
    // Each field alone away from its default: its line is printed, and
    // reading the printed form back restores it (a text field's line,
    // written between apostrophes, is not read back).
#define JW_CHECK_PRINTED(field, shown, value_text, readable)                             \
    {                                                                                    \
        SCOPED_TRACE(#field);                                                            \
        const std::string line = printed_line(printed(c), #field);                       \
        ASSERT_NE(line, "") << printed(c);                                               \
        EXPECT_EQ(printed_value(line, #field), value_text);                              \
        EXPECT_EQ(printed_line(printed_defaults, #field) != "", (shown) == shown_always) \
            << "a default field is printed only when its row says always";               \
        if (readable) {                                                                  \
            Config back;                                                                 \
            const auto r = run_text(back, printed(c));                                   \
            EXPECT_TRUE(r.ok) << r.err;                                                  \
            EXPECT_EQ(printed(back), printed(c));                                        \
        }                                                                                \
    }
// For a bool, flipping the default is always a change.
#define JW_CONFIG_FLAG_FIELD(field, paragraph, shown)                     \
    {                                                                     \
        Config c;                                                         \
        c.field = !defaults.field;                                        \
        JW_CHECK_PRINTED(field, shown, c.field ? "true" : "false", true); \
    }
// Picks XL unless the default already has XL's level, in which case XS, so the field always
// differs from its default.
#define JW_CONFIG_LEVEL_FIELD(field, paragraph, shown)                                        \
    {                                                                                         \
        Config c;                                                                             \
        c.field = defaults.field.level == XL.level ? XS : XL;                                 \
        JW_CHECK_PRINTED(field, shown, std::string("'") + c.field.level_glyph() + "'", true); \
    }
// Uses high unless that is already the default, and then low, so the value always differs from the
// default.
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high)              \
    {                                                                         \
        Config c;                                                             \
        const int v = defaults.field == (high) ? (low) : (high);              \
        c.field = static_cast<decltype(c.field)>(v);                          \
        JW_CHECK_PRINTED(field, shown_when_changed, std::to_string(v), true); \
    }
// The complement differs from the default in every bit. The expected printed value is the reader's
// view of the new bits, not the raw field.
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader)                            \
    {                                                                                  \
        Config c;                                                                      \
        c.field = static_cast<decltype(c.field)>(~defaults.field);                     \
        JW_CHECK_PRINTED(field, shown_when_changed, std::to_string(c.reader()), true); \
    }
// Copies the three letters and their terminating NUL into the field.
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs)                  \
    {                                                                \
        Config c;                                                    \
        std::memcpy(c.field, "Rud", 4);                              \
        JW_CHECK_PRINTED(field, shown_when_changed, "'Rud'", false); \
    }
#include "jotwell/config/config_names.def"
#undef JW_CHECK_PRINTED
}

} // namespace
