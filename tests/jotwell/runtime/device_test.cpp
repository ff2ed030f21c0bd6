// Devices: trace services of a program's own, and routing a thread's
// statements, scopes and administration to them.
#include "kitbase/native/os.h"
#include "log_records.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace Jotwell;
using namespace Jotwell::Context;
using trace_test::ServiceTest;

namespace {

// Every test starts with a default service named "main" that is open and active, so statements
// made outside any route land in files whose names hold "_main_".
class DeviceTest : public ServiceTest {
protected:
    DeviceTest()
    {
        open_service("main", "log");
        Admin::config("active = true; display_mask = rank_mask;");
    }

    // Messages and two-digit ranks of the log files whose names hold name.
    std::vector<std::string> records_of(const std::string& name, const std::string& ext = "log")
    {
        std::vector<std::string> out;
        for (const auto& f : logs(ext)) {
            if (f.filename().string().find("_" + name + "_") == std::string::npos) continue;
            for (const std::string& line : test_support::read_lines(f))
                out.push_back(line.substr(24, 2) + " " + line.substr(line.rfind('|') + 1));
        }
        return out;
    }

    // A device's service configured to write everything, made inside a
    // route to it (the administration functions act on the routed service).
    void activate(const Device& device)
    {
        // The route lasts only for this call, so the configuration reaches the device's service
        // and the thread is back on "main" when the call returns.
        WithDevice route(device);
        // An ASSERT here only leaves this helper, not the calling test.
        ASSERT_TRUE(Admin::config("active = true; display_mask = rank_mask;"));
    }
};

} // namespace

TEST_F(DeviceTest, NestedRoutesAndIndependentRanks)
{
    Device orders("orders", "log", dir.lib(), dir.lib() + "\\none.ini");
    Device payments("payments", "log", dir.lib(), dir.lib() + "\\none.ini");
    activate(orders);
    activate(payments);

    Jotwell::Printf{Jotwell::M}("main 1");
    {
        // Routes nest: the reference form here, the pointer form inside, and each scope's end
        // restores the route that was active before it.
        WithDevice to_orders(orders);
        Jotwell::Printf{Jotwell::M}("orders 1");
        {
            WithDevice to_payments(&payments);
            Jotwell::Printf{Jotwell::M}("payments 1");
            // Admin::name reports the innermost route's service.
            EXPECT_EQ("payments", Admin::name());
        }
        Jotwell::Printf{Jotwell::M}("orders 2");
        EXPECT_EQ("orders", Admin::name());
    }
    Jotwell::Printf{Jotwell::M}("main 2");
    EXPECT_EQ("main", Admin::name());
    // The outermost WithDevice created the thread's context, so ending it leaves no context
    // behind.
    EXPECT_EQ(nullptr, get_data()) << "the outer route made the context and deleted it";

    // Ranks are counted per service: main's second record is 02 although orders and payments wrote
    // in between.
    EXPECT_EQ((std::vector<std::string>{"01 main 1", "02 main 2"}), records_of("main"));
    EXPECT_EQ((std::vector<std::string>{"01 orders 1", "02 orders 2"}), records_of("orders"));
    EXPECT_EQ((std::vector<std::string>{"01 payments 1"}), records_of("payments"));
}

TEST_F(DeviceTest, AdministrationActsOnTheRoutedService)
{
    // With the "xml" extension, this device's file is not among those records_of reads by default.
    Device quiet("quiet", "xml", dir.lib(), dir.lib() + "\\none.ini");
    {
        WithDevice route(quiet);
        EXPECT_EQ("xml", Admin::logext());
        // The device's service starts inactive, unlike "main", which the fixture turned on.
        EXPECT_FALSE(Admin::config().active);
        Admin::active(true);
        // This raises the device's threshold to XL, so the M statement below it is not written.
        Admin::importance(XL);
        Jotwell::Printf{Jotwell::M}("below the device's threshold");
        Jotwell::Printf{Jotwell::XL}("device record");
    }
    // The default service kept its own record.
    EXPECT_TRUE(Admin::config().active);
    // Setting XL on the device left the default service's importance level unchanged.
    EXPECT_EQ(2, Admin::config().importance.level);
    Jotwell::Printf{Jotwell::M}("main record");
    // Main's first record is ranked 01, so nothing the route wrote reached main.
    EXPECT_EQ(std::vector<std::string>{"01 main record"}, records_of("main"));
}

TEST_F(DeviceTest, DefaultMadeDeviceAndNullRoutes)
{
    Device none;
    // A default-made device has no service, so routing to it keeps the default one.
    EXPECT_EQ(nullptr, none.logos());
    {
        WithDevice route(none);
        Jotwell::Printf{Jotwell::M}("to the default");
    }
    {
        // With no device, the route only creates the thread's context.
        WithDevice only_context; // a null device: a context, no rerouting
        ASSERT_NE(nullptr, get_data());
        Data* d = get_data();
        {
            // The cast selects the pointer constructor; a null pointer keeps the existing context
            // and route.
            WithDevice again(static_cast<const Device*>(nullptr));
            EXPECT_EQ(d, get_data());
            Jotwell::Printf{Jotwell::M}("still the default");
        }
        EXPECT_EQ(d, get_data()) << "an inner null route changes nothing";
    }
    EXPECT_EQ(nullptr, get_data());
    // Both records reached main, ranked in order.
    EXPECT_EQ((std::vector<std::string>{"01 to the default", "02 still the default"}), records_of("main"));
}

TEST_F(DeviceTest, ScopesRouteToTheirDevicesAndTheDeviceOutlivesThem)
{
    std::string device_log;
    {
        Device shipping("shipping", "log", dir.lib(), dir.lib() + "\\none.ini");
        activate(shipping);
        {
            // Passing the device to Root routes the whole scope, including the nested step, to
            // that service.
            WorkflowScope root(Root(SubFields("order"), SubFields("5"), SubFields(), &shipping));
            Jotwell::Printf{Jotwell::M}("inside the root");
            // The step is closed before the root because locals are destroyed in reverse order.
            WorkflowScope step(Step(SubFields("pack"), SubFields("1")));
        }
        // The route ended with the root scope, so this statement goes back to main.
        Jotwell::Printf{Jotwell::M}("after the root");
    }
    // The device and its service are gone; their file is complete.
    const std::vector<std::string> shipping = records_of("shipping");
    // The five records are root open, a statement, step open, an unchecked fourth record, and the
    // root's close record, which starts with "order#5: ".
    ASSERT_EQ(5u, shipping.size());
    EXPECT_EQ("01 order#5", shipping[0]);
    EXPECT_EQ("02 inside the root", shipping[1]);
    EXPECT_EQ("03 pack#1", shipping[2]);
    EXPECT_EQ(0u, shipping[4].find("05 order#5: "));
    EXPECT_EQ(std::vector<std::string>{"01 after the root"}, records_of("main"));
}

TEST_F(DeviceTest, EchoLinesOfADevice)
{
    std::string out;
    {
        test_support::EchoOn echo;
        test_support::CaptureStreams capture;
        {
            Device none;
            // An empty configuration file path is still accepted for a named device.
            Device named("named", "log", dir.lib(), std::string());
        }
        // The output is read while the capture is still live, before the echo switch goes off.
        out = capture.out();
    }
    // The locals are destroyed in reverse order, so the named device's destructor line, with a
    // non-null logos pointer, comes before the default-made one's line with logos=0.
    const std::regex lines(
        "\"\\.\\./src/\\.\\\\Jotwell\", line 2463: \\(Thr-[0-9]+\\): Device::Device \\(\\), logos_ is "
        "logos=0\n"
        "\"\\.\\./src/\\.\\\\Jotwell\", line 2477: \\(Thr-[0-9]+\\): Device::Device \\(named\\), logos_ is "
        "logos=0x[0-9a-f]+\n"
        ".*line 2466: \\(Thr-[0-9]+\\): Device::~Device \\(\\), logos_ is logos=0x[0-9a-f]+\n"
        ".*line 2466: \\(Thr-[0-9]+\\): Device::~Device \\(\\), logos_ is logos=0\n");
    // regex_match must cover the whole output, so any extra echo line fails the test.
    EXPECT_TRUE(std::regex_match(out, lines)) << out;
}

// Records that could not be written are counted for the service that lost
// them, keep their ranks (the log shows the gap), and the first echo line
// after the loss tells the count.
TEST_F(DeviceTest, LostRecordsAreCountedPerServiceAndEchoed)
{
    namespace Os = Kitbase::Native::Os;
    Device orders("orders", "log", dir.lib(), dir.lib() + "\\none.ini");
    activate(orders);
    Jotwell::Printf{Jotwell::M}("main 1");
    // Writes fail until clear(). The failed records still use up their ranks, which is why main
    // resumes at 04 and orders at 02.
    test_support::FileFault fault(Os::FileFault::disk_full);
    Jotwell::Printf{Jotwell::M}("main 2");
    Jotwell::Printf{Jotwell::M}("main 3");
    {
        WithDevice to_orders(orders);
        Jotwell::Printf{Jotwell::M}("orders 1");
    }
    fault.clear();
    std::string echo;
    {
        test_support::EchoOn on;
        test_support::CaptureCout out;
        Jotwell::Printf{Jotwell::M}("main 4");
        Jotwell::Printf{Jotwell::M}("main 5");
        echo = out.text();
    }
    // Lost records are counted separately for each service: two for main, and one for orders, read
    // inside its route.
    EXPECT_EQ(2u, Admin::lost_records());
    {
        WithDevice to_orders(orders);
        EXPECT_EQ(1u, Admin::lost_records());
        Jotwell::Printf{Jotwell::M}("orders 2");
    }
    EXPECT_EQ((std::vector<std::string>{"01 main 1", "04 main 4", "05 main 5"}), records_of("main"));
    EXPECT_EQ((std::vector<std::string>{"02 orders 2"}), records_of("orders"));

    std::vector<std::string> noted;
    for (const std::string& line : test_support::lines_of(echo))
        if (line.find("lost=") != std::string::npos) noted.push_back(line);
    // Only the first echo line after the loss carries the count; "main 5"'s line carries none.
    ASSERT_EQ(1u, noted.size()) << echo;
    EXPECT_NE(std::string::npos, noted[0].find(", line 1461: ")) << noted[0];
    // The last nine characters are exactly "', lost=2".
    EXPECT_EQ("', lost=2", noted[0].substr(noted[0].size() - 9)) << noted[0];
}
