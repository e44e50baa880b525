#include "qjplayer/scripting/drawFunctions.h"

#include <algorithm>
#include <array>

namespace
{

std::array<std::vector<std::string>, 3> g_drawFunctions;
const std::vector<std::string> g_noFunctions;

} // namespace

void AddScriptDrawFunction(int layer, const std::string& code)
{
    if (layer < -1 || layer > 1)
        return;
    std::vector<std::string>& list = g_drawFunctions[static_cast<size_t>(layer + 1)];
    if (std::find(list.begin(), list.end(), code) == list.end())
        list.push_back(code);
}

void RemoveScriptDrawFunction(const std::string& code)
{
    for (auto layer = g_drawFunctions.rbegin(); layer != g_drawFunctions.rend(); ++layer)
        layer->erase(std::remove(layer->begin(), layer->end(), code), layer->end());
}

void ClearScriptDrawFunctions()
{
    for (std::vector<std::string>& list : g_drawFunctions)
        list.clear();
}

const std::vector<std::string>& GetScriptDrawFunctions(int layer)
{
    if (layer < -1 || layer > 1)
        return g_noFunctions;
    return g_drawFunctions[static_cast<size_t>(layer + 1)];
}
