#pragma once
// A picture inside a styled face, at the top-left padding offset and its natural
// size, with a second picture for the disabled look (the normal one drawn in grey at
// half opacity when that one cannot be shown), reporting clicks; and a styled paint
// box that calls its owner's function to draw into its area.

#include <functional>
#include <memory>
#include <string>

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"
#include "guilib/tooltip.h"

class TPictureIO;
class TSprite;

class Bitmap : public CssSkinnedObject, public Component, public TooltipHolder
{
  public:
    Bitmap();
    explicit Bitmap(int unused);
    Bitmap(const std::string& normalPath, const std::string& disabledPath);
    ~Bitmap() override;

    /// Replaces both pictures and loads the normal one; the disabled one loads when first needed.
    void SetPictures(const std::string& normalPath, const std::string& disabledPath);
    void SetDown(bool down) { m_down = down; }
    int GetPictureWidth() const { return int(m_pictureWidth); }
    int GetPictureHeight() const { return int(m_pictureHeight); }
    TPictureIO* GetNormalPicture() const { return m_normalPicture.get(); }
    TPictureIO* GetDisabledPicture() const { return m_disabledPicture.get(); }

    /// Listeners first; then, while enabled, hover repaints and clicks. Consumes every event.
    bool HandleEvent(Event* event) override;
    void Paint() override;
    /// Minimum and maximum size: the picture plus the paddings, fixed size or not.
    void UpdateSize() override;

    /// The 1-based script-shader position of the grey program in the current renderer; 0 before it is made.
    static int GetGrayscaleShaderIndex();

    Signal<Bitmap*> m_clicked;
    std::function<bool()> m_enabledWhen;
    bool m_useEnabledWhen = false;

  private:
    void FitToPicture();

    std::unique_ptr<TSprite> m_normalSprite;
    std::unique_ptr<TSprite> m_disabledSprite;
    float m_sourceX = 0.0f, m_sourceY = 0.0f;
    float m_pictureWidth = 0.0f, m_pictureHeight = 0.0f;
    std::unique_ptr<TPictureIO> m_normalPicture;
    std::unique_ptr<TPictureIO> m_disabledPicture;
    bool m_down = false;
};

class Viewport : public Component, public CssSkinnedObject
{
  public:
    Viewport();
    ~Viewport() override;

    /// The face, then the owner's function with g_origin at the box's top-left corner.
    void Paint() override;

    void (*m_paintCallback)(Viewport*) = nullptr;
};
