# How the options of the top-level CMakeLists.txt are checked and decided: a value the project
# does not know is refused, and a part that lacks a package says which, with its Debian name.
#
#   meshalon_check_option(<variable> <choice>...)
#   meshalon_auto_option(<variable> <help>)
#   meshalon_missing(<list> <what> <Debian package>)
#   meshalon_choose(<variable> <option> <missing list> <what it builds>)

# meshalon_check_option(<variable> <choice>...): refuses a value that is none of the choices (in
# any case), naming them; BOOL stands for CMake's words for on and off.
function(meshalon_check_option variable)
    string(TOUPPER "${${variable}}" value)
    set(shown ${ARGN})
    list(TRANSFORM shown REPLACE "^BOOL$" "ON;OFF")
    set(choices ${ARGN})
    list(TRANSFORM choices REPLACE "^BOOL$" "ON;OFF;TRUE;FALSE;YES;NO;Y;N;1;0")
    if(NOT value IN_LIST choices)
        list(POP_BACK shown last)
        list(JOIN shown ", " shown)
        message(FATAL_ERROR "${variable} is '${${variable}}'; it must be ${shown} or ${last}")
    endif()
endfunction()

# meshalon_auto_option(<variable> <help>): a cache option of AUTO (the default), ON or OFF,
# checked; meshalon_choose() decides by it.
function(meshalon_auto_option variable help)
    set(${variable} AUTO CACHE STRING "${help}")
    set_property(CACHE ${variable} PROPERTY STRINGS AUTO ON OFF)
    meshalon_check_option(${variable} AUTO BOOL)
endfunction()

# meshalon_missing(<list> <what> <Debian package>): adds "what (Debian: package)" to the list of
# what a part of the build lacks.
macro(meshalon_missing list what package)
    list(APPEND ${list} "${what} (Debian: ${package})")
endmacro()

# meshalon_choose(<variable> <option> <missing list> <what it builds>): the part is built as its
# option says: with AUTO when nothing is missing, else not, with a one-line note naming what is;
# with ON only when nothing is missing, else configuring stops naming it.
function(meshalon_choose variable option missing what)
    string(TOUPPER "${${option}}" choice)
    list(JOIN ${missing} ", " lacking)
    if(choice STREQUAL "AUTO")
        if(lacking)
            message(STATUS "Left out: ${what}, for want of ${lacking}; tools/dev.sh installs "
                "what is missing")
            set(${variable} OFF PARENT_SCOPE)
        else()
            set(${variable} ON PARENT_SCOPE)
        endif()
    elseif(choice)
        if(lacking)
            message(FATAL_ERROR "${option} is ON, but ${lacking} not found for ${what}; "
                "tools/dev.sh installs what is missing, or configure with -D${option}=OFF")
        endif()
        set(${variable} ON PARENT_SCOPE)
    else()
        set(${variable} OFF PARENT_SCOPE)
    endif()
endfunction()
