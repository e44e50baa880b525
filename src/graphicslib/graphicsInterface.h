#pragma once
// The renderer as pictures, fonts and particles see it: one process-wide object,
// installed by the start-up code once the renderer exists. Without one, the
// queries answer what the renderer would want by default, so pictures can be
// decoded and tested without a window.

/// The renderer interface; the OpenGL renderer and the tests' recording renderer derive from it.
class TGraphicsInterface
{
  public:
    TGraphicsInterface() = default;
    virtual ~TGraphicsInterface() = default;
    TGraphicsInterface(const TGraphicsInterface&) = delete;
    TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

    /// The byte order (R, G, B(, A) when rgbOrder) and row order the back end wants for uploads.
    virtual void GetPixelOrder(bool& rgbOrder, bool& bottomUp) const;
};

/// The installed renderer, or null. Main thread.
TGraphicsInterface* GetGraphicsInterface();
/// Installs the renderer (null removes it); the caller keeps ownership.
void SetGraphicsInterface(TGraphicsInterface* renderer);

/// The installed renderer's pixel order; R, G, B(, A) and top-down rows without one.
void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp);
