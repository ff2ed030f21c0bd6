// The display mask of a printed configuration record by its names: the
// record prints the mask as a number, which an operator cannot read at a
// glance; the language reads names joined by '|' to the same value.
#pragma once

#include <cstdint>
#include <string>

namespace ConfigCheck {

// The names for an effective display mask: "all_mask" when every column
// shows, else the groups and single columns that the configuration
// switches on ("rank_mask | steps_mask | user_mask"), "none_mask" when it
// switches none. The columns always shown are not named.
std::string mask_names(std::uint32_t effective_mask);

// printed, a record's printed form, with the number of its display_mask
// line replaced by its names. Everything else is left as it is.
std::string with_mask_names(const std::string& printed);

} // namespace ConfigCheck
