#pragma once
// The style half of a widget: when the widget is laid out under a root it asks the
// style sheet about its class path and keeps six faces (normal, hover, down,
// disabled, glyph, checked glyph), paddings, margins, a line height, per-state text
// colours, an opacity and a font until its style is reloaded.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "guilib/cssFace.h"

class Component;
class TFreetypeFont;

/// The colour used where a state has no text colour of its own (0 at start).
int64_t GetDefaultTextColour();
void SetDefaultTextColour(int64_t colour);
/// Each byte of the two colours halved and summed.
uint32_t BlendColours(uint32_t a, uint32_t b);
/// The key of the font cache for a family and a size ("Arial;12.000000"), whatever the locale.
std::string CssFontKey(const std::string& family, double size);
/// The fonts made for styled widgets, by key; they live for the whole process.
const std::map<std::string, TFreetypeFont*>& GetCssFontCache();

class CssSkinnedObject
{
  public:
    CssSkinnedObject();
    virtual ~CssSkinnedObject();
    CssSkinnedObject(const CssSkinnedObject&) = delete;
    CssSkinnedObject& operator=(const CssSkinnedObject&) = delete;

    /// Styles the widget from its class path; nothing once styled or outside a root.
    void ApplyStyle();
    /// Drops the faces, text colours and font, then styles again.
    void ReloadStyleSheet();
    /// Draws the face of the state, then the glyph face.
    void Paint(const Rect& rect, bool enabled, bool hover, bool down);
    void PaintCheckedGlyph(const Rect& rect);
    int64_t GetTextColour(bool enabled, bool hover, bool down) const;
    /// The distance from one text line to the next: the font's line height plus the skin's, never
    /// below 0 (a skin may make its line height negative).
    int GetLineStep(const TFreetypeFont& font) const;

    TFreetypeFont* GetFont() const { return m_font; }
    CssFace* GetFace() const { return m_normal.get(); }
    CssFace* GetHoverFace() const { return m_hover.get(); }
    CssFace* GetDownFace() const { return m_down.get(); }
    CssFace* GetDisabledFace() const { return m_disabled.get(); }
    CssFace* GetGlyphFace() const { return m_glyph.get(); }
    CssFace* GetCheckedGlyphFace() const { return m_checkedGlyph.get(); }

    int64_t m_textBackgroundColour = 0; ///< under the widget's text after Paint; -1 when nothing was painted
    TFreetypeFont* m_font;
    float m_paddingLeft = 0.0f, m_paddingTop = 0.0f, m_paddingRight = 0.0f, m_paddingBottom = 0.0f;
    float m_marginLeft = 0.0f, m_marginTop = 0.0f, m_marginRight = 0.0f, m_marginBottom = 0.0f;
    int64_t m_textNormal = kCssNoColour, m_textDisabled = kCssNoColour, m_textHover = kCssNoColour,
            m_textDown = kCssNoColour;
    Component* m_component = nullptr;
    float m_opacity = 1.0f;
    int m_lineHeight = 0;

  private:
    void ChooseFont();

    std::unique_ptr<CssFace> m_normal, m_disabled, m_hover, m_down, m_glyph, m_checkedGlyph;
};
