// Log file names.
#include "jotwell/logfile/log_file_namer.h"

#include "jotwell/env/service_names.h"

#include "simpletime/steady_clock.h"

#include <jotwell/kitbase/portable.h>

#include <locale>
#include <new>
#include <sstream>

namespace Jotwell {

LogFileNamer::LogFileNamer(DeviceInfo* info)
    : info_(info), opened_at_(SimpleTime::clock().now()), named_steady_(SimpleTime::steady_now()), named_(false)
{
}

namespace {

// 0000-01-01 00:00:00 UTC, where the four digits of a name's year begin.
SimpleTime::PhysicalTime year_0()
{
    SimpleTime::PhysicalTime t;
    t -= SimpleTime::Duration::Millisecond * 62167219200000.0;
    return t;
}

} // namespace

// A clock before the year 0000 names files from its first moment on, a
// millisecond apart; after 9999 the year takes all its digits.
std::string LogFileNamer::make_name()
{
    SimpleTime::PhysicalTime t = SimpleTime::clock().now();
    const SimpleTime::PhysicalTime earliest = year_0();
    if (!(earliest < t)) t = earliest;
    SimpleTime::PhysicalTime after_last = opened_at_;
    after_last += SimpleTime::Duration::Millisecond;
    if (named_ && t < after_last) t = after_last;
    opened_at_ = t;
    named_steady_ = SimpleTime::steady_now();
    named_ = true;
    return name_at(opened_at_);
}

std::string LogFileNamer::next_name()
{
    opened_at_ += SimpleTime::Duration::Millisecond;
    return name_at(opened_at_);
}

bool LogFileNamer::may_name_again() const
{
    return !(SimpleTime::steady_now() + -named_steady_ < SimpleTime::Duration::Millisecond);
}

std::string LogFileNamer::name_at(const SimpleTime::PhysicalTime& t) const
{
    const std::string ext = info_->logext();
    const Kitbase::Portable::Process process;
    const std::string p = process.name();
    const std::string n = info_->name();

    SimpleTime::UtcTime::Separator sep;
    sep.date = sep.dateTime = sep.time = sep.fraction = '_';
    std::ostringstream file;
    file.imbue(std::locale::classic()); // digits only, whatever the program's locale
    file << (p == n ? n : p + "_" + n) << '_' << process.id() << '_';
    SimpleTime::UtcTime(t).print(file, sep);
    file << "_trace." << ext;
    // A stream that found no memory has dropped characters: a name cut
    // short would be another file's.
    if (!file) throw std::bad_alloc();

    // An empty directory is the working directory, not the root.
    return ServiceNames::in_directory(info_->logdir(), file.str());
}

} // namespace Jotwell
