#include "qjplayer/scripting/drawFunctions.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "baselib/scripthost.h"

namespace
{

/// The texts of the layers -1, 0 and 1, in list order.
std::array<std::vector<std::string>, 3>& DrawFuncLayers()
{
    static std::array<std::vector<std::string>, 3> layers;
    return layers;
}
/// Beside each text the key its compiled chunk is kept under; keys are never reused.
std::array<std::vector<int>, 3> g_drawFunctionKeys;
int g_nextDrawFunctionKey = 1;
const std::vector<std::string> g_noFunctions;

} // namespace

void AddScriptDrawFunction(int layer, const std::string& code)
{
    if (layer < -1 || layer > 1)
        return;
    const auto index = static_cast<size_t>(layer + 1);
    std::vector<std::string>& list = DrawFuncLayers()[index];
    if (std::find(list.begin(), list.end(), code) != list.end())
        return;
    list.push_back(code);
    g_drawFunctionKeys[index].push_back(g_nextDrawFunctionKey++);
}

void RemoveScriptDrawFunction(const std::string& code)
{
    for (size_t layer = DrawFuncLayers().size(); layer-- > 0;) {
        std::vector<std::string>& list = DrawFuncLayers()[layer];
        std::vector<int>& keys = g_drawFunctionKeys[layer];
        for (size_t i = list.size(); i-- > 0;)
            if (list[i] == code) {
                ForgetKeptLuaScript(keys[i]);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
}

void ClearScriptDrawFunctions()
{
    for (size_t layer = 0; layer < DrawFuncLayers().size(); ++layer) {
        for (int key : g_drawFunctionKeys[layer])
            ForgetKeptLuaScript(key);
        DrawFuncLayers()[layer].clear();
        g_drawFunctionKeys[layer].clear();
    }
}

const std::vector<std::string>& GetScriptDrawFunctions(int layer)
{
    if (layer < -1 || layer > 1)
        return g_noFunctions;
    return DrawFuncLayers()[static_cast<size_t>(layer + 1)];
}

void RunScriptDrawFunctions(int layer)
{
    if (layer < -1 || layer > 1)
        return;
    const auto index = static_cast<size_t>(layer + 1);
    // By index, reading the length again after every text: one added meanwhile runs this frame.
    // The text is copied, as the script may remove it while it runs; the copy's buffer is reused.
    std::string code;
    for (size_t i = 0; i < DrawFuncLayers()[index].size(); ++i) {
        code.assign(DrawFuncLayers()[index][i]);
        RunKeptLuaScript(code.c_str(), code.c_str(), g_drawFunctionKeys[index][i]);
    }
}
