option(MESHALON_WERROR "Treat compiler warnings as errors" OFF)

function(meshalon_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(MESHALON_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
