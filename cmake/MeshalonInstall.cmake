# Install rules and the Debian packages. Included from the top-level CMakeLists.txt after every
# target is defined, so that optional tools can be tested for with if(TARGET ...).
#
# Two components, each a Debian package of its own: viewer (meshalon, the program and its
# desktop files) and importer (meshalon-import), so that installing the viewer brings in no
# model reader. Each holds its own man page, metainfo, copyright and changelog under its name.
include(GNUInstallDirs)

set(meshalon_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(meshalon_man_dir "${PROJECT_BINARY_DIR}/packaging/man")
set(meshalon_doc_dir "${PROJECT_BINARY_DIR}/packaging/doc")

# Debian wants man pages and changelogs gzip-compressed, and -n keeps the archive free of time
# stamps so that rebuilding gives the same package.
find_program(MESHALON_GZIP gzip)
mark_as_advanced(MESHALON_GZIP)
set(meshalon_compressed "")
# meshalon_install_compressed(<file> <destination> <component>): file, compressed where gzip is.
function(meshalon_install_compressed file destination component)
    if(MESHALON_GZIP)
        get_filename_component(name "${file}" NAME)
        get_filename_component(folder "${file}" DIRECTORY)
        add_custom_command(OUTPUT "${file}.gz"
            COMMAND "${MESHALON_GZIP}" -9nkf "${name}"
            DEPENDS "${file}"
            WORKING_DIRECTORY "${folder}"
            COMMENT "Compressing ${name}"
            VERBATIM)
        set(file "${file}.gz")
    endif()
    install(FILES "${file}" DESTINATION "${destination}" COMPONENT ${component})
    set(meshalon_compressed ${meshalon_compressed} "${file}" PARENT_SCOPE)
endfunction()

# Man pages carry the project's version.
function(meshalon_add_man_page page component)
    configure_file("${meshalon_packaging_dir}/${page}.in" "${meshalon_man_dir}/${page}" @ONLY)
    meshalon_install_compressed("${meshalon_man_dir}/${page}" "${CMAKE_INSTALL_MANDIR}/man1"
        ${component})
    set(meshalon_compressed ${meshalon_compressed} PARENT_SCOPE)
endfunction()

# The licence in Debian's machine-readable form and the changelog, where Debian looks for them:
# under the package's name, which CMAKE_INSTALL_DOCDIR (share/doc/Meshalon) would spell with a
# capital.
function(meshalon_add_package_docs package component)
    set(docs "${CMAKE_INSTALL_DATADIR}/doc/${package}")
    install(FILES "${meshalon_packaging_dir}/copyright" DESTINATION "${docs}"
        COMPONENT ${component})
    configure_file("${meshalon_packaging_dir}/changelog" "${meshalon_doc_dir}/${package}/changelog"
        COPYONLY)
    meshalon_install_compressed("${meshalon_doc_dir}/${package}/changelog" "${docs}" ${component})
    set(meshalon_compressed ${meshalon_compressed} PARENT_SCOPE)
endfunction()

# The desktop file and metainfo are found by the application id, in their names and in their
# contents.
function(meshalon_add_metainfo template id component)
    configure_file("${meshalon_packaging_dir}/${template}" "${meshalonDesktopFilesDir}/${id}.metainfo.xml"
        @ONLY)
    install(FILES "${meshalonDesktopFilesDir}/${id}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT ${component})
endfunction()

install(TARGETS meshalon RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT viewer)
meshalon_add_man_page(meshalon.1 viewer)
meshalon_add_package_docs(meshalon viewer)
meshalon_add_metainfo(meshalon.metainfo.xml.in "${meshalonAppId}" viewer)
configure_file("${meshalon_packaging_dir}/meshalon.desktop.in"
    "${meshalonDesktopFilesDir}/${meshalonAppId}.desktop" @ONLY)
install(FILES "${meshalonDesktopFilesDir}/${meshalonAppId}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT viewer)
install(FILES "${meshalon_packaging_dir}/meshalon.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${meshalonAppId}.svg" COMPONENT viewer)

# The importer is built only where assimp and meshoptimizer were found.
set(meshalon_components viewer)
if(TARGET meshalon-import)
    list(APPEND meshalon_components importer)
    install(TARGETS meshalon-import RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        COMPONENT importer)
    meshalon_add_man_page(meshalon-import.1 importer)
    meshalon_add_package_docs(meshalon-import importer)
    meshalon_add_metainfo(meshalon-import.metainfo.xml.in "${meshalonImportAppId}" importer)
endif()

add_custom_target(meshalon_compressed_files ALL DEPENDS ${meshalon_compressed})

# Debian packages: `cpack -G DEB` in the build folder gives meshalon_<version>_<arch>.deb and
# meshalon-import_<version>_<arch>.deb. Their Depends lines are computed from the installed
# binaries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${meshalon_components})
set(CPACK_PACKAGE_NAME "meshalon")
set(CPACK_PACKAGE_VENDOR "Meshalon developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Each package's description starts with its own synopsis; CPack would put this one before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/meshalon/meshalon")
set(CPACK_PACKAGE_CONTACT "${MESHALON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MESHALON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
# The strip CPack runs leaves the .comment and .note sections, which Debian's own dh_strip
# removes; this does as it does, in the staged files before they are packed.
find_program(MESHALON_OBJCOPY NAMES objcopy)
mark_as_advanced(MESHALON_OBJCOPY)
if(MESHALON_OBJCOPY)
    set(CPACK_MESHALON_OBJCOPY "${MESHALON_OBJCOPY}")
    set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/MeshalonStripPackage.cmake")
endif()

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME "meshalon")
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION "graphics")
# Debian's synopsis style: a noun phrase without a leading article; the lines kept short for
# the control file's extended description.
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "small, fast viewer for one 3D triangle mesh
Meshalon shows one 3D triangle mesh, a head built into the program, as red
points or green wireframe on black. Three sliders turn it about the X, Y and
Z axes and a fourth zooms.")

set(CPACK_DEBIAN_IMPORTER_PACKAGE_NAME "meshalon-import")
set(CPACK_DEBIAN_IMPORTER_PACKAGE_SOURCE "meshalon")
set(CPACK_DEBIAN_IMPORTER_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_IMPORTER_DESCRIPTION "converter of 3D models into Meshalon's mesh files
meshalon-import reads a model in any format that assimp reads (OBJ, PLY,
STL, OFF, glTF 2, FBX, COLLADA and more) and writes it, merged, upright,
centred and scaled, as the two text files that a build of Meshalon compiles
into its viewer. The viewer of the meshalon package shows only its built-in
head: the mesh files are compiled into a viewer built from Meshalon's source
(cmake -DMESHALON_MESH_DIR=folder), as meshalon-import(1) shows.")
include(CPack)
