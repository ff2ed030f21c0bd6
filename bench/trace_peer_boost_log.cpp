// Boost.Log next to Jotwell in bench_trace: an info record through a
// synchronous text_file_backend sink with auto_flush, on disk before the
// record's statement ends, and a debug record under a core filter at info.
// The records carry a time stamp and the severity, as the other peers'.
#include "trace_bench.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

namespace {

namespace logging = boost::log;
using Severity = logging::trivial::severity_level;
using FileSink = logging::sinks::synchronous_sink<logging::sinks::text_file_backend>;

// A file sink in dir on the core, with the core's filter at info, for a
// benchmark's run; taken off at the end.
class FileSinkScope {
public:
    explicit FileSinkScope(const bench::BenchDir& dir)
    {
        static const bool attributes = [] {
            logging::add_common_attributes();
            return true;
        }();
        (void)attributes;
        auto backend = boost::make_shared<logging::sinks::text_file_backend>(logging::keywords::file_name =
                                                                                 (dir.path() / "boost.log").string());
        backend->auto_flush(true);
        sink_ = boost::make_shared<FileSink>(backend);
        namespace expr = logging::expressions;
        sink_->set_formatter(expr::stream
                             << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
                             << " <" << logging::trivial::severity << "> " << expr::smessage);
        logging::core::get()->set_filter(logging::trivial::severity >= logging::trivial::info);
        logging::core::get()->add_sink(sink_);
    }
    ~FileSinkScope()
    {
        logging::core::get()->remove_sink(sink_);
        logging::core::get()->reset_filter();
    }
    FileSinkScope(const FileSinkScope&) = delete;
    FileSinkScope& operator=(const FileSinkScope&) = delete;

private:
    boost::shared_ptr<FileSink> sink_;
};

void BM_TextRecordBoostLog(benchmark::State& state)
{
    bench::BenchDir dir;
    FileSinkScope sink(dir);
    logging::sources::severity_logger<Severity> logger;
    for (int i = 0; i < 100; ++i) BOOST_LOG_SEV(logger, logging::trivial::info) << STREAM_MESSAGE(i);
    int i = 0;
    for (auto _ : state) BOOST_LOG_SEV(logger, logging::trivial::info) << STREAM_MESSAGE(i++ % 1000000);
    state.SetItemsProcessed(state.iterations());
}

void BM_InactiveBoostLog(benchmark::State& state)
{
    bench::BenchDir dir;
    FileSinkScope sink(dir);
    logging::sources::severity_logger<Severity> logger;
    int i = 0;
    for (auto _ : state) {
        BOOST_LOG_SEV(logger, logging::trivial::debug) << STREAM_MESSAGE(i++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

const auto registered = {
    bench::repeated(benchmark::RegisterBenchmark("BM_InactiveBoostLog", BM_InactiveBoostLog)),
    bench::repeated(benchmark::RegisterBenchmark("BM_TextRecordBoostLog", BM_TextRecordBoostLog)),
};

} // namespace
