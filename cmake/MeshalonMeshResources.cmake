# meshalon_add_mesh_resources(<target> <dir>)
# Makes an interface library that compiles <dir>'s pair (the vertex and the index file, by the
# names of mesh/MeshFiles.h, here meshalonVertexFile and meshalonIndexFile) into whatever links
# it, stored uncompressed, as :data/data/<name>, registered at static initialisation and
# unregistered at exit.
#
# The bytes go through rcc's two-pass big-resource build: pass 1 writes a small C++ file with a
# placeholder array sized to the files, which is compiled, and pass 2 copies the files into
# that object. No compiler ever parses the mesh as an array of numbers, so a mesh of millions
# of triangles embeds in seconds and little memory.
#
# Both passes must read the same pair. A pair from outside this build (the default data/, or a
# folder meshalon-import writes into at any time) is therefore copied into the build folder at
# every build, in one step under the importer's lock on the folder, from the one generation
# that the folder's names lead to, and the passes read the copy; the copy refuses a folder
# without both files. A pair made by this build must be an output of an add_custom_command() in
# the directory that calls this (a mesh imported at build time), and is read where it is made.
#
# The resource file is generated: the default folder's is named meshalon.qrc, any other after
# <target>. A folder embedded before is linked, not embedded again.
set(meshalonSourceDir "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(meshalonSourceDir "${meshalonSourceDir}" ABSOLUTE)
set(meshalonCheckMeshFolder "${CMAKE_CURRENT_LIST_DIR}/MeshalonCheckMeshFolder.cmake")

# The pair's names, read from the one place they are declared.
set(meshalonMeshFilesHeader "${meshalonSourceDir}/mesh/MeshFiles.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${meshalonMeshFilesHeader}")
file(STRINGS "${meshalonMeshFilesHeader}" meshalonMeshFileNames
    REGEX "^ *static constexpr const char\\* (vertex|index)Name = \"[^\"]+\";$")
foreach(kind Vertex Index)
    string(TOLOWER "${kind}" member)
    string(REGEX MATCH "${member}Name = \"([^\"]+)\"" found "${meshalonMeshFileNames}")
    if(NOT found)
        message(FATAL_ERROR "${meshalonMeshFilesHeader} declares no ${member}Name on a line of its own")
    endif()
    set(meshalon${kind}File "${CMAKE_MATCH_1}")
endforeach()

# meshalon-import locks the folder with flock(2); flock(1) takes the same lock.
find_program(MESHALON_FLOCK flock DOC "flock(1), to take meshalon-import's lock on a mesh folder")
if(NOT MESHALON_FLOCK)
    message(FATAL_ERROR "flock was not found (Debian: util-linux)")
endif()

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

    set(names "${meshalonVertexFile}" "${meshalonIndexFile}")
    set(generatedPair ON)
    foreach(name ${names})
        get_source_file_property(generated "${dir}/${name}" GENERATED)
        if(NOT generated)
            set(generatedPair OFF)
        endif()
    endforeach()

    set(qrcName "${target}")
    if(dir STREQUAL "${meshalonSourceDir}/data")
        set(qrcName meshalon)
    endif()
    if(generatedPair)
        set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${qrcName}.qrc")
        set(pair "${dir}/${meshalonVertexFile}" "${dir}/${meshalonIndexFile}")
    else()
        # The copy sits beside its resource file as data/ does beside the sources.
        set(copy "${CMAKE_CURRENT_BINARY_DIR}/${target}-pair")
        set(qrc "${copy}/${qrcName}.qrc")
        set(pair "${copy}/data/${meshalonVertexFile}" "${copy}/data/${meshalonIndexFile}")
        set(names -DVERTEX_FILE=${meshalonVertexFile} -DINDEX_FILE=${meshalonIndexFile})
        # The folder is checked first without the lock: flock would make a missing folder a
        # file. "dir/." then cannot be made even by a folder that goes in between.
        set(check "${CMAKE_COMMAND}" -DMESH_DIR=${dir} ${names} -DFOLDER_ONLY=ON
            -P "${meshalonCheckMeshFolder}")
        set(takePair "${MESHALON_FLOCK}" --shared "${dir}/." "${CMAKE_COMMAND}"
            -DMESH_DIR=${dir} ${names} -DCOPY_DIR=${copy}/data -P "${meshalonCheckMeshFolder}")
        # Refused now, and again at every build, since the importer may run on it any time.
        foreach(step check takePair)
            execute_process(COMMAND ${${step}} RESULT_VARIABLE refused ERROR_VARIABLE why)
            if(refused)
                string(STRIP "${why}" why)
                message(FATAL_ERROR "${why}")
            endif()
        endforeach()
        add_custom_target(${target}_pair
            COMMAND ${check}
            COMMAND ${takePair}
            BYPRODUCTS ${pair}
            COMMENT "Taking the mesh pair from ${dir}"
            VERBATIM)
    endif()
    set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/data\">\n")
    foreach(path ${pair})
        get_filename_component(name "${path}" NAME)
        meshalon_xml_escape(path "${path}")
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

    get_filename_component(name "${qrc}" NAME_WE)
    set(pass1 "${CMAKE_CURRENT_BINARY_DIR}/${target}_pass1.cpp")
    set(object "${CMAKE_CURRENT_BINARY_DIR}/${target}.o")
    add_custom_command(OUTPUT "${pass1}"
        COMMAND ${meshalonQt}::rcc --name ${name} --pass 1 --output "${pass1}" "${qrc}"
        DEPENDS "${qrc}" ${pair}
        COMMENT "Sizing the mesh resources of ${target}"
        VERBATIM)
    add_library(${target}_pass1 OBJECT "${pass1}")
    target_link_libraries(${target}_pass1 PRIVATE Qt::Core)
    if(NOT generatedPair)
        add_dependencies(${target}_pass1 ${target}_pair)
    endif()
    add_custom_command(OUTPUT "${object}"
        COMMAND ${meshalonQt}::rcc --name ${name} --pass 2 --temp $<TARGET_OBJECTS:${target}_pass1>
            --output "${object}" "${qrc}"
        DEPENDS ${target}_pass1 $<TARGET_OBJECTS:${target}_pass1>
        COMMENT "Embedding the mesh of ${target}"
        VERBATIM)

    # The object is made in this directory; the custom target lets consumers in any other
    # directory, with any generator, wait for it.
    add_custom_target(${target}_object DEPENDS "${object}")
    add_library(${target} INTERFACE)
    target_sources(${target} INTERFACE "${object}")
    target_link_libraries(${target} INTERFACE Qt::Core)
    add_dependencies(${target} ${target}_object)
    # For the build's own test that the bytes take the two-pass path.
    set_target_properties(${target} PROPERTIES
        MESHALON_PASS1_SOURCE "${pass1}"
        MESHALON_OBJECT "${object}")
endfunction()
