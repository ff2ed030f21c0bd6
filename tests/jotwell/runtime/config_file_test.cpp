// Which configuration files a trace service reads, and how: only a plain
// file of bounded size on a real file system, never through a link, that
// nobody but the process's own user or the superuser can have written (by
// its mode, its access list or its folders); read without holding up the
// other threads; and in a process started with raised rights, never one
// its caller named or chose the folder of.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

const std::string turns_tracing_on = "active = true;\n";

class ConfigFileTest : public ServiceTest {
protected:
    // Opens the service on file, takes a snapshot (which reads it) and
    // tells whether the file was run; err is what reached standard error.
    bool run_service_on(const std::filesystem::path& file, std::string& err)
    {
        open_service("svc", "log", std::string(), test_support::library_path(file), true);
        test_support::CaptureStreams capture;
        const bool active = Admin::config().active;
        err = capture.err();
        close_service();
        return active;
    }

    // The error line that refuses file.
    static std::string refused(const std::filesystem::path& file, const std::string& why)
    {
        return "error: " + file.string() + why + "\n";
    }
};

#if !defined(_WIN32)
const uid_t nobody = 65534;
const gid_t nogroup = 65534;

// Gives path an access list entry with setfacl (package acl); false when
// that cannot be done here.
bool set_access_list(const std::filesystem::path& path, const std::string& entries)
{
    const std::string command = "setfacl -m '" + entries + "' '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

bool have_setfacl() { return std::system("command -v setfacl >/dev/null 2>&1") == 0; }
#endif

} // namespace

TEST_F(ConfigFileTest, OnlyAPlainFileOfBoundedSizeIsRead)
{
    const std::size_t limit = 1024 * 1024;
    const std::string padding = "# " + std::string(limit - turns_tracing_on.size() - 3, 'x') + "\n";
    enum Kind { plain, directory, fifo, missing };
    const struct {
        const char* what;
        Kind kind;
        std::string text;
        const char* why; // null: the file is run
    } cases[] = {
        {"a plain file", plain, turns_tracing_on, nullptr},
        {"exactly the size limit", plain, padding + turns_tracing_on, nullptr},
        {"one byte over the limit", plain, padding + " " + turns_tracing_on, " is larger than 1048576 bytes, not read"},
        {"a directory", directory, "", " is not a regular file, not read"},
        {"a FIFO nobody writes to", fifo, "", " is not a regular file, not read"},
        {"no file at all", missing, "", ""},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = dir / "svc_trace.ini";
        std::filesystem::remove_all(file);
        switch (c.kind) {
        case plain: test_support::write_file(file, c.text); break;
        case directory: std::filesystem::create_directory(file); break;
        case fifo:
#if defined(_WIN32)
            continue;
#else
            ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
            break;
#endif
        case missing: break;
        }
        if (c.kind == plain) {
            ASSERT_EQ(c.text.size() > limit, c.why != nullptr) << c.what;
        }
        std::string err;
        const bool ran = run_service_on(file, err);
        EXPECT_EQ(c.why == nullptr, ran) << c.what;
        // A missing file is the quiet, usual case; every refusal says why.
        const std::string expected = c.why == nullptr || *c.why == '\0' ? "" : refused(file, c.why);
        EXPECT_EQ(expected, err) << c.what;
    }
}

TEST_F(ConfigFileTest, AFileOthersCanWriteIsNotRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: who may write a file is its access list's business, not judged here";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    const gid_t own_group = ::getegid();
    ASSERT_NE(own_group, nogroup) << "the test needs a group other than its own";
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t folder;   // the folder the file is in
        const char* why; // null: the file is run
    } cases[] = {
        {"the process's own file", 0, own_group, 0644, 0755, nullptr},
        {"its own file in a folder everyone may write", 0, own_group, 0644, 01777, nullptr},
        {"writable by the process's own group", 0, own_group, 0664, 0755, nullptr},
        {"writable by another group", 0, nogroup, 0664, 0755, " is writable by its group, not read"},
        {"writable by others", 0, own_group, 0666, 0755, " is writable by others, not read"},
        {"another user's file", nobody, nogroup, 0644, 0755, " is owned by another user, not read"},
        {"another user's, in a folder everyone may write", nobody, nogroup, 0600, 01777,
         " is owned by another user, not read"},
        {"another user's, writable by all", nobody, nogroup, 0666, 01777, " is owned by another user, not read"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::filesystem::path folder = dir / ("folder" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folder));
        const std::filesystem::path file = folder / "svc_trace.ini";
        test_support::write_file(file, turns_tracing_on);
        ASSERT_EQ(0, ::chown(file.c_str(), c.owner, c.group)) << c.what;
        ASSERT_EQ(0, ::chmod(file.c_str(), c.mode)) << c.what;
        std::string err;
        const bool ran = run_service_on(file, err);
        EXPECT_EQ(c.why == nullptr, ran) << c.what;
        EXPECT_EQ(c.why ? refused(file, c.why) : "", err) << c.what;
    }
#endif
}

TEST_F(ConfigFileTest, ALinkOrAFileTheKernelMakesUpIsNotRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links and procfs are POSIX cases";
#else
    const std::filesystem::path good = dir / "good_trace.ini";
    test_support::write_file(good, turns_tracing_on);
    const std::filesystem::path link = dir / "svc_trace.ini";
    const struct {
        const char* what;
        std::filesystem::path file;
        const char* target; // where the link leads; null: no link is made
        const char* why;
    } cases[] = {
        {"a link to a file that would be run", link, "good_trace.ini", " is a symbolic link, not read"},
        {"a link that leads nowhere", link, "nothing_trace.ini", " is a symbolic link, not read"},
        {"a procfs file", "/proc/version", nullptr, " is on a pseudo file system (procfs, sysfs, ...), not read"},
        // Root owns it, but its text is whatever the process was started with.
        {"a process's command line", "/proc/self/cmdline", nullptr,
         " is on a pseudo file system (procfs, sysfs, ...), not read"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(link);
        if (c.target) std::filesystem::create_symlink(c.target, link);
        ASSERT_TRUE(c.target || std::filesystem::exists(c.file)) << c.what;
        std::string err;
        EXPECT_FALSE(run_service_on(c.file, err)) << c.what;
        EXPECT_EQ(refused(c.file, c.why), err) << c.what;
    }
#endif
}

TEST_F(ConfigFileTest, AFileAnotherUserMayWriteThroughItsAccessListIsNotRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX access lists; Windows' are tested on descriptors in native_test";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "access lists naming other users and groups are set up as root";
    if (!have_setfacl()) GTEST_SKIP() << "setfacl (package acl) is not installed";
    const gid_t own_group = ::getegid();
    const std::string own = std::to_string(own_group);
    // The file is rw-rw-r--: with an access list, the group bits are the
    // mask over the named users and groups, so they pass the mode's test.
    const struct {
        const char* what;
        std::string entries;
        const char* why; // null: the file is run
    } cases[] = {
        {"another user may write it", "u:nobody:rw", " is writable by another user through its access list, not read"},
        {"another group may write it", "g:nogroup:rw",
         " is writable by another user through its access list, not read"},
        {"another user's write masked off", "u:nobody:rw,m::r", nullptr},
        {"another user may only read it", "u:nobody:r", nullptr},
        {"the superuser may write it", "u:root:rw", nullptr},
        {"the process's own group may write it", "g:" + own + ":rw", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::filesystem::path folder = dir / ("folder" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / "svc_trace.ini";
        test_support::write_file(file, turns_tracing_on);
        ASSERT_EQ(0, ::chown(file.c_str(), 0, own_group));
        ASSERT_EQ(0, ::chmod(file.c_str(), 0664));
        if (!set_access_list(file, c.entries))
            GTEST_SKIP() << "the file system of " << dir.path() << " takes no access lists";
        std::string err;
        EXPECT_EQ(c.why == nullptr, run_service_on(file, err)) << c.what;
        EXPECT_EQ(c.why ? refused(file, c.why) : "", err) << c.what;
    }
#endif
}

TEST_F(ConfigFileTest, AWindowsFileWhoseAccessListLetsOthersWriteIsNotRun)
{
#if !defined(_WIN32)
    GTEST_SKIP() << "Windows access lists";
#else
    // The file's list is replaced by the case's (not inherited). Wine
    // keeps only what a Unix mode can say, so the cases are those; the
    // walk itself is judged on descriptors in native_test.
    const struct {
        const char* what;
        const char* sddl;
        bool run;
    } cases[] = {
        {"the owner, SYSTEM and the Administrators", "D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", true},
        {"everyone may read", "D:P(A;;FA;;;OW)(A;;FR;;;WD)", true},
        {"everyone may write", "D:P(A;;FA;;;OW)(A;;FW;;;WD)", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::filesystem::path file = dir / ("svc" + std::to_string(n++) + "_trace.ini");
        test_support::write_file(file, turns_tracing_on);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1, &sd, nullptr))
            << c.what;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
        const DWORD set = SetNamedSecurityInfoA(const_cast<char*>(file.string().c_str()), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, dacl, nullptr);
        LocalFree(sd);
        if (set != ERROR_SUCCESS) GTEST_SKIP() << "the file system keeps no access lists here (" << set << ")";
        std::string err;
        EXPECT_EQ(c.run, run_service_on(file, err)) << c.what;
        EXPECT_EQ(c.run ? "" : refused(file, " is writable by another user through its access list, not read"), err)
            << c.what;
    }
#endif
}

TEST_F(ConfigFileTest, AFileInAFolderAnotherUserCanChangeIsNotRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows leaves folders to their access lists";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "giving folders to other users needs root";
    const gid_t own_group = ::getegid();
    ASSERT_NE(own_group, nogroup) << "the test needs a group other than its own";
    const bool acl = have_setfacl();
    // The file is root's own rw-r--r--, in case/inner; a folder's fault is
    // reported as "<path> is in <folder>, which ...".
    enum Shape { plain, second_name, via_link_by_nobody, via_link_by_root };
    const struct {
        const char* what;
        uid_t owner; // of case
        gid_t group;
        mode_t mode;
        mode_t inner; // of case/inner, root's
        Shape shape;
        const char* acl;    // given to case; null: none
        const char* faulty; // "case" or "inner"; null: the file is run
        const char* why;
    } cases[] = {
        {"folders of root's, closed to others", 0, own_group, 0755, 0755, plain, nullptr, nullptr, nullptr},
        {"a folder of another user's", nobody, nogroup, 0755, 0755, plain, nullptr, "case", "is owned by another user"},
        {"a folder everyone may write", 0, own_group, 0777, 0755, plain, nullptr, "case", "is writable by others"},
        {"the innermost folder everyone may write", 0, own_group, 0755, 0777, plain, nullptr, "inner",
         "is writable by others"},
        {"a folder another group may write", 0, nogroup, 0775, 0755, plain, nullptr, "case",
         "is writable by its group"},
        {"a folder the process's group may write", 0, own_group, 0775, 0755, plain, nullptr, nullptr, nullptr},
        {"sticky, and the file root's own", 0, own_group, 0755, 01777, plain, nullptr, nullptr, nullptr},
        {"sticky, and the file has a second name", 0, own_group, 0755, 01777, second_name, nullptr, "inner",
         "is writable by others"},
        {"sticky, with a link on the way made by another user", 0, own_group, 01777, 0755, via_link_by_nobody, nullptr,
         "case", "is writable by others"},
        {"sticky, with a link on the way made by root", 0, own_group, 01777, 0755, via_link_by_root, nullptr, nullptr,
         nullptr},
        {"a folder another user may write through its access list", 0, own_group, 0755, 0755, plain, "u:nobody:rwx",
         "case", "is writable by another user through its access list"},
        {"the same, masked off", 0, own_group, 0755, 0755, plain, "u:nobody:rwx,m::rx", nullptr, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::filesystem::path top = dir / ("case" + std::to_string(n++));
        const std::filesystem::path inner = top / "inner";
        std::filesystem::create_directories(inner);
        ASSERT_EQ(0, ::chown(top.c_str(), c.owner, c.group));
        ASSERT_EQ(0, ::chmod(top.c_str(), c.mode));
        ASSERT_EQ(0, ::chmod(inner.c_str(), c.inner));
        std::filesystem::path file = inner / "svc_trace.ini";
        test_support::write_file(file, turns_tracing_on);
        if (c.shape == second_name) std::filesystem::create_hard_link(file, dir / ("second" + std::to_string(n)));
        if (c.shape == via_link_by_nobody || c.shape == via_link_by_root) {
            const std::filesystem::path link = top / "via";
            std::filesystem::create_directory_symlink("inner", link);
            const uid_t maker = c.shape == via_link_by_nobody ? nobody : 0;
            ASSERT_EQ(0, ::lchown(link.c_str(), maker, maker == 0 ? 0 : nogroup));
            file = link / "svc_trace.ini";
        }
        if (c.acl) {
            if (!acl) {
                std::cout << "[  SKIPPED ] " << c.what << ": setfacl (package acl) is not installed\n";
                continue;
            }
            if (!set_access_list(top, c.acl)) {
                std::cout << "[  SKIPPED ] " << c.what << ": the file system takes no access lists\n";
                continue;
            }
        }
        std::string err;
        const bool ran = run_service_on(file, err);
        EXPECT_EQ(c.faulty == nullptr, ran) << c.what;
        const std::string faulty = c.faulty == nullptr ? std::string()
                                   : std::string(c.faulty) == "inner" ? inner.string()
                                                                      : top.string();
        EXPECT_EQ(c.faulty ? refused(file, " is in " + faulty + ", which " + c.why + ", not read") : "", err) << c.what;
    }
#endif
}

TEST_F(ConfigFileTest, AReadingThatRunsACommandHoldsUpOnlyItsOwnThread)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the command below is written for a POSIX shell";
#else
    // The file's command tells that it runs, then waits until the test lets
    // it go: meanwhile the reading is in progress on one thread.
    const std::filesystem::path started = dir / "started", go = dir / "go";
    const std::filesystem::path file = dir / "svc_trace.ini";
    test_support::write_file(file,
                             "active = true; consultant = \"read\";\n"
                             "system(\"touch '" +
                                 started.string() + "'; while [ ! -e '" + go.string() +
                                 "' ]; do sleep 0.01; done\");\n");
    open_service("svc", "log", std::string(), test_support::library_path(file), true);
    std::thread reader([] { Admin::config(); });
    while (!std::filesystem::exists(started)) std::this_thread::yield();

    // Other threads go on with the record they have, statements and
    // getters alike, and an edit goes through at once.
    EXPECT_FALSE(Admin::config().active);
    Jotwell::Printf{Jotwell::Error}("not active yet");
    Admin::size(500);

    test_support::write_file(go, "");
    reader.join();
    // The edit, made while the file was being read, wins: the reading's
    // record is dropped and re-reading is off.
    const Config after = Admin::config();
    EXPECT_EQ(500u, after.size);
    EXPECT_FALSE(after.active);
    EXPECT_STREQ("", after.consultant);
    EXPECT_FALSE(Admin::pullable());
    close_service();
    EXPECT_TRUE(logs().empty());
#endif
}

#if !defined(_WIN32)
namespace {

// How a copy of the probe gets rights its caller does not have.
struct Raising {
    const char* what;
    mode_t mode;      // of the copy, owned by root:root
    const char* caps; // given with setcap; null: none
};

// Runs program as nobody (group nogroup, umask 000) from folder cwd, as
// argument 0 argv0 with the caller's own VX_TRACE_ variables; what it
// writes to its standard output and error lands in out. Returns its
// status.
int run_as_nobody(const std::filesystem::path& program, const std::filesystem::path& cwd, const char* argv0,
                  const char* mode, const std::vector<std::string>& env, const std::filesystem::path& out)
{
    std::vector<const char*> argv = {argv0};
    if (mode) argv.push_back(mode);
    argv.push_back(nullptr);
    std::vector<const char*> envp;
    for (const std::string& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    const int image = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (image < 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after fork, up to the exec.
        if (::chdir(cwd.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 ||
            ::setuid(nobody) != 0)
            ::_exit(126);
        ::umask(0);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
        ::fexecve(image, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        ::_exit(127);
    }
    ::close(image);
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
}

mode_t mode_of(const std::filesystem::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace
#endif

TEST(RaisedRightsTest, ACallerChoosesNothingAProgramWithRaisedRightsReadsOrMakes)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no set-user-ID programs";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "making raised copies owned by root and running them as nobody needs root";
    test_support::TempDir top;
    struct statvfs fs {};
    ASSERT_EQ(0, ::statvfs(top.path().c_str(), &fs));
    if (fs.f_flag & ST_NOSUID) GTEST_SKIP() << top.path() << " is on a nosuid mount";
    const bool have_setcap = std::system("command -v setcap >/dev/null 2>&1") == 0;

    const Raising raisings[] = {
        {"set-user-ID root", 04755, nullptr},
        {"set-group-ID root", 02755, nullptr},
        {"a file capability", 0755, "cap_dac_override+ep"},
    };
    int n = 0;
    for (const Raising& r : raisings) {
        SCOPED_TRACE(r.what);
        if (r.caps && !have_setcap) {
            std::cout << "[  SKIPPED ] " << r.what << ": setcap (package libcap2-bin) is not installed\n";
            continue;
        }
        // Root's folders: the program's own (only root and its group may
        // enter), and one of root's files the caller would have it run.
        // The caller stands in a folder everyone may write; what the copy
        // says goes to another one.
        const std::filesystem::path base = top / std::to_string(n++);
        const std::filesystem::path home = base / "home", open = base / "open", guarded = base / "guarded",
                                    talk = base / "talk";
        for (const auto& [folder, mode] : {std::pair<std::filesystem::path, mode_t>{base, 0755},
                                           {home, 0750},
                                           {home / "conf", 0755},
                                           {home / "logs", 0770},
                                           {home / "out", 0770},
                                           {open, 01777},
                                           {guarded, 0755},
                                           {talk, 01777}}) {
            std::filesystem::create_directory(folder);
            ASSERT_EQ(0, ::chmod(folder.c_str(), mode));
        }
        const std::filesystem::path probe = home / "probe";
        std::filesystem::copy_file(SETUID_PROBE, probe);
        ASSERT_EQ(0, ::chown(probe.c_str(), 0, 0));
        ASSERT_EQ(0, ::chmod(probe.c_str(), r.mode));
        if (r.caps && std::system(("setcap " + std::string(r.caps) + " '" + probe.string() + "'").c_str()) != 0) {
            std::cout << "[  SKIPPED ] " << r.what << ": setcap failed on " << probe << "\n";
            continue;
        }

        const std::filesystem::path owned = guarded / "jw_owned", root_file = guarded / "root_trace.ini";
        test_support::write_file(root_file,
                                 "active = true; output_file = \"" + owned.string() + "\"; echo(\"owned\");\n");
        test_support::write_file(home / "conf" / "probe_trace.ini", "active = true; output_file = \"" +
                                                                        (home / "out" / "probe.out").string() +
                                                                        "\"; echo(\"ran\");\n");
        test_support::write_file(home / "conf" / "secret_trace.ini", "active = TopSecretWord;\n");
        ASSERT_EQ(0, ::chmod((home / "conf" / "secret_trace.ini").c_str(), 0640));
        test_support::write_file(home / "conf" / "group_trace.ini", turns_tracing_on);
        ASSERT_EQ(0, ::chown((home / "conf" / "group_trace.ini").c_str(), 0, nogroup));
        ASSERT_EQ(0, ::chmod((home / "conf" / "group_trace.ini").c_str(), 0664));
        // Where the caller stands, links to root's file under the names the
        // program would look for, by argument 0 and by its own name.
        for (const char* name : {"caller_trace.ini", "probe_trace.ini"})
            std::filesystem::create_symlink(root_file, open / name);

        std::vector<std::string> env = {"VX_TRACE_CONFIGFILE=" + (open / "caller_trace.ini").string(),
                                        "VX_TRACE_LOGDIR=" + guarded.string(), "VX_TRACE_NAME=caller", "VX_TRACE_XML=1",
                                        "PATH=/usr/bin:/bin"};
        // A sanitizer's settings (its suppressions) go along.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);

        // Named by nothing of its own: the caller's name, folder and
        // variables lead nowhere.
        const std::filesystem::path out = talk / "out.txt";
        int status = run_as_nobody(probe, open, "caller", nullptr, env, out);
        std::string text = test_support::read_file(out);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ":\n" << text;
        if (text.find("raised=1\n") == std::string::npos) {
            std::cout << "[  SKIPPED ] " << r.what << ": the copy did not start with raised rights here:\n" << text;
            continue;
        }
        EXPECT_NE(std::string::npos,
                  text.find("name=probe\nlogext=log\nlogdir=.\nconfigfile=.\\probe_trace.ini\nactive=0\n"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("error")) << "nothing looked for, nothing to report:\n" << text;
        EXPECT_EQ((std::vector<std::string>{"caller_trace.ini", "probe_trace.ini"}), test_support::names_in(open))
            << "no log file where the caller stands";
        EXPECT_EQ(std::vector<std::string>{"root_trace.ini"}, test_support::names_in(guarded)) << text;

        // Named by the program itself: read, run and written there, with
        // modes the caller's umask of 000 does not open.
        status = run_as_nobody(probe, open, "caller", "named", env, out);
        text = test_support::read_file(out);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ":\n" << text;
        EXPECT_NE(std::string::npos, text.find("name=probe\n")) << text;
        EXPECT_NE(std::string::npos, text.find("active=1\n")) << text;
        const std::vector<std::filesystem::path> logs = test_support::files_ending(home / "logs", "_trace.log");
        ASSERT_EQ(1u, logs.size()) << text;
        EXPECT_EQ(0644, mode_of(logs[0])) << logs[0];
        EXPECT_EQ("ran\n", test_support::read_file(home / "out" / "probe.out"));
        EXPECT_EQ(0644, mode_of(home / "out" / "probe.out"));
        // The faulty file's words stay in the file; the error says where
        // and what kind.
        EXPECT_NE(std::string::npos, text.find("error: unexpected keyword: at line 1.")) << text;
        EXPECT_EQ(std::string::npos, text.find("TopSecretWord")) << text;
        // The caller's group is not the program's, whatever group it runs
        // with.
        EXPECT_NE(std::string::npos, text.find("error: " + (home / "conf" / "group_trace.ini").string() +
                                               " is writable by its group, not read\n"))
            << text;
        EXPECT_EQ(std::vector<std::string>{"root_trace.ini"}, test_support::names_in(guarded)) << text;
    }
#endif
}
