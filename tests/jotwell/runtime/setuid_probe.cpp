// Run by config_file_test as a set-user-ID, set-group-ID or file-capability
// copy started by another user, as whatever name and from whatever folder
// that user chooses: tells whether it runs with raised rights and which
// names its trace service took, then traces.
//
// Without arguments it names nothing itself, reads its configuration and
// turns tracing on by its own hand: nothing may be read or made where its
// caller stands. With "named" it names its log folder and configuration
// files itself, beside its own program file: conf/probe_trace.ini is read
// and run, conf/secret_trace.ini holds a faulty text whose words the error
// must not show, and conf/group_trace.ini is writable by the caller's
// group.
#include "kitbase/native/os.h"

#include <jotwell/jotwell.h>

#include <iostream>
#include <string>

// The leak checker stops the process's threads with ptrace at its end,
// which a process with raised rights does not let its own user do; its
// verdict on the probe is not what is tested here.
#if !defined(_WIN32)
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return 1; }
#endif

int main(int argc, char** argv)
{
    namespace Admin = Jotwell::Admin;
    const bool named = argc > 1 && std::string(argv[1]) == "named";
    std::cout << "raised=" << Kitbase::Native::Os::raised_rights() << std::endl;
    const std::string program = Kitbase::Native::Os::program_path();
    const std::string home = program.substr(0, program.rfind('\\'));
    if (named) {
        Admin::logdir(home + "\\logs");
        Admin::configfile(home + "\\conf\\probe_trace.ini");
    }
    std::cout << "name=" << Admin::name() << "\n"
              << "logext=" << Admin::logext() << "\n"
              << "logdir=" << Admin::logdir() << "\n"
              << "configfile=" << Admin::configfile() << "\n"
              << "active=" << Admin::config().active << std::endl;
    if (!named) Admin::active(true);
    Jotwell::Printf{Jotwell::Error}("stated by the probe");
    if (named) {
        for (const char* file : {"secret_trace.ini", "group_trace.ini"}) {
            Admin::configfile(home + "\\conf\\" + file);
            std::cout << file << " active=" << Admin::config().active << std::endl;
        }
    }
    return 0;
}
