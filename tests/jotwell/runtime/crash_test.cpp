// The trace service when things go wrong around it: a process killed in the
// middle of its statements, and log files that cannot be made or written.
// What must hold: every record whose statement returned is whole on disk;
// a statement never throws and never crashes when its file fails, and the
// records after the fault reach the file once it can be written.
#include "kitbase/native/os.h"
#include "log_records.h"
#include "trace_fixture.h"
#include "xmllint.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

using namespace Jotwell;
using trace_test::ServiceTest;
using trace_test::message_of;
using trace_test::time_re;
#if !defined(_WIN32)
using test_support::FileSizeLimit;
#endif

namespace {

class CrashTest : public ServiceTest {};

} // namespace

#if !defined(_WIN32)

namespace {

// Reads the whole of an int from fd; false at the end of the pipe.
bool read_number(int fd, std::uint32_t& number)
{
    char* at = reinterpret_cast<char*>(&number);
    std::size_t left = sizeof number;
    while (left > 0) {
        const ssize_t n = ::read(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// What a stating thread tells the parent: its number in the top byte, its
// statement's number below.
constexpr std::uint32_t thread_shift = 24;

// The child's side: threads state numbered statements until the child is
// killed, each telling the parent every number once its statement has
// returned (a write of four bytes to a pipe is never split).
[[noreturn]] void state_until_killed(int fd, unsigned threads)
{
    auto state = [fd](std::uint32_t thread) {
        for (std::uint32_t number = 1; number < (1u << thread_shift); ++number) {
            Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %u statement %u", static_cast<unsigned>(thread),
                                                      static_cast<unsigned>(number));
            const std::uint32_t word = thread << thread_shift | number;
            for (;;) {
                const ssize_t n = ::write(fd, &word, sizeof word);
                if (n < 0 && errno == EINTR) continue;
                if (n != static_cast<ssize_t>(sizeof word)) ::_exit(2); // the parent is gone
                break;
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::uint32_t t = 1; t < threads; ++t) pool.emplace_back(state, t);
    state(0);
    ::_exit(0);
}

} // namespace

TEST_F(CrashTest, RecordsOfReturnedStatementsSurviveSigkill)
{
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 9; ++round) {
        // One thread, and several stating at once, whose records share
        // their writes.
        const unsigned threads = 1u << (round % 3);
        SCOPED_TRACE("round " + std::to_string(round) + ", threads " + std::to_string(threads));
        const std::filesystem::path logdir = dir / ("round" + std::to_string(round));
        std::filesystem::create_directories(logdir);
        open_service("svc", "log", test_support::library_path(logdir));
        ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
        Admin::size(100000000); // one file: no rotation in the child's run

        int fds[2];
        ASSERT_EQ(0, ::pipe(fds));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            ::close(fds[0]);
            state_until_killed(fds[1], threads);
        }
        ::close(fds[1]);

        // Kill after a random number of returned statements, at a random
        // point of the statements then in flight.
        const std::uint32_t kill_after = std::uniform_int_distribution<std::uint32_t>(1, 3000)(random);
        const unsigned spin = std::uniform_int_distribution<unsigned>(0, 20000)(random);
        // Per thread, the last number whose statement returned.
        std::vector<std::uint32_t> returned(threads, 0);
        std::uint32_t count = 0, word = 0;
        bool in_order = true;
        auto take = [&](std::uint32_t w) {
            const std::uint32_t t = w >> thread_shift, number = w & ((1u << thread_shift) - 1);
            in_order &= t < threads && number == returned[t] + 1;
            if (t < threads) returned[t] = number;
            ++count;
        };
        while (count < kill_after && read_number(fds[0], word)) take(word);
        for (volatile unsigned i = 0; i < spin; i = i + 1) {
        }
        ::kill(child, SIGKILL);
        // Numbers the child sent before it died count as returned too.
        while (read_number(fds[0], word)) take(word);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended otherwise: " << status;
        ASSERT_TRUE(in_order) << "the child's numbers came out of order";
        ASSERT_GE(count, kill_after);

        const std::vector<std::filesystem::path> files = test_support::files_ending(logdir, "_trace.log");
        ASSERT_EQ(1u, files.size());
        const std::string text = test_support::read_file(files[0]);
        // The file is whole records, each its source line (with its rank)
        // and its record line, in rank order from 1; whatever follows the
        // last whole one is a record whose statement had not returned, which
        // may be torn. Every returned statement's record is among the whole
        // ones, and each thread's come in its order.
        const std::regex source("^.*crash_test\\.cpp:[0-9]+: this is Jotwell message ([0-9]+)$");
        const std::regex record("^" + time_re +
                                "\\|==\\| \\| \\| *[0-9]+\\| *[0-9]+\\| \\|{15}thread ([0-9]+) statement ([0-9]+)$");
        std::vector<std::uint32_t> in_file(threads, 0);
        std::uint32_t rank = 0;
        std::size_t begin = 0;
        for (;;) {
            std::string lines[2];
            std::size_t at = begin;
            bool whole = true;
            for (std::string& line : lines) {
                const std::size_t end = whole ? text.find('\n', at) : std::string::npos;
                whole = end != std::string::npos;
                if (whole) line = text.substr(at, end - at);
                at = end + 1;
            }
            std::smatch s, r;
            if (!whole || !std::regex_match(lines[0], s, source) || !std::regex_match(lines[1], r, record)) break;
            begin = at;
            ASSERT_EQ(std::to_string(++rank), s[1].str()) << "ranks in file order";
            const std::uint32_t t = static_cast<std::uint32_t>(std::stoul(r[1].str()));
            ASSERT_LT(t, threads);
            ASSERT_EQ(std::to_string(++in_file[t]), r[2].str()) << "thread " << t << "'s records in its order";
        }
        EXPECT_LE(std::count(text.begin() + static_cast<std::ptrdiff_t>(begin), text.end(), '\n'), 1)
            << "more than one torn record at the end: " << text.substr(begin);
        for (unsigned t = 0; t < threads; ++t)
            EXPECT_LE(returned[t], in_file[t])
                << "thread " << t << ": a returned statement's record is not in the file";
        close_service();
    }
}

namespace {

const std::string padding(600, 'x');

// "record N" and the padding, stated at importance M.
void state_record(int n) { Jotwell::Printf{Jotwell::M}("record %d %s", n, padding.c_str()); }

// The record numbers in the log files of ext in folder, each record checked
// to be whole: a text line from its time stamp to the end of its padding,
// an XML Msg whose Rank is its number (the whole document well-formed).
std::vector<int> whole_records_in(const std::filesystem::path& folder, const std::string& ext)
{
    std::vector<int> numbers;
    for (const std::filesystem::path& f : test_support::files_ending(folder, "_trace." + ext)) {
        const std::string text = test_support::read_file(f);
        if (ext == "log") {
            const std::regex line("(" + time_re + ")\\|.*\\|record ([0-9]+) (x*)");
            for (const std::string& l : test_support::lines_of(text)) {
                std::smatch m;
                EXPECT_TRUE(std::regex_match(l, m, line)) << "not a record line: " << l;
                if (m.empty()) continue;
                EXPECT_EQ(padding, m[3].str()) << "record cut short: " << l;
                numbers.push_back(std::stoi(m[2].str()));
            }
        } else {
            xml_test::expect_well_formed(text);
            const std::regex msg("<Msg\r?\nRank=\"([0-9]+)\"[^>]*>\r?\nrecord ([0-9]+) (x*)\r?\n</Msg>");
            for (std::sregex_iterator m(text.begin(), text.end(), msg), end; m != end; ++m) {
                EXPECT_EQ((*m)[1].str(), (*m)[2].str()) << "rank and record differ";
                EXPECT_EQ(padding, (*m)[3].str());
                numbers.push_back(std::stoi((*m)[2].str()));
            }
            std::size_t opened = 0;
            for (std::size_t at = 0; (at = text.find("<Msg\n", at)) != std::string::npos; ++at) ++opened;
            EXPECT_EQ(opened, numbers.size()) << "a Msg that is not whole:\n" << text;
        }
    }
    return numbers;
}

// Fills the file system of folder with a file of its own, then frees room
// for a few records: the first record that does not fit finds the disk full
// part way through.
class Filler {
public:
    explicit Filler(const std::filesystem::path& folder) : path_(folder / "filler")
    {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string chunk(4096, 'f');
        off_t size = 0;
        for (ssize_t n; fd_ >= 0 && (n = ::write(fd_, chunk.data(), chunk.size())) > 0;) size += n;
        const off_t page = 4096;
        if (fd_ >= 0) {
            EXPECT_EQ(0, ::ftruncate(fd_, size / page * page - 2 * page));
        }
    }
    ~Filler() { free(); }

    void free()
    {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        std::filesystem::remove(path_);
    }

private:
    std::filesystem::path path_;
    int fd_;
};

// A small tmpfs mounted on a new folder for a scope.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        if (::geteuid() != 0) {
            reason_ = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            reason_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Empty when mounted.
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace

// A real disk that fills up and is freed again: no record is torn or
// merged with another; the records that could not be written leave a gap
// in the ranks, counted by lost_records; writing resumes once there is
// room.
TEST_F(CrashTest, FullDiskKeepsEveryRecordWhole)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        SmallDisk disk(std::filesystem::current_path() / ("full_disk_" + std::to_string(::getpid())));
        if (!disk.reason().empty()) GTEST_SKIP() << disk.reason();
        const std::filesystem::path& folder = disk.folder();
        open_service("svc", ext, test_support::library_path(folder));
        ASSERT_TRUE(Admin::config("active = true;"));
        state_record(1);
        {
            Filler filler(folder);
            for (int n = 2; n <= 30; ++n) state_record(n);
        }
        for (int n = 31; n <= 40; ++n) state_record(n);
        const std::uint64_t lost = Admin::lost_records();
        close_service();

        const std::vector<int> numbers = whole_records_in(folder, ext);
        EXPECT_GT(lost, 0u) << "the disk never filled up";
        EXPECT_EQ(40u, numbers.size() + lost);
        ASSERT_GE(numbers.size(), 11u);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        EXPECT_EQ(1, numbers.front());
        EXPECT_EQ(std::vector<int>({31, 32, 33, 34, 35, 36, 37, 38, 39, 40}),
                  std::vector<int>(numbers.end() - 10, numbers.end()));
    }
}

// Past the process's file size limit the system would end the process
// (SIGXFSZ) in the middle of a record. Instead the records that do not fit
// are dropped whole and counted, and writing goes on when the limit is
// raised again.
TEST_F(CrashTest, FileSizeLimitDropsRecordsWhole)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        const std::filesystem::path folder = dir / ext;
        std::filesystem::create_directories(folder);
        open_service("svc", ext, test_support::library_path(folder));
        ASSERT_TRUE(Admin::config("active = true;"));
        std::uint64_t lost = 0;
        {
            FileSizeLimit limit(8192);
            ASSERT_TRUE(limit.lowered());
            for (int n = 1; n <= 30; ++n) state_record(n);
            lost = Admin::lost_records();
        }
        state_record(31);
        close_service();

        const std::vector<int> numbers = whole_records_in(folder, ext);
        EXPECT_GT(lost, 0u);
        EXPECT_EQ(31u, numbers.size() + lost);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(31, numbers.back());
        EXPECT_EQ(static_cast<int>(numbers.size()) - 1, numbers[numbers.size() - 2])
            << "the records that fit come first";
    }
}

namespace {

// The descriptors of this process that are open on path for writing (not
// the ones that only hold on to the file).
std::vector<int> descriptors_on(const std::filesystem::path& path)
{
    std::vector<int> found;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const std::filesystem::path to = std::filesystem::read_symlink(entry.path(), link_ec);
        if (link_ec || to != target) continue;
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) found.push_back(fd);
    }
    return found;
}

} // namespace

// A program that closes the descriptors it finds (as daemons do), and then
// opens files of its own: no record goes into the program's file, none of
// its descriptors is closed by the library, and the records go on in a new
// log file. The record file sits on a high number, out of the way of the
// numbers the program's own files get.
TEST_F(CrashTest, DescriptorClosedUnderTheLibraryIsNeverWrittenAgain)
{
    const struct {
        const char* name;
        bool reused; // the program's file gets the very number
    } cases[] = {
        {"closed", false},
        {"closed and given to the program's file", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::filesystem::path folder = dir / (k.reused ? "reused" : "closed");
        std::filesystem::create_directories(folder);
        trace_test::StoppedClock clock;
        open_service("svc", "log", test_support::library_path(folder));
        ASSERT_TRUE(Admin::config("active = true; keep = true;"));
        state_record(1);
        const std::vector<std::filesystem::path> first = test_support::files_ending(folder, "_trace.log");
        ASSERT_EQ(1u, first.size());
        const std::vector<int> ours = descriptors_on(first[0]);
        ASSERT_EQ(1u, ours.size());
        struct rlimit files {};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 512) {
            EXPECT_GE(ours[0], 512);
        }

        const std::filesystem::path data = folder / "program.data";
        const int program = ::open(data.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(program, 0);
        ASSERT_EQ(0, ::close(ours[0]));
        if (k.reused) {
            ASSERT_EQ(ours[0], ::dup2(program, ours[0]));
        }
        // The look at the descriptor is made once a second.
        clock.advance(SimpleTime::Duration::Second);
        for (int n = 2; n <= 4; ++n) state_record(n);
        const std::uint64_t lost = Admin::lost_records();
        close_service();

        EXPECT_EQ(0u, std::filesystem::file_size(data)) << "a record went into the program's file";
        if (k.reused) {
            struct stat st {};
            EXPECT_EQ(0, ::fstat(ours[0], &st)) << "the program's descriptor was closed";
            ::close(ours[0]);
        }
        ::close(program);
        const std::vector<int> numbers = whole_records_in(folder, "log");
        EXPECT_EQ(4u, numbers.size() + lost);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(4, numbers.back()) << "the records go on";
        EXPECT_EQ(2u, test_support::files_ending(folder, "_trace.log").size()) << "in a new file";
    }
}

namespace {

// How a child made by fork for a test ended, and what it reported.
struct ChildRun {
    bool exited = false; // by _exit, not by a signal
    int signal = 0;      // the one that ended it
    std::string report;
};

// Runs body in a child process made by fork; body writes its report to the
// descriptor it is given. The child ends there, without returning into the
// test.
ChildRun run_in_child(const std::function<void(int)>& body)
{
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        ::close(fds[0]);
        try {
            body(fds[1]);
        } catch (...) {
            // What the report lacks tells.
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

// Opens files of the program's own in folder until it may open no more,
// as a program at its descriptor limit, or until it has most; the
// descriptors, to be closed.
std::vector<int> open_all_it_may(const std::filesystem::path& folder, std::size_t most = SIZE_MAX)
{
    std::vector<int> own;
    while (own.size() < most) {
        const std::string path = (folder / ("own." + std::to_string(own.size()))).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) break;
        own.push_back(fd);
    }
    return own;
}

std::uint64_t bytes_in(const std::vector<int>& fds)
{
    std::uint64_t bytes = 0;
    for (const int fd : fds) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) bytes += static_cast<std::uint64_t>(st.st_size);
    }
    return bytes;
}

} // namespace

// A daemon closes every descriptor it finds, the library's among them, and
// then opens files of its own. Not one gets a number a log file is still
// written through: above the soft limit the library's numbers are out of
// the program's reach, and its files take none of the program's (which
// opens as many as its limit allows); without room there, they sit at the
// top of the program's numbers (which opens 600 of 1,024, as the daemon
// that found records in its own file did). No record goes into the
// program's files: each is in a log file or counted lost.
TEST_F(CrashTest, ProgramThatClosesEveryDescriptorNeverGetsALogFilesNumber)
{
    const struct {
        const char* name;
        rlim_t soft, hard;
        std::size_t opens; // SIZE_MAX: all it may
    } cases[] = {
        {"room above the limit", 64, 256, SIZE_MAX},
        {"no room above the limit", 1024, 1024, 600},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::filesystem::path folder = dir / std::to_string(k.hard);
        std::filesystem::create_directories(folder);
        const ChildRun run = run_in_child([&](int report) {
            const struct rlimit files = {k.soft, k.hard};
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return;
            // No look at the file on the clock's account: each write must
            // tell for itself.
            trace_test::StoppedClock clock;
            open_service("svc", "log", test_support::library_path(folder));
            Admin::config("active = true; keep = true;");
            state_record(1);
            for (int fd = 3; fd < static_cast<int>(k.hard); ++fd)
                if (fd != report) ::close(fd);
            const std::vector<int> own = open_all_it_may(folder, k.opens);
            for (int n = 2; n <= 4; ++n) state_record(n);
            const std::string facts = std::to_string(own.size()) + " " + std::to_string(bytes_in(own)) + " " +
                                      std::to_string(Admin::lost_records());
            if (::write(report, facts.data(), facts.size()) < 0) return;
            close_service();
        });
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        std::size_t own = 0;
        std::uint64_t written = 0, lost = 0;
        std::istringstream(run.report) >> own >> written >> lost;
        ASSERT_FALSE(run.report.empty());
        EXPECT_EQ(k.opens == SIZE_MAX ? k.soft - 4 : k.opens, own)
            << "every number below the limit but the standard three and the report's";
        EXPECT_EQ(0u, written) << "records went into the program's files";
        const std::vector<int> numbers = whole_records_in(folder, "log");
        EXPECT_EQ(4u, numbers.size() + lost);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(1, numbers.front());
    }
}

namespace {

// The descriptors of this process on files in folder, and the log files
// there; SIZE_MAX when they cannot be listed (no descriptor left to list
// them with).
std::size_t descriptors_in(const std::filesystem::path& folder)
{
    std::size_t found = 0;
    std::error_code ec;
    const std::string under = std::filesystem::canonical(folder, ec).string() + "/";
    std::filesystem::directory_iterator fds("/proc/self/fd", ec);
    if (ec) return SIZE_MAX;
    for (const auto& entry : fds) {
        std::error_code link_ec;
        const std::string to = std::filesystem::read_symlink(entry.path(), link_ec).string();
        if (!link_ec && to.compare(0, under.size(), under) == 0) ++found;
    }
    return found;
}

std::size_t logs_in(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator files(folder, ec);
    if (ec) return SIZE_MAX;
    std::size_t found = 0;
    for (const auto& entry : files) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "_trace.log") == 0) ++found;
    }
    return found;
}

} // namespace

// More devices than the program's soft limit has descriptors, each with
// its log file open: one descriptor per file. Above the soft limit none of
// them is one the program could have had, and the program opens as many
// files of its own as before. Without room there, they take at most a
// quarter of the numbers below the limit; the records of the devices that
// found none are counted lost.
TEST_F(CrashTest, ManyDevicesLeaveTheProgramItsDescriptors)
{
    const struct {
        const char* name;
        rlim_t soft, hard;
        std::size_t taken; // the most of the program's descriptors the devices take
    } cases[] = {
        {"room above the limit", 64, 1024, 0},
        {"no room above the limit", 64, 64, 16},
    };
    const unsigned devices = 100;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::filesystem::path folder = dir / ("devices" + std::to_string(k.hard));
        const std::filesystem::path program = dir / ("program" + std::to_string(k.hard));
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(program);
        const ChildRun run = run_in_child([&](int report) {
            const struct rlimit files = {k.soft, k.hard};
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return;
            std::vector<int> own = open_all_it_may(program);
            const std::size_t before = own.size();
            for (const int fd : own) ::close(fd);
            std::vector<std::unique_ptr<Context::Device>> open;
            std::uint64_t lost = 0;
            for (unsigned d = 0; d < devices; ++d) {
                open.emplace_back(new Context::Device("device" + std::to_string(d), "log",
                                                      test_support::library_path(folder),
                                                      test_support::library_path(folder / "none.ini")));
                Context::WithDevice route(*open.back());
                Admin::config("active = true;");
                state_record(static_cast<int>(d));
                lost += Admin::lost_records();
            }
            const std::size_t held = descriptors_in(folder);
            const std::size_t logs = logs_in(folder);
            own = open_all_it_may(program);
            const std::string facts = std::to_string(before) + " " + std::to_string(own.size()) + " " +
                                      std::to_string(held) + " " + std::to_string(logs) + " " + std::to_string(lost);
            for (const int fd : own) ::close(fd);
            if (::write(report, facts.data(), facts.size()) < 0) return;
        });
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        std::size_t before = 0, after = 0, held = 0, logs = 0, lost = 0;
        std::istringstream(run.report) >> before >> after >> held >> logs >> lost;
        ASSERT_FALSE(run.report.empty());
        EXPECT_GT(before, k.taken);
        EXPECT_EQ(before - k.taken, after) << "the devices' files took descriptors the program could have had";
        EXPECT_EQ(logs, held) << "one descriptor per open log file";
        EXPECT_EQ(devices, logs + lost) << "each device's record is in its file or counted lost";
        if (k.taken == 0) {
            EXPECT_EQ(devices, logs);
        }
    }
}

// The program lowers its file size limit below what the open file holds:
// the next writes would raise SIGXFSZ, which ends a process that leaves it
// at its default, in the middle of a record. They fail instead; the
// records that do not fit are dropped whole and counted, and writing goes
// on when the limit is raised again.
TEST_F(CrashTest, FileSizeLimitLoweredUnderAnOpenFileNeverEndsTheProgram)
{
    const struct {
        const char* name;
        std::uint64_t room; // bytes left below the new limit
    } cases[] = {
        {"no room left", 0},
        {"room for part of a record", 100},
    };
    for (const auto& k : cases)
        for (const char* ext : {"log", "xml"}) {
            SCOPED_TRACE(std::string(k.name) + ", " + ext);
            const std::filesystem::path folder = dir / (std::string(ext) + std::to_string(k.room));
            std::filesystem::create_directories(folder);
            const ChildRun run = run_in_child([&](int report) {
                open_service("svc", ext, test_support::library_path(folder));
                Admin::config("active = true;");
                for (int n = 1; n <= 3; ++n) state_record(n);
                const std::vector<std::filesystem::path> files =
                    test_support::files_ending(folder, std::string("_trace.") + ext);
                if (files.size() != 1) return;
                std::uint64_t lost = 0;
                {
                    FileSizeLimit limit(static_cast<rlim_t>(std::filesystem::file_size(files[0]) + k.room));
                    if (!limit.lowered()) return;
                    for (int n = 4; n <= 6; ++n) state_record(n);
                    lost = Admin::lost_records();
                }
                state_record(7);
                const std::string facts = std::to_string(lost);
                if (::write(report, facts.data(), facts.size()) < 0) return;
                close_service();
            });
            ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
            ASSERT_FALSE(run.report.empty());
            const std::uint64_t lost = std::stoull(run.report);
            const std::vector<int> numbers = whole_records_in(folder, ext);
            EXPECT_EQ(3u, lost);
            EXPECT_EQ((std::vector<int>{1, 2, 3, 7}), numbers);
        }
}

// The log folder is renamed away and deleted while the program traces,
// then made again. Records that went into the renamed folder are counted
// lost once the library finds that the file's name no longer leads there,
// as are those stated while the folder is missing; when it is back the
// records go on in a new file.
TEST_F(CrashTest, LogFolderRenamedAwayAndDeletedLosesNothingUncounted)
{
    trace_test::StoppedClock clock;
    const std::filesystem::path logs = dir / "logs";
    const std::filesystem::path away = dir / "away";
    std::filesystem::create_directories(logs);
    open_service("svc", "log", test_support::library_path(logs));
    ASSERT_TRUE(Admin::config("active = true; keep = true;"));
    for (int n = 1; n <= 3; ++n) state_record(n);
    std::filesystem::rename(logs, away);
    for (int n = 4; n <= 5; ++n) state_record(n);
    std::filesystem::remove_all(away);
    state_record(6);
    // The once-a-second look at the file's name.
    clock.advance(SimpleTime::Duration::Second);
    state_record(7);
    std::filesystem::create_directories(logs);
    for (int n = 8; n <= 9; ++n) state_record(n);
    const std::uint64_t lost = Admin::lost_records();
    close_service();

    const std::vector<int> numbers = whole_records_in(logs, "log");
    EXPECT_EQ(9u, numbers.size() + lost) << "records neither in a file under the configured name nor counted lost";
    EXPECT_EQ((std::vector<int>{8, 9}), numbers);
}

#else

TEST_F(CrashTest, RecordsOfReturnedStatementsSurviveSigkill)
{
    GTEST_SKIP() << "needs fork and SIGKILL, which Windows does not have";
}

TEST_F(CrashTest, FullDiskKeepsEveryRecordWhole) { GTEST_SKIP() << "needs a Linux tmpfs mounted by root"; }

TEST_F(CrashTest, FileSizeLimitDropsRecordsWhole) { GTEST_SKIP() << "Windows has no per-process file size limit"; }

TEST_F(CrashTest, DescriptorClosedUnderTheLibraryIsNeverWrittenAgain)
{
    GTEST_SKIP() << "Windows programs do not close the C runtime's descriptors they did not open";
}

TEST_F(CrashTest, ProgramThatClosesEveryDescriptorNeverGetsALogFilesNumber)
{
    GTEST_SKIP() << "Windows programs do not close the C runtime's descriptors they did not open";
}

TEST_F(CrashTest, ManyDevicesLeaveTheProgramItsDescriptors)
{
    GTEST_SKIP() << "needs fork and a lowered RLIMIT_NOFILE";
}

TEST_F(CrashTest, FileSizeLimitLoweredUnderAnOpenFileNeverEndsTheProgram)
{
    GTEST_SKIP() << "Windows has no per-process file size limit";
}

TEST_F(CrashTest, LogFolderRenamedAwayAndDeletedLosesNothingUncounted)
{
    GTEST_SKIP() << "Windows renames no folder with a file open in it";
}

#endif

namespace {

namespace Os = Kitbase::Native::Os;

using test_support::FileFault;

} // namespace

TEST_F(CrashTest, FileSystemFaultsLoseRecordsUntilTheFileCanBeWritten)
{
    // Each case states three records while the fault holds and three after
    // it is mended; the last three, and only they, must reach the log
    // directory, whole.
    struct Case {
        const char* name;
        std::string logdir; // under a folder of the test's, one per extension
        std::function<void(const std::filesystem::path&)> break_it;
        std::function<void(const std::filesystem::path&)> mend_it;
    };
    const std::string blocked = (std::filesystem::path("file") / "logs").string();
    const Case cases[] = {
        {"log directory below a regular file", blocked,
         [](const std::filesystem::path& d) { test_support::write_file(d.parent_path(), "in the way"); },
         [](const std::filesystem::path& d) {
             std::filesystem::remove(d.parent_path());
             std::filesystem::create_directories(d);
         }},
        {"log directory that appears later", "later", [](const std::filesystem::path&) {},
         [](const std::filesystem::path& d) { std::filesystem::create_directories(d); }},
        {"files refused", "refused",
         [](const std::filesystem::path& d) {
             std::filesystem::create_directories(d);
             Os::set_file_fault_for_test(Os::FileFault::open_refused);
         },
         [](const std::filesystem::path&) { Os::set_file_fault_for_test(Os::FileFault::none); }},
        {"disk full", "full",
         [](const std::filesystem::path& d) {
             std::filesystem::create_directories(d);
             Os::set_file_fault_for_test(Os::FileFault::disk_full);
         },
         [](const std::filesystem::path&) { Os::set_file_fault_for_test(Os::FileFault::none); }},
    };
    for (const Case& c : cases) {
        for (const char* ext : {"log", "xml"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + ext);
            FileFault fault; // undoes what break_it sets, whatever the test's end
            const std::filesystem::path logdir = dir / ext / c.logdir;
            std::filesystem::create_directories(dir / ext);
            c.break_it(logdir);
            open_service("svc", ext, test_support::library_path(logdir));
            ASSERT_TRUE(Admin::config("active = true;"));
            for (int i = 1; i <= 3; ++i) EXPECT_NO_THROW(Jotwell::Printf{Jotwell::M}("record %d", i));
            c.mend_it(logdir);
            for (int i = 4; i <= 6; ++i) EXPECT_NO_THROW(Jotwell::Printf{Jotwell::M}("record %d", i));
            close_service();

            const std::vector<std::filesystem::path> files =
                test_support::files_ending(logdir, std::string("_trace.") + ext);
            std::string text;
            for (const std::filesystem::path& f : files) text += test_support::read_file(f);
            std::vector<std::string> found;
            if (std::string(ext) == "log") {
                for (const std::string& line : test_support::lines_of(text)) found.push_back(message_of(line));
            } else {
                ASSERT_EQ(1u, files.size());
                xml_test::expect_well_formed(text);
                const std::regex msg("<Msg\r?\nRank=\"([0-9]+)\"[^>]*>\r?\n([^<\r\n]*)\r?\n</Msg>");
                for (std::sregex_iterator m(text.begin(), text.end(), msg), end; m != end; ++m)
                    found.push_back((*m)[2].str() + " rank " + (*m)[1].str());
            }
            const std::vector<std::string> expected =
                std::string(ext) == "log"
                    ? std::vector<std::string>{"record 4", "record 5", "record 6"}
                    : std::vector<std::string>{"record 4 rank 4", "record 5 rank 5", "record 6 rank 6"};
            EXPECT_EQ(expected, found) << text;
        }
    }
}

// Several threads stating at once, their records written together, while
// writes fail: the records stated while the fault holds, and only they, are
// lost, each counted once, and the file holds whole records only, in rank
// order.
TEST_F(CrashTest, ThreadsStatingThroughFaultsLoseOnlyTheirOwnRecords)
{
    const int threads = 4, each = 100;
    for (const Os::FileFault fault : {Os::FileFault::disk_full, Os::FileFault::short_write}) {
        SCOPED_TRACE(fault == Os::FileFault::disk_full ? "disk full" : "short writes");
        FileFault faults; // mended however the case ends
        const std::filesystem::path folder = dir / (fault == Os::FileFault::disk_full ? "full" : "short");
        std::filesystem::create_directories(folder);
        open_service("svc", "log", test_support::library_path(folder));
        ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
        Admin::size(100000000);

        // Three phases, each begun by this thread once every statement of
        // the one before has returned: before the fault, while it holds,
        // after it is mended.
        std::atomic<int> phase{0}, done{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([t, &phase, &done] {
                for (int p = 0; p < 3; ++p) {
                    while (phase.load() < p) std::this_thread::yield();
                    for (int i = 0; i < each; ++i)
                        Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("phase %d thread %d record %d", p, t, i);
                    ++done;
                }
            });
        // The fault is set or mended before the phase begins: a thread
        // may start on it the moment it is announced.
        auto next_phase = [&](int p, Os::FileFault now) {
            while (done.load() < threads * p) std::this_thread::yield();
            faults.set(now);
            phase = p;
        };
        next_phase(1, fault);
        next_phase(2, Os::FileFault::none);
        for (std::thread& th : pool) th.join();
        const std::uint64_t lost = Admin::lost_records();
        close_service();

        const std::vector<std::filesystem::path> files = test_support::files_ending(folder, "_trace.log");
        ASSERT_EQ(1u, files.size());
        const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(files[0]));
        ASSERT_EQ(0u, lines.size() % 2) << "a torn record";
        const std::regex source("^.*crash_test\\.cpp:[0-9]+: this is Jotwell message ([0-9]+)$");
        const std::regex record(
            "^" + time_re + "\\|==\\| \\| \\| *[0-9]+\\| *[0-9]+\\| \\|{15}phase ([0-9]) thread [0-9]+ record [0-9]+$");
        unsigned long last_rank = 0;
        int per_phase[3] = {0, 0, 0};
        for (std::size_t i = 0; i < lines.size(); i += 2) {
            std::smatch s, r;
            ASSERT_TRUE(std::regex_match(lines[i], s, source)) << "not a whole source line: " << lines[i];
            ASSERT_TRUE(std::regex_match(lines[i + 1], r, record)) << "not a whole record line: " << lines[i + 1];
            const unsigned long rank = std::stoul(s[1].str());
            ASSERT_LT(last_rank, rank) << "ranks in file order";
            last_rank = rank;
            ++per_phase[std::stoi(r[1].str())];
        }
        EXPECT_EQ(threads * each, per_phase[0]);
        EXPECT_EQ(0, per_phase[1]);
        EXPECT_EQ(threads * each, per_phase[2]);
        EXPECT_EQ(static_cast<std::uint64_t>(threads * each), lost) << "each lost record counted once";
    }
}
