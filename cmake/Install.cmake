# What `cmake --install` puts under the prefix, and the packages CPack makes
# from it: a .deb on Linux, a .zip for the Windows build.
if(WIN32)
  # A portable program: the .exe and its documents side by side.
  set(QUILLORN_BINDIR .)
  set(QUILLORN_DOCDIR .)
  install(FILES README.md LICENSE DESTINATION ${QUILLORN_DOCDIR})
else()
  set(CMAKE_INSTALL_DOCDIR share/doc/quillorn CACHE PATH "Documentation (DOCDIR)")
  include(GNUInstallDirs)
  set(QUILLORN_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(QUILLORN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  # Who the package names as its maintainer, in its control file and changelog.
  set(QUILLORN_MAINTAINER "The Quillorn developers <quillorn@example.org>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
  # The changelog's newest entry is the version being built, or the package lies.
  file(STRINGS packaging/changelog.in changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^quillorn \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog.in has no entry for ${PROJECT_VERSION} at its top")
  endif()
  configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
  # Debian's layout: the man page, the changelog and the README compressed,
  # the license in the machine-readable copyright file (a LICENSE beside it
  # would say the same twice).
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(compressed "")
  foreach(document doc/quillorn.1 README.md ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
    get_filename_component(name ${document} NAME)
    get_filename_component(source ${document} ABSOLUTE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/doc/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DINPUT=${source} -DOUTPUT=${output}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Gzip.cmake
      DEPENDS ${source} cmake/Gzip.cmake)
    list(APPEND compressed ${output})
  endforeach()
  # Built with the program, so that installing it finds them.
  add_custom_target(quillorn_documents DEPENDS ${compressed})
  add_dependencies(quillorn quillorn_documents)
  # The catalogs, where the program looks for them from its own place: the
  # way from the program's directory to theirs is built in.
  file(RELATIVE_PATH QUILLORN_LOCALE_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LOCALEDIR})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/catalog/quillorn_catalog.h
    CONTENT "#define QUILLORN_LOCALE_FROM_BIN \"@QUILLORN_LOCALE_FROM_BIN@\"\n" @ONLY)
  foreach(mo ${QUILLORN_CATALOGS})
    get_filename_component(directory ${mo} DIRECTORY)
    get_filename_component(directory ${directory} DIRECTORY)
    get_filename_component(language ${directory} NAME)
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endforeach()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/quillorn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
                packaging/copyright
          DESTINATION ${QUILLORN_DOCDIR})
endif()
install(TARGETS quillorn RUNTIME DESTINATION ${QUILLORN_BINDIR})

set(CPACK_PACKAGE_NAME quillorn)
set(CPACK_PACKAGE_VENDOR "The Quillorn developers")
set(CPACK_PACKAGE_CONTACT "The Quillorn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "rewrites the header of old Flash movies for the AVM2 player, or back")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillorn copies a SWF movie whose Version is below 9 with Version 9 and the
ActionScript3 bit of its FileAttributes tag set, so that a player runs it
as an AVM2 movie; with /R it turns such a movie back into Version 8. Every
other byte of the movie is kept; a compressed movie keeps almost all of its
compressed bytes, only its first blocks being deflated again. Its messages
are in English, or in Japanese under a Japanese locale.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # quillorn.exe, README.md and LICENSE at the top of the zip, no folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORN_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps (package dpkg-dev) computes Depends from the binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # ISA-L is loaded while the program runs, not linked, so dpkg-shlibdeps
  # cannot see it: its package is named here, with the version its shlibs
  # file asks for, as dpkg-shlibdeps would have named it.
  if(QUILLORN_ISAL_FOUND)
    get_filename_component(isal_dir ${ISAL_LIBRARY} DIRECTORY)
    get_filename_component(isal_file ${isal_dir}/${QUILLORN_ISAL_SONAME} REALPATH)
    execute_process(COMMAND dpkg-query -S ${isal_file} OUTPUT_VARIABLE isal_owner ERROR_QUIET)
    if(isal_owner MATCHES "^([^:, ]+)")
      set(isal_depends ${CMAKE_MATCH_1})
      execute_process(COMMAND dpkg-query --control-show ${isal_depends} shlibs
                      OUTPUT_VARIABLE isal_shlibs ERROR_QUIET)
      if(isal_shlibs MATCHES "^[^ \n]+ [^ \n]+ ([^\n]+)")
        set(isal_depends ${CMAKE_MATCH_1})
      endif()
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${isal_depends}")
    else()
      message(WARNING "No Debian package owns ${isal_file}: the .deb will not name ISA-L's")
    endif()
  endif()
endif()
include(CPack)
