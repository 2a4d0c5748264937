# The sanitizer and fuzzing builds (options MESHALON_SANITIZE and MESHALON_FUZZ). Included before
# any target is defined, so that every target of the project (program, tests, tools) is built
# the same way.
if(MESHALON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MESHALON_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Coverage instrumentation everywhere; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(MESHALON_SANITIZE)
    # Any finding ends the program with an error, also without UBSAN_OPTIONS set.
    set(meshalonSanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(${meshalonSanitizers} -fno-omit-frame-pointer)
    add_link_options(${meshalonSanitizers})
    # For code that takes another way where the sanitizer's allocator is in the program.
    add_compile_definitions(MESHALON_SANITIZED)
endif()
