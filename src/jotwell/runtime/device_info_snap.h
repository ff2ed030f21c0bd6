// DeviceInfoSnap: a copy of another DeviceInfo's four names, for readers
// that must not touch the source while its owner may change it.
//
// Not thread-safe by itself: its owner refreshes and reads it under one
// lock.
#pragma once

#include "jotwell/logfile/device_info.h"

#include <string>

namespace Jotwell {

class DeviceInfoSnap : public DeviceInfo {
public:
    // source must outlive the snapshot.
    explicit DeviceInfoSnap(const DeviceInfo* source);

    std::string name() const override { return name_; }
    std::string logext() const override { return logext_; }
    std::string logdir() const override { return logdir_; }
    std::string configfile() const override { return configfile_; }

    // Copies the four names from the source again.
    void refresh();

private:
    const DeviceInfo* source_;
    std::string name_;
    std::string logext_;
    std::string logdir_;
    std::string configfile_;
};

} // namespace Jotwell
