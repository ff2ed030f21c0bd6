// Log file names.
#include "jotwell/logfile/log_file_namer.h"

#include "jotwell/env/service_names.h"

#include <jotwell/kitbase/portable.h>

#include <locale>
#include <sstream>

namespace Jotwell {

LogFileNamer::LogFileNamer(DeviceInfo* info) : info_(info), opened_at_(SimpleTime::clock().now()) {}

std::string LogFileNamer::make_name()
{
    opened_at_ = SimpleTime::clock().now();
    return name_at(opened_at_);
}

std::string LogFileNamer::next_name()
{
    opened_at_ += SimpleTime::Duration::Millisecond;
    return name_at(opened_at_);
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

    // An empty directory is the working directory, not the root.
    return ServiceNames::in_directory(info_->logdir(), file.str());
}

} // namespace Jotwell
