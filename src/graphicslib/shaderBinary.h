#pragma once
// Shader binaries: the "QJBIN\n" container that holds one shader's code per
// profile and stage with a small text header, its reader, the table of binaries
// built into the program, the load-by-name road shared by the shader classes, and
// the text-wrapped "QJCBIN" form that scripts may pass. Compiling is the back end's.

#include <string>
#include <string_view>
#include <vector>

/// One constant of a stage's constant buffer; offset counts 4-byte floats.
struct TShaderConstant {
    std::string name;
    int offset = 0;
};

/// One vertex attribute of a stage; componentBytes 4 (float) or 1 (unsigned byte).
struct TShaderAttribute {
    std::string semantic;
    std::string name;
    int components = 0;
    int componentBytes = 0;
};

/// What the reader fills for one profile and stage.
struct TShaderBinaryEntry {
    std::string code;
    std::vector<TShaderConstant> constants;
    std::vector<TShaderAttribute> attributes;
    int sizeFloats = 0;
};

/// One row of the built-in table: a zlib stream of a whole shader binary.
struct TBuiltinShader {
    const char* name;
    const unsigned char* data;
    unsigned uncompressedSize;
    unsigned compressedSize;
};

/// The built-in binaries, generated at build time from the GLSL sources, in table order.
extern const TBuiltinShader s_builtinShaders[];
extern const int s_builtinShaderCount;

/// Finds the first entry of profile and stage in content and fills entry (cleared first).
/// shaderName (UTF-8) is used only in messages. False, with a log line, when there is none.
bool ReadShaderBinary(std::string_view content, std::string_view shaderName, std::string_view profile,
                      std::string_view stage, TShaderBinaryEntry& entry);

/// Inflates the built-in row called name (exact, case-sensitive) into content.
bool FindBuiltinShader(std::string& content, std::string_view name);

/// The content a shader of that name loads: the built-in row, else the file of that
/// name relative to the working directory (empty when missing).
std::string LoadShaderContent(std::string_view name);

/// Turns a "QJCBIN" text into the shader binary; empty on any failure.
std::string UnwrapShaderText(std::string_view text);
