# Installs the build under a fresh prefix and checks what lands there: the
# program (which must run from there), the man page and the documents.
# Run as: cmake -DBUILD=... -DPREFIX=... -DSAMPLE=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/quillorn share/man/man1/quillorn.1.gz share/doc/quillorn/README.md.gz
             share/doc/quillorn/changelog.gz share/doc/quillorn/copyright)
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
file(REMOVE_RECURSE "${PREFIX}")
