# cmake -DMESH_DIR=<folder> -P MeshalonCheckMeshFolder.cmake
# Refuses a mesh folder that the viewer cannot be built from: one without both files, or one
# whose last import was interrupted halfway through replacing the pair, so that its two files
# may not belong together.
foreach(name face-vertices.txt face-index.txt)
    if(NOT EXISTS "${MESH_DIR}/${name}")
        message(FATAL_ERROR "The mesh folder ${MESH_DIR} has no ${name}. Make the pair with "
            "meshalon-import MODEL ${MESH_DIR}, or point MESHALON_MESH_DIR at a folder that "
            "has both face-vertices.txt and face-index.txt.")
    endif()
endforeach()
if(EXISTS "${MESH_DIR}/.meshalon-import-journal")
    message(FATAL_ERROR "The mesh folder ${MESH_DIR} is in the middle of an interrupted "
        "import: its two files may not belong together. Run meshalon-import on it again "
        "(any model, or the same one), which first finishes or undoes the interrupted "
        "replacement.")
endif()
