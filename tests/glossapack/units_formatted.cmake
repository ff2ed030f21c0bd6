# Checks that the committed generated sources are laid out in the house style:
# tools/format.sh --check finds nothing to change in them. Prints
# "units format skipped: <reason>" (which CTest reports as a skip) without
# clang-format 14, the version the style is kept with.
#   cmake -DSOURCE_DIR=<top of the tree> -P units_formatted.cmake
cmake_minimum_required(VERSION 3.25)

find_program(clang_format NAMES clang-format)
if(NOT clang_format)
    message("units format skipped: no clang-format")
    return()
endif()
execute_process(COMMAND "${clang_format}" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES " version 14\\.")
    message("units format skipped: ${clang_format} is not clang-format 14: ${version}")
    return()
endif()

file(GLOB units "${SOURCE_DIR}/src/glossapack/locales/*.cpp")
list(LENGTH units count)
if(count LESS 135)
    message(FATAL_ERROR "only ${count} locale units in ${SOURCE_DIR}/src/glossapack/locales")
endif()
execute_process(
    COMMAND sh "${SOURCE_DIR}/tools/format.sh" --check
        "${SOURCE_DIR}/src/glossapack/shared_codes.h" "${SOURCE_DIR}/src/glossapack/shared_codes.cpp" ${units}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "generated sources out of the house style (glossagen must write them as "
        "clang-format lays them out):\n${listed}${errors}")
endif()
message("${listed}")
