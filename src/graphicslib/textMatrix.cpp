/*
 * Keeps the paint flag and the script matrix in file-wide variables, reached through the accessors
 * below without any locking.
 */
#include "graphicslib/textMatrix.h"

namespace
{
bool s_bPaintingScene = false;
std::vector<float> s_textMatrix;
} // namespace

bool IsPaintingScene()
{
    return s_bPaintingScene;
}

void SetPaintingScene(bool painting)
{
    s_bPaintingScene = painting;
}

std::vector<float>& GetTextMatrix()
{
    return s_textMatrix;
}

bool HasTextMatrix()
{
    return s_textMatrix.size() == 9;
}
