# Installs the build under a fresh prefix and checks what lands there: the
# program (which must run from there, finding its catalogs), the man page
# and the documents.
# Run as: cmake -DBUILD=... -DPREFIX=... -DSAMPLE=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/quillorn share/man/man1/quillorn.1.gz share/doc/quillorn/README.md.gz
             share/doc/quillorn/changelog.gz share/doc/quillorn/copyright
             share/locale/ja/LC_MESSAGES/quillorn.mo)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/quillorn" "${SAMPLE}" "${PREFIX}/sample-v9.swf"
  RESULT_VARIABLE status)
file(READ "${PREFIX}/sample-v9.swf" converted HEX)
string(SUBSTRING "${converted}" 6 2 version)
if(NOT status EQUAL 0 OR NOT version STREQUAL "09")
  message(FATAL_ERROR "the installed program did not convert ${SAMPLE}")
endif()
# The installed program finds the Japanese catalog from where it lies, and
# speaks English without a Japanese locale.
execute_process(COMMAND localedef -i ja_JP -f UTF-8 "${PREFIX}/locales/ja_JP.UTF-8"
  OUTPUT_QUIET ERROR_QUIET)
if(EXISTS "${PREFIX}/locales/ja_JP.UTF-8")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LOCPATH=${PREFIX}/locales LC_ALL=ja_JP.UTF-8
                          "${PREFIX}/bin/quillorn" --help OUTPUT_VARIABLE help)
  if(NOT help MATCHES "^quillorn: 古いFlashムービー")
    message(FATAL_ERROR "the installed program did not find its Japanese catalog:\n${help}")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${PREFIX}/bin/quillorn" --help
  OUTPUT_VARIABLE help)
if(NOT help MATCHES "^quillorn: rewrites old Flash movies")
  message(FATAL_ERROR "the installed program's help is not English under C:\n${help}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
