// The road of a statement to its trace service, without the echo lines:
// for the statements' quick path, taken only while echo is off.
#pragma once

namespace Jotwell {

class Logos;

struct Routing {
    // The service the calling thread's statements go to: its context's,
    // else the default one; null outside the library's lifetime.
    static Logos* current();
};

} // namespace Jotwell
