/*
 * Holds the graphics values that scripts set and applies them: mapping points by the scripts'
 * matrix and calling a shader's Lua callback. Unset or unsuitable values make these calls do
 * nothing.
 */
#include "qjplayer/scripting/scriptValues.h"

#include <algorithm>

#include "graphicslib/matrices.h"
#include "qjcommon/geometry.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/scripting/luaObjectBinding.h"

TScriptGraphicsValues& ScriptGraphicsValues()
{
    static TScriptGraphicsValues s_values;
    return s_values;
}

wxPoint MapByMatrix(const std::vector<float>& values, wxPoint point)
{
    TMatrix3 matrix;
    // Copies at most nine values; with fewer, the remaining elements keep what TMatrix3 starts
    // with.
    std::copy_n(values.begin(), std::min<size_t>(values.size(), 9), matrix.m);
    const TVector3 moved =
        matrix.Transform(TVector3(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    const auto limit = [](float value) {
        return std::clamp(TruncateToInt(static_cast<double>(value)), -kMappedPointLimit, kMappedPointLimit);
    };
    return wxPoint(limit(moved.x), limit(moved.y));
}

bool MapByInverseMatrix(wxPoint& point)
{
    const std::vector<float>& inverse = ScriptGraphicsValues().invMatrix1;
    if (inverse.size() != 9)
        return false;
    point = MapByMatrix(inverse, point);
    return true;
}

void RunShaderCallback(int shader, const TZorObjRef& object)
{
    const std::vector<std::string>& callbacks = ScriptGraphicsValues().shaderCallbacks;
    // The lower bound is tested first, so the cast to size_t never sees a negative number. Shader
    // 3 needs at least three entries and uses index 2.
    if (shader < 1 || static_cast<size_t>(shader) > callbacks.size())
        return;
    const std::string& name = callbacks[static_cast<size_t>(shader) - 1];
    if (name.empty())
        return;
    SetCurrentHookName("ShaderCallback");
    CallLuaHookWithObject(name.c_str(), object);
}
