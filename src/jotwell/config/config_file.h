// ConfigFile: reading a configuration file by name. A configuration text
// can run commands and create files, so it is code: a file is run only
// when nobody but the process's own user or the superuser can have
// written it or put it where it is, and only a plain file of bounded size
// on a real file system is read at all (a pipe, a device or a huge file
// would hold up the thread that reads; a file the kernel makes up, such as
// another process's command line, says what its maker wants).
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
        caller_chosen, // a relative path in a process with raised rights
        link,          // a symbolic link, never followed
        cannot_open,   // there, but not to be opened (permissions, ...)
        not_regular,   // a directory, pipe or device
        pseudo_file,   // on procfs, sysfs or their kind
        foreign_owner, // owned by another user
        writable_by_others,
        writable_by_group,     // and the group is not the process's own
        shared_by_access_list, // its access list lets another user or group write it
        // A folder on its way up to the root lets another user replace it;
        // the folder is named beside the verdict.
        folder_foreign_owner,
        folder_writable_by_others,
        folder_writable_by_group,
        folder_shared_by_access_list,
        folder_unknown, // it could not be examined
        too_large,
        read_error
    };

    // Reads the file at path (a library path) whole into text when it may
    // be run; otherwise text is left empty and the verdict says why, and
    // for a folder's fault folder names it (in the host's form). Never
    // waits for a writer: a pipe or device is refused, not read. The file
    // judged is the file read: both go through one handle.
    static Verdict read(const std::string& path, std::string& text, std::string& folder);

    // The error line's message for a verdict other than read, naming path
    // in the host's form: "/etc/p_trace.ini is writable by others, not
    // read"; for a folder's fault, "/srv/p/p_trace.ini is in /srv, which is
    // writable by others, not read".
    static std::string refusal(Verdict verdict, const std::string& path, const std::string& folder);

    // Whether a refusal is worth a line: a missing file is the usual case
    // of a service nobody configured, and a process with raised rights
    // does not look where its caller stands.
    static bool quiet(Verdict verdict) { return verdict == Verdict::missing || verdict == Verdict::caller_chosen; }
};

} // namespace Jotwell
