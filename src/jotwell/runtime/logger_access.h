// Statements made directly, outside Printf and the scopes: for the tests
// of the trace service and of the record writers, the benchmarks and the
// fuzzers. Not exported.
#pragma once

#include "jotwell/runtime/logger_maker.h"

#include <memory>

namespace Jotwell {

struct LoggerAccess {
    // A statement started as Printf and the scopes start theirs: routed,
    // decided, and when active holding its service's statement lock with
    // its record open until it is destroyed.
    static std::unique_ptr<Logger> start(const Importance& importance, Logger::Tag tag)
    {
        return std::unique_ptr<Logger>(new Logger(Detail::LoggerMaker::start(importance, tag)));
    }

    static void reset(Logger& statement) { Detail::LoggerMaker::reset(statement); }
    // A new statement that took over from's hold and stream.
    static std::unique_ptr<Logger> transfer(Logger& from)
    {
        return std::unique_ptr<Logger>(new Logger(Detail::LoggerMaker::transfer(from)));
    }

    // An idle statement: no service held, no stream.
    static std::unique_ptr<Logger> make(const Importance& importance, Logger::Tag tag, const Config& config,
                                        Context::Data* data)
    {
        return std::unique_ptr<Logger>(new Logger(Detail::LoggerMaker::idle(importance, tag, config, data)));
    }
    // The same by value.
    static Logger make_value(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data)
    {
        return Detail::LoggerMaker::idle(importance, tag, config, data);
    }
};

} // namespace Jotwell
