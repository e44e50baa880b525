#pragma once
// What the paint tells the text drawing: whether the scene (and what is drawn in scene
// space) is being painted, and the 3x3 matrix that scripts set for texts drawn there.
// The paint sets the flag, the script library the matrix; fonts and the renderer read
// both. Main thread.

#include <vector>

/// True while the scene is painted; interfaces clear it around their drawing.
bool IsPaintingScene();
void SetPaintingScene(bool painting);

/// The scripts' text matrix (row-major 3x3, translation in elements 6 and 7); it applies
/// only while it holds exactly 9 numbers.
std::vector<float>& GetTextMatrix();
/// True when the text matrix holds exactly 9 numbers.
bool HasTextMatrix();

/// Saves the scene-paint flag, sets it to a value and restores it when it goes.
class TPaintingSceneScope
{
  public:
    explicit TPaintingSceneScope(bool painting) : m_bSaved(IsPaintingScene()) { SetPaintingScene(painting); }
    ~TPaintingSceneScope() { SetPaintingScene(m_bSaved); }
    TPaintingSceneScope(const TPaintingSceneScope&) = delete;
    TPaintingSceneScope& operator=(const TPaintingSceneScope&) = delete;

  private:
    bool m_bSaved;
};
