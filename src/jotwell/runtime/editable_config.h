// EditableConfig: a trace service's configuration record, read by every
// statement without waiting, edited by the administration functions, and
// re-read from the service's configuration file at a period (one minute by
// default) by the first snapshot after the period ran out.
//
// Thread-safe as Pullable is. The copy of the service's names has a lock
// of its own: the re-reading runs under no other.
#pragma once

#include "jotwell/runtime/activity_rule.h"
#include "jotwell/runtime/device_info_snap.h"
#include "kitbase/mt/pullable.h"

#include <jotwell/config.h>
#include <jotwell/kitbase/native.h>

#include <cstdint>

namespace Jotwell {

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

    // Decides a statement with the default filter from the record's
    // summary, without copying the record. False when that cannot be done
    // cheaply (a writer at work, a re-reading due): take a snapshot.
    bool decide_by_summary(const Importance& importance, bool& admitted) const
    {
        std::uint32_t word = 0;
        if (!read_summary(word)) return false;
        admitted = ActivityRule::of_summary(word).admits(importance);
        return true;
    }

private:
    mutable Kitbase::Native::Mutex names_lock_;

protected:
    // The record's activity rule in one word (ActivityRule::summary).
    std::uint32_t summarise(const Config& config) const override;
    // Closes the statements' off gate: what it rests on may have moved.
    void changed() override;
};

} // namespace Jotwell
