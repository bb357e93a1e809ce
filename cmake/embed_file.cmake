# Script mode: writes OUTPUT, a C++ source defining NAME_png and NAME_png_len
# from the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR byte_count "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 16 bytes to keep the file readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.\n"
"#include \"assets/embedded.h\"\n\n"
"const unsigned char ${NAME}_png[] = {\n    ${bytes}\n};\n"
"const unsigned int ${NAME}_png_len = ${byte_count};\n")
