# Sanitizer and fuzzing builds. Included before any target is defined, so that every target of
# the project (program, tests, tools) is built the same way.
#
#   -DMESHALON_SANITIZE=ON  AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
#                           GCC or clang; tools/dev.sh sanitize builds and tests with it.
#   -DMESHALON_FUZZ=ON      the same plus libFuzzer coverage, clang only; builds tests/fuzz/.
option(MESHALON_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)
option(MESHALON_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only)" OFF)

if(MESHALON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MESHALON_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    set(MESHALON_SANITIZE ON CACHE BOOL "Build with AddressSanitizer, LeakSanitizer and UBSan"
        FORCE)
    # Coverage instrumentation everywhere; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(MESHALON_SANITIZE)
    # Any finding ends the program with an error, also without UBSAN_OPTIONS set.
    set(meshalon_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(${meshalon_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${meshalon_sanitizers})
endif()
