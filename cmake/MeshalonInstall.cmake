# Install rules and the Debian package. Included from the top-level CMakeLists.txt after every
# target is defined, so that optional tools can be tested for with if(TARGET ...).
include(GNUInstallDirs)

set(meshalon_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(meshalon_man_dir "${PROJECT_BINARY_DIR}/packaging/man")

# Man pages carry the project's version; Debian wants them gzip-compressed, and -n keeps the
# archive free of time stamps so that rebuilding gives the same package.
find_program(MESHALON_GZIP gzip)
mark_as_advanced(MESHALON_GZIP)
set(meshalon_man_pages "")
function(meshalon_add_man_page page)
    configure_file("${meshalon_packaging_dir}/${page}.in" "${meshalon_man_dir}/${page}" @ONLY)
    if(MESHALON_GZIP)
        add_custom_command(OUTPUT "${meshalon_man_dir}/${page}.gz"
            COMMAND "${MESHALON_GZIP}" -9nkf "${page}"
            DEPENDS "${meshalon_man_dir}/${page}"
            WORKING_DIRECTORY "${meshalon_man_dir}"
            COMMENT "Compressing man page ${page}"
            VERBATIM)
        set(installed "${meshalon_man_dir}/${page}.gz")
    else()
        set(installed "${meshalon_man_dir}/${page}")
    endif()
    install(FILES "${installed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    set(meshalon_man_pages ${meshalon_man_pages} "${installed}" PARENT_SCOPE)
endfunction()

install(TARGETS meshalon RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
meshalon_add_man_page(meshalon.1)

# The importer is built only where assimp and meshoptimizer were found.
if(TARGET meshalon-import)
    install(TARGETS meshalon-import RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    meshalon_add_man_page(meshalon-import.1)
endif()

add_custom_target(meshalon_man_pages ALL DEPENDS ${meshalon_man_pages})

# The desktop file, metainfo and icon are found by the application id, in their names and in
# the two files' contents.
foreach(file desktop metainfo.xml)
    configure_file("${meshalon_packaging_dir}/meshalon.${file}.in"
        "${meshalonDesktopFilesDir}/${meshalonAppId}.${file}" @ONLY)
endforeach()
install(FILES "${meshalonDesktopFilesDir}/${meshalonAppId}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${meshalonDesktopFilesDir}/${meshalonAppId}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${meshalon_packaging_dir}/meshalon.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${meshalonAppId}.svg")
# The licence in Debian's machine-readable form, where Debian looks for it: under the package's
# name, which CMAKE_INSTALL_DOCDIR (share/doc/Meshalon) would spell with a capital.
install(FILES "${meshalon_packaging_dir}/copyright"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/meshalon")

# Debian package: `cpack -G DEB` in the build folder gives meshalon_<version>_<arch>.deb.
# Its Depends line is computed from the installed binaries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "meshalon")
set(CPACK_PACKAGE_VENDOR "Meshalon developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Debian's synopsis style: a noun phrase without a leading article.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast viewer for one 3D triangle mesh")
# Line breaks kept short for the control file's extended description.
set(CPACK_PACKAGE_DESCRIPTION "Meshalon shows one 3D triangle mesh, a head built into the program,
as red points or green wireframe on black. Three sliders turn it about
the X, Y and Z axes and a fourth zooms.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/meshalon/meshalon")
set(CPACK_PACKAGE_CONTACT "${MESHALON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME "meshalon")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MESHALON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
include(CPack)
