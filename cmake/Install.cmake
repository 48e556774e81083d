# What `cmake --install` and the Debian packages put on a Linux system besides
# the programs (each folder installs its own program): the udev rule for the
# tester, the desktop entry, the AppStream metadata, the program icon in the
# usual sizes, the example report template, the manual pages, the README, and
# each package's copyright and changelog. Included once from the top
# CMakeLists.txt, after the programs' folders.
#
# Three install components, one Debian package each:
#   tolvane          the window program, the menu entry, the AppStream
#                    metadata and the icons (the default component); depends
#                    on tolvane-cli for the udev rule and the template
#   tolvane-cli      the command line, its completion for bash, zsh and fish,
#                    the udev rule, the example report template, the README,
#                    the JSON schemas and the journal's catalog entry; no
#                    desktop libraries
#   tolvane-tester   the virtual tester and tolvane-demo-folder (needs umockdev)

set(TOLVANE_MAINTAINER "Tolvane maintainers <maintainers@tolvane.example.org>" CACHE STRING
  "Maintainer of the Debian packages: name and mail address")

# udev reads rules from /usr/lib/udev/rules.d (packages) and
# /usr/local/lib/udev/rules.d (local installs), both "lib/udev/rules.d" below
# the prefix. Not CMAKE_INSTALL_LIBDIR: on Debian that is the multiarch folder,
# where udev never looks.
set(TOLVANE_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Folder of the tester's udev rule, relative to the install prefix")
set(TOLVANE_RES_DIR ${CMAKE_CURRENT_LIST_DIR}/../res)
set(TOLVANE_UDEV_RULE ${TOLVANE_RES_DIR}/70-tolvane-tester.rules)

# The release: res/debian/changelog has an entry per version, newest first.
# Its top entry must be this version; its date is the release's, which the
# AppStream metadata and the manual pages carry too.
set(TOLVANE_CHANGELOG ${TOLVANE_RES_DIR}/debian/changelog)
set(TOLVANE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/debian/changelog.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOLVANE_CHANGELOG})
file(STRINGS ${TOLVANE_CHANGELOG} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tolvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "res/debian/changelog: the top entry is '${changelog_top}', not version ${PROJECT_VERSION}")
endif()
file(STRINGS ${TOLVANE_CHANGELOG} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT changelog_trailer MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "res/debian/changelog: no date in '${changelog_trailer}'")
endif()
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(TOLVANE_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})

# The window and the command line both need the rule and the template; the
# window's package depends on the command line's, which holds them.
install(FILES ${TOLVANE_UDEV_RULE} DESTINATION ${TOLVANE_UDEV_RULES_DIR} COMPONENT tolvane-cli)
# The example report template, looked for after the technician's own
# (servicelog/ReportTemplate.h).
install(FILES ${TOLVANE_RES_DIR}/Template4Druckbericht.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane COMPONENT tolvane-cli)
# The README is where the command line's output and JSON formats are
# described, compressed as Debian keeps documentation (README.md.gz).
set(TOLVANE_README_GZ ${CMAKE_BINARY_DIR}/doc/README.md.gz)
add_custom_command(OUTPUT ${TOLVANE_README_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/../README.md > ${TOLVANE_README_GZ}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../README.md
  COMMENT "README.md.gz")
install(FILES ${TOLVANE_README_GZ} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvane-cli COMPONENT tolvane-cli)
# The schemas say the same for programs. Data, not documentation: minimal
# images drop /usr/share/doc, and a script that validates our output must
# still find them.
file(GLOB TOLVANE_JSON_SCHEMAS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../docs/schema/*.schema.json)
install(FILES ${TOLVANE_JSON_SCHEMAS}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane/schema COMPONENT tolvane-cli)
# The journal's explanation of a service record (journalctl -x); systemd's
# package trigger runs journalctl --update-catalog when it is installed.
install(FILES ${TOLVANE_RES_DIR}/journal/tolvane.catalog
  DESTINATION lib/systemd/catalog COMPONENT tolvane-cli)
# The administrator's trust folder for signed firmware folders, empty but
# for what it is for (common/RunContext.h names it; no prefix moves it).
install(FILES ${TOLVANE_RES_DIR}/pki/README DESTINATION /etc/pki/tolvane COMPONENT tolvane-cli)
# Debian keeps a file below /etc that the administrator changed.
set(CPACK_DEBIAN_TOLVANE-CLI_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/../res/debian/tolvane-cli/conffiles)
# bash-completion loads completions/<program> when that program is first
# completed; zsh and fish read their vendor folders (Debian's places).
install(FILES ${TOLVANE_RES_DIR}/completion/tolvane-cli.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tolvane-cli COMPONENT tolvane-cli)
foreach(completion _tolvane-cli:zsh/vendor-completions tolvane-cli.fish:fish/vendor_completions.d)
  string(REPLACE ":" ";" completion ${completion})
  list(GET completion 0 file)
  list(GET completion 1 folder)
  if(EXISTS ${TOLVANE_RES_DIR}/completion/${file})
    install(FILES ${TOLVANE_RES_DIR}/completion/${file}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder} COMPONENT tolvane-cli)
  endif()
endforeach()

# The menu entry, its icon and the software centre's metadata come with the
# window program only.
if(TARGET tolvane)
  install(FILES ${TOLVANE_RES_DIR}/tolvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tolvane)
  # The metadata names the tester's USB id, so a software centre can offer the
  # program when one is plugged in.
  set(TOLVANE_METAINFO ${CMAKE_BINARY_DIR}/org.example.tolvane.metainfo.xml)
  configure_file(${TOLVANE_RES_DIR}/org.example.tolvane.metainfo.xml.in ${TOLVANE_METAINFO} @ONLY)
  install(FILES ${TOLVANE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tolvane)

  set(TOLVANE_ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${TOLVANE_RES_DIR}/tolvane.svg
    DESTINATION ${TOLVANE_ICON_THEME_DIR}/scalable/apps COMPONENT tolvane)
  # The 64-pixel picture is the window's own icon; the other sizes are drawn
  # from the same SVG.
  install(FILES ${TOLVANE_RES_DIR}/tolvane.png
    DESTINATION ${TOLVANE_ICON_THEME_DIR}/64x64/apps COMPONENT tolvane)
  foreach(size 16 22 24 32 48 128 256)
    install(FILES ${TOLVANE_RES_DIR}/icons/${size}x${size}/tolvane.png
      DESTINATION ${TOLVANE_ICON_THEME_DIR}/${size}x${size}/apps COMPONENT tolvane)
  endforeach()
endif()

# Which program goes into which package, and the one line of its manual page.
set(TOLVANE_PROGRAMS tolvane tolvane-cli tolvane-tester tolvane-demo-folder)
set(TOLVANE_COMPONENT_tolvane tolvane)
set(TOLVANE_COMPONENT_tolvane-cli tolvane-cli)
set(TOLVANE_COMPONENT_tolvane-tester tolvane-tester)
set(TOLVANE_COMPONENT_tolvane-demo-folder tolvane-tester)
set(TOLVANE_MAN_NAME_tolvane "service window for the USB diagnostic tester")
set(TOLVANE_MAN_NAME_tolvane-cli "service jobs for the USB diagnostic tester from a terminal")
set(TOLVANE_MAN_NAME_tolvane-tester "run a program among virtual diagnostic testers")
set(TOLVANE_MAN_NAME_tolvane-demo-folder "write a sample firmware folder for the virtual tester")

# Manual pages, made from each program's --help and --version, so they say
# what the program says. Not in sanitizer builds, which install nothing.
find_program(TOLVANE_HELP2MAN help2man)
set(TOLVANE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TOLVANE_MAN_PAGES)
if(NOT TOLVANE_SANITIZE)
  if(NOT TOLVANE_HELP2MAN)
    message(WARNING "help2man not found (scripts/setup.sh installs it): no manual pages")
  endif()
  foreach(program ${TOLVANE_PROGRAMS})
    if(NOT TARGET ${program} OR NOT TOLVANE_HELP2MAN)
      continue()
    endif()
    set(page ${TOLVANE_MAN_DIR}/${program}.1)
    set(include_file ${TOLVANE_RES_DIR}/man/${program}.h2m)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVANE_MAN_DIR}
      # The pages are English whatever the builder's locale.
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= ${TOLVANE_HELP2MAN} --no-info --no-discard-stderr --section 1
        --name "${TOLVANE_MAN_NAME_${program}}" --include ${include_file}
        --output ${page} $<TARGET_FILE:${program}>
      # The release's date in a form every man reader parses (help2man
      # writes the month of the build).
      COMMAND sed -i -E "s/^(\\.TH [^ ]+ \"1\" )\"[^\"]*\"/\\1\"${TOLVANE_RELEASE_DATE}\"/" ${page}
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${include_file} ${TOLVANE_CHANGELOG}
      COMMENT "Manual page ${program}(1)"
      VERBATIM)
    list(APPEND TOLVANE_MAN_PAGES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT ${TOLVANE_COMPONENT_${program}})
  endforeach()
endif()

# The Debian changelog, compressed as Debian wants it (-n: no name or time
# stamp, so the same sources give the same bytes).
add_custom_command(OUTPUT ${TOLVANE_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9nc ${TOLVANE_CHANGELOG} > ${TOLVANE_CHANGELOG_GZ}
  DEPENDS ${TOLVANE_CHANGELOG}
  COMMENT "Debian changelog")
add_custom_target(tolvane_documents ALL DEPENDS ${TOLVANE_MAN_PAGES} ${TOLVANE_CHANGELOG_GZ} ${TOLVANE_README_GZ})

# The packages this build makes: the window's and the virtual tester's only
# where their programs are built.
set(CPACK_COMPONENTS_ALL tolvane-cli)
if(TARGET tolvane)
  list(APPEND CPACK_COMPONENTS_ALL tolvane)
endif()
if(TARGET tolvane-tester)
  list(APPEND CPACK_COMPONENTS_ALL tolvane-tester)
endif()
foreach(component ${CPACK_COMPONENTS_ALL})
  install(FILES ${TOLVANE_RES_DIR}/debian/copyright ${TOLVANE_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
  if(EXISTS ${TOLVANE_RES_DIR}/debian/${component}.lintian-overrides)
    install(FILES ${TOLVANE_RES_DIR}/debian/${component}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${component} COMPONENT ${component})
  endif()
endforeach()

# The Debian packages: `cpack` in the build folder makes
# tolvane_<version>_<arch>.deb, tolvane-cli_<version>_<arch>.deb and
# tolvane-tester_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvane.example.org/")

# Descriptions: a synopsis line, then lines of at most 80 characters.
set(CPACK_DEBIAN_TOLVANE_PACKAGE_NAME tolvane)
set(CPACK_DEBIAN_TOLVANE_DESCRIPTION "service tool for a USB vehicle-diagnostic tester (window)
Shows a connected diagnostic tester's identity and firmware versions beside
those of the image files in a firmware folder, brings the tester up to date,
downloads its service log and builds a service report. Contains the window
program tolvane with its menu entry; the udev rule that gives the user at the
seat access to the tester comes with tolvane-cli.")
set(CPACK_DEBIAN_TOLVANE-CLI_PACKAGE_NAME tolvane-cli)
set(CPACK_DEBIAN_TOLVANE-CLI_DESCRIPTION "service tool for a USB vehicle-diagnostic tester (command line)
Runs the service jobs for a connected diagnostic tester from a terminal or a
script: shows its identity and firmware versions beside those of a firmware
folder, brings it up to date, downloads its service log, builds a service
report, checks a firmware folder and lists the service history, with JSON
output for scripts. Contains tolvane-cli, the udev rule that gives the user at
the seat access to the tester and an example report template. Needs no
desktop libraries.")
set(CPACK_DEBIAN_TOLVANE-TESTER_PACKAGE_NAME tolvane-tester)
set(CPACK_DEBIAN_TOLVANE-TESTER_DESCRIPTION "virtual diagnostic tester for trying and testing tolvane
Plays one or two USB diagnostic testers behind emulated hidraw nodes (umockdev)
and runs a program among them, which opens them as it would a real tester.
Contains tolvane-tester and tolvane-demo-folder, which writes a sample firmware
folder, a report template and a service log for the virtual tester.")

# The libraries the programs link (hidapi's hidraw flavour, wxGTK, umockdev)
# come from the binaries themselves where dpkg-shlibdeps is there.
# CPack needs `file` to pick the binaries out for it.
# tolvane-tester loads umockdev's preload library at run time, which does not
# show in its links either.
set(CPACK_DEBIAN_TOLVANE-TESTER_PACKAGE_DEPENDS "umockdev")
find_program(TOLVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TOLVANE_FILE_PROGRAM file)
if(TOLVANE_DPKG_SHLIBDEPS AND TOLVANE_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_TOLVANE_PACKAGE_DEPENDS
    "libhidapi-hidraw0, libwxgtk3.2-1, libsystemd0, libjcat1, libglib2.0-0, libstdc++6, libc6")
  set(CPACK_DEBIAN_TOLVANE-CLI_PACKAGE_DEPENDS "libhidapi-hidraw0, libsystemd0, libjcat1, libglib2.0-0, libstdc++6, libc6")
  string(APPEND CPACK_DEBIAN_TOLVANE-TESTER_PACKAGE_DEPENDS ", libumockdev0, libjcat1, libgnutls30, libstdc++6, libc6")
endif()
# The window's package holds neither the udev rule nor the template.
if(CPACK_DEBIAN_TOLVANE_PACKAGE_DEPENDS)
  string(APPEND CPACK_DEBIAN_TOLVANE_PACKAGE_DEPENDS ", ")
endif()
string(APPEND CPACK_DEBIAN_TOLVANE_PACKAGE_DEPENDS "tolvane-cli (= ${PROJECT_VERSION})")
# Reports open through xdg-open, which does not show in the binaries' links.
set(CPACK_DEBIAN_TOLVANE_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_TOLVANE-CLI_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_TOLVANE-CLI_PACKAGE_SUGGESTS "tolvane, tolvane-tester")
set(CPACK_DEBIAN_TOLVANE_PACKAGE_SUGGESTS "tolvane-tester")
# The virtual tester exists to run the product against it; a headless test
# box runs the command line, which needs no desktop.
set(CPACK_DEBIAN_TOLVANE-TESTER_PACKAGE_RECOMMENDS "tolvane-cli")
set(CPACK_DEBIAN_TOLVANE-TESTER_PACKAGE_SUGGESTS "tolvane")

# The programs as dh_strip leaves them: without the compiler's version notes
# (.comment), which a plain strip keeps. Runs after each program's own install
# rule, in the staging folder, whether or not the install strips.
find_program(TOLVANE_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
foreach(program ${TOLVANE_PROGRAMS})
  if(TARGET ${program} AND TOLVANE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${TOLVANE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT ${TOLVANE_COMPONENT_${program}})
  endif()
endforeach()

# Symbols: a build with debug information (RelWithDebInfo, Debug) also makes
# a -dbgsym package beside each package (tolvane-cli-dbgsym_<version>_<arch>.ddeb)
# with the debug information under /usr/lib/debug/.build-id, as Debian's
# archive has them; CPack splits it off and strips the programs itself.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
endif()
include(CPack)
