// EditableConfig: a trace service's configuration record, read by every
// statement without waiting, edited by the administration functions, and
// re-read from the service's configuration file at a period (one minute by
// default) by the first snapshot after the period ran out.
//
// Thread-safe as Pullable is. The copy of the service's names has a lock
// of its own: the re-reading runs under no other.
#pragma once

#include "jotwell/runtime/device_info_snap.h"
#include "kitbase/mt/pullable.h"

#include <jotwell/config.h>
#include <jotwell/kitbase/native.h>

#include <cstdint>

namespace Jotwell {

// The default filter's rule: a severity of Assert and above always, else
// the record's switch and threshold. Inline, so that a service without a
// filter of the program's decides without a call.
inline bool default_active(const Importance& importance, const Config& config)
{
    if (importance.severity >= 3) return true;
    return config.active && importance.level >= config.importance.level;
}

class EditableConfig : public Kitbase::MT::Pullable<Config, Kitbase::Native::Mutex>, public DeviceInfoSnap {
public:
    using Holder = Kitbase::MT::Pullable<Config, Kitbase::Native::Mutex>;

    // Starts from the default record. source gives the names; it must
    // outlive this holder.
    EditableConfig(const DeviceInfo* source, bool pullable, const SimpleTime::Duration& period);

    // Runs the configuration file on config. Fails, leaving config as it
    // was, when the file is missing, refused (see ConfigFile: one error
    // line on standard error says why) or faulty; settings the file does
    // not mention keep their values. The file is read whole before the
    // text runs.
    bool pull(Config& config) override;

    // The copy of the names, read and refreshed under the names' lock.
    std::string name() const override;
    std::string logext() const override;
    std::string logdir() const override;
    std::string configfile() const override;
    void refresh();

    // Decides a statement with the default filter from the two fields it
    // needs, without copying the record. False when that cannot be done
    // cheaply (a writer at work, a re-reading due): take a snapshot.
    bool quick_decision(const Importance& importance, bool& active) const
    {
        std::uint32_t word = 0;
        if (!quick_summary(word)) return false;
        // An arithmetic shift back: the level keeps its sign.
        const std::int32_t threshold = static_cast<std::int32_t>(word) >> 2;
        active = importance.severity >= 3 || ((word & summary_active) && importance.level >= threshold);
        return true;
    }

    // The summary: bit 0 says the word is valid, bit 1 is active, bits 2
    // to 31 hold the threshold's level, which must fit in 30 signed bits.
    static constexpr std::uint32_t summary_valid = 1;
    static constexpr std::uint32_t summary_active = 2;
    static constexpr std::int32_t level_limit = 1 << 29;

private:
    mutable Kitbase::Native::Mutex names_lock_;

protected:
    // active and the threshold's level in one word, when the level fits.
    std::uint32_t summarise(const Config& config) const override;
    // Closes the statements' inline check: what it rests on may have moved.
    void changed() override;
};

} // namespace Jotwell
