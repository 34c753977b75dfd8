# Compresses INPUT into OUTPUT the way Debian wants documents: best
# compression, no name or time stamp inside, so that builds are reproducible.
# Run as: cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P Gzip.cmake
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${INPUT}")
endif()
