// States N statements that are off (Printf(XS) with the default
// configuration), for counting the instructions one costs: see
// callgrind_off.sh, which runs this with N and 2N and divides the
// difference.
//
//   bench_off_statements N
#include <jotwell/jotwell.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    // One statement before the count begins: the first one reads the
    // configuration file, and lets the inline check open.
    Jotwell::Printf(Jotwell::XS)("msg number %06ld", -1L);
    for (long i = 0; i < n; ++i) Jotwell::Printf(Jotwell::XS)("msg number %06ld", i);
    return 0;
}
