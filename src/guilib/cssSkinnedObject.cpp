/*
 * Gives a widget its look by asking the style sheet once per state and keeping the answers as
 * faces, text colours, spacing and a font. ApplyStyle does this work the first time it runs on a
 * widget attached to the root; layout code can call it freely, as it returns early afterwards.
 * Paint picks the face for the current state and prepares the font for the text drawn over it.
 * Fonts are shared between widgets through one cache, so a setting changed on a font is seen by
 * each widget that uses it.
 */
#include "guilib/cssSkinnedObject.h"

#include <algorithm>
#include <cmath>

#include "baselib/format.h"
#include "guilib/component.h"
#include "guilib/skin.h"
#include "platform/systemFonts.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/geometry.h"

namespace
{

// Read at each GetTextColour call and not copied into widgets, so a change also reaches widgets
// that are already styled.
int64_t s_defaultTextColour = 0;

std::map<std::string, TFreetypeFont*>& CssFontCache()
{
    // Created on first use and not destroyed at exit, so the font pointers held by widgets stay
    // valid to the end. Widgets must not delete those fonts.
    static auto* s_cache = new std::map<std::string, TFreetypeFont*>;
    return *s_cache;
}

// The result points into the list and lives only as long as it does. Declarations without values
// are skipped, so callers may read m_values[0] directly.
const CssDeclaration* FindCssDeclaration(const std::vector<CssDeclaration>& list, CssAttribute attribute)
{
    for (const CssDeclaration& d : list)
        if (d.m_attribute == attribute && !d.m_values.empty())
            return &d;
    return nullptr;
}

/// Paddings, margins and line heights are added to sizes in the int arithmetic of layout; a skin
/// file may hold anything, so a length is bounded far beyond any screen, and NaN counts as 0.
constexpr double kCssLengthLimit = 1000000.0;
/// The largest font size a skin gets, in pixels.
constexpr double kCssFontSizeLimit = 256.0;

float CssLength(double value)
{
    // NaN is tested first because clamp would let it through: its comparisons with the limits are
    // all false.
    return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, -kCssLengthLimit, kCssLengthLimit));
}

// When the attribute is absent, the target keeps the value it had.
void TakeCssNumber(const std::vector<CssDeclaration>& list, CssAttribute attribute, float& into)
{
    if (const CssDeclaration* d = FindCssDeclaration(list, attribute))
        into = CssLength(d->m_values[0].m_number);
}

} // namespace

int64_t GetDefaultTextColour() { return s_defaultTextColour; }
void SetDefaultTextColour(int64_t colour) { s_defaultTextColour = colour; }

// Averages the four bytes separately. Halving before adding keeps each sum at 254 or below, so
// nothing carries into the next byte: 0x40 and 0x80 give 0x60, while 0xFF and 0xFF give 0xFE.
uint32_t BlendColours(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= ((((a >> shift) & 0xFF) >> 1) + (((b >> shift) & 0xFF) >> 1)) << shift;
    return result;
}

// Family Arial at size 14 gives "Arial;14.000000". Both parts are needed, since a cached font is
// loaded at one fixed size.
std::string CssFontKey(const std::string& family, double size)
{
    return ToUTF8(wxString::Format(u"%s;%f", FromUTF8(family), size));
}

const std::map<std::string, TFreetypeFont*>& GetCssFontCache() { return CssFontCache(); }

CssSkinnedObject::CssSkinnedObject() : m_font(&GetGuiDefaultFont()) {}

CssSkinnedObject::~CssSkinnedObject() = default;

void CssSkinnedObject::ApplyStyle()
{
    // m_normal doubles as the mark that styling is done; ReloadStyleSheet clears it to make this
    // run again.
    if (m_normal)
        return;
    // The widget inherits from this class and from Component side by side, so reaching the other
    // base takes a dynamic cast.
    m_component = dynamic_cast<Component*>(this);
    if (!m_component)
        return;
    std::vector<std::string> names;
    m_component->GetClassPath(names);
    // A path that does not start at the root means the widget is not attached yet. m_normal stays
    // null, so a later call tries again.
    if (names.empty() || names[0] != "basecontainer")
        return;
    std::vector<CssSelector> path;
    // The extra place is for the glyph selector, so adding it does not reallocate the path.
    path.reserve(names.size() + 1);
    for (std::string& name : names)
        path.push_back({std::move(name), eCssStateNone});

    const CssStyleSheet& sheet = GetStyleSheet();
    const std::vector<CssDeclaration> normal = sheet.Query(path);
    m_normal = MakeCssFace(normal);
    // Spacing comes from the normal state alone, so hovering over or pressing a widget cannot
    // change its size.
    TakeCssNumber(normal, eCssPaddingLeft, m_paddingLeft);
    TakeCssNumber(normal, eCssPaddingRight, m_paddingRight);
    TakeCssNumber(normal, eCssPaddingTop, m_paddingTop);
    TakeCssNumber(normal, eCssPaddingBottom, m_paddingBottom);
    TakeCssNumber(normal, eCssMarginLeft, m_marginLeft);
    TakeCssNumber(normal, eCssMarginRight, m_marginRight);
    TakeCssNumber(normal, eCssMarginTop, m_marginTop);
    TakeCssNumber(normal, eCssMarginBottom, m_marginBottom);
    if (const CssDeclaration* d = FindCssDeclaration(normal, eCssLineHeight))
        m_lineHeight = TruncateToInt(CssLength(d->m_values[0].m_number));

    // Only the widget's own selector changes state; its ancestors are always asked for in their
    // normal state.
    CssSelector& last = path.back();
    last.m_state = eCssStateHover;
    m_hover = MakeCssFace(sheet.Query(path));
    last.m_state = eCssStateDisabled;
    m_disabled = MakeCssFace(sheet.Query(path));
    last.m_state = eCssStateDown;
    m_down = MakeCssFace(sheet.Query(path));
    // Put back before the glyph is added, or the glyph would be looked up under a pressed widget.
    last.m_state = eCssStateNone;
    path.push_back({"glyph", eCssStateNone});
    m_glyph = MakeCssFace(sheet.Query(path));
    path.back().m_state = eCssStateChecked;
    m_checkedGlyph = MakeCssFace(sheet.Query(path));

    m_textNormal = m_normal->m_textColour;
    m_textHover = m_hover->m_textColour;
    m_textDisabled = m_disabled->m_textColour;
    m_textDown = m_down->m_textColour;
    m_opacity = m_normal->m_opacity;
    // Comes after the faces, as it reads the font family and size from m_normal.
    ChooseFont();
}

void CssSkinnedObject::ChooseFont()
{
    const CssFace& face = *m_normal;
    // With neither a family nor a size given, the widget keeps the toolkit's default font.
    if (face.m_fontFamily.empty() && face.m_fontSize == -1.0)
        return;
    const std::string key = CssFontKey(face.m_fontFamily, face.m_fontSize);
    std::map<std::string, TFreetypeFont*>& cache = CssFontCache();
    if (const auto found = cache.find(key); found != cache.end()) {
        m_font = found->second;
        return;
    }
    auto* font = new TFreetypeFont;
    const std::string family = face.m_fontFamily.empty() ? std::string("Arial") : face.m_fontFamily;
    std::string path;
    // A family containing ".ttf" names a file in the active skin's folder; other names are looked
    // up among the system fonts.
    if (family.find(".ttf") != std::string::npos)
        path = (GetActiveSkin() ? GetActiveSkin()->GetFolder() : std::string()) + family;
    else
        path = FindSystemFontFile(family);
    // The size comes from the skin file; the font turns it into int pixels and renders the
    // toolkit's glyphs at it at once: sizes that are no size give the default, huge ones a bound.
    const double wanted = face.m_fontSize;
    // Written as a negated test so that NaN falls into the default along with 0, negative sizes
    // and the unset -1. A size of 500 is cut to 256.
    const float size = !(wanted > 0.0) ? 12.0f : static_cast<float>(std::min(wanted, kCssFontSizeLimit));
    font->LoadFont(FromUTF8(path), size, 0xFFFFFF, false, 10.0f, 0xFF0000, false, wxPoint(1, 1));
    font->SetSubpixelMode(true);
    font->SetSubpixelBackground(0xFFFFFF);
    // Measuring the whole glyph set must come before FreezeMetrics, so that the metrics are fixed
    // with these glyphs already in.
    font->GetTextWidthString(kGuiGlyphSet);
    font->FreezeMetrics();
    cache[key] = font;
    m_font = font;
}

// Clearing m_normal is what lets ApplyStyle run again. Colours and font go back to their defaults
// first, since the new sheet may not name them. Cached fonts stay and are reused under the same
// key.
void CssSkinnedObject::ReloadStyleSheet()
{
    m_normal.reset();
    m_disabled.reset();
    m_hover.reset();
    m_down.reset();
    m_glyph.reset();
    m_checkedGlyph.reset();
    m_textBackgroundColour = 0;
    m_textNormal = m_textDisabled = m_textHover = m_textDown = kCssNoColour;
    m_font = &GetGuiDefaultFont();
    ApplyStyle();
}

void CssSkinnedObject::Paint(const Rect& rect, bool enabled, bool hover, bool down)
{
    // Disabled outranks down, and down outranks hover.
    CssFace* face = !enabled ? m_disabled.get() : down ? m_down.get() : hover ? m_hover.get() : m_normal.get();
    if (!face)
        face = m_normal.get();
    if (!face) {
        m_textBackgroundColour = kCssNoColour;
        return;
    }
    // Subpixel text is blended against one colour, so a gradient is represented by the mean of its
    // two stops. An explicit text background colour overrides either choice.
    int64_t background = face->m_stops.size() >= 2 ? int64_t(BlendColours(face->m_stops[0].colour, face->m_stops[1].colour))
                                                    : face->m_backgroundColour;
    if (face->m_textBackgroundColour != kCssNoColour)
        background = face->m_textBackgroundColour;
    m_textBackgroundColour = background;
    // The font may be shared with other widgets that left their own background in it, so this is
    // set again on each paint, ahead of the text.
    if (background != kCssNoColour && m_font)
        m_font->SetSubpixelBackground(uint32_t(background));
    face->Paint(rect);
    m_opacity = face->m_opacity;
    if (m_glyph)
        m_glyph->Paint(rect);
}

void CssSkinnedObject::PaintCheckedGlyph(const Rect& rect)
{
    if (m_checkedGlyph)
        m_checkedGlyph->Paint(rect);
}

// The style's line height is an addition to the font's own and may be negative: 16 with -4 gives
// 12, and 16 with -20 stops at 0. The sum is taken in 64 bits and then brought back into int's
// range.
int CssSkinnedObject::GetLineStep(const TFreetypeFont& font) const
{
    return ClampToInt(std::max<int64_t>(0, int64_t{font.GetLineHeight()} + m_lineHeight));
}

int64_t CssSkinnedObject::GetTextColour(bool enabled, bool hover, bool down) const
{
    const int64_t colour = !enabled ? m_textDisabled : hover ? m_textHover : down ? m_textDown : m_textNormal;
    // A state whose face names no text colour falls back to the shared default.
    return colour == kCssNoColour ? s_defaultTextColour : colour;
}
