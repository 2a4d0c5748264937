# A generated sheet of five million triangles, as binary PLY and binary STL, imported with the
# default bounds: models of that size must import. Prints the time and memory (import_figures).
# Called by ctest with -DMAKE_MODEL=<exe> -DFIGURES=<exe> -DFOLDER=<scratch folder>; reports
# itself skipped unless MESHALON_SOAK=1, as it writes about 350 MB and takes half a minute.
if(NOT "$ENV{MESHALON_SOAK}" STREQUAL "1")
    message("Skipped: set MESHALON_SOAK=1 to import five million triangles")
    return()
endif()
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
foreach(format plyb stlb)
    execute_process(COMMAND "${MAKE_MODEL}" ${format} 5000000 "${FOLDER}/sheet-${format}"
        RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "make_model ${format} failed: ${made}")
    endif()
    # assimp picks the reader by the ending.
    file(RENAME "${FOLDER}/sheet-${format}" "${FOLDER}/sheet-${format}.${format}")
endforeach()
file(RENAME "${FOLDER}/sheet-plyb.plyb" "${FOLDER}/sheet.ply")
file(RENAME "${FOLDER}/sheet-stlb.stlb" "${FOLDER}/sheet.stl")
execute_process(COMMAND "${FIGURES}" "${FOLDER}/sheet.ply" "${FOLDER}/sheet.stl"
    RESULT_VARIABLE imported)
file(REMOVE_RECURSE "${FOLDER}")
if(NOT imported EQUAL 0)
    message(FATAL_ERROR "a five-million-triangle model was not imported")
endif()
