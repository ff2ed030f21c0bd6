// A unit built as programs were before statements had their inline check:
// each of its statements calls the library's Printf entry point.
#define JOTWELL_PRINTF_OUT_OF_LINE 1
#include <jotwell/printf.h>

void state_through_entry_point(const Jotwell::Importance& importance, int n)
{
    Jotwell::Printf{importance}("through the entry point %d", n);
}
