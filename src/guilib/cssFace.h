#pragma once
// The drawing half of a widget's style: one face per state built from the style
// sheet's answer, with background colour or gradient, one-pixel borders, placement
// offsets and a picture that is stretched, tiled or nine-cut into the rectangle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guilib/component.h"
#include "guilib/cssStyleSheet.h"

class TPictureIO;

/// No colour, in faces and skinned widgets.
constexpr int64_t kCssNoColour = -1;
/// No placement offset.
constexpr int kCssNoOffset = -90000;

struct CssGradientStop {
    uint32_t colour = 0;
    float position = 0.0f;
};

class CssFace
{
  public:
    CssFace();
    virtual ~CssFace();
    CssFace(const CssFace&) = delete;
    CssFace& operator=(const CssFace&) = delete;

    /// Draws the face into the rectangle (the widget's drawing coordinates).
    virtual void Paint(const Rect& rect);
    /// The rectangle the face draws into after its offsets and size.
    Rect PlaceRect(const Rect& rect) const;
    TPictureIO* GetPicture() const { return m_picture.get(); }

    float m_nineLeft = 0.0f, m_nineTop = 0.0f, m_nineRight = 0.0f, m_nineBottom = 0.0f;
    std::string m_picturePath; ///< UTF-8
    bool m_tiled = false;
    std::vector<CssGradientStop> m_stops;
    int64_t m_borderLeft = kCssNoColour, m_borderRight = kCssNoColour, m_borderBottom = kCssNoColour,
            m_borderTop = kCssNoColour;
    int64_t m_backgroundColour = kCssNoColour;
    int64_t m_textColour = kCssNoColour;
    int m_right = kCssNoOffset, m_left = kCssNoOffset, m_top = kCssNoOffset, m_bottom = kCssNoOffset;
    int64_t m_textBackgroundColour = kCssNoColour;
    int m_width = -1, m_height = -1;
    float m_opacity = 1.0f;
    std::string m_fontFamily;
    double m_fontSize = -1.0;

  private:
    void LoadPicture();
    void DrawNineRect(const Rect& placed);

    std::unique_ptr<TPictureIO> m_picture;
};

/// A new face filled from a style-sheet answer.
std::unique_ptr<CssFace> MakeCssFace(const std::vector<CssDeclaration>& declarations);
