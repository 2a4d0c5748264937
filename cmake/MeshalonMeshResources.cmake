# meshalon_add_mesh_resources(<target> <dir>)
# Makes an interface library that compiles <dir>/face-vertices.txt and <dir>/face-index.txt into
# whatever links it, stored uncompressed, as :data/data/face-vertices.txt and
# :data/data/face-index.txt, registered at static initialisation and unregistered at exit.
#
# The bytes go through rcc's two-pass big-resource build (qt5_add_big_resources): pass 1 writes
# a small C++ file with a placeholder array, pass 2 copies the files into the compiled object.
# No compiler ever parses the mesh as an array of numbers, so a mesh of millions of triangles
# embeds in seconds and little memory.
#
# The default folder uses the project's own meshalon.qrc; any other gets a generated copy named
# after <target>, which also keeps rcc's target names apart. A folder embedded before is linked,
# not embedded again. The two files must exist at
# configure time, or be outputs of an add_custom_command() in the directory that calls this
# (a mesh imported at build time).
set(meshalonSourceDir "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(meshalonSourceDir "${meshalonSourceDir}" ABSOLUTE)
set(meshalonCheckMeshFolder "${CMAKE_CURRENT_LIST_DIR}/MeshalonCheckMeshFolder.cmake")

# Paths go into XML: a folder named "a&b" must not break the resource file.
function(meshalon_xml_escape out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(meshalon_add_mesh_resources target dir)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    # A folder already embedded (the viewer's and the tests' head, by default) is embedded once.
    string(MD5 key "${dir}")
    get_property(embedded GLOBAL PROPERTY meshalon_mesh_resources_${key})
    if(embedded)
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${embedded})
        return()
    endif()
    set_property(GLOBAL PROPERTY meshalon_mesh_resources_${key} ${target})

    set(generatedPair ON)
    foreach(name face-vertices.txt face-index.txt)
        get_source_file_property(generated "${dir}/${name}" GENERATED)
        if(NOT generated)
            set(generatedPair OFF)
        endif()
    endforeach()
    # A pair made by this build is checked when it is made; one from outside, now and at every
    # build, since the importer may have been run on the folder since.
    if(NOT generatedPair)
        execute_process(COMMAND "${CMAKE_COMMAND}" -DMESH_DIR=${dir}
                -P "${meshalonCheckMeshFolder}"
            RESULT_VARIABLE refused ERROR_VARIABLE why)
        if(refused)
            string(STRIP "${why}" why)
            message(FATAL_ERROR "${why}")
        endif()
    endif()

    if(dir STREQUAL "${meshalonSourceDir}/data")
        set(qrc "${meshalonSourceDir}/meshalon.qrc")
    else()
        set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc")
        set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/data\">\n")
        foreach(name face-vertices.txt face-index.txt)
            meshalon_xml_escape(path "${dir}/${name}")
            string(APPEND content "        <file alias=\"data/${name}\" compression-algorithm=\"none\">${path}</file>\n")
        endforeach()
        string(APPEND content "    </qresource>\n</RCC>\n")
        # Written only when it changes, so that a new configure does not rerun rcc.
        set(old "")
        if(EXISTS "${qrc}")
            file(READ "${qrc}" old)
        endif()
        if(NOT old STREQUAL content)
            file(WRITE "${qrc}" "${content}")
        endif()
    endif()

    qt5_add_big_resources(object "${qrc}")
    get_filename_component(name "${qrc}" NAME_WE)
    if(NOT generatedPair)
        add_custom_target(${target}_check
            COMMAND "${CMAKE_COMMAND}" -DMESH_DIR=${dir} -P "${meshalonCheckMeshFolder}"
            COMMENT "Checking the mesh folder ${dir}"
            VERBATIM)
        add_dependencies(big_resources_${name} ${target}_check)
    endif()

    # The object is made in this directory; the custom target lets consumers in any other
    # directory, with any generator, wait for it.
    add_custom_target(${target}_object DEPENDS "${object}")
    add_library(${target} INTERFACE)
    target_sources(${target} INTERFACE "${object}")
    target_link_libraries(${target} INTERFACE Qt5::Core)
    add_dependencies(${target} ${target}_object)
    # For the build's own test that the bytes take the two-pass path.
    set_target_properties(${target} PROPERTIES
        MESHALON_PASS1_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}tmp.cpp"
        MESHALON_OBJECT "${object}")
endfunction()
