# Install layout and packages: on Linux the usual prefix layout and a Debian
# package, on Windows an NSIS installer and a portable zip. Included from the
# top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)

set(QUILLORA_HOMEPAGE "https://quillora.invalid/" CACHE STRING "Project home page, named in the package metadata")
set(QUILLORA_MAINTAINER_EMAIL "dev@quillora.invalid" CACHE STRING "Package maintainer's address")
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VENDOR Quillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Guide a glowing quill through eight skies")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUILLORA_HOMEPAGE})
set(CPACK_PACKAGE_CONTACT "Quillora <${QUILLORA_MAINTAINER_EMAIL}>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  # Program Files\Quillora\Quillora.exe; the portable zip holds the same file.
  install(TARGETS quillora RUNTIME DESTINATION .)
  set(CPACK_GENERATOR "NSIS;ZIP")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Quillora)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quillora)
  set(CPACK_PACKAGE_EXECUTABLES Quillora Quillora)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_PACKAGE_NAME Quillora)
  set(CPACK_NSIS_DISPLAY_NAME Quillora)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_INSTALLED_ICON_NAME Quillora.exe)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/quillora.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/quillora.ico)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # A 64-bit Unicode installer: it sees the 64-bit Program Files and registry.
  set(CPACK_NSIS_DEFINES "  Unicode true\n  Target amd64-unicode")
  # A run with the rights to write there leaves its logs beside the program.
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "RMDir /r '$INSTDIR\\\\logs'")
  set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/windows/cpack-options.cmake)
  set(CPACK_PACKAGE_FILE_NAME quillora-${PROJECT_VERSION}-win64-setup)
else()
  # Debian's place for games: /usr/games (on every user's PATH).
  install(TARGETS quillora RUNTIME DESTINATION games)
  install(FILES ${packaging_dir}/linux/quillora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/icon_${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillora.png)
  endforeach()
  configure_file(${packaging_dir}/linux/org.quillora.Quillora.metainfo.xml.in
    ${packaging_out}/org.quillora.Quillora.metainfo.xml @ONLY)
  install(FILES ${packaging_out}/org.quillora.Quillora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Manual page and Debian changelog compressed as Debian wants them:
  # gzip -9 without a time stamp, so the bytes are the same on every build.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  foreach(name quillora.6 copyright changelog)
    configure_file(${packaging_dir}/linux/${name} ${packaging_out}/${name} @ONLY)
  endforeach()
  foreach(name quillora.6 changelog)
    execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf ${packaging_out}/${name} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${packaging_out}/quillora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillora)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium | google-chrome-stable | microsoft-edge-stable")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack puts the summary first, as the synopsis line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Gather every mote of manna and dodge thorns, shades, embers and comets;
 chain pickups for more manna and dash to slip through danger. The game runs
 full screen in the system's Chromium and needs no network.")
endif()

include(CPack)
