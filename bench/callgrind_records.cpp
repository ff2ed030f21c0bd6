// Makes N statements of one kind, for counting the instructions one costs
// under callgrind: callgrind.sh runs this with N and 2N and divides the
// difference of the two totals by N, so that the start, the stop and the
// first statement cancel out. Not a Google benchmark: nothing is timed.
//
//   bench_callgrind MODE N DIR
// MODE is one of
//   ours-text    Printf(M) with the default service active, a text record
//                written into DIR at every statement
//   ours-xml     the same with XML records
//   spdlog-text  info() through basic_file_sink_mt into DIR, flushed at
//                every record (flush_on(trace))
//   ours-off     Printf(XS) with the default configuration: inactive
//   spdlog-off   debug() on a logger at info with a file sink in DIR
#include <jotwell/jotwell.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "bench_message.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void ours_records(int n, const std::string& dir, const char* ext)
{
    Jotwell::Admin::logdir(dir);
    Jotwell::Admin::logext(ext);
    Jotwell::Admin::active(true);
    Jotwell::Admin::size(0xFFFFFFFFu); // no rotation: records alone
    for (int i = 0; i < n; ++i) Jotwell::Printf{Jotwell::M}(OURS_MESSAGE, i % 1000000);
}

// The off loops are functions of their own, as a program's loop would be:
// inlined into main, they would share its registers with the strings it
// keeps, and count the spills that makes.
__attribute__((noinline)) void ours_off(int n)
{
    for (int i = 0; i < n; ++i) Jotwell::Printf{Jotwell::XS}(OURS_MESSAGE, i);
}

std::shared_ptr<spdlog::logger> spdlog_file(const std::string& dir, spdlog::level::level_enum level)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/spdlog.log", true);
    auto logger = std::make_shared<spdlog::logger>("bench", sink);
    logger->set_level(level);
    logger->flush_on(spdlog::level::trace); // every record reaches the system before the call returns
    return logger;
}

void spdlog_text(int n, const std::string& dir)
{
    auto logger = spdlog_file(dir, spdlog::level::trace);
    for (int i = 0; i < n; ++i) logger->info(PEER_MESSAGE, i % 1000000);
}

__attribute__((noinline)) void spdlog_off(int n, const std::string& dir)
{
    auto logger = spdlog_file(dir, spdlog::level::info);
    for (int i = 0; i < n; ++i) logger->debug(PEER_MESSAGE, i);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ours-text|ours-xml|spdlog-text|ours-off|spdlog-off N DIR\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1], dir = argv[3];
    const int n = std::atoi(argv[2]);
    // One statement before the count begins: the first one reads the
    // configuration file and lets the off gate open.
    Jotwell::Printf{Jotwell::XS}(OURS_MESSAGE, -1);
    if (mode == "ours-text")
        ours_records(n, dir, "log");
    else if (mode == "ours-xml")
        ours_records(n, dir, "xml");
    else if (mode == "spdlog-text")
        spdlog_text(n, dir);
    else if (mode == "ours-off")
        ours_off(n);
    else if (mode == "spdlog-off")
        spdlog_off(n, dir);
    else {
        std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], mode.c_str());
        return 2;
    }
    return 0;
}
