// log4cxx next to Jotwell in bench_trace: an INFO record through a
// FileAppender that flushes every record before LOG4CXX_INFO returns, and
// a LOG4CXX_DEBUG on a logger at INFO.
#include "trace_bench.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <memory>
#include <string>

namespace {

// A logger of its own writing into dir at the level given, for a
// benchmark's run; its appender is taken off and closed at the end.
class FileLogger {
public:
    FileLogger(const bench::BenchDir& dir, const char* name, const log4cxx::LevelPtr& level)
        : logger_(log4cxx::Logger::getLogger(name)),
          appender_(std::make_shared<log4cxx::FileAppender>(
              std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%t] %c - %m%n")),
              (dir.path() / (std::string(name) + ".log")).string(), false))
    {
        appender_->setImmediateFlush(true);
        logger_->setAdditivity(false);
        logger_->setLevel(level);
        logger_->addAppender(appender_);
    }
    ~FileLogger()
    {
        logger_->removeAppender(appender_);
        appender_->close();
    }
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    const log4cxx::LoggerPtr& logger() const { return logger_; }

private:
    log4cxx::LoggerPtr logger_;
    std::shared_ptr<log4cxx::FileAppender> appender_;
};

void BM_TextRecordLog4cxx(benchmark::State& state)
{
    bench::BenchDir dir;
    FileLogger file(dir, "bench", log4cxx::Level::getInfo());
    const log4cxx::LoggerPtr& logger = file.logger();
    for (int i = 0; i < 100; ++i) LOG4CXX_INFO(logger, STREAM_MESSAGE(i));
    int i = 0;
    for (auto _ : state) LOG4CXX_INFO(logger, STREAM_MESSAGE(i++ % 1000000));
    state.SetItemsProcessed(state.iterations());
}

void BM_InactiveLog4cxx(benchmark::State& state)
{
    bench::BenchDir dir;
    FileLogger file(dir, "bench.off", log4cxx::Level::getInfo());
    const log4cxx::LoggerPtr& logger = file.logger();
    int i = 0;
    for (auto _ : state) {
        LOG4CXX_DEBUG(logger, STREAM_MESSAGE(i++));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

const auto registered = {
    bench::repeated(benchmark::RegisterBenchmark("BM_InactiveLog4cxx", BM_InactiveLog4cxx)),
    bench::repeated(benchmark::RegisterBenchmark("BM_TextRecordLog4cxx", BM_TextRecordLog4cxx)),
};

} // namespace
