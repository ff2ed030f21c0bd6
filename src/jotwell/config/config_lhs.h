// The assignable names of the configuration language: small objects that
// read and write one value each, bringing what is assigned into the limits
// of the record (or, for the output names, redirecting where the run
// writes). A run owns one of each and destroys them when it ends.
#pragma once

#include "jotwell/config/output_file_stream.h"

#include <jotwell/config.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

namespace Jotwell {

class ConfigLexer;
class ConfigRehearsal;

// An integer place (ConfigLexer::IntLhs).
struct ConfigLexerIntLhs {
    virtual ~ConfigLexerIntLhs() {}
    virtual int get() = 0;
    virtual void set(int v) = 0;
};

// A string place (ConfigLexer::StrLhs).
struct ConfigLexerStrLhs {
    virtual ~ConfigLexerStrLhs() {}
    virtual const std::string& get() = 0;
    virtual void set(const std::string& t) = 0;
};

// An integer field of the record; an assigned value is stored within Low
// to High, reading gives the field as an int.
template <class T, int Low, int High>
struct NumberFieldLhs : ConfigLexerIntLhs {
    static_assert(Low <= High, "the limits of a number field are in order");
    NumberFieldLhs(Config* c, T Config::*f) : config(c), field(f) {}
    int get() override { return static_cast<int>(config->*field); }
    void set(int v) override { config->*field = static_cast<T>(v < Low ? Low : v > High ? High : v); }
    Config* config;
    T Config::*field;
};

// Raw bits of the record, stored unchanged; reading gives what the
// record's reader makes of them (the effective display mask).
template <class T>
struct MaskFieldLhs : ConfigLexerIntLhs {
    MaskFieldLhs(Config* c, T Config::*f, T (Config::*r)() const) : config(c), field(f), reader(r) {}
    int get() override { return static_cast<int>((config->*reader)()); }
    void set(int v) override { config->*field = static_cast<T>(v); }
    Config* config;
    T Config::*field;
    T (Config::*reader)() const;
};

// A text field of the record: reading gives the text assigned earlier in
// the same run (empty before that, whatever the record held); the record
// keeps as many of its characters as fit before the terminating NUL.
template <std::size_t N>
struct TextFieldLhs : ConfigLexerStrLhs {
    TextFieldLhs(Config* c, char (Config::*f)[N]) : config(c), field(f) {}
    const std::string& get() override { return text; }
    void set(const std::string& t) override
    {
        text = t;
        const std::size_t n = t.size() < N - 1 ? t.size() : N - 1;
        std::memcpy(config->*field, t.data(), n);
        (config->*field)[n] = '\0';
    }
    Config* config;
    char (Config::*field)[N];
    std::string text;
};

// One class for each field the language assigns (SizeLhs, DisplayMaskLhs,
// the five display widths, ConsultantLhs), made from its row.
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high)       \
    struct Lhs : NumberFieldLhs<decltype(Config::field), low, high> {  \
        explicit Lhs(Config* c) : NumberFieldLhs(c, &Config::field) {} \
    };
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader)                           \
    struct Lhs : MaskFieldLhs<decltype(Config::field)> {                              \
        explicit Lhs(Config* c) : MaskFieldLhs(c, &Config::field, &Config::reader) {} \
    };
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs)                  \
    struct Lhs : TextFieldLhs<sizeof(Config::field)> {               \
        explicit Lhs(Config* c) : TextFieldLhs(c, &Config::field) {} \
    };
#include "jotwell/config/config_names.def"

// output_file or error_file: one of the run's two output destinations. It
// writes to its file while one is open, else to standard error when
// to_error is set, else to standard output. "-" and "--" name the two
// standard streams. A file the native layer refuses (a link, not a regular
// file, another user's, one with other names) ends the run with an error;
// one the system cannot open (a missing folder, no permission) is not an
// error, and the destination stays on its standard stream.
//
// In a rehearsal no file is opened: the rehearsal hears of the file, and
// of each line written while it would be the destination.
struct OutputFileLhs : ConfigLexerStrLhs {
    explicit OutputFileLhs(bool error_destination);
    ~OutputFileLhs() override;
    const std::string& get() override { return path; }
    void set(const std::string& t) override;
    // Where the run writes through this destination at this moment.
    std::ostream& stream();

    ConfigLexer* run; // set by the run before its first statement; reports refusals
    const char* word; // the language's name of this destination
    OutputFileStream file;
    bool to_error;
    std::string path;

    ConfigRehearsal* rehearsal = nullptr; // set by the run, as run is
    // What is written to the file a rehearsal would have open, one line at
    // a time to the rehearsal.
    class RehearsedFile : public std::streambuf {
    public:
        explicit RehearsedFile(OutputFileLhs& owner) : owner_(owner) {}
        // Hands on the text left without a line end.
        void end();

    protected:
        int_type overflow(int_type c) override;

    private:
        OutputFileLhs& owner_;
        std::string line_;
    };
    RehearsedFile rehearsed_file{*this};
    std::ostream rehearsed_stream{&rehearsed_file};
    bool rehearsed_open = false;
};

// about: reads as the banner; assigning anything writes the banner, and
// the text "hanoi" adds the towers. Nothing is stored.
struct AboutLhs : ConfigLexerStrLhs {
    explicit AboutLhs(ConfigLexer* r);
    const std::string& get() override { return banner; }
    void set(const std::string& t) override;
    ConfigLexer* run;
    std::string banner;
};

// Writes the 16 drawings of the four-disc towers moved from the left peg to
// the right one, 96 lines.
void write_hanoi(std::ostream& os);

} // namespace Jotwell
