// The default activity filter's rule, defined once: the filter itself, a
// service's summary word and the statements' off gate (jotwell/off_gate.h,
// through the floor the gate's keeper takes from every service) all decide
// by it. A statement of assertion severity or above is always written; any
// other when its service is active and its level is at or above the
// threshold's.
#pragma once

#include <jotwell/config.h>
#include <jotwell/importance.h>

#include <cstdint>

namespace Jotwell {

// The severity from which the configuration is not consulted: assertions
// (and anything above them).
constexpr std::int32_t assertion_severity = 3;

class ActivityRule {
public:
    constexpr ActivityRule(bool active, std::int32_t threshold) : active_(active), threshold_(threshold) {}
    static constexpr ActivityRule of(const Config& config)
    {
        return ActivityRule(config.active, config.importance.level);
    }

    // Whether a statement of this importance is written. Signed
    // comparisons: a negative severity is a plain statement's.
    constexpr bool admits(const Importance& importance) const
    {
        return importance.severity >= assertion_severity || (active_ && importance.level >= threshold_);
    }

    // The lowest level admitted whatever the severity: every statement of
    // a lower level and a severity below assertion_severity is refused.
    // INT32_MAX when only assertions are admitted.
    constexpr std::int32_t floor() const { return active_ ? threshold_ : INT32_MAX; }

    // The rule as one word, for readers that take no lock: bit 0 says the
    // word is valid, bit 1 is active, bits 2 to 31 hold the threshold. 0
    // (no summary) when the threshold does not fit in 30 signed bits.
    constexpr std::uint32_t summary() const
    {
        if (threshold_ >= level_limit || threshold_ < -level_limit) return 0;
        return summary_valid | (active_ ? summary_active : 0) | (static_cast<std::uint32_t>(threshold_) << 2);
    }
    // The rule of a valid summary.
    static constexpr ActivityRule of_summary(std::uint32_t summary)
    {
        // An arithmetic shift back: the threshold keeps its sign.
        return ActivityRule((summary & summary_active) != 0, static_cast<std::int32_t>(summary) >> 2);
    }

private:
    static constexpr std::uint32_t summary_valid = 1;
    static constexpr std::uint32_t summary_active = 2;
    static constexpr std::int32_t level_limit = 1 << 29;

    bool active_;
    std::int32_t threshold_;
};

} // namespace Jotwell
