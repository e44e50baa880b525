#pragma once
// The renderer over a recording back end, initialised for a window of the game's size,
// for tests that check what the renderer asks of its back end.

#include <memory>

#include "graphicslib/graphicsOGL.h"
#include "support/recordingbackend.h"

/// Makes the renderer over backEnd (the renderer owns it); false when Init fails.
template <class TBackEnd = TRecordingBackEnd>
inline bool MakeRecordedRenderer(wxSize size, TBackEnd*& backEnd, std::unique_ptr<TGraphicsOGL>& renderer)
{
    backEnd = new TBackEnd;
    renderer = std::make_unique<TGraphicsOGL>(backEnd, TGraphicsOGLSettings{});
    wxSize render = size;
    wxRect view;
    return renderer->Init(size, render, view);
}
