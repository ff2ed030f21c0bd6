// ConfigLexer: one run of the configuration language. It owns everything a
// run needs (the scanner over the caller's stream, the caller's texts, the
// string pool, the execution flags, the assignable objects and the current
// position) and is what the parser asks for tokens. A run lives inside one
// Config::parse call and is used by one thread.
#pragma once

#include "jotwell/config/config_lexer_parts.h"
#include "jotwell/config/config_lhs.h"
#include "jotwell/config/config_token.h"

#include <jotwell/config.h>

#include <cstddef>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef yyFlexLexerOnce
#include <FlexLexer.h>
#endif

namespace Jotwell {

// What the build-describing names of the language say about this build.
struct ConfigBuildNames {
    bool debug, release, win32, unix_like, solaris, aix, hpux, linux_kernel, cxx, java;
    std::string oskind, compile_option, language;
};
ConfigBuildNames config_build_names();

class ConfigLexer : public yyFlexLexer,
                    private ConfigLexerChannel,
                    public ConfigLexerPool<std::string>,
                    public ConfigLexerStack {
public:
    using IntLhs = ConfigLexerIntLhs;
    using StrLhs = ConfigLexerStrLhs;

    // Ends a run: the text is faulty, or it asked to stop (die). It has
    // already been written to the error destination when it is thrown.
    struct Error {
        std::string message;
        int first_line;
        int first_column;
        int last_line;
        int last_column;
    };

    // The record is the run's working copy; the stream stays the caller's
    // and is read one character at a time, only as far as the text runs.
    ConfigLexer(Config* working, const std::string& name, const std::string& log_dir, const std::string& config_file,
                std::istream& in);
    ~ConfigLexer() override;
    ConfigLexer(const ConfigLexer&) = delete;
    ConfigLexer& operator=(const ConfigLexer&) = delete;

    // Scans the next token, stores its value and position through the
    // slots and returns its kind (config_parser.hh); 0 at the end of the
    // input.
    int next_token() { return yylex(); }

    // Where the parser wants the next token's value and position.
    void set_slots(ConfigToken::Value* value, ConfigToken::Position* position)
    {
        value_slot = value;
        position_slot = position;
    }

    // Writes "error: " message ": " position to the error destination and
    // throws Error.
    [[noreturn]] void report(const std::string& message, int first_line, int first_column, int last_line,
                             int last_column);
    // The same at the current position (just after the last token read).
    [[noreturn]] void report_here(const std::string& message) { report(message, line, column, line, column); }

    // Whether an error may quote the run's input (a word, a file name, a
    // die's text): not in a process with raised rights, whose text may come
    // from a file its caller cannot read; the error then says only what
    // kind it is and where.
    bool shows_input() const { return shows_input_; }

    std::ostream& output() { return output_file_lhs.stream(); }
    std::ostream& error_output() { return error_file_lhs.stream(); }

    // The longest string value a run makes; a longer one ends the run.
    static constexpr std::size_t max_text = 1u << 20;
    // A new temporary of text, or an error past max_text.
    int add_text(const std::string& text);
    // left followed by right (left is consumed), or an error past max_text.
    int concat(int left, const std::string& right);

    // A run that rehearses (rehearsal not null) starts no command and opens
    // no file; it tells rehearsal instead. Set before the first statement;
    // rehearsal must outlive the run.
    void rehearse(ConfigRehearsal* r)
    {
        rehearsal_ = r;
        output_file_lhs.rehearsal = r;
        error_file_lhs.rehearsal = r;
    }
    ConfigRehearsal* rehearsal() const { return rehearsal_; }

    // Storage for the parser's stacks when they outgrow their first room;
    // freed with the run, so a run ended by Error leaks nothing.
    void* parser_stack(std::size_t bytes);

protected:
    // One character per call, taken from the caller's stream itself so that
    // its state (end of file, failure) shows what the run read. A stream at
    // its end or failed gives the end of input; a read that sets the bad bit
    // is a read failure (a fatal error of the scanner).
    // A token longer than this is read in larger steps, only as far as it
    // certainly goes (see LexerInput).
    static constexpr long long_token = 256;
    int LexerInput(char* buf, int max_size) override;
    // The scanner machinery's own failures (a read that failed, no memory
    // for its buffer, an internal fault) end the run as an error of the
    // text does, never the process.
    void LexerError(const char* message) override;

private:
    // The scanner proper, generated from config_scanner.ll.
    int yylex() override;

    // Scanner actions (the rules are in config_scanner.ll).
    void skip(int length) { column += length; }
    void newline()
    {
        ++line;
        column = 1;
    }
    // Sets the position of a token of the given length and advances.
    void place(int length);
    int word(const std::string& text);
    int integer(const char* digits);
    int string_literal(const char* text, int length);
    int importance_literal(char glyph0, char glyph1);
    // A token of the current match's length that carries an operator code.
    int op(int kind, int code);
    int end_of_input();
    [[noreturn]] void unexpected(const char* text);
    [[noreturn]] void too_long();

    std::istream& source;
    ConfigRehearsal* rehearsal_ = nullptr;
    const bool shows_input_;
    bool read_failed;
    Config* config;

    // One object for each assignable integer or string name, made from its
    // row of the name table; `config` is set before they are made.
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high) Lhs field##_lhs{config};
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader) Lhs field##_lhs{config};
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs) Lhs field##_lhs{config};
#define JW_CONFIG_PLACE(word, Lhs, argument) Lhs word##_lhs{argument};
#include "jotwell/config/config_names.def"

    // What a predefined name yields: it stores the token's value and
    // returns its kind.
    using NameToken = int (*)(ConfigLexer& run, ConfigToken::Value& value);
    // The keywords with their kinds and the predefined names, from the
    // rows of the name tables: made once, at the first run, for all.
    struct Vocabulary {
        std::map<std::string, int> keywords;
        std::map<std::string, NameToken> names;
    };
    static const Vocabulary& vocabulary();
    ConfigToken::Value* value_slot;
    ConfigToken::Position* position_slot;
    int line;
    int column;
    std::vector<std::unique_ptr<char[]>> parser_stacks;
};

// Runs the parser over a run; 0 when the whole text was read and executed,
// 1 when it gave up during error recovery, 2 when its stack would exceed
// 10000 entries. Errors of the text throw ConfigLexer::Error.
int config_parse(ConfigLexer& lexer);

} // namespace Jotwell
