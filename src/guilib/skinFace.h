#pragma once
// Drawable faces that a skin's XML description defines by name: flat or gradient
// fills with optional outline, top and bottom lines, and pieces of a sprite sheet
// with an optional stretchable middle (nine-cut). The skin reads and owns them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guilib/component.h"

class TPictureIO;

class SkinFace
{
  public:
    virtual ~SkinFace() = default;
    /// Draws the face at its natural size with its top-left corner at the point.
    virtual void DrawAt(Vec2 point) = 0;
    /// Draws the face into the rectangle.
    virtual void Paint(const Rect& rect) = 0;
    /// A representative colour (0x00BBGGRR), or -1.
    virtual int64_t GetColour() const = 0;

    std::string m_name;
};

class SkinFaceGradient : public SkinFace
{
  public:
    void DrawAt(Vec2) override {}
    void Paint(const Rect& rect) override;
    int64_t GetColour() const override;

    uint32_t m_solidColour = 0;
    std::vector<uint32_t> m_gradientColours;
    uint32_t m_outlineColour = 0;
    uint32_t m_topLineColour = 0;
    uint32_t m_bottomLineColour = 0;
    bool m_gradient = false;
    bool m_solid = false;
    bool m_outline = false;
    bool m_topLine = false;
    bool m_bottomLine = false;
};

class SkinFaceSprite : public SkinFace
{
  public:
    SkinFaceSprite();
    ~SkinFaceSprite() override;
    void DrawAt(Vec2 point) override;
    void Paint(const Rect& rect) override;
    int64_t GetColour() const override { return -1; }
    TPictureIO* GetPicture() const { return m_picture.get(); }

    uint32_t m_tint = 0xFFFFFF;
    Rect m_source;
    Rect m_inner; ///< relative to the source's corner; a negative width counts from the far edges
    std::string m_picturePath; ///< UTF-8

  private:
    /// Creates and loads the picture on first use; false while there is none.
    bool PreparePicture();

    std::unique_ptr<TPictureIO> m_picture;
};
