# What `cmake --install` and the Debian package put on a Linux system besides
# the three programs (each folder installs its own program): the udev rule for
# the tester, the desktop entry and the program icon in the usual sizes.
# Included once from the top CMakeLists.txt, after the programs' folders.

# udev reads rules from /usr/lib/udev/rules.d (packages) and
# /usr/local/lib/udev/rules.d (local installs), both "lib/udev/rules.d" below
# the prefix. Not CMAKE_INSTALL_LIBDIR: on Debian that is the multiarch folder,
# where udev never looks.
set(TOLVANE_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Folder of the tester's udev rule, relative to the install prefix")
set(TOLVANE_UDEV_RULE ${CMAKE_CURRENT_LIST_DIR}/../res/70-tolvane-tester.rules)

install(FILES ${TOLVANE_UDEV_RULE} DESTINATION ${TOLVANE_UDEV_RULES_DIR})
# The menu entry and its icon come with the window program only.
if(TARGET tolvane)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../res/tolvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  set(TOLVANE_ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../res/tolvane.svg
    DESTINATION ${TOLVANE_ICON_THEME_DIR}/scalable/apps)
  # The 64-pixel picture is the window's own icon; the other sizes are drawn
  # from the same SVG.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../res/tolvane.png
    DESTINATION ${TOLVANE_ICON_THEME_DIR}/64x64/apps)
  foreach(size 16 22 24 32 48 128 256)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/../res/icons/${size}x${size}/tolvane.png
      DESTINATION ${TOLVANE_ICON_THEME_DIR}/${size}x${size}/apps)
  endforeach()
endif()

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Service tool for the USB diagnostic tester: firmware update, service log, report")
set(CPACK_PACKAGE_DESCRIPTION
  "Shows a connected diagnostic tester's identity and firmware versions beside those of\n\
the image files in a firmware folder, brings the tester up to date, downloads its\n\
service log and builds a service report. Contains the window program tolvane, the\n\
command line tolvane-cli, the virtual tester tolvane-tester and the udev rule\n\
that gives the user at the seat access to the tester.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvane maintainers <tolvane@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (hidapi's hidraw flavour, wxGTK, umockdev)
# come from the binaries themselves where dpkg-shlibdeps is there.
# CPack needs `file` to pick the binaries out for it.
find_program(TOLVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TOLVANE_FILE_PROGRAM file)
if(TOLVANE_DPKG_SHLIBDEPS AND TOLVANE_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libhidapi-hidraw0, libwxgtk3.2-1, libumockdev0, libstdc++6, libc6")
endif()
# tolvane-tester loads umockdev's preload library at run time, and the reports
# open through xdg-open; neither shows in the binaries' links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "umockdev, xdg-utils")
include(CPack)
