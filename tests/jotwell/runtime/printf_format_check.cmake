# Printf's format is checked by the compiler: a mismatched argument is an
# error under -Werror, a matching one compiles.
#
#   cmake -DCXX=compiler "-DINCLUDES=a;b" -DWORK=dir -P printf_format_check.cmake
file(MAKE_DIRECTORY ${WORK})
set(flags -std=c++17 -fsyntax-only -Wformat -Werror)
foreach(dir IN LISTS INCLUDES)
    list(APPEND flags -I${dir})
endforeach()
foreach(kind good bad)
    if(kind STREQUAL good)
        set(call [[Jotwell::Printf{Jotwell::M}("%s %d", "answer", 42);]])
    else()
        set(call [[Jotwell::Printf{Jotwell::M}("%s", 42);]])
    endif()
    file(WRITE ${WORK}/${kind}.cpp "#include <jotwell/printf.h>\nvoid f() { ${call} }\n")
    execute_process(COMMAND ${CXX} ${flags} ${WORK}/${kind}.cpp RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(kind STREQUAL good AND NOT rc EQUAL 0)
        message(FATAL_ERROR "a well-formed statement did not compile:\n${err}")
    endif()
    if(kind STREQUAL bad AND (rc EQUAL 0 OR NOT err MATCHES "format"))
        message(FATAL_ERROR "Printf(M)(\"%s\", 42) compiled without a format diagnostic:\n${err}")
    endif()
endforeach()
