# cmake -DMESH_DIR=<folder> [-DFOLDER_ONLY=ON | -DCOPY_DIR=<folder>] -P MeshalonCheckMeshFolder.cmake
# Refuses a mesh folder that the viewer cannot be built from: a missing one, one without both
# files, or one whose last import was interrupted halfway through replacing the pair, so that
# its two files may not belong together. With COPY_DIR, copies the pair into it, touching only
# the files that differ, so that a build that embeds the copies reads one pair throughout.
# Run under meshalon-import's own lock on the folder (flock MESH_DIR/.), so that no import
# replaces the pair between the check and the last byte copied; without it (FOLDER_ONLY), an
# import under way is not to be seen, so only the folder itself is checked.
set(make "Make the pair with meshalon-import MODEL ${MESH_DIR}, or point MESHALON_MESH_DIR at a "
    "folder that has both face-vertices.txt and face-index.txt.")
if(NOT IS_DIRECTORY "${MESH_DIR}")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} does not exist. " ${make})
endif()
if(FOLDER_ONLY)
    return()
endif()
foreach(name face-vertices.txt face-index.txt)
    if(NOT EXISTS "${MESH_DIR}/${name}")
        message(FATAL_ERROR "The mesh folder ${MESH_DIR} has no ${name}. " ${make})
    endif()
endforeach()
if(EXISTS "${MESH_DIR}/.meshalon-import-journal")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} is in the middle of an interrupted "
        "import: its two files may not belong together. Run meshalon-import on it again "
        "(any model, or the same one), which first finishes or undoes the interrupted "
        "replacement.")
endif()
if(COPY_DIR)
    file(MAKE_DIRECTORY "${COPY_DIR}")
    foreach(name face-vertices.txt face-index.txt)
        file(COPY_FILE "${MESH_DIR}/${name}" "${COPY_DIR}/${name}" ONLY_IF_DIFFERENT
            RESULT failed)
        if(failed)
            message(FATAL_ERROR "Cannot copy ${MESH_DIR}/${name} into the build: ${failed}")
        endif()
    endforeach()
endif()
