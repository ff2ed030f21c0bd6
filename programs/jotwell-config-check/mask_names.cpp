// The mask's names: groups first, so that a whole group reads as one name.
#include "mask_names.h"

#include <jotwell/config.h>

#include <charconv>

namespace ConfigCheck {

std::string mask_names(std::uint32_t effective_mask)
{
    using namespace Jotwell;
    // Only the settable bits count, so columns that always show are neither compared nor named.
    const std::uint32_t switchable = settable_display_bits;
    // all_mask is chosen when every settable bit of all_mask is on, whatever the mask holds
    // outside those bits.
    if ((effective_mask & switchable) == (static_cast<std::uint32_t>(all_mask) & switchable)) return "all_mask";
    // Groups come before single columns, so a group whose bits are all on is named once, and its
    // bits leave left before any later name is tried.
    static const struct {
        const char* name;
        std::uint32_t bits;
    } names[] = {
        {"debug_mask", debug_mask},
        {"workflow_mask", workflow_mask},
        {"actors_mask", actors_mask},
        {"steps_mask", steps_mask},
        {"root_mask", root_mask},
        {"caller_mask", caller_mask},
        {"callee_mask", callee_mask},
        {"workflow_names_mask", workflow_names_mask},
        {"workflow_ids_mask", workflow_ids_mask},
        {"major_steps_mask", major_steps_mask},
        {"minor_steps_mask", minor_steps_mask},
        {"rank_mask", rank_mask},
        {"major_tick_mask", major_tick_mask},
        {"minor_tick_mask", minor_tick_mask},
        {"major_depth_mask", major_depth_mask},
        {"minor_depth_mask", minor_depth_mask},
        {"root_name_mask", root_name_mask},
        {"root_id_mask", root_id_mask},
        {"caller_name_mask", caller_name_mask},
        {"caller_id_mask", caller_id_mask},
        {"callee_name_mask", callee_name_mask},
        {"callee_id_mask", callee_id_mask},
        {"user_mask", user_mask},
        {"architect_mask", architect_mask},
        {"developer_mask", developer_mask},
        {"consultant_mask", consultant_mask},
        {"src_file_mask", src_file_mask},
        {"src_line_mask", src_line_mask},
    };
    std::uint32_t left = effective_mask & switchable;
    std::string text;
    for (const auto& n : names) {
        const std::uint32_t bits = n.bits & switchable;
        // A name is skipped when it has no settable bit, or when any of its bits is off or was
        // already taken by an earlier name.
        if (!bits || (left & bits) != bits) continue;
        if (!text.empty()) text += " | ";
        text += n.name;
        left &= ~bits;
    }
    // none_mask is returned only when no name matched at all.
    return text.empty() ? "none_mask" : text;
}

std::string with_mask_names(const std::string& printed)
{
    // "display_mask", blanks, "= ", the number, ";" at the start of a line.
    static const std::string label = "display_mask";
    for (std::size_t at = 0; at < printed.size();) {
        const std::size_t end = printed.find('\n', at);
        const std::size_t stop = end == std::string::npos ? printed.size() : end;
        // Only a line that starts with display_mask is examined; the first one whose number parses
        // is rewritten and returned at once.
        if (printed.compare(at, label.size(), label) == 0) {
            const std::size_t eq = printed.find("= ", at + label.size());
            const std::size_t semi = printed.find(';', at);
            std::uint32_t value;
            // eq < semi < stop keeps both markers inside this line, and from_chars must consume
            // every character up to the semicolon: in display_mask = 4095; the text through "= "
            // is kept, the number is replaced by its names, and ";" and all that follows are kept.
            if (eq != std::string::npos && semi != std::string::npos && eq < semi && semi < stop) {
                const char* first = printed.data() + eq + 2;
                const char* last = printed.data() + semi;
                const auto r = std::from_chars(first, last, value);
                if (r.ec == std::errc() && r.ptr == last)
                    return printed.substr(0, eq + 2) + mask_names(value) + printed.substr(semi);
            }
        }
        // Steps past the newline; on the last line stop is the string's size, so the loop ends and
        // printed comes back unchanged when nothing matched.
        at = stop + 1;
    }
    return printed;
}

} // namespace ConfigCheck
