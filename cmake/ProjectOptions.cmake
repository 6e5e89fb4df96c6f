# Warnings and sanitizers for our own targets: every target of the tree links tv_options PRIVATE, so that
# each compiles with them and none passes them on. Qt's and GoogleTest's headers come in as system headers
# (their imported targets), so warnings in them are not ours to fix and never count.
add_library(tv_options INTERFACE)
target_compile_options(tv_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>)
# CI's build (scripts/test.sh, sanitize.sh and fuzz.sh) also warns of a name that hides another and fails on
# any warning. Not forced on a build by hand: another compiler version may warn of what this one does not.
if(TV_WERROR)
    target_compile_options(tv_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:-Wshadow -Werror>)
    # GCC's own manual warns that its sanitizers raise false positives of the warnings it draws from the
    # optimised code's flow (maybe-uninitialized most of all): in the sanitizer builds those are still
    # shown but fail nothing. The plain build, which has them all as errors, keeps the code clear of them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (TV_SANITIZE OR TV_SANITIZE_THREAD))
        target_compile_options(tv_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:
            -Wno-error=maybe-uninitialized -Wno-error=uninitialized -Wno-error=stringop-overflow
            -Wno-error=stringop-overread -Wno-error=stringop-truncation -Wno-error=array-bounds
            -Wno-error=restrict -Wno-error=use-after-free -Wno-error=dangling-pointer
            -Wno-error=free-nonheap-object>)
    endif()
endif()
target_compile_definitions(tv_options INTERFACE
    TV_SOURCE_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
    TV_VERSION="${PROJECT_VERSION}")
# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all): stack protector,
# fortified C library calls, format checks, read-only relocations bound at start. The package's build
# (scripts/package.sh) turns it on. Never in the sanitizer and fuzzing builds, whose run-time checks do the
# same work and conflict with the fortified calls; fortification needs the optimiser, so a Debug build has
# the rest only. Decoding measured no slower with them (bench/cli_vs_peers.sh on both builds: the same
# processor times, within the noise of a loaded machine).
if(TV_HARDEN AND NOT (TV_SANITIZE OR TV_SANITIZE_THREAD OR TV_FUZZ))
    target_compile_options(tv_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:
        -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security>)
    target_compile_definitions(tv_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_link_options(tv_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
if(TV_SANITIZE)
    target_compile_options(tv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(tv_options INTERFACE -fsanitize=address,undefined)
endif()
if(TV_SANITIZE_THREAD)
    target_compile_options(tv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tv_options INTERFACE -fsanitize=thread)
endif()
if(TV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TV_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
    endif()
    # Undefined behaviour must stop the run, or the fuzzer would count it as a pass.
    target_compile_options(tv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(tv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# tv_add_test(NAME LABELS ... SOURCES ... LIBS ... [TIMEOUT SECONDS]): a GoogleTest binary with the shared
# test main (offscreen Qt, private settings and runtime folders), registered with ctest test by test. TIMEOUT
# (default 300) is for tests whose failure would be a stall. LABELS says what kind of test it is, for
# `ctest -L` and for the build target tv_tests_LABEL that builds every binary of that kind:
#   unit     a library's own code, in this one process
#   window   builds widgets or windows (the bare ones of tests/support included)
#   reading  code that runs on more than one thread: the reading operations, their controllers and the
#            device libraries (the ThreadSanitizer set of scripts/sanitize.sh)
#   cli      runs a command-line companion as its own program
set(TV_TEST_LABELS unit window reading cli)
function(tv_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    if(NOT T_LABELS)
        message(FATAL_ERROR "tv_add_test(${name}): give it LABELS, one or more of ${TV_TEST_LABELS}")
    endif()
    add_executable(${name} ${T_SOURCES})
    foreach(label ${T_LABELS})
        if(NOT label IN_LIST TV_TEST_LABELS)
            message(FATAL_ERROR "tv_add_test(${name}): unknown label ${label}, not one of ${TV_TEST_LABELS}")
        endif()
        if(NOT TARGET tv_tests_${label})
            add_custom_target(tv_tests_${label})
        endif()
        add_dependencies(tv_tests_${label} ${name})
    endforeach()
    target_link_libraries(${name} PRIVATE tv_options tv_test_main ${T_LIBS} GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT})
    # The labels go on once the tests are discovered, from the list discovery leaves in ${name}_TESTS: a
    # property of more than one value loses its separators on its way through gtest_discover_tests.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file} "foreach(t IN LISTS ${name}_TESTS)\n"
                             "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
                             "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()
