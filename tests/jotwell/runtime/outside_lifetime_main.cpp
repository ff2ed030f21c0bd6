// The unit that starts the library for the outside-lifetime probe.
#include <jotwell/jotwell.h>

int main()
{
    Jotwell::Printf{Jotwell::Assert}("inside: from main");
    return 0;
}
