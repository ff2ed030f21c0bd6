// Stand-ins for what a trace service gives its log files, so that log
// files can be made and written without a service: its names, and a
// thread context filled as a workflow step deep in a billing run would
// fill it.
#pragma once

#include "jotwell/logfile/device_info.h"

#include <jotwell/context.h>

#include <string>

namespace test_support {

// A service's names as fixed texts; the configuration file is never read.
struct ServiceNames : Jotwell::DeviceInfo {
    ServiceNames(const std::string& name, const std::string& ext, const std::string& dir);
    std::string name() const override;
    std::string logext() const override;
    std::string logdir() const override;
    std::string configfile() const override;

    std::string name_, ext_, dir_;
};

// Fills d as the step "Ledger#7", called by "Invoice#42" in the workflow
// "Billing#B-17", run by user alice with architect core: ticks 2 and 14,
// depths 1 and 3. Tests that show fewer columns clear what they leave out.
void fill_billing_context(Jotwell::Context::Data& d);

} // namespace test_support
