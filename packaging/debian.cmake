# The Debian package orvana-if_<version>_amd64.deb, made by CPack from the
# same install rules as `cmake --install`: `cmake --build build --target package`.
# Runtime dependencies come from dpkg-shlibdeps on the installed binaries, so
# they follow whatever the build actually links. The package ships no
# maintainer scripts: nothing in it runs as root unless an administrator
# starts it (OrvanaRK through pkexec, on the user's request).
set(ORVANA_PACKAGE_MAINTAINER "OrvanaIF developers <orvana-if@example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

set(deb_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog.in ${deb_changelog} @ONLY)
# Debian keeps changelogs and manual pages compressed with gzip -9n (no name
# or time stamp, so the package is the same from build to build).
set(deb_gzipped)
foreach(src ${deb_changelog} ${CMAKE_CURRENT_SOURCE_DIR}/debian/OrvanaIF.1 ${CMAKE_CURRENT_SOURCE_DIR}/debian/OrvanaRK.1)
  get_filename_component(name ${src} NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9nc ${src} > ${out} DEPENDS ${src})
  list(APPEND deb_gzipped ${out})
endforeach()
add_custom_target(orvana_deb_docs ALL DEPENDS ${deb_gzipped})
list(POP_FRONT deb_gzipped deb_changelog_gz)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${deb_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvana-if)
install(FILES ${deb_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orvana-if)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvana-if)
set(CPACK_PACKAGE_VENDOR Norvadex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "imports device recordings from the cloud into the practice software")
# CPack puts the summary first and indents the rest as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"OrvanaIF is a small tray program for practice and clinic workstations.
Cleaning and sterilisation devices report their cycle records to a cloud
documentation service; OrvanaIF fetches them periodically over HTTPS,
downloads each record's PDF report, writes an INI file and a shortcut per
record into the folder that practice-management programs read, and keeps
every record in a local SQLite database.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Directories of the package as Debian expects them (CPack's default would
# copy the build machine's umask into the archive).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the Debian package is made here; no source archives.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
