// A small shop that writes the logs the reader's program tests read: the
// shop's own service in text with every column (all_mask: record numbers,
// source lines), an inventory device in text with the counters only, and
// a payments device in XML, both routed per thread inside the shop's
// orders, with nested steps, actor scopes, a call to a packer thread,
// every level and severity, and messages of several lines. Every service
// rotates every few records and keeps its files.
//
//   shop_logs DIR     (VX_TRACE_NAME names the shop's service)
#include <jotwell/jotwell.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using namespace Jotwell::Context;

namespace {

const unsigned workers = 3;
const unsigned orders_per_worker = 4;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void order(unsigned worker, unsigned n, const Device& inventory, const Device& payments)
{
    const std::string id = std::to_string(worker) + "-" + std::to_string(n);
    const std::string customer = "cust" + std::to_string(worker);
    WorkflowScope root(Root(SubFields("order"), SubFields(id), SubFields(customer)));
    ArchitectScope team(SubFields("store-team"));
    Jotwell::Printf{Jotwell::M}("received %s\n\t%u items\n\tto ship", id.c_str(), n + 1);
    {
        WorkflowScope reserve(Step(SubFields("reserve"), SubFields(id), &inventory));
        Jotwell::Printf{Jotwell::S}("reserving %s", id.c_str());
        {
            WorkflowScope pick(Step(SubFields("pick"), SubFields(id)));
            Jotwell::Printf{Jotwell::XS}("picked %s", id.c_str());
            pause_ms(1 + static_cast<int>(n));
        }
        if (n == 2) Jotwell::Printf{Jotwell::Warning}("low stock after %s", id.c_str());
    }
    {
        const LowLevelAPI::Call sent = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call(L, "call pack " + id, XS, "nested call");
        LowLevelAPI::Call reply;
        std::thread packer([&] {
            LowLevelAPI::before_incoming_call(sent, SubFields("packer"), M, "pack " + id, XS, "nested pack");
            if (n == 3) Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("no box for %s", id.c_str());
            Jotwell::Printf{Jotwell::L}("packed %s", id.c_str());
            reply = LowLevelAPI::current_call();
            LowLevelAPI::after_incoming_call();
        });
        packer.join();
        LowLevelAPI::after_outgoing_call(reply, SubFields(customer), L, "packed " + id);
    }
    {
        WorkflowScope charge(Step(SubFields("charge"), SubFields(id), &payments));
        DeveloperScope owner(SubFields("bob"));
        pause_ms(2);
        if (n % 2)
            Jotwell::Printf{Jotwell::Error}("card declined for %s", id.c_str());
        else
            Jotwell::Printf{Jotwell::M}("charged %s", id.c_str());
    }
    if (n == 1 && worker == 0) Jotwell::Printf(JOTWELL_HERE(Jotwell::Assert))("stock below zero after %s", id.c_str());
    Jotwell::Printf{Jotwell::XL}("done %s", id.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shop_logs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    Kitbase::Portable::mkdir(dir);
    Admin::logdir(dir);
    const char* const every = "active = true; importance = '<<'; size = 40; keep = true;";
    if (!Admin::config(std::string(every) + " display_mask = all_mask;")) return 1;
    Device inventory("inventory", "log", dir, dir + "/none.ini");
    Device payments("payments", "xml", dir, dir + "/none.ini");
    {
        WithDevice route(inventory);
        if (!Admin::config(std::string(every) + " display_mask = steps_mask;")) return 1;
    }
    {
        WithDevice route(payments);
        if (!Admin::config(every)) return 1;
    }
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (unsigned n = 0; n < orders_per_worker; ++n) order(w, n, inventory, payments);
        });
    for (std::thread& t : threads) t.join();
    Jotwell::Printf{Jotwell::M}("%u orders handled", workers * orders_per_worker);
    return 0;
}
