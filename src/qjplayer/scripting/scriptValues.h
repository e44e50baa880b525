#pragma once
// Values that scripts set through the graphics table and the engine code reads: the default
// shader set and the scripts' matrix with its inverse. The script commands write them; the
// drawing and hit-test code of the runtime read them.

#include <string>
#include <vector>

#include "baselib/geometry.h"

class TZorObjRef;

struct TScriptGraphicsValues {
    /// Shader set for objects whose own is -1; 0 means none.
    int defaultShader = 0;
    /// Nine floats, row by row, while a script has set them.
    std::vector<float> matrix1;
    /// Kept for scripts; nothing reads it.
    std::vector<float> matrix2;
    /// Transforms hit-test points only while it holds exactly nine values.
    std::vector<float> invMatrix1;
    /// Per shader of the renderer's list (shader number n at n - 1): the global Lua function
    /// (UTF-8) called before an object is drawn with it; empty for none. The shader commands
    /// keep it for valid shaders only.
    std::vector<std::string> shaderCallbacks;
    /// The global Lua function (UTF-8) that adjusts the light-map colour of a character
    /// (`lightmapCallback`); empty for none.
    std::string lightmapCallback;
};

/// The process-wide values. Main thread.
TScriptGraphicsValues& ScriptGraphicsValues();

/// The largest distance from the origin a point mapped by the inverse matrix keeps: far inside
/// int, so that a scroll or origin added afterwards cannot overflow.
constexpr int kMappedPointLimit = 1000000;

/// (x, y, 1) times a matrix of nine values as a row vector (the translation in elements 6 and 7),
/// each coordinate truncated (NaN gives 0) and clamped to +-kMappedPointLimit.
wxPoint MapByMatrix(const std::vector<float>& matrix, wxPoint point);

/// Moves a hit-test point the inverse way of the scripts' matrix (MapByMatrix with
/// invMatrix1). False, point unchanged, while that matrix does not hold nine values.
bool MapByInverseMatrix(wxPoint& point);

/// Calls the callback of shader number shader (from 1) with the object, labelled
/// "ShaderCallback"; nothing for a number out of range or a shader without callback.
void RunShaderCallback(int shader, const TZorObjRef& object);

/// Runs the draw callback name (a global Lua function) of a script shader in place of the
/// renderer's own quad: it gets one table, the same on every call, holding the quad's 16 numbers
/// (x, y, u, v of the top-left, top-right, bottom-right and bottom-left corners). An error is
/// logged; drawing goes on.
void RunShaderDrawCallback(const std::string& name, const float* quad);
