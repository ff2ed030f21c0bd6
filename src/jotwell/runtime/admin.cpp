// The administration functions: each acts on the trace service of the
// calling thread.
#include <jotwell/admin.h>

#include "jotwell/runtime/logos.h"

#include <jotwell/context.h>

#include <sstream>

namespace Jotwell {
namespace Admin {

namespace {

using Edit = EditableConfig::Holder::Edit;

Logos* current() { return Context::get_logos(Context::get_data()); }

// The service's statement lock for a scope.
class Hold {
public:
    explicit Hold(Logos* logos) { lock_.take(logos); }
    ~Hold() { lock_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    LogosLock lock_;
};

// Sets one name, starts a new log file, and refreshes the configuration's
// copy of the names; re-reading ends as pullable says.
void change_name(const std::optional<std::string>& logext, const std::optional<std::string>& logdir,
                 const std::optional<std::string>& configfile, bool pullable)
{
    Logos* logos = current();
    if (!logos) return;
    Hold hold(logos);
    logos->update_names(logext, logdir, configfile);
    Edit edit(logos->config());
    logos->config().refresh();
    edit.set_pullable(pullable);
}

template <class Read>
std::string read_name(Read read)
{
    Logos* logos = current();
    if (!logos) return std::string();
    Hold hold(logos);
    return read(logos->info());
}

template <class Change>
void edit_record(Change change)
{
    Logos* logos = current();
    if (!logos) return;
    Edit edit(logos->config());
    change(edit);
}

EditableConfig::Holder::State snapshot()
{
    Logos* logos = current();
    if (logos) return logos->config().snapshot();
    return EditableConfig::Holder::State{Config(), false, SimpleTime::Duration::Zero, SimpleTime::Duration::Zero};
}

} // namespace

void is_active(std::unique_ptr<const IsActive> filter)
{
    if (Logos* logos = current()) logos->install_filter(std::move(filter));
}

void active(bool on)
{
    edit_record([&](Edit& e) { e.value().active = on; });
}

void importance(const Importance& threshold)
{
    edit_record([&](Edit& e) { e.value().importance = threshold; });
}

void size(unsigned int records_per_file)
{
    edit_record([&](Edit& e) { e.value().size = records_per_file; });
}

void keep(bool keep_files)
{
    edit_record([&](Edit& e) { e.value().keep = keep_files; });
}

void config(const Config& record)
{
    edit_record([&](Edit& e) { e.value() = record; });
}

Config config() { return snapshot().value; }

bool config(const std::string& text)
{
    Logos* logos = current();
    if (!logos) return false;
    // The text may run a command or wait on a file: it runs on a copy of
    // the record under no lock of the service, as the re-reading does, so
    // that the service's statements go on meanwhile; the locks are held
    // only to take the names and the record, and to put the result in.
    Config working;
    std::string name, logdir, configfile;
    {
        Hold hold(logos);
        logos->update_names(std::nullopt, std::nullopt, std::nullopt);
        Edit edit(logos->config()); // re-reading goes off here
        logos->config().refresh();
        const LogosInfo& info = logos->info();
        name = info.name();
        logdir = info.logdir();
        configfile = info.configfile();
        working = edit.value();
    }
    std::istringstream in(text);
    if (!working.parse(in, name, logdir, configfile)) return false;
    Edit edit(logos->config());
    edit.value() = working;
    return true;
}

void pullable(bool on)
{
    edit_record([&](Edit& e) { e.set_pullable(on); });
}

bool pullable() { return snapshot().pullable; }

void period(const SimpleTime::Duration& d)
{
    edit_record([&](Edit& e) { e.set_period(d); });
}

SimpleTime::Duration period() { return snapshot().period; }

std::uint64_t lost_records()
{
    Logos* logos = current();
    if (!logos) return 0;
    Hold hold(logos);
    return logos->lost_records();
}

std::string name()
{
    return read_name([](const LogosInfo& info) { return info.name(); });
}

std::string logext()
{
    return read_name([](const LogosInfo& info) { return info.logext(); });
}

std::string logdir()
{
    return read_name([](const LogosInfo& info) { return info.logdir(); });
}

std::string configfile()
{
    return read_name([](const LogosInfo& info) { return info.configfile(); });
}

void logext(const std::string& extension) { change_name(extension, std::nullopt, std::nullopt, false); }
void logdir(const std::string& directory) { change_name(std::nullopt, directory, std::nullopt, false); }
void configfile(const std::string& path) { change_name(std::nullopt, std::nullopt, path, true); }

} // namespace Admin
} // namespace Jotwell
