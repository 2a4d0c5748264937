# cmake -DMESH_DIR=<folder> -DVERTEX_FILE=<name> -DINDEX_FILE=<name>
#       [-DFOLDER_ONLY=ON | -DCOPY_DIR=<folder>] -P MeshalonCheckMeshFolder.cmake
# Refuses a mesh folder that the viewer cannot be built from: a missing one, or one without both
# files. With COPY_DIR, copies the pair into it, touching only the files that differ, so that a
# build that embeds the copies reads one pair throughout. Run under meshalon-import's own lock on
# the folder (flock MESH_DIR/.), so that no import switches the pair between the check and the
# last byte copied; without it (FOLDER_ONLY), an import under way is not to be seen, so only the
# folder itself is checked.
#
# An imported folder holds its pair in a generation of its own, reached through links (see
# docs/importer.md); a plain folder, such as data/, holds the two files themselves.
set(make "Make the pair with meshalon-import MODEL ${MESH_DIR}, or point MESHALON_MESH_DIR at a "
    "folder that has both ${VERTEX_FILE} and ${INDEX_FILE}.")
if(NOT IS_DIRECTORY "${MESH_DIR}")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} does not exist. " ${make})
endif()
if(FOLDER_ONLY)
    return()
endif()
# Two names that are links through one folder (the importer's ".pair/<name>") switch together:
# that folder is resolved once and both files are read from it. Other names (two plain files, or
# a pair put together by hand from files elsewhere) are read as each gives its file.
set(vertices "${MESH_DIR}/${VERTEX_FILE}")
set(index "${MESH_DIR}/${INDEX_FILE}")
if(IS_SYMLINK "${vertices}" AND IS_SYMLINK "${index}")
    file(READ_SYMLINK "${vertices}" vertexTarget)
    file(READ_SYMLINK "${index}" indexTarget)
    get_filename_component(through "${vertexTarget}" DIRECTORY)
    get_filename_component(indexThrough "${indexTarget}" DIRECTORY)
    if(NOT through STREQUAL "" AND through STREQUAL indexThrough)
        if(NOT IS_ABSOLUTE "${through}")
            set(through "${MESH_DIR}/${through}")
        endif()
        file(REAL_PATH "${through}" generation)
        get_filename_component(name "${vertexTarget}" NAME)
        set(vertices "${generation}/${name}")
        get_filename_component(name "${indexTarget}" NAME)
        set(index "${generation}/${name}")
    endif()
endif()
foreach(pair "${vertices};${VERTEX_FILE}" "${index};${INDEX_FILE}")
    list(GET pair 0 from)
    list(GET pair 1 name)
    if(NOT EXISTS "${from}")
        message(FATAL_ERROR "The mesh folder ${MESH_DIR} has no ${name}. " ${make})
    endif()
endforeach()
if(COPY_DIR)
    file(MAKE_DIRECTORY "${COPY_DIR}")
    foreach(pair "${vertices};${VERTEX_FILE}" "${index};${INDEX_FILE}")
        list(GET pair 0 from)
        list(GET pair 1 name)
        file(COPY_FILE "${from}" "${COPY_DIR}/${name}" ONLY_IF_DIFFERENT RESULT failed)
        if(failed)
            message(FATAL_ERROR "Cannot copy ${MESH_DIR}/${name} into the build: ${failed}")
        endif()
    endforeach()
endif()
