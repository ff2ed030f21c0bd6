/*
 * Checks that the installed library can be used: a Config with importance Error prints the
 * expected two lines, and SimpleTime's minute is 60 seconds.
 */
#include <jotwell/jotwell.h>

#include <iostream>
#include <sstream>

int main()
{
    Jotwell::Config config;
    config.importance = Jotwell::Error;
    std::ostringstream text;
    config.print(text);
    const bool ok =
        text.str() == "active       = false;\nimportance   = '>>';" && SimpleTime::Minute / SimpleTime::Second == 60.0;
    std::cout << (ok ? "consumer ok" : "consumer FAILED") << std::endl;
    return ok ? 0 : 1;
}
