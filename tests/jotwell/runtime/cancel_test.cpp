// A thread cancelled (pthread_cancel) while it traces: the cancel waits
// until the library has returned, the thread's records are whole, and the
// program goes on tracing. A cancel acted on inside the library would end
// the process (the library's handlers would swallow the unwinding) or
// leave the statement lock held by a thread that is gone.
// POSIX only: Windows threads are not cancelled.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

class CancelTest : public ServiceTest {};

// The program's filter reaches a cancellation point of its own.
struct TestsCancel : Admin::IsActive {
    bool operator()(const Importance& importance, Logger::Tag tag, const Config& config,
                    Context::Data* data) const override
    {
        pthread_testcancel();
        return Admin::IsActive::operator()(importance, tag, config, data);
    }
};

struct CancelRun {
    std::atomic<bool> go{false};
    std::atomic<bool> past_last_statement{false};
    std::atomic<bool> reached_end{false};
};

// Waits without a cancellation point, so that the cancel asked before it
// is still pending when the statements start. Not instrumented by the
// address sanitizer: the cancel unwinds this frame without its epilogue,
// and the sanitizer would find its scopes' marks on the thread's stack as
// the thread ends.
#if defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
void* trace_then_test_cancel(void* arg)
{
    CancelRun& run = *static_cast<CancelRun*>(arg);
    while (!run.go.load()) {
    }
    for (int i = 0; i < 3; ++i) Jotwell::Printf{Jotwell::M}("cancelled thread %d", i);
    {
        Context::WorkflowScope root(Context::Root(Context::SubFields("cancelled"), Context::SubFields("1")));
        Jotwell::Printf{Jotwell::M}("inside the scope");
    }
    run.past_last_statement = true;
    pthread_testcancel();
    run.reached_end = true;
    return nullptr;
}

TEST_F(CancelTest, CancelWaitsUntilTheLibraryReturns)
{
    const struct {
        const char* name;
        bool filter;
        const char* ext;
    } cases[] = {
        {"text", false, "log"},
        {"xml", false, "xml"},
        {"program's filter tests for a cancel", true, "log"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        open_service("svc", k.ext);
        ASSERT_TRUE(Admin::config("active = true;"));
        if (k.filter) Admin::is_active(std::unique_ptr<const Admin::IsActive>(new TestsCancel));
        // The file is open before the thread starts, so that its first
        // system call on the records' road is a write.
        Jotwell::Printf{Jotwell::M}("before the thread");

        CancelRun run;
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, nullptr, trace_then_test_cancel, &run));
        ASSERT_EQ(0, pthread_cancel(thread));
        run.go = true;
        void* result = nullptr;
        ASSERT_EQ(0, pthread_join(thread, &result));
        EXPECT_EQ(PTHREAD_CANCELED, result);
        EXPECT_TRUE(run.past_last_statement) << "cancelled inside the library";
        EXPECT_FALSE(run.reached_end) << "the cancel was lost";

        // The statement lock is free and the service writes on.
        Jotwell::Printf{Jotwell::M}("after the thread");
        if (k.filter) Admin::is_active(nullptr);
        close_service();

        const std::vector<std::string> expected = {"before the thread",  "cancelled thread 0", "cancelled thread 1",
                                                   "cancelled thread 2", "inside the scope",   "after the thread"};
        std::string all;
        for (const auto& f : logs(k.ext)) all += test_support::read_file(f);
        std::size_t from = 0;
        for (const std::string& text : expected) {
            const std::size_t at = all.find(text, from);
            EXPECT_NE(std::string::npos, at) << "missing or out of order: " << text;
            if (at != std::string::npos) from = at + text.size();
        }
        if (std::string(k.ext) == "xml") {
            EXPECT_NE(std::string::npos, all.rfind("</")) << "the document has its end";
        }
    }
}

} // namespace
