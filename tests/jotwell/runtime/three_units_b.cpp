// The second of three units holding the library's start/stop object.
#include <jotwell/jotwell.h>

int unit_b_value() { return Jotwell::M.level; }
