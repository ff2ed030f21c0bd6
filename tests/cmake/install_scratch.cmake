# Included by the scripts that test the installed project: installs the
# build tree BUILD into the scratch prefix WORK/prefix (WORK emptied first)
# and sets `prefix`. A script that builds a consumer project calls
# build_consumer(PACKAGE) next.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed")
endif()

# Configures and builds the project SOURCE in WORK/build against the
# installed PACKAGE with the compiler CXX, or with the cross toolchain
# TOOLCHAIN, which searches packages only in its own root.
function(build_consumer package)
    if(TOOLCHAIN)
        file(GLOB config_dir ${prefix}/lib*/cmake/${package})
        set(compiler -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -D${package}_DIR=${config_dir})
    else()
        set(compiler -DCMAKE_CXX_COMPILER=${CXX})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja
        -DCMAKE_PREFIX_PATH=${prefix} ${compiler}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "consumer configure failed:\n${out}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "consumer build failed:\n${out}")
    endif()
endfunction()

# Sets out_var to the command that runs program (a path without ".exe")
# from the install: as it is, or for a Windows build under the emulator,
# with the installed bin folder, which holds the DLLs and the compiler's
# runtime, as Wine's PATH and the Wine prefix of the build it came from.
function(installed_command program out_var)
    if(EMULATOR)
        string(REPLACE "/" "\\" bindir "Z:${prefix}/bin")
        set(ENV{WINEPATH} "${bindir}")
        set(ENV{JOTWELL_WINE_OWN_RUNTIME} 1)
        set(ENV{JOTWELL_WINEPREFIX} "${BUILD}/wineprefix")
        set(${out_var} ${EMULATOR} ${program}.exe PARENT_SCOPE)
    else()
        set(${out_var} ${program} PARENT_SCOPE)
    endif()
endfunction()
