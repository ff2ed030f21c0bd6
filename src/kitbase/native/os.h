// The operating-system seam. Every call the library makes to the host goes
// through this interface; nothing outside this folder asks which operating
// system it runs on. os.cpp picks the POSIX or the Win32 back end.
//
// Paths given here are library paths (backslash-separated); each back end
// turns them into the host's form.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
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

// One pointer per thread kept for the library's own quick reads (the
// routing of the thread's statements), cheaper than a slot: null in a new
// thread.
void* thread_hint();
void set_thread_hint(void* value);

// Wall-clock time as whole seconds since the epoch plus milliseconds.
void wall_clock(std::int64_t& seconds, int& milliseconds);
// Whole seconds since the epoch from the cheapest clock the host has. It
// may lag wall_clock by a tick; good only to tell that a time is certainly
// not reached yet.
std::int64_t coarse_seconds();
// UTC breakdown of seconds since the epoch; false when out of range.
bool utc_breakdown(std::int64_t seconds, std::tm& out);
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
    exists,     // create_new_file: the path is taken
    no_space,   // the disk is full
    other       // anything else: missing directory, no permission, ...
};
// Creates path for writing; refuses (exists) when it is already there, so
// that nothing existing is ever truncated.
int create_new_file(const std::string& path, FileError& error);
// Opens path for writing at its end, creating it when missing; never
// truncates.
int open_append_file(const std::string& path, FileError& error);
// Hands all size bytes to the system, in one call when the system takes
// them; resumes after interruptions and partial writes. False when some
// could not be written; error says why.
bool write_file(int handle, const char* data, std::size_t size, FileError& error);
void close_file(int handle);

// Test hooks of the file functions above, in the manner of a mock of the
// system: a fault to act out, and a count of the writes handed down. The
// library never sets a fault.
enum class FileFault {
    none,
    open_refused,   // every create or open fails (other)
    name_taken,     // every create_new_file fails (exists)
    disk_full       // every write fails (no_space), writing nothing
};
void set_file_fault_for_test(FileFault fault);
// Calls of write_file since the process started, whatever came of them.
std::uint64_t file_writes();

// The current process's id; cached, and right again in a forked child.
int process_id();

// Bounded formatting: always NUL-terminated when size > 0; the text's
// length, or -1 when it did not fit.
int format(char* buf, unsigned size, const char* format, va_list args);

// The C runtime's argument vector, argument 0 in library form. False when
// the runtime keeps none.
bool program_arguments(std::vector<std::string>& args);
// The program file's full path in library form; empty if unknown.
std::string program_path();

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
