# cmake -DIN=<file> -DOUT=<file.c> -DNAME=<symbol> -P bin_to_c.cmake
# Writes the file's bytes as a C array <NAME> (word-aligned) and its length
# as <NAME>_size, for a guest program to link.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " body "${body}")
file(WRITE ${OUT}
  "/* Generated from ${IN}. */\n#include <stdint.h>\n"
  "const uint8_t ${NAME}[] __attribute__((aligned(4))) = {\n  ${body}\n};\n"
  "const uint32_t ${NAME}_size = ${bytes};\n")
