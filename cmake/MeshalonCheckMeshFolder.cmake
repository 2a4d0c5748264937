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
# docs/importer.md); a plain folder, such as data/, holds the two files themselves. Either way
# the pair is read from the one folder the vertex file's name leads to, resolved once, so that
# even a switch in between could not give one file of each.
set(make "Make the pair with meshalon-import MODEL ${MESH_DIR}, or point MESHALON_MESH_DIR at a "
    "folder that has both ${VERTEX_FILE} and ${INDEX_FILE}.")
if(NOT IS_DIRECTORY "${MESH_DIR}")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} does not exist. " ${make})
endif()
if(FOLDER_ONLY)
    return()
endif()
if(NOT EXISTS "${MESH_DIR}/${VERTEX_FILE}")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} has no ${VERTEX_FILE}. " ${make})
endif()
file(REAL_PATH "${MESH_DIR}/${VERTEX_FILE}" vertices)
get_filename_component(generation "${vertices}" DIRECTORY)
# A pair put together by hand from files elsewhere is read as its names give it.
set(index "${generation}/${INDEX_FILE}")
if(NOT EXISTS "${index}")
    set(index "${MESH_DIR}/${INDEX_FILE}")
endif()
if(NOT EXISTS "${index}")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} has no ${INDEX_FILE}. " ${make})
endif()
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
