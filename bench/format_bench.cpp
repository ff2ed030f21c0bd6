// A record's text formatted by Portable::format_text against the C
// library's vsnprintf (through Portable::vsnprintf), ns per message, for a
// few messages: the common one, several fields, hexadecimal, texts, and a
// floating-point one that format_text hands to the C library.
//
//   bench_format [Google Benchmark options]
//   bench_format count ours|libc MESSAGE N
// The second form formats message number MESSAGE N times and nothing
// else, for bench/callgrind_format.sh to count instructions in.
#include <jotwell/kitbase/portable.h>

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Formatter = int (*)(char*, unsigned, const char*, va_list);

int call(Formatter formatter, char* buf, unsigned size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatter(buf, size, format, args);
    va_end(args);
    return n;
}

const char long_text[] = "a payload of some length, as a record's message can carry when it quotes its input";

struct Message {
    const char* name;
    int (*format)(Formatter, char*, unsigned, int);
};

// The int argument varies from call to call, as a counter in a message does.
const Message messages[] = {
    {"counter", [](Formatter f, char* b, unsigned n,
                   int i) { return call(f, b, n, "msg number %06d some payload text here", i); }},
    {"fields",
     [](Formatter f, char* b, unsigned n, int i) {
         return call(f, b, n, "request %u from %s took %d us (%s)", static_cast<unsigned>(i), "client-7", i % 977,
                     "ok");
     }},
    {"hex",
     [](Formatter f, char* b, unsigned n, int i) {
         return call(f, b, n, "id %#010x flags %02X len %zu", static_cast<unsigned>(i), i & 0xff,
                     static_cast<std::size_t>(i) * 8);
     }},
    {"texts", [](Formatter f, char* b, unsigned n,
                 int i) { return call(f, b, n, "%-12s|%8.3s|%s", "left", "cut", long_text + i % 8); }},
    {"float", [](Formatter f, char* b, unsigned n, int i) { return call(f, b, n, "took %.3f ms", i * 0.001); }},
};

void run(benchmark::State& state, Formatter formatter, const Message* message)
{
    char buf[1024];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message->format(formatter, buf, sizeof buf, ++i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "count") == 0) {
        const Formatter formatter =
            std::strcmp(argv[2], "ours") == 0 ? Kitbase::Portable::format_text : Kitbase::Portable::vsnprintf;
        const Message& message = messages[std::strtoul(argv[3], nullptr, 10) % (sizeof messages / sizeof messages[0])];
        const long n = std::strtol(argv[4], nullptr, 10);
        char buf[1024];
        int sum = 0;
        for (long k = 0; k < n; ++k) sum += message.format(formatter, buf, sizeof buf, static_cast<int>(k));
        return sum == 0 ? 1 : 0;
    }
    for (const Message& message : messages) {
        benchmark::RegisterBenchmark((std::string("BM_FormatText/") + message.name).c_str(), run,
                                     Kitbase::Portable::format_text, &message)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_CLibrary/") + message.name).c_str(), run,
                                     Kitbase::Portable::vsnprintf, &message)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
