# meshalon_add_mesh_resources(<target> <dir>)
# Makes an object library that compiles <dir>/face-vertices.txt and <dir>/face-index.txt into
# whatever links it, as :data/data/face-vertices.txt and :data/data/face-index.txt.
# The default folder uses the project's own meshalon.qrc; any other gets a generated copy.
set(_meshalon_source_dir "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(_meshalon_source_dir "${_meshalon_source_dir}" ABSOLUTE)

function(meshalon_add_mesh_resources target dir)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(dir STREQUAL "${_meshalon_source_dir}/data")
        set(qrc "${_meshalon_source_dir}/meshalon.qrc")
    else()
        set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc")
        set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/data\">\n")
        foreach(name face-vertices.txt face-index.txt)
            string(APPEND content "        <file alias=\"data/${name}\" compression-algorithm=\"none\">${dir}/${name}</file>\n")
        endforeach()
        string(APPEND content "    </qresource>\n</RCC>\n")
        file(CONFIGURE OUTPUT "${qrc}" CONTENT "${content}" @ONLY)
    endif()
    add_library(${target} OBJECT "${qrc}")
    set_target_properties(${target} PROPERTIES AUTORCC ON)
    target_link_libraries(${target} PRIVATE Qt5::Core)
endfunction()
