// One statement compiled as a program's is, for statement_in_caller.cmake
// to look at its object code.
#include <jotwell/printf.h>

void probe_statement(const Jotwell::Importance& importance, int n) { Jotwell::Printf{importance}("probe %d", n); }
