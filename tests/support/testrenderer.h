#pragma once
// Initialises a renderer made by a test for a game and a window of one size and installs
// it as the process's renderer.

#include <memory>

#include "graphicslib/graphicsOGL.h"

/// The renderer, initialised for width x height and (unless install is false) installed; null
/// when Init fails.
inline std::unique_ptr<TGraphicsOGL> InstallTestRenderer(std::unique_ptr<TGraphicsOGL> renderer, int width,
                                                         int height, bool install = true)
{
    wxSize render(width, height);
    wxRect view;
    if (!renderer->Init(wxSize(width, height), render, view))
        return nullptr;
    if (install)
        SetGraphicsInterface(renderer.get());
    return renderer;
}
