// Run by config_file_test as a set-user-ID copy started by another user:
// tells whether it runs with raised rights and which names its trace
// service took, then states one statement and tells whether it was active.
#include "kitbase/native/os.h"

#include <jotwell/jotwell.h>

#include <iostream>

int main()
{
    std::cout << "raised=" << Kitbase::Native::Os::raised_rights() << "\n"
              << "name=" << Jotwell::Admin::name() << "\n"
              << "logext=" << Jotwell::Admin::logext() << "\n"
              << "logdir=" << Jotwell::Admin::logdir() << "\n"
              << "configfile=" << Jotwell::Admin::configfile() << "\n";
    Jotwell::Printf(Jotwell::Error)("stated by the probe");
    std::cout << "active=" << Jotwell::Admin::config().active << std::endl;
    return 0;
}
