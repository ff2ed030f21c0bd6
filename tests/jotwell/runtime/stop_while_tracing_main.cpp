// Threads that go on tracing while main returns: the library stops under
// their statements, scopes and contexts. The program must end normally,
// and nothing may be written after the stop.
#include <jotwell/jotwell.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::atomic<int> ready{0};

void trace_until_the_end(int n)
{
    using namespace Jotwell;
    using namespace Jotwell::Context;
    const std::string id = std::to_string(n);
    bool counted = false;
    // Ends only with the process.
    for (unsigned long i = 0; i < 4000000000ul; ++i) {
        {
            WorkflowScope work(Root(SubFields("probe"), SubFields(id), SubFields("user")));
            DeveloperScope dev(SubFields("dev"));
            Jotwell::Printf{Jotwell::M}("thread %d statement %lu", n, i);
            (void)Admin::name();
        }
        if (!counted) {
            counted = true;
            ++ready;
        }
    }
}

} // namespace

int main()
{
    Jotwell::Admin::active(true);
    const int threads = 4;
    for (int n = 0; n < threads; ++n) std::thread(trace_until_the_end, n).detach();
    while (ready < threads) std::this_thread::yield();
    std::printf("main returns\n");
    std::fflush(stdout);
    return 0;
}
