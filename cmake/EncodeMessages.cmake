# Turns the readable message table (UTF-8) into a source file that holds it
# three times, as CP932, as UTF-8 and as EUC-JP, in string literals made of escapes so that
# any compiler stores the bytes unchanged, and that defines the pointers of
# messages.h with the choice between them. Nothing converts at run time.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DICONV=... -P EncodeMessages.cmake

# Writes the bytes of `hex` (two hex digits a byte) into `out` as C source:
# ASCII as it is, every other byte as an escape. The literal is split after
# each escape so that a following hex digit cannot extend it. In CP932 the
# byte after a lead byte may look like "\" or a letter, so it is escaped too.
function(escape_bytes hex shiftJis out)
  string(LENGTH "${hex}" hexLength)
  set(text "")
  set(pendingTrail FALSE)
  set(i 0)
  while(i LESS hexLength)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR value "0x${byte}")
    if(pendingTrail OR value GREATER_EQUAL 128)
      string(APPEND text "\\x${byte}\"\"")
      if(pendingTrail)
        set(pendingTrail FALSE)
      elseif(shiftJis AND ((value GREATER_EQUAL 0x81 AND value LESS_EQUAL 0x9F) OR
                           (value GREATER_EQUAL 0xE0 AND value LESS_EQUAL 0xFC)))
        set(pendingTrail TRUE)
      endif()
    elseif(value EQUAL 10)
      string(APPEND text "\n")
    else()
      string(ASCII ${value} character)
      string(APPEND text "${character}")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Encodes the table with iconv into `out` (two hex digits a byte).
function(encode_table charset out)
  execute_process(
    COMMAND "${ICONV}" -f UTF-8 -t ${charset} "${INPUT}"
    OUTPUT_FILE "${OUTPUT}.${charset}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "iconv could not encode ${INPUT} as ${charset}")
  endif()
  file(READ "${OUTPUT}.${charset}" hex HEX)
  file(REMOVE "${OUTPUT}.${charset}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

encode_table(CP932 cp932Hex)
encode_table(EUC-JP eucjpHex)
file(READ "${INPUT}" utf8Hex HEX)
escape_bytes("${cp932Hex}" TRUE cp932Text)
escape_bytes("${utf8Hex}" FALSE utf8Text)
# Both bytes of an EUC-JP character are 0x80 or more, so all are escaped.
escape_bytes("${eucjpHex}" FALSE eucjpText)

# Each table goes into a namespace of its own inside msg.
foreach(table cp932 utf8 eucjp)
  string(REPLACE "namespace msg {" "namespace msg {\nnamespace ${table} {"
         ${table}Text "${${table}Text}")
  string(REPLACE "}  // namespace msg" "}  // namespace ${table}\n}  // namespace msg"
         ${table}Text "${${table}Text}")
endforeach()

# The names of the table, in order.
file(READ "${INPUT}" source)
string(REGEX MATCHALL "const char k[A-Za-z0-9]+\\[\\]" declarations "${source}")
set(names "")
foreach(declaration ${declarations})
  string(REGEX REPLACE "const char (k[A-Za-z0-9]+)\\[\\]" "\\1" name "${declaration}")
  list(APPEND names ${name})
endforeach()

set(selector "namespace msg {\n\n")
set(choose "")
foreach(name ${names})
  string(APPEND selector "const char* ${name} = cp932::${name};\n")
  string(APPEND choose "  ${name} = utf8 ? utf8::${name} : eucJp ? eucjp::${name} : cp932::${name};\n")
endforeach()
string(APPEND selector "\nvoid useEncoding(Encoding encoding) {\n"
       "  const bool utf8 = encoding == Encoding::Utf8;\n"
       "  const bool eucJp = encoding == Encoding::EucJp;\n${choose}}\n\n}  // namespace msg\n")

file(WRITE "${OUTPUT}"
     "// Made by cmake/EncodeMessages.cmake from messages/messages.cpp.\n"
     "#include \"messages/messages.h\"\n\n"
     "${cp932Text}\n${utf8Text}\n${eucjpText}\n${selector}")
