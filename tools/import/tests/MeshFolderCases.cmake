# Which pair the build takes from a mesh folder (cmake/MeshalonCheckMeshFolder.cmake), a row a
# layout: the importer's generations behind links, plain files, and pairs put together by hand.
# Called by ctest with -DCHECK=<the check script> -DOUTPUT=<scratch folder>
# -DVERTEX_FILE=<name> -DINDEX_FILE=<name>.
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${OUTPUT}")
# Three pairs to take from, each line naming its own.
foreach(pair old new elsewhere)
    file(WRITE "${OUTPUT}/${pair}/${VERTEX_FILE}" "${pair} vertices\n")
    file(WRITE "${OUTPUT}/${pair}/${INDEX_FILE}" "${pair} index\n")
endforeach()

# row(<name> <expected vertex line> <expected index line>), or row(<name> REFUSED <words of the
# refusal>): takes the pair of ${OUTPUT}/<name>, laid out before.
function(row name vertices index)
    set(copy "${OUTPUT}/${name}-copy")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DMESH_DIR=${OUTPUT}/${name}
        -DVERTEX_FILE=${VERTEX_FILE} -DINDEX_FILE=${INDEX_FILE} -DCOPY_DIR=${copy}
        -P "${CHECK}" RESULT_VARIABLE refused ERROR_VARIABLE why)
    if(vertices STREQUAL "REFUSED")
        string(REGEX REPLACE "[ \n]+" " " why "${why}")
        if(NOT refused OR NOT why MATCHES "${index}")
            message(SEND_ERROR "${name}: expected a refusal with '${index}', got ${refused}: ${why}")
        endif()
        return()
    endif()
    if(refused)
        message(SEND_ERROR "${name}: refused: ${why}")
        return()
    endif()
    file(READ "${copy}/${VERTEX_FILE}" takenVertices)
    file(READ "${copy}/${INDEX_FILE}" takenIndex)
    if(NOT takenVertices STREQUAL "${vertices}\n" OR NOT takenIndex STREQUAL "${index}\n")
        message(SEND_ERROR "${name}: took '${takenVertices}' and '${takenIndex}', expected "
            "'${vertices}' and '${index}'")
    endif()
endfunction()

function(link target name)
    file(CREATE_LINK "${target}" "${OUTPUT}/${name}" SYMBOLIC)
endfunction()

# The importer's layout: both names through the current link, one old generation beside.
file(MAKE_DIRECTORY "${OUTPUT}/imported")
file(COPY "${OUTPUT}/old/" DESTINATION "${OUTPUT}/imported/.pair-AAAAAA")
file(COPY "${OUTPUT}/new/" DESTINATION "${OUTPUT}/imported/.pair-BBBBBB")
link(.pair-BBBBBB imported/.pair)
link(.pair/${VERTEX_FILE} imported/${VERTEX_FILE})
link(.pair/${INDEX_FILE} imported/${INDEX_FILE})
row(imported "new vertices" "new index")

# The current link leading nowhere: no pair.
file(MAKE_DIRECTORY "${OUTPUT}/dangling")
link(.pair-CCCCCC dangling/.pair)
link(.pair/${VERTEX_FILE} dangling/${VERTEX_FILE})
link(.pair/${INDEX_FILE} dangling/${INDEX_FILE})
row(dangling REFUSED "has no ${VERTEX_FILE}")

row(old "old vertices" "old index")

# By hand: the vertex file a link to another folder's, the index file the folder's own.
file(MAKE_DIRECTORY "${OUTPUT}/by-hand")
link(../elsewhere/${VERTEX_FILE} by-hand/${VERTEX_FILE})
file(WRITE "${OUTPUT}/by-hand/${INDEX_FILE}" "own index\n")
row(by-hand "elsewhere vertices" "own index")

# By hand: each a link into another folder.
file(MAKE_DIRECTORY "${OUTPUT}/two-links")
link(../elsewhere/${VERTEX_FILE} two-links/${VERTEX_FILE})
link(../old/${INDEX_FILE} two-links/${INDEX_FILE})
row(two-links "elsewhere vertices" "old index")

file(MAKE_DIRECTORY "${OUTPUT}/no-index")
link(../old/${VERTEX_FILE} no-index/${VERTEX_FILE})
row(no-index REFUSED "has no ${INDEX_FILE}")
