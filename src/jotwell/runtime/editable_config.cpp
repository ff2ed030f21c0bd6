// Re-reading a trace service's configuration file.
#include "jotwell/runtime/editable_config.h"

#include "jotwell/config/config_file.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "kitbase/native/os.h"

#include <cstdint>
#include <iostream>
#include <sstream>

namespace Jotwell {

EditableConfig::EditableConfig(const DeviceInfo* source, bool pullable, const SimpleTime::Duration& period)
    : Holder(Config(), pullable, period), DeviceInfoSnap(source)
{
    // The base stored the first state before this class could summarise it.
    resummarise();
}

// Copies the three names under names_lock_ and lets it go before the file is read, so name readers
// never wait on the file. Fails on any verdict other than read, printing the refusal unless the
// verdict is quiet.
bool EditableConfig::pull(Config& config)
{
    // The configuration's lock is held, and its error goes to the screen,
    // whose reader may have gone.
    const Kitbase::Native::Os::NoCancel no_cancel;
    const Kitbase::Native::Os::NoBrokenPipe no_broken_pipe;
    // Local copies: a refresh() during the read or the parse cannot change the names this pull
    // uses.
    std::string name_now, logdir_now, file_now;
    {
        Kitbase::Native::Guard hold(names_lock_);
        name_now = DeviceInfoSnap::name();
        logdir_now = DeviceInfoSnap::logdir();
        file_now = DeviceInfoSnap::configfile();
    }
    std::string text, folder;
    const ConfigFile::Verdict verdict = ConfigFile::read(file_now, text, folder);
    if (verdict != ConfigFile::Verdict::read) {
        if (!ConfigFile::quiet(verdict))
            std::cerr << "error: " << ConfigFile::refusal(verdict, file_now, folder) << std::endl;
        return false;
    }
    std::istringstream in(text);
    // Succeeds only when the parse succeeds and the stream has reached its end, so a parse that
    // stops before the end of the text counts as a failure.
    return config.parse(in, name_now, logdir_now, file_now) && in.eof();
}

std::string EditableConfig::name() const
{
    // Each accessor copies its name under names_lock_ and returns it by value, so a concurrent
    // refresh() never shows a half-changed string.
    Kitbase::Native::Guard hold(names_lock_);
    return DeviceInfoSnap::name();
}

std::string EditableConfig::logext() const
{
    Kitbase::Native::Guard hold(names_lock_);
    return DeviceInfoSnap::logext();
}

std::string EditableConfig::logdir() const
{
    Kitbase::Native::Guard hold(names_lock_);
    return DeviceInfoSnap::logdir();
}

std::string EditableConfig::configfile() const
{
    Kitbase::Native::Guard hold(names_lock_);
    return DeviceInfoSnap::configfile();
}

void EditableConfig::refresh()
{
    Kitbase::Native::Guard hold(names_lock_);
    // Under the same lock as the accessors and pull's copy, so none of them sees the names
    // mid-change.
    DeviceInfoSnap::refresh();
}

// This word is what decide_by_summary reads back through ActivityRule::of_summary.
std::uint32_t EditableConfig::summarise(const Config& config) const { return ActivityRule::of(config).summary(); }

void EditableConfig::changed() { OffGateKeeper::close(); }

} // namespace Jotwell
