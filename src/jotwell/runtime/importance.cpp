// The importance constants and glyphs.
#include <jotwell/importance.h>

#include "jotwell/logfile/record_glyphs.h"
#include "jotwell/runtime/library_state.h"

namespace Jotwell {

namespace {
// Zero until the library's start gives them their values.
Importance constant_storage[9];
} // namespace

// Each reference is bound to its slot at static initialisation, so it is usable from the start but
// reads all zero until set_importance_constants fills the storage.
const Importance& XS = constant_storage[0];
const Importance& S = constant_storage[1];
const Importance& M = constant_storage[2];
const Importance& L = constant_storage[3];
const Importance& XL = constant_storage[4];
const Importance& Success = constant_storage[5];
const Importance& Warning = constant_storage[6];
const Importance& Error = constant_storage[7];
const Importance& Assert = constant_storage[8];

void LibraryState::set_importance_constants()
{
    // Entries are in the same order as the references above; for example, values[6] becomes
    // Warning.
    static const Importance values[9] = {
        {0, 0, nullptr, 0}, {1, 0, nullptr, 0}, {2, 0, nullptr, 0}, {3, 0, nullptr, 0}, {4, 0, nullptr, 0},
        {2, 0, nullptr, 0}, {3, 1, nullptr, 0}, {4, 2, nullptr, 0}, {4, 3, nullptr, 0},
    };
    // The storage is overwritten by assignment, so every existing reference sees the new values. A
    // second call writes the same values again.
    for (int i = 0; i < 9; ++i) constant_storage[i] = values[i];
}

// Both glyph functions look their field up in RecordGlyphs.
const char* Importance::level_glyph() const { return RecordGlyphs::level_glyph(level); }

const char* Importance::severity_glyph() const { return RecordGlyphs::severity_glyph(severity); }

} // namespace Jotwell
