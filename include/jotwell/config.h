// Config: the effective configuration of one trace service.
//
// A plain value, copied whole; it owns nothing and has no lock of its own.
// It must stay trivially copyable (no pointers it owns, no std::string, no
// virtual functions, no user-written copy): a trace service's holder keeps
// it in atomic words and readers copy it word by word without a lock, and
// the administration functions copy it byte for byte.
// The configuration language is the only place that enforces the limits of
// the fields; code that sets them directly can store any value.
#pragma once

#include <jotwell/export.h>
#include <jotwell/importance.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

namespace Jotwell {

// Display-mask bits: each chooses an optional column of a record. The
// names, their bits and which columns a configuration may switch are the
// rows of display_mask.def.
// clang-format off
enum DisplayMask : std::uint32_t {
#define JW_DISPLAY_MASK(name, bits) name = bits,
#include <jotwell/display_mask.def>
};

// Bits a configuration may switch, and bits that are always on.
constexpr std::uint32_t settable_display_bits = 0
#define JW_DISPLAY_COLUMN(name, bits) | std::uint32_t{bits}
#include <jotwell/display_mask.def>
    ;
constexpr std::uint32_t forced_display_bits = 0
#define JW_DISPLAY_FIXED_COLUMN(name, bits) | std::uint32_t{bits}
#include <jotwell/display_mask.def>
    ;
// clang-format on
constexpr std::uint32_t default_effective_display_mask = forced_display_bits;

struct JOTWELL_API Config {
    Config();

    // The mask every reader uses: (display_mask & 0x01BFFF02) | 0x004000FD.
    std::uint32_t effective_display_mask() const
    {
        return (display_mask & settable_display_bits) | forced_display_bits;
    }

    // How print writes the display mask: as its number, or by its names
    // (all_mask, or the groups and columns it switches on joined by " | ",
    // or none_mask; see display_mask.def), which the language reads back
    // to the same effective mask.
    enum class MaskForm { number, names };

    // Writes the record in the configuration language's layout, without a
    // final newline; only what differs from the defaults beyond the first
    // two lines.
    std::ostream& print(std::ostream& os, MaskForm mask = MaskForm::number) const;

    // Runs a configuration text against this record. The text works on a
    // copy, which replaces the record only when the whole text succeeded;
    // errors go to the text's error destination as one line. name, log_dir
    // and config_file are what the text reads under those names. Effects
    // outside the record (lines written, commands run, files created) stay
    // even when the text fails. Runs in different threads are independent.
    // The stream is read one character at a time, only as far as the text
    // runs; a run that ends early leaves the rest unread. A stream that
    // fails to read is an error of the run ("the text could not be read").
    bool parse(std::istream& in, const std::string& name, const std::string& log_dir, const std::string& config_file);
    // The same, with the names a trace service resolves when the program
    // gives none: VX_TRACE_NAME, else the process name, else "Jotwell";
    // VX_TRACE_LOGDIR, else "."; VX_TRACE_CONFIGFILE, else the name followed
    // by "_trace.ini" in VX_TRACE_CONFIGDIR (else ".").
    bool parse(std::istream& in);

    // Each field with its default. The language reads and assigns them by
    // name and print writes them, both from one table of the language.
    bool active = false;
    Importance importance{2, 0, nullptr, 0}; // the threshold, M; only its level is consulted

    std::uint32_t size = 10000; // records per log file before rotation
    bool keep = false;          // keep completed log files

    std::uint32_t display_mask = 0; // raw bits; read effective_display_mask()
    std::int16_t major_steps_display_width = 0;
    std::int16_t minor_steps_display_width = 0;
    std::int16_t workflow_names_display_width = 0;
    std::int16_t workflow_ids_display_width = 0;
    std::int16_t actors_display_width = 0;
    char consultant[64] = {}; // NUL-terminated, at most 63 characters
};

static_assert(std::is_trivially_copyable<Config>::value, "Config is copied word by word by readers that take no lock");

inline std::ostream& operator<<(std::ostream& os, const Config& c) { return c.print(os); }

} // namespace Jotwell
