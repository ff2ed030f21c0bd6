// Which configuration files a trace service reads, and how: only a plain
// file of bounded size that nobody but the process's own user or the
// superuser can have written; read without holding up the other threads;
// and in a process started with raised rights, never one its caller named.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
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
    Jotwell::Printf(Jotwell::Error)("not active yet");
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

TEST(RaisedRightsTest, ACallersEnvironmentAndFilesDoNotSteerASetUserIdProgram)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no set-user-ID programs";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "making a set-user-ID copy owned by root and running it as nobody needs root";
    test_support::TempDir top;
    struct statvfs fs {};
    ASSERT_EQ(0, ::statvfs(top.path().c_str(), &fs));
    if (fs.f_flag & ST_NOSUID) GTEST_SKIP() << top.path() << " is on a nosuid mount";

    // The copy lives where nobody else can reach it; the caller's working
    // folder is one everyone may write; root's folder nobody may write.
    const std::filesystem::path hidden = top / "hidden", open = top / "open", guarded = top / "guarded";
    std::filesystem::create_directory(hidden);
    std::filesystem::create_directory(open);
    std::filesystem::create_directory(guarded);
    ASSERT_EQ(0, ::chmod(hidden.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(open.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(guarded.c_str(), 0755));
    const std::filesystem::path probe = hidden / "probe";
    std::filesystem::copy_file(SETUID_PROBE, probe);
    ASSERT_EQ(0, ::chown(probe.c_str(), 0, 0));
    ASSERT_EQ(0, ::chmod(probe.c_str(), 04755));

    // The caller's texts: one named by VX_TRACE_CONFIGFILE, one where the
    // program looks by default; both would write into root's folder.
    const std::filesystem::path owned = guarded / "jw_owned";
    const std::string text = "active = true; output_file = \"" + owned.string() + "\"; echo(\"owned\");\n";
    for (const char* name : {"caller_trace.ini", "probe_trace.ini"}) {
        test_support::write_file(open / name, text);
        ASSERT_EQ(0, ::chown((open / name).c_str(), nobody, nogroup));
    }

    const std::string env_file = "VX_TRACE_CONFIGFILE=" + (open / "caller_trace.ini").string();
    const std::string env_logdir = "VX_TRACE_LOGDIR=" + guarded.string();
    const char* argv[] = {"probe", nullptr};
    std::vector<std::string> env = {env_file, env_logdir, "VX_TRACE_NAME=caller", "VX_TRACE_XML=1",
                                    "PATH=/usr/bin:/bin"};
    // A sanitizer's settings (its suppressions) go along.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<const char*> envp;
    for (const std::string& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    const int program = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls safe after fork, up to the exec.
        if (::chdir(open.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 ||
            ::setuid(nobody) != 0)
            ::_exit(126);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        ::fexecve(program, const_cast<char* const*>(argv), const_cast<char* const*>(envp.data()));
        ::_exit(127);
    }
    ::close(program);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    const std::string out = test_support::read_file(open / "out.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ":\n" << out;
    if (out.find("raised=1\n") == std::string::npos)
        GTEST_SKIP() << "the set-user-ID copy did not start with raised rights here:\n" << out;

    EXPECT_FALSE(std::filesystem::exists(owned)) << out;
    EXPECT_TRUE(std::filesystem::is_empty(guarded)) << "nothing written into root's folder";
    // The names are the program's defaults, not the caller's variables.
    EXPECT_NE(std::string::npos, out.find("name=probe\nlogext=log\nlogdir=.\nconfigfile=.\\probe_trace.ini\n")) << out;
    // The file where the program looks is the caller's: refused.
    EXPECT_NE(std::string::npos, out.find("error: ./probe_trace.ini is owned by another user, not read\n")) << out;
    EXPECT_NE(std::string::npos, out.find("active=0\n")) << out;
#endif
}
