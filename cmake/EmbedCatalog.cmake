# Writes the bytes of a compiled message catalog into a C++ source file as
# msg::kEmbeddedCatalog, for a program that has no gettext to read it.
# Run as: cmake -DINPUT=catalog.mo -DOUTPUT=catalog.cpp -P EmbedCatalog.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
     "// Made by cmake/EmbedCatalog.cmake from ${INPUT}.\n"
     "namespace msg {\n"
     "extern const unsigned char kEmbeddedCatalog[];\n"
     "extern const unsigned long kEmbeddedCatalogSize;\n"
     "const unsigned char kEmbeddedCatalog[] = {\n${bytes}0};\n"
     "const unsigned long kEmbeddedCatalogSize = ${size};\n"
     "}  // namespace msg\n")
