// ConfigFile: reading a configuration file by name. A configuration text
// can run commands and create files, so it is code: a file is run only
// when nobody but the process's own user or the superuser can have
// written it, and only a plain file of bounded size is read at all (a
// pipe, a device or a huge file would hold up the thread that reads).
//
// Thread-safe: nothing is shared between calls.
#pragma once

#include <cstddef>
#include <string>

namespace Jotwell {

class ConfigFile {
public:
    // Larger files are refused, not read.
    static constexpr std::size_t size_limit = 1024 * 1024;

    enum class Verdict {
        read,          // text holds the whole file
        missing,       // nothing by that name
        cannot_open,   // there, but not to be opened (permissions, ...)
        not_regular,   // a directory, pipe or device
        foreign_owner, // owned by another user
        writable_by_others,
        writable_by_group, // and the group is not the process's own
        too_large,
        read_error
    };

    // Reads the file at path (a library path) whole into text when it may
    // be run; otherwise text is left empty and the verdict says why. Never
    // waits for a writer: a pipe or device is refused, not read.
    static Verdict read(const std::string& path, std::string& text);

    // The error line's message for a verdict other than read, naming path
    // in the host's form: "/etc/p_trace.ini is writable by others, not
    // read".
    static std::string refusal(Verdict verdict, const std::string& path);
};

} // namespace Jotwell
