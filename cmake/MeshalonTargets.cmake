# How every target of the project is made, so that each gets the same warnings and only the
# toolkit's code generators it needs. The resource compiler is never run on a whole target:
# the mesh goes in through meshalon_add_mesh_resources().
#
#   meshalon_add_library(<name> [MOC] [UIC] [OBJECT] <sources>...)
#       a static library, or an object library: code that must be in a program only where it
#       is linked by name
#   meshalon_add_executable(<name> [MOC] [UIC] <sources>...)
#       MOC: the sources hold Q_OBJECT classes (AUTOMOC); UIC: Designer forms (AUTOUIC).
#   meshalon_add_test_program(<name> LABEL <group> [MOC] [GTEST] SOURCES <files>...
#                             LIBRARIES <targets>... [LAUNCHER <command>...] [TIMEOUT <s>])
#       an executable run by ctest under the label <group>: a QTest program (MOC, linked with
#       Qt::Test), one ctest entry, which LAUNCHER runs (by default on the display, or on Xvfb
#       when there is none); or a GoogleTest one (GTEST, linked with gtest_main unless a main()
#       of its own, such as meshalon_gtest_main's, is linked in), each case its own entry,
#       <name>.<Suite>.<Case>, found when ctest runs; TIMEOUT is then each case's.
#   meshalon_label_tests(<group> <test>...)
#       the label of tests added with add_test() directly; a test without a time limit gets
#       the default one.
#   meshalon_test_timeout(<seconds> <test>...)
#       the time after which ctest ends a test and fails it: a few times its normal run in a
#       Release build, for a machine shared with other builds.
#   meshalon_add_fuzzer(<name> <corpus folder> <sources>...)
#       a libFuzzer target (only with MESHALON_FUZZ), beside the code it fuzzes, built by the
#       target meshalon_fuzzers; ctest replays its committed seeds as <name>_seeds. tools/dev.sh
#       fuzz finds it in the build folder that mirrors its source folder, and there its seeds
#       (corpus/NAME) and its dictionary (NAME.dict, if any), for the target fuzz_NAME.
#   meshalon_check_includes(<target> <folder>...)
#       fails the build when a source of <target> includes a header from one of the folders;
#       keeps includes running downward only (app -> view -> mesh).

# The groups that the contributor docs list and tools/dev.sh picks from; on one line, which
# tools/dev.sh reads to judge a group before it configures anything.
set(meshalonTestLabels bench-smoke fuzz-seeds gui import mesh packaging soak)

# Debian's hardening flags, those dpkg-buildflags gives with hardening=+all: stack protector,
# fortify, PIE, RELRO and immediate binding, on every target; not in the sanitizers' builds,
# whose checks fortify's would bypass. Position-independent code through CMake's own property,
# and -pie given to the link as gcc and clang both take it (check_pie_supported() would cost
# every configure a test build); fortify only where the code is optimised, as it needs.
set(meshalonHardening OFF)
if(MESHALON_HARDENING AND NOT MESHALON_SANITIZE)
    set(meshalonHardening ON)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(meshalonHardeningFlags -fstack-protector-strong -Werror=format-security -Wdate-time
        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    set(meshalonHardeningLinkFlags LINKER:-z,relro LINKER:-z,now
        "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
endif()

function(meshalon_configure_target target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MOC;UIC" "" "")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(MESHALON_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(meshalonHardening)
        target_compile_options(${target} PRIVATE ${meshalonHardeningFlags})
        target_link_options(${target} PRIVATE ${meshalonHardeningLinkFlags})
    endif()
    # The product's code keeps its names apart: a parameter named as the member it sets, or a
    # local named as a global, reads as the other. Tests and benchmarks, made by the test
    # helpers or in folders of their own, are left as they are.
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT meshalonTestCode AND NOT folder MATCHES "(^|/)(tests|bench)(/|$)")
        target_compile_options(${target} PRIVATE -Wshadow)
    endif()
    # moc and uic read only the sources and headers, none of which another target makes: they
    # need not wait for the libraries the target links to be built, which would put each layer's
    # build after the one below it.
    set_target_properties(${target} PROPERTIES AUTOMOC ${arg_MOC} AUTOUIC ${arg_UIC} AUTORCC OFF
        AUTOGEN_ORIGIN_DEPENDS OFF)
endfunction()

function(meshalon_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MOC;UIC;OBJECT" "" "")
    if(arg_OBJECT)
        add_library(${name} OBJECT ${arg_UNPARSED_ARGUMENTS})
    else()
        add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
    endif()
    meshalon_configure_target(${name} ${ARGN})
endfunction()

function(meshalon_add_executable name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MOC;UIC" "" "")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    meshalon_configure_target(${name} ${ARGN})
endfunction()

include(GoogleTest)

# What runs a test that draws: on the display it is given, or on a virtual one of its own when
# there is none.
set(meshalonDisplayLauncher "${PROJECT_SOURCE_DIR}/tests/support/with-display.sh")

# Seconds for a test that sets none; every test ends within a bound, so that a hang fails it
# instead of stopping the run.
set(meshalonDefaultTestTimeout 60)

# meshalon_timeout_for_build(<variable> <seconds>): the time limit of a test in this build.
function(meshalon_timeout_for_build variable seconds)
    # The sanitizers' builds (and the fuzzers') run the same tests about two to three times slower.
    if(MESHALON_SANITIZE)
        math(EXPR seconds "${seconds} * 3")
    endif()
    set(${variable} ${seconds} PARENT_SCOPE)
endfunction()

function(meshalon_test_timeout seconds)
    meshalon_timeout_for_build(seconds ${seconds})
    set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${seconds})
endfunction()

function(meshalon_label_tests group)
    if(NOT group IN_LIST meshalonTestLabels)
        message(FATAL_ERROR "Unknown test group ${group}; the groups are: ${meshalonTestLabels}")
    endif()
    set_tests_properties(${ARGN} PROPERTIES LABELS ${group})
    foreach(test ${ARGN})
        get_test_property(${test} TIMEOUT timeout)
        if(NOT timeout)
            meshalon_test_timeout(${meshalonDefaultTestTimeout} ${test})
        endif()
    endforeach()
    # For the CTestCustom.cmake that tests/ writes.
    set_property(GLOBAL APPEND PROPERTY meshalon_tests_${group} ${ARGN})
endfunction()

function(meshalon_add_test_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MOC;GTEST" "LABEL;TIMEOUT" "SOURCES;LIBRARIES;LAUNCHER")
    set(generators "")
    if(arg_MOC)
        set(generators MOC)
    endif()
    set(meshalonTestCode ON)
    meshalon_add_executable(${name} ${generators} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    if(NOT arg_GTEST)
        target_link_libraries(${name} PRIVATE Qt::Test)
        if(NOT arg_LAUNCHER)
            set(arg_LAUNCHER "${meshalonDisplayLauncher}")
        endif()
        add_test(NAME ${name} COMMAND ${arg_LAUNCHER} $<TARGET_FILE:${name}>)
        if(arg_TIMEOUT)
            meshalon_test_timeout(${arg_TIMEOUT} ${name})
        endif()
        meshalon_label_tests(${arg_LABEL} ${name})
        return()
    endif()
    if(arg_LAUNCHER OR NOT arg_LABEL IN_LIST meshalonTestLabels OR arg_LABEL STREQUAL "soak")
        message(FATAL_ERROR "${name}: a GoogleTest program takes no LAUNCHER and a group of "
            "${meshalonTestLabels} but soak, which ctest leaves out by name")
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT ${meshalonDefaultTestTimeout})
    endif()
    meshalon_timeout_for_build(timeout ${arg_TIMEOUT})
    # Listed when ctest runs rather than after each link, so that a build runs no test program
    # (the sanitizers' builds would run them without their options).
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60 NO_PRETTY_TYPES NO_PRETTY_VALUES
        PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${timeout})
    # Until it is built, ctest has one entry for the program, which fails; in its group, so
    # that the groups are known before a build.
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}_label.cmake"
        CONTENT "if(NOT EXISTS \"$<TARGET_FILE:${name}>\")
    set_tests_properties(${name}_NOT_BUILT PROPERTIES LABELS ${arg_LABEL})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
        "${CMAKE_CURRENT_BINARY_DIR}/${name}_label.cmake")
endfunction()

if(MESHALON_FUZZ)
    add_custom_target(meshalon_fuzzers)
endif()

function(meshalon_add_fuzzer name corpus)
    set(meshalonTestCode ON)
    meshalon_add_executable(${name} ${ARGN})
    add_dependencies(meshalon_fuzzers ${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE meshalon_fuzz_support)
    add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 "${CMAKE_CURRENT_SOURCE_DIR}/${corpus}")
    meshalon_label_tests(fuzz-seeds ${name}_seeds)
endfunction()

set(meshalonIncludeCheck "${CMAKE_CURRENT_LIST_DIR}/MeshalonCheckIncludes.cmake")

function(meshalon_check_includes target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    list(TRANSFORM sources PREPEND "${sourceDir}/" REGEX "^[^/]")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp")
    string(REPLACE ";" "," forbidden "${ARGN}")
    string(REPLACE ";" "," files "${sources}")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -DTARGET=${target} "-DFILES=${files}"
            "-DFORBIDDEN=${forbidden}" -P "${meshalonIncludeCheck}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${sources} "${meshalonIncludeCheck}"
        COMMENT "Checking that ${target} includes nothing from ${ARGN}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_includes)
endfunction()
