// The stand-ins' bodies.
#include "service_fakes.h"

namespace test_support {

// Copies the three texts; the name(), logext() and logdir() overrides below hand them back
// unchanged.
ServiceNames::ServiceNames(const std::string& name, const std::string& ext, const std::string& dir)
    : name_(name), ext_(ext), dir_(dir)
{
}

std::string ServiceNames::name() const { return name_; }
std::string ServiceNames::logext() const { return ext_; }
std::string ServiceNames::logdir() const { return dir_; }
// Every instance gives this same name, whatever directory it was given.
std::string ServiceNames::configfile() const { return "unused_trace.ini"; }

void fill_billing_context(Jotwell::Context::Data& d)
{
    using Jotwell::Context::Position;
    using Jotwell::Context::SubFields;
    d.major_tick = 2;
    d.minor_tick = 14;
    d.major_depth = 1;
    d.minor_depth = 3;
    // Each Position pairs a name with its number, read together as in "Billing#B-17".
    d.root = Position(SubFields("Billing"), SubFields("B-17"));
    d.caller = Position(SubFields("Invoice"), SubFields("42"));
    d.callee = Position(SubFields("Ledger"), SubFields("7"));
    d.user = SubFields("alice");
    d.architect = SubFields("core");
}

} // namespace test_support
