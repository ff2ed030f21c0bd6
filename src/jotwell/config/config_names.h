// The vocabulary of the rows of config_names.def: where Config::print
// writes a field, and when.
#pragma once

#include <cstddef>

namespace Jotwell {

// A group of printed lines. A group after the first begins with an empty
// line when it writes anything; each label is the name padded to
// label_width, then " = ".
struct ConfigParagraph {
    int number;
    std::size_t label_width;
};

constexpr ConfigParagraph head_paragraph{1, 12};
constexpr ConfigParagraph consultant_paragraph{2, 12};
constexpr ConfigParagraph mask_paragraph{3, 12};
constexpr ConfigParagraph widths_paragraph{4, 28};

// Whether print writes a field always or only when it differs from a
// default-constructed record.
enum ConfigShown { shown_always, shown_when_changed };

} // namespace Jotwell
