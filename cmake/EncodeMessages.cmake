# Turns the readable message table (UTF-8) into a source file whose string
# literals hold the CP932 bytes as escapes, so that any compiler stores them
# unchanged. Run as: cmake -DINPUT=... -DOUTPUT=... -DICONV=... -P EncodeMessages.cmake
execute_process(
  COMMAND "${ICONV}" -f UTF-8 -t CP932 "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.cp932"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "iconv could not encode ${INPUT} as CP932")
endif()

file(READ "${OUTPUT}.cp932" hex HEX)
string(LENGTH "${hex}" hexLength)
set(text "")
set(pendingTrail FALSE)
set(i 0)
while(i LESS hexLength)
  string(SUBSTRING "${hex}" ${i} 2 byte)
  math(EXPR value "0x${byte}")
  # A Shift_JIS lead byte, and the byte after it (which may look like "\"
  # or a letter), are written as escapes; the literal is split after each
  # escape so that a following hex digit cannot extend it.
  if(pendingTrail OR value GREATER_EQUAL 128)
    string(APPEND text "\\x${byte}\"\"")
    if(pendingTrail)
      set(pendingTrail FALSE)
    elseif((value GREATER_EQUAL 0x81 AND value LESS_EQUAL 0x9F) OR
           (value GREATER_EQUAL 0xE0 AND value LESS_EQUAL 0xFC))
      set(pendingTrail TRUE)
    endif()
  else()
    string(ASCII ${value} character)
    string(APPEND text "${character}")
  endif()
  math(EXPR i "${i} + 2")
endwhile()
file(WRITE "${OUTPUT}" "${text}")
file(REMOVE "${OUTPUT}.cp932")
