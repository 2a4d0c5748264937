# Runs make_king into a scratch file and compares it byte for byte with the committed model.
# Called by ctest with -DMAKE_KING=<exe> -DOUTPUT=<file> -DEXAMPLE=<examples/king-z-up.ply>.
execute_process(COMMAND "${MAKE_KING}" "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_king failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${EXAMPLE}"
    RESULT_VARIABLE different)
file(REMOVE "${OUTPUT}")
if(different)
    message(FATAL_ERROR "${EXAMPLE} is not what make_king writes; regenerate it with make_king "
        "${EXAMPLE} (see CONTRIBUTING.md, \"Regenerating the data and the pictures\")")
endif()
