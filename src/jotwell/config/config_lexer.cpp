// ConfigLexer: the run of one configuration text; the scanner's actions,
// the keyword and name tables, the error report.
#include "jotwell/config/config_lexer.h"

#include "config_parser.hh"
#include "kitbase/native/os.h"

#include <jotwell/kitbase/portable.h>

#include <climits>
#include <iostream>

namespace Jotwell {

using namespace ConfigToken;

// Build flags come from the native layer, but debug versus release follows NDEBUG in this
// translation unit, and release is always its negation. compile_option is the same fact spelled
// out as "debug" or "release".
ConfigBuildNames config_build_names()
{
    const Kitbase::Native::Os::BuildFacts facts = Kitbase::Native::Os::build_facts();
    ConfigBuildNames n;
#if defined(NDEBUG)
    n.debug = false;
#else
    n.debug = true;
#endif
    n.release = !n.debug;
    n.win32 = facts.win32;
    n.unix_like = facts.unix_like;
    n.solaris = facts.solaris;
    n.aix = facts.aix;
    n.hpux = facts.hpux;
    n.linux_kernel = facts.linux_kernel;
    n.cxx = true;
    n.java = false;
    n.oskind = facts.os_name;
    n.compile_option = n.debug ? "debug" : "release";
    n.language = "C++";
    return n;
}

namespace {

const ConfigBuildNames& build_names()
{
    // A function-local static, so the facts are gathered once, at the first name that asks for
    // them, and shared by every later run.
    static const ConfigBuildNames names = config_build_names();
    return names;
}

const Importance* importance_constant(long level)
{
    // Maps the levels made by importance_literal, 0 to 4, onto the five constants. Any other
    // value, negative ones included, falls to XL.
    switch (level) {
    case 0: return &XS;
    case 1: return &S;
    case 2: return &M;
    case 3: return &L;
    default: return &XL;
    }
}

} // namespace

ConfigLexer::ConfigLexer(Config* working, const std::string& service_name, const std::string& log_directory,
                         const std::string& config_path, std::istream& in)
    : yyFlexLexer(in, std::cout), ConfigLexerChannel(service_name, log_directory, config_path), source(in),
      shows_input_(!Kitbase::Native::Os::raised_rights()), read_failed(false), config(working), value_slot(nullptr),
      position_slot(nullptr), line(1), column(1)
{
    // The two destinations are members, built before this body runs, so only now can they be given
    // the run they report refusals through.
    output_file_lhs.run = this;
    error_file_lhs.run = this;
}

const ConfigLexer::Vocabulary& ConfigLexer::vocabulary()
{
    // A lambda run by a function-local static builds the tables once. Every run and thread then
    // reads the same maps.
    static const Vocabulary made = [] {
        Vocabulary table;
        // Each row of the name tables becomes one entry of the keyword or
        // the name map. A name's entry stores its token's value and returns
        // its kind; it runs at each scan, so pid and the texts are taken
        // then.
#define JW_CONFIG_KEYWORD(text, kind) table.keywords[text] = TOK_##kind;
#define JW_CONFIG_NAME(text, ...) table.names[text] = [](ConfigLexer& run, Value& v) -> int { __VA_ARGS__ };
#define JW_CONFIG_FLAG_FIELD(field, paragraph, shown) \
    JW_CONFIG_NAME(#field, v.bool_lhs = &run.config->field; return TOK_VAL_BOOL_LHS;)
#define JW_CONFIG_LEVEL_FIELD(field, paragraph, shown) \
    JW_CONFIG_NAME(#field, v.imp_lhs = &run.config->field; return TOK_VAL_IMP_LHS;)
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high) \
    JW_CONFIG_NAME(#field, v.int_lhs = &run.field##_lhs; return TOK_VAL_INT_LHS;)
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader) \
    JW_CONFIG_NAME(#field, v.int_lhs = &run.field##_lhs; return TOK_VAL_INT_LHS;)
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs) \
    JW_CONFIG_NAME(#field, v.str_lhs = &run.field##_lhs; return TOK_VAL_STR_LHS;)
#define JW_CONFIG_PLACE(word, Lhs, argument) JW_CONFIG_NAME(#word, v.str_lhs = &run.word##_lhs; return TOK_VAL_STR_LHS;)
// Each of the three value macros binds build so that a row's value expression can refer to the
// build facts; the (void) casts quiet rows that use neither build nor run.
#define JW_CONFIG_BOOL(text, value)                                                                            \
    JW_CONFIG_NAME(text, const ConfigBuildNames& build = build_names(); (void)build; (void)run; v.b = (value); \
                   return TOK_VAL_BOOL;)
#define JW_CONFIG_INT(text, value)                                                                             \
    JW_CONFIG_NAME(text, const ConfigBuildNames& build = build_names(); (void)build; (void)run; v.i = (value); \
                   return TOK_VAL_INT;)
// A kept handle is added afresh at each scan, so every use of such a name adds one pool entry that
// lasts until the run ends.
#define JW_CONFIG_TEXT(text, value)                                                                                \
    JW_CONFIG_NAME(text, const ConfigBuildNames& build = build_names(); (void)build; v.str = run.add(value, true); \
                   return TOK_VAL_STR;)
#define JW_CONFIG_CHANNEL(name) JW_CONFIG_NAME(#name, v.str = run.add(run.name, true); return TOK_VAL_STR;)
#define JW_CONFIG_LEVEL(text, constant) JW_CONFIG_NAME(text, (void)run; v.imp = &constant; return TOK_VAL_IMP;)
#include "jotwell/config/config_names.def"
// The display-mask names scan as plain integer constants.
#define JW_DISPLAY_MASK(name, bits) JW_CONFIG_NAME(#name, (void)run; v.i = static_cast<int>(name); return TOK_VAL_INT;)
#include <jotwell/display_mask.def>
#undef JW_CONFIG_NAME
        return table;
    }();
    return made;
}

ConfigLexer::~ConfigLexer() {}

void ConfigLexer::place(int length)
{
    if (position_slot) {
        position_slot->first_line = position_slot->last_line = line;
        // first_column is taken before the advance and last_column after it. A 3-character token
        // at column 5 spans 5 to 8.
        position_slot->first_column = column;
    }
    column += length;
    if (position_slot) position_slot->last_column = column;
}

int ConfigLexer::end_of_input()
{
    if (position_slot) {
        // The end of input gets a zero-width position at the current line and column.
        position_slot->first_line = position_slot->last_line = line;
        position_slot->first_column = position_slot->last_column = column;
    }
    return TOK_YYEOF;
}

int ConfigLexer::op(int kind, int code)
{
    place(static_cast<int>(yyleng));
    if (value_slot) value_slot->op = code;
    return kind;
}

int ConfigLexer::importance_literal(char glyph0, char glyph1)
{
    place(static_cast<int>(yyleng));
    long level = 0;
    // Example: "<<" gives level 0 (XS), '<' followed by anything else gives 1, '=' gives 2, and
    // for any other first glyph a second '=' gives 3, otherwise 4 (XL).
    if (glyph0 == '<')
        level = glyph1 == '<' ? 0 : 1;
    else if (glyph0 == '=')
        level = 2;
    else
        level = glyph1 == '=' ? 3 : 4;
    if (value_slot) value_slot->imp = importance_constant(level);
    return TOK_VAL_IMP;
}

int ConfigLexer::integer(const char* digits)
{
    // Decimal digits only; a literal beyond the 32-bit range stands for the
    // largest int, as the Windows C library's atoi gives it.
    long long v = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // v never exceeds INT_MAX before the next multiply, so v*10+9 fits in long long. Example:
        // "99999999999" stops at 2147483647.
        if (v > INT_MAX) {
            v = INT_MAX;
            break;
        }
    }
    if (value_slot) value_slot->i = static_cast<int>(v);
    return TOK_VAL_INT;
}

int ConfigLexer::string_literal(const char* text, int length)
{
    // too_long throws, so an oversized literal never reaches the pool.
    if (static_cast<std::size_t>(length) > max_text) too_long();
    // A literal is kept (negative handle) and lasts until the run ends.
    const int handle = add(std::string(text, static_cast<std::size_t>(length)), true);
    if (value_slot) value_slot->str = handle;
    return TOK_VAL_STR;
}

int ConfigLexer::add_text(const std::string& text)
{
    if (text.size() > max_text) too_long();
    // A temporary (positive handle) that the operation consuming it releases.
    return add(text, false);
}

int ConfigLexer::concat(int left, const std::string& right)
{
    // The combined length is checked before appending, so the pool never holds a string longer
    // than max_text.
    if (get(left).size() + right.size() > max_text) too_long();
    return append(left, right);
}

void ConfigLexer::too_long() { report_here("a string longer than " + std::to_string(max_text) + " bytes"); }

void ConfigLexer::unexpected(const char* text)
{
    // The text as a C string: a NUL byte gives the empty text.
    report_here(shows_input_ ? "unexpected token '" + std::string(text) + "'" : "unexpected token");
}

int ConfigLexer::word(const std::string& text)
{
    const Vocabulary& known = vocabulary();
    const auto k = known.keywords.find(text);
    if (k != known.keywords.end()) return k->second;
    const auto n = known.names.find(text);
    // report_here throws, so n is never dereferenced at end().
    if (n == known.names.end()) report_here(shows_input_ ? "unexpected keyword '" + text + "'" : "unexpected keyword");

    Value v;
    v.i = 0;
    const int kind = n->second(*this, v);
    // The whole Value is copied, so the parser sees whichever member the name's entry set.
    if (value_slot) *value_slot = v;
    return kind;
}

void ConfigLexer::report(const std::string& message, int first_line, int first_column, int last_line, int last_column)
{
    Error e{message, first_line, first_column, last_line, last_column};
    std::ostream& os = error_output();
    os << "error: " << message << ": ";
    // The "between" form is used only when the first position lies strictly before the last.
    // report_here passes equal positions, so it always prints "at line L.C".
    const bool before = first_line < last_line || (first_line == last_line && first_column < last_column);
    if (before)
        os << "between line " << static_cast<unsigned>(first_line) << "." << static_cast<unsigned>(first_column)
           << " and line " << static_cast<unsigned>(last_line) << "." << static_cast<unsigned>(last_column);
    else
        os << "at line " << static_cast<unsigned>(first_line) << "." << static_cast<unsigned>(first_column);
    os << std::endl;
    // Throwing unwinds out of the parser, so a run ends at its first error.
    throw e;
}

void ConfigLexer::LexerError(const char* message)
{
    // A failed read is reported in place of the scanner's own message, because the stream state
    // shows the real cause.
    if (read_failed || source.bad()) report_here("the text could not be read");
    report_here(message ? message : "scanner failure");
}

void* ConfigLexer::parser_stack(std::size_t bytes)
{
    // Each buffer is owned by the vector until the run is destroyed, including when Error unwinds
    // it.
    parser_stacks.emplace_back(new char[bytes]);
    return parser_stacks.back().get();
}

} // namespace Jotwell
