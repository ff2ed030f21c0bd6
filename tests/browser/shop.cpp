// shop DIR [ORDERS [SIZE]]: a shop's run for the browser tests, traced
// into DIR (the service "shop" and its devices). Worker threads take
// orders at once, so their workflows overlap in time; each order is a
// root in the shop's own text log with a step routed to an inventory
// device (a text log of its own, with a step nested in it), a call to a
// packer thread, and a step routed to a payments device (an XML log) with
// a developer's scope in it. Some cards are declined (errors), one order
// fails an assertion, and every service rotates every SIZE records
// (default 40). One customer's name, in an error's message, is made of
// what a web page must show as text and never read as markup. ORDERS per
// worker (default 6): some thousands make a run of a busy shop's size, to
// measure the page by.
#include <jotwell/jotwell.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using namespace Jotwell::Context;

namespace {

const unsigned workers = 4;
const char* const hostile = "<b>Ann</b> & \"Bob\" </script><script>alert(1)</script>";

// Work of some length: the steps' times spread over a few milliseconds.
void work(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void order(unsigned t, unsigned o, const Device& inventory, const Device& payments)
{
    const std::string id = "A-" + std::to_string(t) + std::to_string(o);
    const std::string customer = t == 1 && o == 1 ? hostile : "cust" + std::to_string(t);
    WorkflowScope root(Root(SubFields("order"), SubFields(id), SubFields(customer)));
    Jotwell::Printf{Jotwell::M}("received %s for %s", id.c_str(), customer.c_str());
    {
        WorkflowScope reserve(Step(SubFields("reserve"), SubFields(id), &inventory));
        Jotwell::Printf{Jotwell::M}("reserving %s", id.c_str());
        {
            WorkflowScope pick(Step(SubFields("pick"), SubFields(id)));
            work(1 + (t + o) % 3);
            Jotwell::Printf{Jotwell::S}("picked %s", id.c_str());
        }
        if (o % 4 == 3) Jotwell::Printf(JOTWELL_HERE(Jotwell::Warning))("low stock after %s", id.c_str());
    }
    {
        const LowLevelAPI::Call sent = LowLevelAPI::current_call();
        LowLevelAPI::before_outgoing_call(L, "call pack " + id, XS, "nested call");
        LowLevelAPI::Call reply;
        std::thread packer([&] {
            LowLevelAPI::before_incoming_call(sent, SubFields("packer"), M, "pack " + id, XS, "nested pack");
            work(1);
            Jotwell::Printf{Jotwell::M}("packed %s in a box", id.c_str());
            reply = LowLevelAPI::current_call();
            LowLevelAPI::after_incoming_call();
        });
        packer.join();
        LowLevelAPI::after_outgoing_call(reply, SubFields(customer), L, "packed " + id);
    }
    {
        WorkflowScope charge(Step(SubFields("charge"), SubFields(id), &payments));
        DeveloperScope dev(SubFields("bob"));
        work(2 + (t * 3 + o) % 5);
        if (o % 3 == 1)
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("card declined for %s of %s", id.c_str(), customer.c_str());
        else
            Jotwell::Printf{Jotwell::M}("charged %s", id.c_str());
        if (t == 2 && o == 4)
            Jotwell::Printf(JOTWELL_HERE(Jotwell::Assert))("ledger out of balance after %s", id.c_str());
    }
    Jotwell::Printf{Jotwell::M}("done %s", id.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: shop DIR [ORDERS [SIZE]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const unsigned orders = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 6;
    const std::string settings = "active = true; importance = '<<'; size = " + std::string(argc > 3 ? argv[3] : "40") +
                                 "; keep = true; display_mask = steps_mask | workflow_mask;";
    Kitbase::Portable::mkdir(dir);
    Admin::logdir(dir);
    if (!Admin::config(settings)) return 1;
    Device inventory("inventory", "log", dir, dir + "/none.ini");
    Device payments("payments", "xml", dir, dir + "/none.ini");
    for (const Device* d : {&inventory, &payments}) {
        WithDevice route(*d);
        if (!Admin::config(settings)) return 1;
    }
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back([&, t] {
            for (unsigned o = 0; o < orders; ++o) order(t, o, inventory, payments);
        });
    for (std::thread& t : threads) t.join();
    Jotwell::Printf{Jotwell::XL}("%u orders handled", workers * orders);
    return 0;
}
