// Helpers for the configuration-language tests: one run with both standard
// streams captured, and the printed form of a record.
#pragma once

#include "test_support.h"

#include <jotwell/jotwell.h>

#include <iostream>
#include <sstream>
#include <string>

namespace config_test {

using test_support::CaptureStreams;

inline std::string printed(const Jotwell::Config& c, Jotwell::Config::MaskForm mask = Jotwell::Config::MaskForm::number)
{
    std::ostringstream os;
    c.print(os, mask);
    return os.str();
}

struct RunResult {
    bool ok;
    std::string out;
    std::string err;
};

// Runs text against the record with the given service name; the log
// directory and the configuration file are fixed test texts.
inline RunResult run_text(Jotwell::Config& c, const std::string& text, const std::string& name = "orders")
{
    std::istringstream in(text);
    CaptureStreams capture;
    const bool ok = c.parse(in, name, "logs", "orders_trace.ini");
    return {ok, capture.out(), capture.err()};
}

} // namespace config_test
