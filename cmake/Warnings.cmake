# Warning flags for the project's own targets. Third-party and generated
# code silence their own warnings where they are compiled.
#
# JOTWELL_WERROR makes every warning an error: the test command builds with
# it, so a warning fails CI; it stays off for users, whose compilers may
# know warnings ours do not.
option(JOTWELL_WERROR "Treat warnings in the project's own code as errors" OFF)

add_library(jotwell_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(jotwell_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang's -Wconversion also warns of every signed/unsigned mix,
        # which g++ leaves to -Wsign-conversion; keep the two compilers alike.
        target_compile_options(jotwell_warnings INTERFACE -Wno-sign-conversion)
    endif()
    if(JOTWELL_WERROR)
        target_compile_options(jotwell_warnings INTERFACE -Werror)
    endif()
endif()
