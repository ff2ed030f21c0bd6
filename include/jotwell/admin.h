// Administration of the trace services: the activity filter, the
// configuration record, the re-reading of the configuration file and the
// service's names.
//
// Every function acts on the trace service that serves the calling thread:
// the default one, or a device's inside a WithDevice scope. Any thread may
// call them. Before the library's start and after its stop they do nothing
// and the getters return default values.
#pragma once

#include <jotwell/config.h>
#include <jotwell/export.h>
#include <jotwell/importance.h>
#include <jotwell/logger.h>
#include <jotwell/simpletime.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Jotwell {

namespace Context {
class Data;
}

namespace Admin {

// Decides for each statement whether it is written. The default answers
// true for severity 3 or more, else when the configuration is active and
// the level reaches the threshold's level. A program installs its own by
// deriving; an installed filter runs under its service's filter mutex, the
// default one on any number of threads at once.
class JOTWELL_API IsActive {
public:
    IsActive() {}
    IsActive(const IsActive&) {}
    IsActive& operator=(const IsActive&) { return *this; }
    virtual ~IsActive();

    // data is the calling thread's context, null when it has none.
    virtual bool operator()(const Importance& importance, Logger::Tag tag, const Config& config,
                            Context::Data* data) const;
};

// Installs filter, which the service then asks for every statement but
// Close statements; a null pointer restores the default filter. The
// previous filter is deleted.
JOTWELL_API void is_active(std::unique_ptr<const IsActive> filter);

// Edits of the configuration record. Each switches the re-reading of the
// configuration file off; when it was on, the record first returns to its
// default values, so the edit applies on top of those.
JOTWELL_API void active(bool on);
JOTWELL_API void importance(const Importance& threshold);
JOTWELL_API void size(unsigned int records_per_file);
JOTWELL_API void keep(bool keep_files);
JOTWELL_API void config(const Config& record);

// The current record (re-reading the file first when that is due, unless
// another thread is reading it: then the record as it is).
JOTWELL_API Config config();
// Runs text as configuration language on the record (re-reading goes off
// and stays off). False, with the record unchanged, for a faulty text; the
// language's error line goes to its error destination. The text runs on a
// copy of the record while the service's statements go on; its result then
// replaces the record, over any edit another thread made meanwhile.
JOTWELL_API bool config(const std::string& text);

// Re-reading of the configuration file: switching it off puts the record
// back to its defaults; switching it on makes the next statement read the
// file.
JOTWELL_API void pullable(bool on);
JOTWELL_API bool pullable();
// Sets the period (a negative one is zero: every statement re-reads) and
// switches re-reading on.
JOTWELL_API void period(const SimpleTime::Duration& period);
JOTWELL_API SimpleTime::Duration period();

// How many of the service's records were numbered but could not be written
// whole (a full disk, a file-size limit, a file that could not be made);
// their ranks stay missing in the log files. Waits for a statement of
// another thread on the same service to end.
JOTWELL_API std::uint64_t lost_records();

// The service's names. Getters wait for a statement of another thread on
// the same service to end.
JOTWELL_API std::string name();
JOTWELL_API std::string logext();
JOTWELL_API std::string logdir();
JOTWELL_API std::string configfile();
// Each setter starts a new log file with the new name. "log" gives text
// records, "xml" XML documents; anything else gives the default (xml with
// VX_TRACE_XML=1, else log). An empty directory or file name falls back to
// the environment and the defaults. logext and logdir leave re-reading
// off; configfile switches it on, so the new file is read at the next
// statement.
JOTWELL_API void logext(const std::string& extension);
JOTWELL_API void logdir(const std::string& directory);
JOTWELL_API void configfile(const std::string& path);

} // namespace Admin
} // namespace Jotwell
