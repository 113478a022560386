# vorlix_fuzzer(<name> SOURCES <files> [LIBS <libraries>])
#
# A libFuzzer program (clang; the build adds -fsanitize=fuzzer-no-link to the
# libraries and VORLIX_SANITIZE adds AddressSanitizer and UBSan), and a test
# labelled "fuzz" that runs it for VORLIX_FUZZ_SECONDS. Seeds in
# fuzz/corpus/<name>/, when that folder exists, start the run; new inputs
# go to <build>/fuzz/corpus/<name>/ and crashing ones to <build>/fuzz/.
set(VORLIX_FUZZ_SECONDS 25 CACHE STRING "How long each fuzz test runs")

function(vorlix_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)

    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    set(seeds)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
        set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    endif()
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${VORLIX_FUZZ_SECONDS} -timeout=20
                     -rss_limit_mb=2048 -print_final_stats=1
                     -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${corpus} ${seeds}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    math(EXPR limit "${VORLIX_FUZZ_SECONDS} + 120")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
