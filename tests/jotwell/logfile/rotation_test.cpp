// When a log file moves on to a new file: at its size, after a clock set
// back, not while the clock shows the name's time; and an inactive
// configuration closing the file after every record.
#include "jotwell/logfile/log_file_log.h"
#include "log_test_support.h"

#include <gtest/gtest.h>

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

TEST_F(LogFileTest, RotationDeletesThePreviousFileUnlessKept)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "delete");
        test_support::TempDir here;
        TestInfo named("orders", "log", here.lib());
        StillClock still;
        Config c;
        c.active = true;
        c.size = 1;
        c.keep = keep;
        std::vector<std::string> outputs;
        {
            LogFileLog lf(named);
            for (unsigned rank = 1; rank <= 4; ++rank) {
                const Logger l = record(c);
                *lf.begin_message(l, rank) << "record " << rank;
                outputs.push_back(host(lf.state().name).filename().string());
                // While a record is open: the last completed file and the
                // current one, or every file when they are kept.
                std::set<std::string> during(outputs.begin() + (keep || rank < 2 ? 0 : rank - 2), outputs.end());
                EXPECT_EQ(during, files_in(here.path())) << "during record " << rank;
                still.tick();
                lf.end_message(l, rank);
                EXPECT_FALSE(lf.state().has_output);
                std::set<std::string> after(outputs.begin() + (keep ? 0 : rank - 1), outputs.end());
                EXPECT_EQ(after, files_in(here.path())) << "after record " << rank;
            }
        }
        // Each file holds its one record; the destructor deleted nothing.
        EXPECT_EQ(keep ? 4u : 1u, files_in(here.path()).size());
        EXPECT_EQ((std::vector<std::string>{"record 4"}), messages_in(here / outputs[3]));
    }
}

TEST_F(LogFileTest, DefaultSizeHoldsTenThousandRecords)
{
    StillClock still;
    Config c;
    c.active = true;
    ASSERT_EQ(10000u, c.size);
    LogFileLog lf(info);
    std::string first;
    for (unsigned rank = 1; rank <= 10001; ++rank) {
        const Logger l = record(c);
        lf.begin_message(l, rank);
        if (rank == 1) first = lf.state().name;
        if (rank == 10000) still.tick();
        lf.end_message(l, rank);
        if (rank == 9999) {
            EXPECT_EQ(9999u, lf.state().records);
        }
        if (rank == 10000) {
            EXPECT_FALSE(lf.state().has_output);
        }
    }
    const LogFileState s = lf.state();
    ASSERT_TRUE(s.has_output);
    EXPECT_NE(first, s.name);
    EXPECT_EQ(1u, s.records);
    EXPECT_EQ(10000u, lines_of(read_library_file(first)).size());
    EXPECT_TRUE(s.has_previous);
    EXPECT_EQ(first, s.previous_name);
}

TEST_F(LogFileTest, KeepLongWhileTheClockHasNotMoved)
{
    Flags flags(true, false);
    StillClock still;
    Config c;
    c.active = true;
    c.size = 1;
    LogFileLog lf(info);
    std::string echo;
    std::string name;
    {
        test_support::CaptureCout capture;
        const Logger l = record(c);
        write_record(lf, l, 1, "one");
        // The clock still shows the time in the file's name.
        ASSERT_TRUE(lf.state().has_output);
        name = lf.state().name;
        write_record(lf, l, 2, "two");
        ASSERT_TRUE(lf.state().has_output);
        still.tick();
        write_record(lf, l, 3, "three");
        echo = capture.text();
    }
    const LogFileState s = lf.state();
    EXPECT_FALSE(s.has_output);
    EXPECT_EQ(name, s.previous_name);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), messages_in(host(name)));
    EXPECT_NE(std::string::npos, echo.find("LogFile::possibly_reset (): keep long '" + name + "'"));
    EXPECT_NE(std::string::npos, echo.find("one trace message too many, size=2, max_size=1"));
    EXPECT_NE(std::string::npos, echo.find("one trace message too many, size=3, max_size=1"));
    EXPECT_EQ(std::string::npos, echo.find("keep long", echo.find("size=3")));
}

// The wall clock set back an hour while a file is open: time still passes
// on the steady clock, so the file rotates at its size, and each new name
// takes the millisecond after the last one while the wall clock shows an
// earlier time, so that the files keep their order by name.
TEST_F(LogFileTest, ClockSetBackNeitherHoldsUpRotationNorReordersNames)
{
    StillClock still;
    Config c;
    c.active = true;
    c.size = 2;
    c.keep = true;
    {
        LogFileLog lf(info);
        const char* const texts[] = {"one", "two", "three", "four", "five", "six"};
        for (unsigned rank = 1; rank <= 6; ++rank) {
            const Logger l = record(c);
            write_record(lf, l, rank, texts[rank - 1]);
            if (rank == 1) still.clock().step(-SimpleTime::Duration::Hour);
            still.tick();
        }
    }
    const std::set<std::string> files = files_in(dir.path());
    ASSERT_EQ(3u, files.size()) << "a file did not rotate at its size";
    std::vector<std::vector<std::string>> in_order;
    for (const std::string& f : files) in_order.push_back(messages_in(dir / f));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"one", "two"}, {"three", "four"}, {"five", "six"}}), in_order);
}

TEST_F(LogFileTest, InactiveConfigurationClosesAfterEveryRecord)
{
    Config c; // inactive
    LogFileLog lf(info);
    for (unsigned rank = 1; rank <= 3; ++rank) {
        const Logger l = record(c);
        *lf.begin_message(l, rank) << "r" << rank;
        EXPECT_TRUE(lf.state().open);
        lf.end_message(l, rank);
        EXPECT_FALSE(lf.state().open) << "the file is held open between records";
    }
    EXPECT_EQ(3u, lf.state().records);
    EXPECT_EQ(1u, files_in(dir.path()).size());
    EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r3"}), messages_in(host(lf.state().name)));
}
