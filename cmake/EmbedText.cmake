# cmake -DOUTPUT=file.cpp -DHEADER=dir/name.h -DENTRIES="symbol=path;..." -P EmbedText.cmake
# Writes a C++ source that defines, for each entry, `extern const std::string_view symbol` holding
# the file's exact bytes, so that the program needs no such file at run time.
set(text "// Generated from the files named below; do not edit.\n#include \"${HEADER}\"\n\n")
foreach(entry IN LISTS ENTRIES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 symbol)
    list(GET pair 1 path)
    file(READ "${path}" hex HEX)
    file(SIZE "${path}" size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
    string(APPEND text "// ${path}\nstatic const char ${symbol}Bytes[] = {\n${bytes}0};\n"
           "const std::string_view ${symbol}(${symbol}Bytes, ${size});\n\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
