// How a record shows its statement's importance: the level's glyph and the
// severity's letter, written by both layouts and read back by jotwell-log,
// and the readings of them.
#pragma once

#include <string_view>

namespace Jotwell {
namespace RecordGlyphs {

inline constexpr int level_count = 5;
inline constexpr const char* level_glyphs[level_count] = {"<<", "<=", "==", ">=", ">>"};
// What a level out of range shows.
inline constexpr const char* unknown_level = "??";

inline constexpr int severity_count = 4;
// Severity 0 (none) shows a blank; the XML record leaves it out.
inline constexpr const char* severity_glyphs[severity_count] = {" ", "W", "E", "A"};
inline constexpr const char* unknown_severity = "?";

inline const char* level_glyph(int level)
{
    return level >= 0 && level < level_count ? level_glyphs[level] : unknown_level;
}

inline const char* severity_glyph(int severity)
{
    return severity >= 0 && severity < severity_count ? severity_glyphs[severity] : unknown_severity;
}

// The level a glyph shows: -1 for the glyph of a level out of range, -2
// for a text that is no glyph.
inline int level_of(std::string_view glyph)
{
    for (int level = 0; level < level_count; ++level)
        if (glyph == level_glyphs[level]) return level;
    return glyph == unknown_level ? -1 : -2;
}

// The severity a letter shows, as level_of does.
inline int severity_of(std::string_view glyph)
{
    for (int severity = 0; severity < severity_count; ++severity)
        if (glyph == severity_glyphs[severity]) return severity;
    return glyph == unknown_severity ? -1 : -2;
}

} // namespace RecordGlyphs
} // namespace Jotwell
