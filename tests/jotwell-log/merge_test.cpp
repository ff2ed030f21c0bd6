// Many inputs read as one stream: ordered by record time, one input's
// records in their own order, the files of a rotated series one after the
// other, and every record with the service its file's name carries; the
// same stream whatever the order the inputs are given in.
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

std::string line(const char* time, const std::string& message)
{
    return std::string("2009/06/15 14:03:") + time + "|==| | | 4242|3368| |||||||||||||||" + message + "\n";
}

} // namespace

TEST(MergeTest, InputsInterleaveByTimeAndKeepTheirService)
{
    reader_test::TempDir dir;
    // The orders' series in two files, given out of order; the device's log;
    // a file of no service's naming. Times in seconds.milliseconds.
    const std::string first = "server_orders_9_2009_06_15_14_03_00_000_trace.log";
    const std::string second = "server_orders_9_2009_06_15_14_03_02_000_trace.log";
    const std::string device = "server_orders_payments_9_2009_06_15_14_03_00_000_trace.log";
    reader_test::write_file(dir / first, line("01.000", "o1") + line("01.500", "o2"));
    reader_test::write_file(dir / second, line("02.000", "o3") + line("03.000", "o4"));
    // The clock went back within the device's log: its order is kept.
    reader_test::write_file(dir / device,
                            line("01.500", "p1") + line("02.500", "p2") + line("01.200", "p3") + line("03.000", "p4"));
    reader_test::write_file(dir / "notes.log", line("00.500", "n1"));
    reader_test::write_file(dir / "empty.log", "");

    std::vector<std::string> inputs = {(dir / second).string(),        (dir / device).string(),
                                       (dir / "missing.log").string(), (dir / first).string(),
                                       (dir / "empty.log").string(),   (dir / "notes.log").string()};
    // Records of one thread at equal times and without counters: the
    // service the thread wrote to last goes on.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"notes", "n1"},
        {"server_orders", "o1"},
        {"server_orders", "o2"},
        {"server_orders_payments", "p1"},
        {"server_orders", "o3"},
        {"server_orders_payments", "p2"},
        {"server_orders_payments", "p3"},
        {"server_orders_payments", "p4"},
        {"server_orders", "o4"},
    };
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "inputs reversed" : "inputs as given");
        if (reversed) std::reverse(inputs.begin(), inputs.end());
        reader_test::CollectingSink sink;
        std::ostringstream err;
        JotwellLog::Diagnostics diagnostics(err);
        JotwellLog::LogReader reader(sink, diagnostics);
        reader.merge(inputs);

        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& r : sink.records) got.emplace_back(r.service, r.message);
        EXPECT_EQ(expected, got);
        // Every input was announced and ended, the missing one reported.
        EXPECT_EQ(5u, sink.inputs.size());
        EXPECT_EQ(5u, sink.summaries.size());
        EXPECT_EQ(1u, diagnostics.errors());
        EXPECT_NE(std::string::npos, err.str().find("missing.log: error: cannot open")) << err.str();
    }
}

TEST(MergeTest, ServiceNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"logs/server_orders_4242_2009_06_15_14_03_27_481_trace.log", "server_orders"},
        {"server_orders_payments_7_2009_06_15_14_03_27_481_trace.xml", "server_orders_payments"},
        {"logs/notes.log", "notes"},
        {"-", "-"},
    };
    for (const auto& [path, service] : cases) EXPECT_EQ(service, JotwellLog::LogReader::service_of(path)) << path;
}
