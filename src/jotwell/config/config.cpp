// The configuration record and its printed form.
#include <jotwell/config.h>

#include "jotwell/config/config_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale>
#include <ostream>

namespace Jotwell {

namespace {

// Writes the printed form line by line: no newline before the first line,
// one before each other, and an empty line where a paragraph begins.
class PrintedLines {
public:
    explicit PrintedLines(std::ostream& os) : os_(os), last_(0) {}

    // Begins the line of the named field and returns the stream to write
    // its value on.
    std::ostream& line(const ConfigParagraph& paragraph, const char* name)
    {
        if (last_ != 0) {
            os_ << std::endl;
            if (paragraph.number != last_) os_ << std::endl;
        }
        last_ = paragraph.number;
        const std::size_t length = std::strlen(name);
        os_ << name << std::string(paragraph.label_width - std::min(length, paragraph.label_width), ' ') << " = ";
        return os_;
    }

private:
    std::ostream& os_;
    int last_;
};

// A text field between apostrophes; it may have been filled without its
// terminator.
template <std::size_t N>
void write_text(std::ostream& os, const char (&text)[N])
{
    const std::ptrdiff_t n = std::find(text, text + N, '\0') - text;
    os << "'";
    os.write(text, static_cast<std::streamsize>(n));
    os << "';";
}

// A mask by its names: the groups whose switchable columns it all shows,
// in the order of their rows, then the columns left; none_mask when it
// switches none on. Columns always shown are not named.
void write_mask_names(std::ostream& os, std::uint32_t mask)
{
    struct Named {
        const char* name;
        std::uint32_t bits;
    };
    static constexpr Named named[] = {
#define JW_DISPLAY_GROUP(name, bits) {#name, bits},
#include <jotwell/display_mask.def>
#define JW_DISPLAY_COLUMN(name, bits) {#name, bits},
#include <jotwell/display_mask.def>
    };
    std::uint32_t left = mask & settable_display_bits;
    const char* separator = "";
    for (const Named& n : named) {
        const std::uint32_t bits = n.bits & settable_display_bits;
        if (bits == 0 || (left & bits) != bits) continue;
        os << separator << n.name;
        separator = " | ";
        left &= ~bits;
    }
    os << (*separator == '\0' ? "none_mask;" : ";");
}

} // namespace

Config::Config() = default;

namespace {

// A configuration text's numbers are the language's, whatever locale the
// stream has (a program's may group digits): the classic one while the
// text is written, the stream's own again afterwards.
class ClassicNumbers {
public:
    explicit ClassicNumbers(std::ostream& os) : os_(os), before_(os.imbue(std::locale::classic())) {}
    ~ClassicNumbers() { os_.imbue(before_); }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    std::ostream& os_;
    const std::locale before_;
};

} // namespace

std::ostream& Config::print(std::ostream& os, MaskForm mask) const
{
    const ClassicNumbers classic(os);
    const Config defaults;
    PrintedLines lines(os);
#define JW_CONFIG_LABEL_FITS(field, paragraph) \
    static_assert(sizeof #field - 1 <= (paragraph).label_width, "the label of " #field " is too long")
#define JW_CONFIG_FLAG_FIELD(field, paragraph, shown)       \
    JW_CONFIG_LABEL_FITS(field, paragraph);                 \
    if ((shown) == shown_always || field != defaults.field) \
        lines.line(paragraph, #field) << (field ? "true" : "false") << ";";
#define JW_CONFIG_LEVEL_FIELD(field, paragraph, shown)      \
    JW_CONFIG_LABEL_FITS(field, paragraph);                 \
    if ((shown) == shown_always || field != defaults.field) \
        lines.line(paragraph, #field) << "'" << field.level_glyph() << "';";
#define JW_CONFIG_NUMBER_FIELD(field, paragraph, Lhs, low, high) \
    JW_CONFIG_LABEL_FITS(field, paragraph);                      \
    if (field != defaults.field) lines.line(paragraph, #field) << field << ";";
#define JW_CONFIG_MASK_FIELD(field, paragraph, Lhs, reader) \
    JW_CONFIG_LABEL_FITS(field, paragraph);                 \
    if (reader() != defaults.reader()) {                    \
        std::ostream& line = lines.line(paragraph, #field); \
        if (mask == MaskForm::names)                        \
            write_mask_names(line, reader());               \
        else                                                \
            line << reader() << ";";                        \
    }
#define JW_CONFIG_TEXT_FIELD(field, paragraph, Lhs) \
    JW_CONFIG_LABEL_FITS(field, paragraph);         \
    if (field[0] != '\0') write_text(lines.line(paragraph, #field), field);
#include "jotwell/config/config_names.def"
#undef JW_CONFIG_LABEL_FITS
    return os;
}

} // namespace Jotwell
