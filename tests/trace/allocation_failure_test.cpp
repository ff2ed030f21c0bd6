// Work whose allocation fails part way leaves nothing half done: each
// allocation of the work is made to fail in turn, and what the library
// keeps on record afterwards is what it kept before. A program of its own,
// since it replaces the global allocator.
#include "counted_new.h"
#include "test_files.h"

#include "jotwell/runtime/logos.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace Jotwell;

TEST(AllocationFailureTest, ADeviceWhoseConstructionFailsLeavesNothingRegistered)
{
    test_support::TempDir dir;
    // The registries of services grow as devices are added: of four devices
    // made one after another, some find them full, and their construction
    // then allocates there too.
    std::vector<std::unique_ptr<Context::Device>> kept;
    for (int k = 0; k < 4; ++k) {
        int failures = 0;
        for (long long n = 1;; ++n) {
            const std::size_t before = Logos::live_count();
            std::unique_ptr<Context::Device> device;
            test_support::fail_countdown = n;
            try {
                device.reset(new Context::Device("dev" + std::to_string(k), "log", dir.lib(), ""));
            } catch (const std::bad_alloc&) {
            }
            const bool failed_one = test_support::fail_countdown.exchange(0) <= 0;
            if (device) {
                EXPECT_EQ(before + 1, Logos::live_count()) << "device " << k << ", allocation " << n;
            } else {
                EXPECT_EQ(before, Logos::live_count()) << "device " << k << ", allocation " << n;
                ++failures;
            }
            if (!failed_one) {
                ASSERT_TRUE(device) << "no allocation failed, yet no device";
                kept.push_back(std::move(device));
                break;
            }
        }
        EXPECT_GT(failures, 0) << "device " << k;
    }
}
