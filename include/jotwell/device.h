// Devices: trace services of a program's own, one per component that wants
// its own log file and configuration file, and the scope that routes a
// thread's statements to one.
//
//   Jotwell::Context::Device payments("payments", "xml", "", "");
//   {
//       Jotwell::Context::WithDevice route(payments);
//       Jotwell::Printf{Jotwell::M}("charged %d", cents);   // payments' log
//   }
#pragma once

#include <jotwell/context.h>
#include <jotwell/export.h>

#include <string>

namespace Jotwell {
namespace Context {

// Owns a trace service. A default-made device has none: routing to it
// reaches the default service. A device must outlive every WithDevice
// scope that names it and every statement routed to it. Any thread may
// route to one device at the same time.
class JOTWELL_API Device {
public:
    Device();
    // A service with these names; empty ones come from the environment
    // and the defaults as the default service's do. Its log files are
    // named after its name; it re-reads its configuration file once a
    // minute.
    Device(const std::string& name, const std::string& logext, const std::string& logdir,
           const std::string& configfile);
    // Deletes the service, closing its log file.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The owned service, null for a default-made device.
    Logos* logos() const { return logos_; }

private:
    Logos* logos_;
};

// Routes the calling thread's statements, scopes and administration calls
// to a device's service for the scope's lifetime (making a context if the
// thread has none) and restores the previous routing at its end. Scopes
// nest.
class JOTWELL_API WithDevice : public WithContext {
public:
    explicit WithDevice(const Device& device);
    // A null device only makes sure the thread has a context.
    explicit WithDevice(const Device* device = nullptr);
    ~WithDevice();
    WithDevice(const WithDevice&) = delete;
    WithDevice& operator=(const WithDevice&) = delete;

private:
    Logos* previous_; // null restores the default service
};

} // namespace Context
} // namespace Jotwell
