// The operating-system seam. Every call the library makes to the host goes
// through this interface; nothing outside this folder asks which operating
// system it runs on. os.cpp picks the POSIX or the Win32 back end.
//
// Paths given here are library paths (backslash-separated); each back end
// turns them into the host's form.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace Kitbase {
namespace Native {
namespace Os {

// Locks: re-entrant critical sections in caller-provided storage.
constexpr unsigned lock_storage_size = 64;
void lock_init(void* storage);
void lock_destroy(void* storage);
void lock_enter(void* storage);
void lock_leave(void* storage);
// Makes an initialised lock free again in a child process made by fork:
// the thread that held it in the parent does not exist there, and the
// lock's record of its owner no longer matches any thread. held_here says
// whether the forking thread held it (for checkers that keep their own
// record of holders).
void lock_renew(void* storage, bool held_here);

// Sleeping on a word, for locks kept in an atomic word of their own (the
// host's futex, or WaitOnAddress). wait_on sleeps while word holds seen:
// it returns at once when the word differs already, and otherwise after a
// wake for the word, or for no cause, so callers wait in a loop. A wake
// that finds nobody asleep is lost: a waker first changes the word, then
// wakes. Nothing to renew after fork: waiters are threads, which a child
// does not inherit.
void wait_on(const std::atomic<std::uint32_t>& word, std::uint32_t seen);
void wake_one_on(std::atomic<std::uint32_t>& word);
void wake_all_on(std::atomic<std::uint32_t>& word);

// Cancellation (POSIX threads' pthread_cancel): the functions of this
// layer for record and configuration files are never points where the
// calling thread may be cancelled, and the library holds cancellation off
// wherever else it might meet one (the program's filter and std::cout, the
// configuration's output), so that a thread is never cancelled with a lock
// of the library's held or a record half written. A cancel asked
// meanwhile is acted on at the thread's next cancellation point after
// that. hold_off_cancel gives the state to hand back to allow_cancel;
// nothing on hosts without such cancellation.
int hold_off_cancel();
void allow_cancel(int previous);

// Something held off for a scope: hold() gives what let_go() hands back.
template <int (*hold)(), void (*let_go)(int)>
class HeldOff {
public:
    HeldOff() : previous_(hold()) {}
    ~HeldOff() { let_go(previous_); }
    HeldOff(const HeldOff&) = delete;
    HeldOff& operator=(const HeldOff&) = delete;

private:
    int previous_;
};

using NoCancel = HeldOff<hold_off_cancel, allow_cancel>;

// Writing to standard output or error after their reader has gone (a pipe
// closed by the process at its other end) raises SIGPIPE on POSIX
// systems, which ends the process unless it is handled or ignored. The
// library's own output there (screen records, echo lines, a configuration
// text's lines) never does: for the guard's lifetime the signal is held
// back on the calling thread, and one that the guard's writes raised is
// taken away before it is let through; the write fails with EPIPE as
// usual. A SIGPIPE that was held back or pending already is left as it
// was. Nothing where there is no such signal.
int hold_off_broken_pipe();
void allow_broken_pipe(int held);

using NoBrokenPipe = HeldOff<hold_off_broken_pipe, allow_broken_pipe>;

// The calling thread's error codes as its own last failing call left them:
// errno, and on Windows the last-error code too. A trace statement keeps
// them across what the library does for it (a configuration file that is
// missing, a log file to be made, a write that fails), so that a program
// that traces between a failing call and its look at the error finds its
// own.
struct ErrorCodes {
    int c_library;       // errno
    unsigned long other; // GetLastError() on Windows; 0 elsewhere
};
ErrorCodes error_codes();
void set_error_codes(const ErrorCodes& codes);

// Keeps the calling thread's error codes for its lifetime. Inline: every
// active statement keeps them.
class ErrorCodesKept {
public:
    ErrorCodesKept() : where_(&errno), c_library_(*where_) { keep_other(); }
    ~ErrorCodesKept()
    {
        put_other_back();
        *where_ = c_library_;
    }
    ErrorCodesKept(const ErrorCodesKept&) = delete;
    ErrorCodesKept& operator=(const ErrorCodesKept&) = delete;

private:
#if defined(_WIN32)
    void keep_other() { other_ = error_codes().other; }
    void put_other_back() { set_error_codes(ErrorCodes{*where_, other_}); }
    unsigned long other_;
#else
    void keep_other() {}
    void put_other_back() {}
#endif
    int* const where_; // the thread's errno, which stays where it is
    const int c_library_;
};

// One turn of a spin-wait: tells the processor that this thread only
// waits for another one (the pause instruction on x86), so that it draws
// less power and lets a sibling hardware thread run. Nothing where the
// processor has no such hint. Never a system call.
void cpu_relax();

// Hooks run around fork(): prepare in the parent before the process is
// copied, parent and child afterwards, each in its own process, on the
// thread that called fork. The child's thread id and process id are
// forgotten before its hook runs. One set per process; setting them again
// replaces the set. Hosts without fork never call them.
using ForkHook = void (*)();
void set_fork_hooks(ForkHook prepare, ForkHook parent, ForkHook child);

// The calling thread's id. Cached per thread; a child process made by
// fork sees its own ids, not its parent's.
std::uint32_t thread_id();

// Thread-local slots.
bool tls_alloc(std::uint32_t& index);
void tls_free(std::uint32_t index);
void* tls_get(std::uint32_t index);
bool tls_set(std::uint32_t index, void* value);

// One pointer per thread kept for the library's own cheap reads (the
// routing of the thread's statements), cheaper than a slot: null in a new
// thread.
void* thread_hint();
void set_thread_hint(void* value);
// A second such pointer, as cheap: the thread's context, which ending
// scopes compare with the one they began in.
void* thread_mark();
void set_thread_mark(void* value);

// Wall-clock time as whole seconds since the epoch plus milliseconds.
void wall_clock(std::int64_t& seconds, int& milliseconds);
// Milliseconds on a clock that only moves forward, from an origin of the
// host's (usually the system's start): what lengths of time are measured
// on, since the wall clock may be set back or forward at any moment.
double steady_ms();
// Whole seconds of steady_ms from the cheapest such clock. It may lag
// steady_ms by a tick, never lead it: good only to tell that a time is
// certainly not reached yet.
std::int64_t coarse_steady_seconds();
// The cheapest clock the host has of whole seconds since the epoch, as a
// function for callers that cannot afford a call into this layer (the
// statements' off gate): called with null, it gives the seconds. It
// may lag wall_clock by a tick.
using CoarseClock = std::time_t (*)(std::time_t*);
CoarseClock coarse_clock();
// Seconds since the epoch of a UTC calendar time, carrying fields over;
// false for a time before the epoch or one the host cannot hold.
bool utc_seconds(const std::tm& in, std::int64_t& seconds);

// Files. Each takes library paths.
std::string host_path(const std::string& path);
bool remove_file(const std::string& path);
bool make_directory(const std::string& path);
bool copy_new_file(const std::string& from, const std::string& to);

// Files written in records, as log files are. A handle is a small
// non-negative number; -1 stands for none. Handles are not inherited by
// child processes. On Windows the files are in text mode: each '\n' written
// reaches the file as CR LF.
enum class FileError {
    none,
    exists,    // create_new_file: the path is taken
    no_space,  // the disk is full
    too_large, // the file would pass the size the process may write
    gone,      // reopen_file: the path no longer names the file made;
               // write_file: the handle is no longer open
    other      // anything else: missing directory, no permission, ...
};
// Which file a handle is on, whatever its name: a file made anew under the
// same name, or a link put in its place, has another identity. A file
// system may give a deleted file's number to the next file made, so for a
// closed file close_file notes what a newcomer under its name would not
// share (its size; on POSIX also the time of its last change of status),
// and reopen_file compares it. Nothing is held while the file is closed.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    // The open handle is one of the library's below the soft limit (see
    // below); close_file lets go of its place.
    bool below_limit = false;
    bool closed_noted = false;
    std::uint64_t closed_size = 0;
    std::int64_t closed_change = 0;
    // The file's name in host form where that differs from the library's,
    // made once when the file is, so that file_is_named builds none.
    std::string host_name;
};
// The handles of files written in records take no number a file of the
// program's may get: on POSIX they sit above the soft RLIMIT_NOFILE, which
// the library raises for the moment it puts one there, so that a program
// that closes every descriptor it finds (as daemons do) and opens files of
// its own never gets one of their numbers, and has every number its limit
// allows for itself. Where the hard limit leaves no room (or the soft one
// is above 65,536), a handle goes near the top of the numbers below the
// limit (and below 4,096), which a program gets only once it holds nearly
// all of them; the library holds at most a quarter of the numbers below
// the limit, and a file it would need more for is not opened (EMFILE,
// other). One handle per open file, none per closed one.
//
// Creates path for writing; refuses (exists) when it is already there, a
// link included, so that nothing existing is ever truncated or written
// through. identity is the new file's.
int create_new_file(const std::string& path, FileIdentity& identity, FileError& error);
// Opens the file made by create_new_file again, at its end: never creates,
// never follows a link, and refuses (gone) when path names another file
// than identity, or none.
int reopen_file(const std::string& path, FileIdentity& identity, FileError& error);
// Opens path for writing at its end, creating it when missing; never
// truncates. identity is the file's.
int open_append_file(const std::string& path, FileIdentity& identity, FileError& error);
// False when path no longer names the file of identity (deleted, renamed
// away, replaced, or its folder renamed away); the open handle would then
// write where no reader looks.
bool file_is_named(const std::string& path, const FileIdentity& identity);
// False when handle is no longer on the file of identity: the program
// closed it, and may have opened a file of its own under the same number.
// A handle found elsewhere is never written or closed again.
bool file_is_handle(int handle, const FileIdentity& identity);
// The size no file of this process may pass (the soft RLIMIT_FSIZE); the
// largest number when there is no such limit. Read when a file is opened.
std::uint64_t file_size_limit();
// True where each '\n' written to a file of records, or to the standard
// output, reaches it as CR LF (text mode); false where it stays a bare LF.
bool line_end_has_cr();
// A write past the process's file size limit raises SIGXFSZ on POSIX
// systems, which ends the process unless it is caught or ignored, and the
// program may lower the limit at any moment. While the program leaves the
// signal at its default, the library ignores it from the first record file
// it opens, so that such a write fails (too_large) and loses its record
// only; restore puts the default back if the signal is still ignored then.
// Nothing where there is no such signal.
void ignore_file_size_signal();
void restore_file_size_signal();
// What became of a write that failed.
struct WriteFailure {
    FileError error = FileError::none;
    // Even cutting back what the write put in the file failed: the file
    // ends in a fragment.
    bool torn = false;
};
// Appends all size bytes, in one call when the system takes them; resumes
// after interruptions and partial writes. A write that would make the file
// pass size_limit writes nothing (too_large), so the process is never
// signalled for it. False when some could not be written; failure says
// why, and what a partial write put in the file is cut off again, so the
// file ends where it ended before (unless torn).
bool write_file(int handle, const char* data, std::size_t size, std::uint64_t size_limit, WriteFailure& failure);
// Closes handle; with an identity, notes what reopen_file will compare,
// and leaves a handle that is no longer on that file alone.
void close_file(int handle, FileIdentity* identity = nullptr);

#if defined(JOTWELL_TEST_SEAMS)
// Test hooks of the file functions above, in the manner of a mock of the
// system: a fault to act out, and a count of the writes handed down. Only
// the tests' build of the library has them; the shipped one asks nothing
// before it calls the system.
enum class FileFault {
    none,
    open_refused,     // every create or open fails (other)
    name_taken,       // every create_new_file fails (exists)
    disk_full,        // every write fails (no_space), writing nothing
    short_write,      // every write puts half its bytes in the file, then fails (no_space)
    short_write_stuck // as short_write, and cutting the half off fails too
};
void set_file_fault_for_test(FileFault fault);
// Called by write_file before it writes (null: nothing), on the writing
// thread: what a test makes happen in the middle of a write.
void set_file_write_hook_for_test(void (*hook)());
// Calls of write_file since the process started, whatever came of them.
std::uint64_t file_writes();
#endif

// Files read whole, as configuration files are: texts that can run
// commands, so the caller wants to know who may have written them.
struct FileFacts {
    bool regular; // a plain file: not a directory, pipe or device
    // On a file system whose files the kernel makes up as they are read
    // (procfs, sysfs and their kind): root owns them, yet their text can
    // be another process's, such as its command line.
    bool pseudo;
    // Owned by the superuser, or by the process's effective user; in a
    // process with raised rights (below) only when that user is the raised
    // one, not the caller's own.
    bool owner_trusted;
    bool writable_by_group;  // its group may write it, and that group is not the process's effective group
    bool writable_by_others; // everyone may write it
    // Its access list (POSIX ACL; a Windows DACL) lets another user or
    // group write it, append to it or take it over. On Windows the owner,
    // SYSTEM and the Administrators may.
    bool shared_by_access_list;
    std::uint64_t size; // in bytes
};
enum class OpenRefusal {
    none,
    missing,       // nothing by that name
    link,          // the name is a symbolic link, which is never followed
    caller_chosen, // see caller_chosen_path
    other          // there, but not to be opened (permissions, ...)
};
// Opens path for reading without waiting for anything and without
// following a link at its end: a pipe with no writer or a device opens at
// once (and is then seen not to be regular). Returns a handle for
// read_file and close_file, or -1 and why. The facts are the handle's, so
// the file judged is the file read.
int open_read_file(const std::string& path, FileFacts& facts, OpenRefusal& refusal);
// Reads up to size bytes; the count read, 0 at the end, -1 on a read
// error. Resumes after interruptions.
long read_file(int handle, char* data, std::size_t size);

// Why a folder on the way from a file up to the root lets someone else
// than the process's trusted users (see FileFacts::owner_trusted) put
// another file in the file's place.
enum class FolderFault {
    none,
    foreign_owner,
    writable_by_group, // and that group is not the process's effective group
    writable_by_others,
    shared_by_access_list,
    unknown // it cannot be examined
};
// Walks the folders that hold path, the file open on handle, from the
// innermost up to the root, both as path names them and as they really
// are once links are resolved; the first fault found names its folder, in
// the host's form. A folder others may write is sound only when it is
// sticky (they cannot rename or delete what is not theirs) and its entry
// on the way is a trusted user's own; the file itself then must have no
// other name either, which a hard link planted there would give it.
// Windows leaves folders to their access lists: none there.
FolderFault unsafe_folder(const std::string& path, int handle, std::string& folder);

// Where output_file and error_file write: a regular file of the process's
// own, emptied when it is opened and written at its end. Never through a
// link or into a file that has other names; never waits for a pipe's
// reader.
enum class OutputRefusal {
    none,
    link,          // the name is a symbolic link
    not_regular,   // a directory, pipe or device
    foreign_owner, // another user's file, which is never emptied
    other_names,   // it has hard links, which may be another user's way to it
    caller_chosen, // see caller_chosen_path
    cannot_open    // the system refused: a missing folder, no permission, ...
};
// Returns a handle for write_file and close_file, or -1 and why.
int open_output_file(const std::string& path, OutputRefusal& refusal);

// A new file is never writable by group or others, whatever the process's
// umask (a stricter umask still applies): log and output files are made
// rw-r--r--, folders rwxr-xr-x.

// True when the process was started with rights its caller does not have
// (set-user-ID, set-group-ID or file capabilities): then the caller's
// environment and files must not steer it.
bool raised_rights();

// True when the process has raised rights and path is relative: it names
// a file in the working folder, which the caller chose. The file functions
// above refuse such a path (caller_chosen; FileError::other for the record
// files), so that such a process reads and makes only the files it named
// itself from the root.
bool caller_chosen_path(const std::string& path);

#if defined(_WIN32)
// Whether a file with this security descriptor (a SECURITY_DESCRIPTOR)
// lets anyone but its owner, SYSTEM and the Administrators write it,
// append to it, or change its access list or owner: an access list that
// is missing lets everyone; allowing entries that are only inherited
// grant nothing on the file itself.
bool access_list_lets_others_write(const void* security_descriptor);
#endif

// The current process's id; cached, and right again in a forked child.
int process_id();

// Bounded formatting: always NUL-terminated when size > 0; the text's
// length, or -1 when it did not fit.
int format(char* buf, unsigned size, const char* format, va_list args);
// Whether format() gives ISO C's text for what Portable::format_text
// formats itself (d i u x X o c s and %% with flags, width, precision and
// the lengths hh h l ll z j t). Where it does not, format_text hands every
// format to format(), so that the text stays the C library's.
bool format_follows_iso_c();

// The C runtime's argument vector, argument 0 in library form. False when
// the runtime keeps none.
bool program_arguments(std::vector<std::string>& args);
// The program file's full path in library form; empty if unknown.
std::string program_path();

// Whether stream is an interactive terminal (a console on Windows), which
// acts on the control characters written to it. False for files and pipes.
bool is_terminal(std::FILE* stream);

// Reading a stream as it grows (a pipe, a terminal, a file still being
// written), beneath its C buffer: a stream read this way must not also be
// read through stdio.
//
// Waits up to wait_ms for stream to have bytes to read or to reach its
// end: true then, false when nothing came in time. A regular file is
// always ready (its end is found by reading).
bool wait_readable(std::FILE* stream, int wait_ms);
// Reads up to size bytes, no more than the stream has now unless it has
// none (then it waits for some): the count read, 0 at the end, -1 on a
// read error. Resumes after interruptions.
long read_some(std::FILE* stream, char* data, std::size_t size);

// Files read by a reader that must not trust them: found in a folder
// others may write, or followed by name while they are replaced, cut short
// or deleted under it.
struct FileStatus {
    enum class Kind { regular, directory, pipe, link, other };
    Kind kind = Kind::other;
    // Together the file's identity: another file made under the same name,
    // or a link put in its place, has another.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t owner = -1; // the owning user's id; -1 where the host keeps none
};
// The status of what path names: of a link itself unless follow_link.
// False when it cannot be seen; missing then says whether nothing is there
// by that name.
bool path_status(const std::string& path, bool follow_link, FileStatus& status, bool& missing);
// The status of the file stream is open on, as it is now.
bool stream_status(std::FILE* stream, FileStatus& status);
// Opens path for reading without waiting for anything: a FIFO with no
// writer opens at once, and its reads then wait for one as a pipe's do.
// Null when it cannot be opened: error says why, missing whether nothing
// is there by that name. status is the opened file's.
std::FILE* open_read_stream(const std::string& path, FileStatus& status, std::string& error, bool& missing);
// The user the process acts as; -1 where the host has no user ids.
std::int64_t effective_user();
// A user's name for messages; empty when it has none the host knows.
std::string user_name(std::int64_t user);

// Change notices for one directory: files created, written, renamed or
// removed in it. Returns a handle for wait_for_change and unwatch_directory,
// or -1 when the host cannot watch it (then the caller looks again now and
// then). The handle is used by one thread at a time.
std::intptr_t watch_directory(const std::string& path);
// Waits up to wait_ms for a change since the last wait: true when one came
// (or may have); false when the time ran out or a signal came first.
bool wait_for_change(std::intptr_t watch, int wait_ms);
void unwatch_directory(std::intptr_t watch);

char** environment_block();
// False when the variable is unset.
bool get_environment(const std::string& name, std::string& value);

// Facts about the build for the configuration language. os_name is the
// family ("MSWin32", "linux", ...).
struct BuildFacts {
    bool win32;
    bool unix_like;
    bool linux_kernel;
    bool apple;
    bool solaris;
    bool aix;
    bool hpux;
    const char* os_name;
    // The compiler, the macro expression its version comes from, and that
    // version in decimal ("MsDev", "_MSC_VER", 1310).
    const char* compiler;
    const char* compiler_version_macro;
    long compiler_version;
};
BuildFacts build_facts();

} // namespace Os
} // namespace Native
} // namespace Kitbase
