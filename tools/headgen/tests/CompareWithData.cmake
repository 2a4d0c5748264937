# Runs the head generator into a fresh folder and compares both files byte for byte with the
# committed ones. Called by ctest with -DHEADGEN=<exe> -DOUTPUT=<folder> -DDATA=<data folder>
# -DVERTEX_FILE=<name> -DINDEX_FILE=<name>.
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
execute_process(COMMAND "${HEADGEN}" "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "headgen failed: ${result}")
endif()
foreach(name "${VERTEX_FILE}" "${INDEX_FILE}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}/${name}" "${DATA}/${name}"
        RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${DATA}/${name} is not what headgen writes; regenerate it with "
            "headgen ${DATA} (see CONTRIBUTING.md, \"Regenerating the data and the pictures\")")
    endif()
endforeach()
file(REMOVE_RECURSE "${OUTPUT}")
