// Three units, each with a JotwellInitExit: the library starts once, at
// the first, and stops once, at the end of the last. Run with echo and
// screen output on, its standard output shows the order.
#include <jotwell/jotwell.h>

int unit_b_value();

int main()
{
    Jotwell::Printf{Jotwell::Assert}("from main, level %d", unit_b_value());
    return 0;
}
