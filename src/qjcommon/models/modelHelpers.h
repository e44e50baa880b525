#pragma once
// Small text helpers that live with the model code: the path of a texture a model file names for
// a material, a quoted list of path values, and the one-at-a-time hash of a UTF-16 text.

#include <cstdint>
#include <vector>

#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"

/// The texture name (UTF-8, as the model file gives it, folders and extension kept) placed in the
/// folder of the model file: the model path normalised to the engine's backslash form, its folder
/// part (up to and including the last backslash; empty without one), then the name.
wxString ComposeTexturePath(const wxString& modelPath, const char* textureName);

/// The values as 'a','b' (no spaces), every backslash of the result doubled; empty for none.
wxString JoinQuotedPaths(std::vector<TUTF8String> paths);

/// One-at-a-time hash over the 16-bit units up to the terminating zero (null hashes as empty).
uint32_t HashTextW(const char16_t* text);
