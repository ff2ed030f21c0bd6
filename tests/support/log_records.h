// Records written straight through a log file, as the trace service
// writes them, and file faults acted out by the native layer for a scope.
#pragma once

#include "jotwell/logfile/log_file.h"
#include "jotwell/runtime/logger_access.h"
#include "kitbase/native/os.h"

#include <jotwell/context.h>

#include <ostream>
#include <string>

namespace test_support {

// Writes one record of text through lf; nested_lost marks it as one whose
// nested statement was lost.
inline void write_record(Jotwell::LogFile& lf, const Jotwell::Logger& l, unsigned rank, const std::string& text,
                         bool nested_lost = false)
{
    std::ostream* s = lf.begin_message(l, rank);
    if (s) *s << text;
    lf.nested_trace_lost = nested_lost;
    lf.end_message(l, rank);
}

// The same for a statement of importance imp and kind tag: the thread's
// context d moves as the writers move it.
inline void write_record(Jotwell::LogFile& lf, const Jotwell::Importance& imp, Jotwell::Logger::Tag tag,
                         const Jotwell::Config& c, Jotwell::Context::Data* d, unsigned rank, const std::string& text,
                         bool nested_lost = false)
{
    write_record(lf, Jotwell::LoggerAccess::make_value(imp, tag, c, d), rank, text, nested_lost);
}

// Makes the native file functions act out a fault until clear() or the end
// of the scope, however the test ends.
class FileFault {
public:
    explicit FileFault(Kitbase::Native::Os::FileFault fault = Kitbase::Native::Os::FileFault::none) { set(fault); }
    ~FileFault() { clear(); }
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;

    void set(Kitbase::Native::Os::FileFault fault) { Kitbase::Native::Os::set_file_fault_for_test(fault); }
    void clear() { set(Kitbase::Native::Os::FileFault::none); }
};

} // namespace test_support
