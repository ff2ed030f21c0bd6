// The order service: a small program instrumented with Jotwell.
//
// Each order is a workflow (a root per order, a step per stage), worked on
// by an architect's team and a developer. Charging a card is a call to the
// payment component, which runs on a worker thread and has a trace
// service of its own (a device) writing an XML log. The configuration files
// turn tracing on and show the workflow columns; halfway through, the
// program raises its threshold through the administration functions.
//
//   jotwell_demo [LOG_DIRECTORY]      (default: logs)
//
// Run it from an empty directory: it writes its configuration files there.
#include <jotwell/jotwell.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace Jotwell;
using namespace Jotwell::Context;

namespace {

// The payment component: handles one request at a time on its own thread.
class PaymentService {
public:
    explicit PaymentService(const std::string& log_dir)
        : device_("payments", "xml", log_dir, "payments_trace.ini"), worker_([this] { run(); })
    {
    }
    ~PaymentService()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    // Charges cents for an order; the caller's workflow goes with the call
    // and comes back with the answer.
    bool charge(const std::string& order, const std::string& customer, int cents)
    {
        LowLevelAPI::Call call = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call(L, "call payments.charge", S, "nested call payments.charge");
        std::unique_lock<std::mutex> lock(mutex_);
        request_ = Request{true, call, order, customer, cents, false};
        wake_.notify_all();
        wake_.wait(lock, [this] { return !request_.pending; });
        const bool approved = request_.approved;
        const LowLevelAPI::Call reply = request_.call;
        lock.unlock();
        LowLevelAPI::after_outgoing_call(reply, SubFields(customer), approved ? L : Warning,
                                         approved ? "payments.charge approved" : "payments.charge declined");
        return approved;
    }

private:
    struct Request {
        bool pending;
        LowLevelAPI::Call call;
        std::string order;
        std::string customer;
        int cents;
        bool approved;
    };

    void run()
    {
        // Everything this thread states goes to the payment service's log.
        WithDevice route(device_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || request_.pending; });
            if (stopping_) return;
            LowLevelAPI::before_incoming_call(request_.call, SubFields(request_.customer), L, "payments.charge", S,
                                              "payments.charge (nested)");
            {
                DeveloperScope owner(SubFields("bob"));
                std::this_thread::sleep_for(std::chrono::milliseconds(12)); // the card network
                request_.approved = request_.cents < 50000;
                if (request_.approved)
                    Jotwell::Printf{Jotwell::M}("authorised %d.%02d EUR for %s", request_.cents / 100,
                                                request_.cents % 100, request_.order.c_str());
                else
                    Jotwell::Printf{Jotwell::Warning}("card declined for %s: %d cents over the limit",
                                                      request_.order.c_str(), request_.cents - 50000);
            }
            request_.call = LowLevelAPI::current_call();
            LowLevelAPI::after_incoming_call();
            request_.pending = false;
            wake_.notify_all();
        }
    }

    Device device_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Request request_{false, {}, std::string(), std::string(), 0, false};
    bool stopping_ = false;
    std::thread worker_;
};

struct Order {
    std::string id;
    std::string customer;
    int items;
    int cents;
};

void handle(const Order& order, PaymentService& payments)
{
    WorkflowScope work(Root(SubFields("orders"), SubFields(order.id), SubFields(order.customer)));
    ArchitectScope team(SubFields("checkout-team"));
    {
        WorkflowScope stage(Step(SubFields("validate"), SubFields(order.id)));
        DeveloperScope owner(SubFields("alice"));
        Jotwell::Printf{Jotwell::S}("%d items, %d.%02d EUR", order.items, order.cents / 100, order.cents % 100);
        if (order.items == 0) {
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("empty order %s refused", order.id.c_str());
            return;
        }
    }
    {
        WorkflowScope stage(Step(SubFields("reserve"), SubFields(order.id)));
        Jotwell::Printf{Jotwell::XS}("stock checked item by item"); // below the threshold
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * order.items));
        Jotwell::Printf{Jotwell::M}("%d items reserved", order.items);
    }
    {
        WorkflowScope stage(Step(SubFields("charge"), SubFields(order.id)));
        if (!payments.charge(order.id, order.customer, order.cents))
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Warning))("order %s waits for another card", order.id.c_str());
    }
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string log_dir = argc > 1 ? argv[1] : "logs";
    // The library does not make directories: records for a directory that
    // does not exist are lost until it appears.
    Kitbase::Portable::mkdir(log_dir);

    // The configuration files the services read at their first statement,
    // and again once a minute. (The default service is named by
    // VX_TRACE_NAME, which tools/demo.sh sets to "orders", else after the
    // program.)
    write_file("orders_trace.ini",
               "// The order service's trace configuration.\n"
               "active = true;\n"
               "importance = '<=';                 // S and above\n"
               "display_mask = rank_mask | tick_mask | major_depth_mask | root_mask | callee_mask\n"
               "             | user_mask | architect_mask | developer_mask;\n"
               "workflow_names_display_width = 8;\n"
               "workflow_ids_display_width = 5;\n"
               "actors_display_width = 13;\n");
    write_file("payments_trace.ini", "active = true;\nimportance = '<<';\n");
    Admin::logdir(log_dir);                // re-reading goes off with this...
    Admin::configfile("orders_trace.ini"); // ...and on again, with this file

    std::cout << "order service: tracing to " << Admin::logdir() << " as '" << Admin::name() << "', configured by "
              << Admin::configfile() << "\n";

    PaymentService payments(log_dir);
    const Order orders[] = {
        {"A-1001", "carol", 3, 4599},
        {"A-1002", "dave", 0, 0},
        {"A-1003", "erin", 12, 72000},
        {"A-1004", "frank", 1, 1250},
    };
    int handled = 0;
    for (const Order& order : orders) {
        if (handled == 2) {
            // Busy now: only L and above from here on, the rest of the
            // configuration as the file set it.
            Config c = Admin::config();
            c.importance = L;
            Admin::config(c);
            Jotwell::Printf{Jotwell::XL}("threshold raised to '%s' by the program", L.level_glyph());
        }
        handle(order, payments);
        ++handled;
    }
    Jotwell::Printf{Jotwell::XL}("%d orders handled", handled);
    std::cout << "order service: " << handled << " orders handled\n";
    return 0;
}
