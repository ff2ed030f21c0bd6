// The fixture of the reader's tests that read a service's rotated series
// as the library writes it.
#pragma once

#include "trace_fixture.h"

#include "test_support.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace reader_test {

class SeriesTest : public trace_test::ServiceTest {
protected:
    // Writes "record 1" to "record <records>" through a service named
    // orders into text logs in folder (made when missing), rotated every
    // two records with every file kept, each record a millisecond after
    // the one before on a stopped clock. A record in doubled is followed
    // in its millisecond by "record <n> again". Fails the test (call it
    // under ASSERT_NO_FATAL_FAILURE) when the service refuses its
    // configuration.
    void write_series(const std::filesystem::path& folder, unsigned records,
                      std::initializer_list<unsigned> doubled = {})
    {
        std::filesystem::create_directories(folder);
        test_support::StoppedClock clock;
        open_service("orders", "log", test_support::library_path(folder));
        ASSERT_TRUE(Jotwell::Admin::config(std::string("active = true;")));
        Jotwell::Admin::size(2);
        Jotwell::Admin::keep(true);
        for (unsigned n = 1; n <= records; ++n) {
            clock.tick();
            Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record %u", n);
            if (std::find(doubled.begin(), doubled.end(), n) != doubled.end())
                Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record %u again", n);
        }
        close_service();
    }
};

} // namespace reader_test
