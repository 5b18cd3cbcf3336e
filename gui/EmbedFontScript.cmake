# cmake -DINPUT=font.ttf -DOUTPUT=EmbeddedFont.cpp -P EmbedFontScript.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\n"
"extern const uint8_t kEmbeddedFontData[];\nextern const size_t kEmbeddedFontSize;\n"
"const uint8_t kEmbeddedFontData[] = {\n${bytes}\n};\nconst size_t kEmbeddedFontSize = ${byteCount};\n")
