#pragma once
// The movie module's preview harness: a window of its own with an OpenGL context and the renderer
// initialised for it. Nothing in the player opens it. Main thread.

/// Opens the preview window (854 x 510, centred) and initialises the renderer for it; a renderer
/// of its own is made when none is installed. False, with an Error line, when SDL, the window, the
/// context or the renderer fails, or when a preview window is already open (which stays).
bool MoviePreviewWindowOpen();

/// Removes the renderer the preview made, deletes the context, destroys the window, then shuts
/// SDL down; without a window only the last step runs.
void MoviePreviewWindowClose();
