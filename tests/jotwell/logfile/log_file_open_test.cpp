// Log files' names, opening and re-opening on real files: the name's
// parts, a taken name, the working directory, appending to a file named
// outright, a full device, and the open file deleted or moved away.
#include "jotwell/logfile/log_file_log.h"
#include "log_test_support.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

namespace {

// Restores the working directory at the end of a scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& p) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(p);
    }
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

} // namespace

TEST_F(LogFileTest, FileNames)
{
    StillClock still;
    const std::string process = Kitbase::Portable::Process().name();
    const std::string pid = std::to_string(Kitbase::Portable::Process().id());
    const SimpleTime::PhysicalTime now = SimpleTime::clock().now();
    const std::string time = name_time(now);
    ASSERT_TRUE(std::regex_match(time, std::regex("[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{3}")));
    const struct {
        std::string name, ext, dir, file;
    } cases[] = {
        {process, "log", dir.lib(), dir.lib() + "\\" + process + "_" + pid + "_" + time + "_trace.log"},
        {"orders", "log", dir.lib(), dir.lib() + "\\" + process + "_orders_" + pid + "_" + time + "_trace.log"},
        {"orders", "xml", dir.lib(), dir.lib() + "\\" + process + "_orders_" + pid + "_" + time + "_trace.xml"},
        // An empty directory is the working directory, not the root.
        {"orders", "log", "", process + "_orders_" + pid + "_" + time + "_trace.log"},
    };
    for (const auto& k : cases) {
        TestInfo named(k.name, k.ext, k.dir);
        LogFileNamer namer(&named);
        EXPECT_EQ(k.file, namer.make_name());
        EXPECT_TRUE(namer.opened_at() == now);
    }
    // A taken name gives way to the next millisecond's, in order.
    LogFileNamer namer(&info);
    namer.make_name();
    SimpleTime::PhysicalTime later = now;
    later += SimpleTime::Duration::Millisecond;
    EXPECT_EQ(dir.lib() + "\\" + process + "_" + pid + "_" + name_time(later) + "_trace.log", namer.next_name());
    EXPECT_TRUE(namer.opened_at() == later);
}

TEST_F(LogFileTest, EmptyLogDirectoryIsTheWorkingDirectory)
{
    TestInfo here("orders", "log", "");
    WorkingDirectory cwd(dir.path());
    LogFileLog lf(here);
    Config c;
    c.active = true;
    write_record(lf, record(c), 1, "in the working directory");
    const std::string name = lf.state().name;
    EXPECT_EQ(std::string::npos, name.find('\\')) << name;
    EXPECT_EQ((std::set<std::string>{name}), files_in(dir.path()));
    EXPECT_EQ("in the working directory", messages_in(dir / name).at(0));
}

TEST_F(LogFileTest, ExplicitPathIsAppendedToNeverTruncated)
{
    const std::filesystem::path file = dir / "existing.log";
    test_support::write_file(file, "kept\n");
    {
        LogOfstream out(test_support::library_path(file));
        ASSERT_TRUE(out.opened());
        out << "added" << std::endl;
        EXPECT_EQ("kept\n", read_text(file)) << "a flush inside a record reached the file";
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ("kept\nadded\n", read_text(file));
}

// Every name taken: the log file gives up after a bounded number of names
// instead of looping, loses the record, and opens a file once one can be
// made.
TEST_F(LogFileTest, NamesTakenGiveUpAfterBoundedTries)
{
    StillClock still;
    Config c;
    c.active = true;
    LogFileLog lf(info);
    {
        FileFault fault(Os::FileFault::name_taken);
        write_record(lf, record(c), 1, "lost");
        EXPECT_FALSE(lf.state().open);
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
    write_record(lf, record(c), 2, "kept");
    ASSERT_TRUE(lf.state().open);
    SimpleTime::PhysicalTime last_tried = SimpleTime::clock().now();
    last_tried += SimpleTime::Duration::Millisecond * static_cast<int>(LogOfstream::max_name_tries - 1);
    EXPECT_NE(std::string::npos, lf.state().name.find(name_time(last_tried))) << lf.state().name;
    EXPECT_EQ((std::vector<std::string>{"kept"}), messages_in(host(lf.state().name)));
}

TEST_F(LogFileTest, FullDiskDevice)
{
    if (windows_build() || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const std::filesystem::path link = dir / "full.log";
    std::filesystem::create_symlink("/dev/full", link);
    LogOfstream out(test_support::library_path(link));
    ASSERT_TRUE(out.opened());
    out << std::string(10000, 'x') << std::endl;
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(out.good());
    // The disk has room again: the closed file's next record reaches it.
    out.close();
    std::filesystem::remove(link);
    out.re_open();
    out << "kept\n";
    EXPECT_TRUE(out.commit());
    EXPECT_EQ("kept\n", read_text(link));
}

TEST_F(LogFileTest, FileDeletedWhileOpen)
{
    for (bool active : {true, false}) {
        test_support::TempDir here;
        TestInfo named("orders", "log", here.lib());
        Config c;
        c.active = active;
        LogFileLog lf(named);
        const Logger l = record(c);
        write_record(lf, l, 1, "first");
        // Windows refuses to delete a file that is open; a closed one goes.
        std::error_code ec;
        const bool removed = std::filesystem::remove(host(lf.state().name), ec);
        EXPECT_TRUE(removed || (active && windows_build())) << ec.message();
        std::ostream* s = lf.begin_message(l, 2);
        ASSERT_NE(nullptr, s);
        *s << "second";
        lf.end_message(l, 2);
        // Re-opened for appending: the file comes back with the new record.
        if (!active) {
            EXPECT_EQ((std::vector<std::string>{"second"}), messages_in(host(lf.state().name)));
        }
    }
}

// The open file deleted or moved away while records go on: noticed within
// a second on the clock, or within check_every records when the clock does
// not move; the records then go to a new file.
TEST_F(LogFileTest, OpenFileGoneFromItsNameIsNoticed)
{
    for (const bool moved : {false, true}) {
        for (const bool by_clock : {true, false}) {
            SCOPED_TRACE(std::string(moved ? "moved away" : "deleted") +
                         (by_clock ? ", a second later" : ", by count"));
            StillClock still;
            test_support::TempDir here;
            TestInfo named("orders", "log", here.lib());
            Config c;
            c.active = true;
            LogFileLog lf(named);
            write_record(lf, record(c), 1, "first");
            const std::filesystem::path first = host(lf.state().name);
            std::error_code ec;
            if (moved) {
                std::filesystem::create_directory(here / "old");
                std::filesystem::rename(first, here / "old" / "moved.log", ec);
            } else {
                std::filesystem::remove(first, ec);
            }
            if (ec && windows_build()) {
                std::cout << "[  SKIPPED ] Windows keeps an open log file from being deleted or moved: " << ec.message()
                          << std::endl;
                continue;
            }
            ASSERT_FALSE(ec) << ec.message();
            unsigned rank = 2;
            if (by_clock)
                still.advance(SimpleTime::Duration::Second);
            else
                for (; rank <= 1000; ++rank) write_record(lf, record(c), rank, "unseen");
            write_record(lf, record(c), rank, "noticed");
            write_record(lf, record(c), rank + 1, "after");
            ASSERT_TRUE(std::filesystem::exists(host(lf.state().name))) << "still writing to the lost file";
            EXPECT_EQ((std::vector<std::string>{"noticed", "after"}), messages_in(host(lf.state().name)));
            EXPECT_EQ(2u, lf.state().records);
            if (moved) {
                EXPECT_EQ("first", messages_in(here / "old" / "moved.log").at(0));
            }
        }
    }
}
