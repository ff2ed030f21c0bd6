// EditableConfig: a trace service's configuration record, read by every
// statement without waiting, edited by the administration functions, and
// re-read from the service's configuration file at a period (one minute by
// default) by the first snapshot after the period ran out.
//
// Thread-safe as Pullable is. The copy of the service's names is refreshed
// only inside an edit, under the same lock the re-reading runs under.
#pragma once

#include "jotwell/runtime/device_info_snap.h"
#include "kitbase/mt/pullable.h"

#include <jotwell/config.h>
#include <jotwell/kitbase/native.h>

namespace Jotwell {

class EditableConfig : public Kitbase::MT::Pullable<Config, Kitbase::Native::Mutex>, public DeviceInfoSnap {
public:
    using Holder = Kitbase::MT::Pullable<Config, Kitbase::Native::Mutex>;

    // Starts from the default record. source gives the names; it must
    // outlive this holder.
    EditableConfig(const DeviceInfo* source, bool pullable, const SimpleTime::Duration& period);

    // Runs the configuration file on config. Fails, leaving config as it
    // was, when the file cannot be opened or the text is faulty; settings
    // the file does not mention keep their values.
    bool pull(Config& config) override;

    // Decides a statement with the default filter from the two fields it
    // needs, without copying the record. False when that cannot be done
    // cheaply (a writer at work, a re-reading due): take a snapshot.
    bool quick_decision(const Importance& importance, bool& active) const;
};

} // namespace Jotwell
