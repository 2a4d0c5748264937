# meshalon_add_mesh_resources(<target> <dir>)
# Makes an object library that compiles <dir>/face-vertices.txt and <dir>/face-index.txt into
# whatever links it, as :data/data/face-vertices.txt and :data/data/face-index.txt.
# The default folder uses the project's own meshalon.qrc; any other gets a generated copy.
# The two files must exist at configure time, or be outputs of an add_custom_command() in the
# directory that calls this (a mesh imported at build time).
set(_meshalon_source_dir "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(_meshalon_source_dir "${_meshalon_source_dir}" ABSOLUTE)

# Paths go into XML: a folder named "a&b" must not break the resource file.
function(_meshalon_xml_escape out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(meshalon_add_mesh_resources target dir)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(name face-vertices.txt face-index.txt)
        get_source_file_property(generated "${dir}/${name}" GENERATED)
        if(NOT EXISTS "${dir}/${name}" AND NOT generated)
            message(FATAL_ERROR "The mesh folder ${dir} has no ${name}. Make the pair with "
                "meshalon-import MODEL ${dir}, or point MESHALON_MESH_DIR at a folder that "
                "has both face-vertices.txt and face-index.txt.")
        endif()
    endforeach()

    if(dir STREQUAL "${_meshalon_source_dir}/data")
        set(qrc "${_meshalon_source_dir}/meshalon.qrc")
    else()
        set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc")
        set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/data\">\n")
        foreach(name face-vertices.txt face-index.txt)
            _meshalon_xml_escape(path "${dir}/${name}")
            string(APPEND content "        <file alias=\"data/${name}\" compression-algorithm=\"none\">${path}</file>\n")
        endforeach()
        string(APPEND content "    </qresource>\n</RCC>\n")
        # Rewritten only when it changes, so that a new configure does not rerun rcc.
        set(old "")
        if(EXISTS "${qrc}")
            file(READ "${qrc}" old)
        endif()
        if(NOT old STREQUAL content)
            file(WRITE "${qrc}" "${content}")
        endif()
    endif()
    add_library(${target} OBJECT "${qrc}")
    set_target_properties(${target} PROPERTIES AUTORCC ON)
    target_link_libraries(${target} PRIVATE Qt5::Core)
endfunction()
