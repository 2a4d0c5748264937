# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files, after its own strip: takes out of
# each program the .comment and .note sections, as Debian's dh_strip does, which leaves the
# build id (.note.gnu.build-id).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
    message(FATAL_ERROR "no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
    execute_process(COMMAND "${CPACK_MESHALON_OBJCOPY}" --remove-section=.comment
        --remove-section=.note "${program}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not take the .comment and .note sections out of ${program}")
    endif()
endforeach()
