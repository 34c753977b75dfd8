# What `cmake --install` puts under the prefix, and the packages CPack makes
# from it: a .deb on Linux, a .zip for the Windows build.
if(WIN32)
  # A portable program: the .exe and its documents side by side.
  set(QUILLORN_BINDIR .)
  set(QUILLORN_DOCDIR .)
else()
  set(CMAKE_INSTALL_DOCDIR share/doc/quillorn CACHE PATH "Documentation (DOCDIR)")
  include(GNUInstallDirs)
  set(QUILLORN_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(QUILLORN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  install(FILES doc/quillorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(TARGETS quillorn RUNTIME DESTINATION ${QUILLORN_BINDIR})
install(FILES README.md LICENSE DESTINATION ${QUILLORN_DOCDIR})

set(CPACK_PACKAGE_NAME quillorn)
set(CPACK_PACKAGE_VENDOR "The Quillorn developers")
set(CPACK_PACKAGE_CONTACT "The Quillorn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "rewrites the header of old Flash movies for the AVM2 player, or back")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillorn copies a SWF movie whose Version is below 9 with Version 9 and the
ActionScript3 bit of its FileAttributes tag set, so that a player runs it
as an AVM2 movie; with /R it turns such a movie back into Version 8. Every
other byte of the movie is kept; compressed movies are inflated and
deflated again. Its messages are in Japanese.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillorn developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps (package dpkg-dev) computes Depends from the binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
