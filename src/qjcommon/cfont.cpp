/*
 * Measures, wraps and draws text either with glyph pictures cut from one bitmap or with a FreeType
 * font, depending on the game's font object. A font may instead link to another font; measuring,
 * wrapping and drawing first follow such links through Resolve and then work on the font found.
 * Bitmap drawing packs the trimmed letters into an atlas texture on first use, then places glyphs
 * one by one from their advances and kerning. Measuring and drawing share the glyph lookup and
 * kerning, so widths match what is drawn. The letter spacing is cached and must be reread from the
 * font object before bitmap text is measured or drawn.
 */
#include "qjcommon/cfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "baselib/log.h"
#include "baselib/tokenizer.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/textMatrix.h"
#include "graphicslib/texture.h"
#include "qjcommon/fontManager.h"
#include "qjcommon/geometry.h"
#include "qjcommon/freetypeFont.h"
#include "qjtables/xmlNames.h"

namespace
{

// Read by DrawLines alone, where it lets the first matrix element scale line widths and FreeType
// glyphs. The text matrix moves the start position whether this is on or off.
bool s_bScaleTextByMatrix = false;

constexpr char16_t kSpace = u' ';

/// Farther than any render surface reaches, and near enough that the picture drawing can still
/// add its origin and scroll in int.
constexpr double kFarPixel = 1 << 24;

/// A position or width in whole pixels. Scripts set the text matrix, so what it makes of a
/// position can be any float: far values stop at kFarPixel, a value without a number is 0.
int PixelOf(float value)
{
    // This test has to come before the clamp: comparisons with NaN are false, so clamp would
    // return it, and converting NaN to int is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp<double>(value, -kFarPixel, kFarPixel));
}

bool IsBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

/// The other character of a CR LF or LF CR pair.
bool IsPairedBreak(char16_t first, char16_t second)
{
    return (first == u'\r' && second == u'\n') || (first == u'\n' && second == u'\r');
}

/// Walks text: onBreak() at each line break (a CR LF or LF CR pair is one break), onChar(c)
/// for every other unit.
template <class OnBreak, class OnChar> void WalkLines(const wxString& text, OnBreak onBreak, OnChar onChar)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (!IsBreak(c)) {
            onChar(c);
            continue;
        }
        // Only two different break characters form a pair, so "a\r\n\nb" has two breaks (CR LF,
        // then LF) and "\n\n" also has two. The second half of a pair is skipped here so that it
        // is not reported again.
        if (i + 1 < n && IsPairedBreak(c, text[i + 1]))
            ++i;
        onBreak();
    }
}

wxString NameOf(const TZorObjRef& font)
{
    return font.GetName().ToString();
}

} // namespace

bool IsScaleTextByMatrix()
{
    return s_bScaleTextByMatrix;
}

void SetScaleTextByMatrix(bool on)
{
    s_bScaleTextByMatrix = on;
}

// Turns the anchor x into the left edge of a line of width w inside a block of width blockWidth.
// With x = 100, w = 30 and blockWidth = 80 the results, in the order of the cases, are 100, 70,
// 85, 60, 110 and 125. The sums are made in long long because x and the widths may lie near the
// ends of the int range.
int GetAlignedX(int alignment, int x, int w, int blockWidth)
{
    switch (alignment) {
    case eAlignLeft:
        return x;
    case eAlignRight:
        return TruncateToInt(double(static_cast<long long>(x) - w));
    case eAlignCentered:
        return TruncateToInt(double(static_cast<long long>(x) - (w >> 1)));
    case eAlignLeftWithCenterPos:
        return TruncateToInt(double(static_cast<long long>(x) - (blockWidth >> 1)));
    case eAlignRightWithCenterPos:
        return TruncateToInt(double(static_cast<long long>(x) + (blockWidth >> 1) - w));
    case eAlignCenteredWithLeftPos:
        return TruncateToInt(double(x + ((static_cast<long long>(blockWidth) - w) >> 1)));
    default:
        Assert(false, "false", "qjcommon\\cfont", 674);
        return 0;
    }
}

// The count is in bytes of UTF-8, not characters, so a range must begin and end on character
// boundaries. A null text gives an empty string.
wxString Utf8RangeToWide(const char* text, size_t count)
{
    return text ? FromUTF8(std::string_view(text, count)) : wxString();
}

// --- construction ---

TCFont::TCFont(const TZorObjRef& font, TFontManager* owner)
    : TZorObjRef(font), m_fontObject(font), m_pOwner(owner)
{
    m_letterSpacing = font.GetInt(XmlId::FontLetterSpacing);
    const TZorObjRef alias = font.GetLink(XmlId::FontFont);
    // A font ends up in one of three states: an alias that keeps only its link, a FreeType font,
    // or a bitmap font with a glyph table. The alias cases return before any glyph data is read,
    // because Resolve passes the work on to the linked font.
    if (font.GetBool(XmlId::FontTrueTypeFont)) {
        if (!alias.IsEmpty()) {
            m_aliasFont = alias;
            return;
        }
        // Only a TrueType font without a link listens for changes of its font object. The flag
        // records the registration so that the destructor undoes exactly what was done here.
        font.AddEventHandler(this, 1);
        m_bListening = !font.IsEmpty();
        m_pFreetypeFont = std::make_unique<TFreetypeFont>();
        LoadFreetype();
        return;
    }
    if (!alias.IsEmpty()) {
        m_aliasFont = alias;
        return;
    }

    font.GetRects(XmlId::FontLetters, m_letterRects);
    const wxString alphabet = font.GetString(XmlId::FontAlphabet);
    m_picture.Assign(font.GetSprite(XmlId::FontSprite));
    // The two lists start out equal and then part: m_sourceRects stays in picture coordinates,
    // while BuildAtlas refills m_letterRects with places in the atlas.
    m_sourceRects = m_letterRects;
    m_trimOffsets.assign(m_sourceRects.size(), wxPoint(0, 0));

    // Letters and rectangles pair up by index, and the shorter list ends the loop. A character
    // that appears twice in the alphabet keeps its last rectangle. The advance is the untrimmed
    // width, which BuildAtlas leaves alone, so trimming transparent borders does not change the
    // text width.
    for (size_t i = 0; i < alphabet.size() && i < m_letterRects.size(); ++i) {
        const char16_t c = alphabet[i];
        m_glyphs[c] = TFontGlyph{c, m_letterRects[i], m_letterRects[i].width, 0, 0};
    }
    if (alphabet.size() != m_letterRects.size())
        LogAt(
            eLogInfo,
            u"Font \"%s\" (Id: %d): Number of font characters does not match with alphabet. Alphabet has %d "
            u"characters, but there are %d characters in the font picture.",
            NameOf(font), GetKey(), static_cast<int>(alphabet.size()),
            static_cast<int>(m_letterRects.size()));

    if (!m_letterRects.empty()) {
        m_glyphHeight = m_letterRects.front().height;
    } else {
        m_glyphHeight = 0;
        LogAt(eLogInfo, u"Font '%s' (id: %d) does not have a single character.", NameOf(font), GetKey());
    }
    // Set after the alphabet so that the configured space width wins over a space listed there. It
    // also means a bitmap font's glyph table is not empty, even without letters.
    m_glyphs[kSpace] = TFontGlyph{kSpace, wxRect(0, 0, 0, 0), font.GetInt(XmlId::FontSpaceWidth), 0, 0};
    ReadKerning();
}

// Reads entries such as "AV=3|T=2": two letters name a pair, one letter applies after that letter
// whatever follows. An entry without exactly one key and one value drops the whole table, while
// one with a wrong number of letters is skipped alone. A repeated key keeps its last value.
void TCFont::ReadKerning()
{
    const wxString text = m_fontObject.GetString(XmlId::FontKerning);
    if (text.empty())
        return;
    wxStringTokenizer tokens(text, u'|');
    while (tokens.HasMoreTokens()) {
        const wxString& token = tokens.GetNextToken();
        wxStringTokenizer parts(token, u'=');
        if (parts.CountTokens() != 2) {
            LogAt(eLogWarning, u"Invalid kerning for font '%s' (id: %d). Kerning is ignored.",
                  NameOf(m_fontObject), GetKey());
            m_kerning.clear();
            return;
        }
        const wxString letters = parts.GetNextToken();
        const wxString value = parts.GetNextToken();
        if (letters.empty() || letters.size() > 2) {
            LogAt(eLogWarning, u"Invalid kerning value in font '%s' (id: %d) for '%s'.", NameOf(m_fontObject),
                  GetKey(), token);
            continue;
        }
        long number = 0;
        value.ToLong(&number, 10);
        // The first letter goes into the low 16 bits and the second into the high 16, so "AV"
        // becomes 0x00560041. GetKerning must build its key the same way, with the previous
        // character low and the current one high.
        uint32_t key = letters[0];
        if (letters.size() == 2)
            key |= static_cast<uint32_t>(letters[1]) << 16;
        // Kerning is applied negated, and the negation of the smallest int does not exist.
        m_kerning[static_cast<int>(key)] = static_cast<int>(
            std::clamp<long>(number, -std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    }
}

// Without this the font object would go on holding a handler that no longer exists.
TCFont::~TCFont()
{
    if (m_bListening)
        m_fontObject.RemoveEventHandler(this);
}

// Needs m_pFreetypeFont to exist; the constructor and HandleEvent both see to that. After a failed
// load the object is kept, so the font still counts as a FreeType font and does not fall back to
// bitmap glyphs.
void TCFont::LoadFreetype()
{
    const TZorObjRef& f = m_fontObject;
    const wxString path = f.GetPath(XmlId::FontTrueTypeFontPath);
    const bool loaded = m_pFreetypeFont->LoadFont(
        path, f.GetFloat(XmlId::FontSize), static_cast<uint32_t>(f.GetInt(XmlId::FontColor)),
        f.GetBool(XmlId::FontBorder), f.GetFloat(XmlId::FontBorderSize),
        static_cast<uint32_t>(f.GetInt(XmlId::FontBorderColor)), f.GetBool(XmlId::FontShadow),
        f.GetPoint(XmlId::FontShadowOffset));
    if (loaded)
        m_pFreetypeFont->SetLetterSpacing(f.GetInt(XmlId::FontLetterSpacing));
    else
        LogAt(eLogError, u"Failed to create Freetype font '%s' (id: %d) with font file '%s'", NameOf(f),
              GetKey(), path);
}

// The arguments are ignored: whichever field changed, the link is read again and, without one, the
// FreeType font is reloaded with all its settings. With a link set there is nothing to load, since
// the linked font does the drawing.
void TCFont::HandleEvent(int /*kind*/, int /*fieldId*/, TGloamcrestObject* /*linked*/)
{
    m_aliasFont = m_fontObject.GetLink(XmlId::FontFont);
    if (!m_aliasFont.IsEmpty())
        return;
    if (!m_pFreetypeFont)
        m_pFreetypeFont = std::make_unique<TFreetypeFont>();
    LoadFreetype();
}

void TCFont::Update()
{
    if (m_pFreetypeFont)
        m_pFreetypeFont->Update();
}

// --- glyphs ---

const TFontGlyph& TCFont::LookupGlyph(char16_t c) const
{
    // A character the font lacks takes the first entry of the glyph table, so it still has a width
    // and may draw that glyph. m_noGlyph serves only an empty table. The result refers into the
    // table and must not be kept across a change to it.
    const auto found = m_glyphs.find(c);
    if (found != m_glyphs.end())
        return found->second;
    return m_glyphs.empty() ? m_noGlyph : m_glyphs.begin()->second;
}

TFontGlyph TCFont::FindGlyph(char16_t c) const
{
    return LookupGlyph(c);
}

// Looks for the exact pair first, then for an entry of the previous letter alone, and last takes
// the letter spacing. A kerning entry replaces the letter spacing rather than adding to it, and
// its sign is turned: "AV=3" moves the V 3 pixels to the left.
int TCFont::GetKerning(char16_t current, char16_t previous) const
{
    if (m_kerning.empty())
        return m_letterSpacing;
    auto found = m_kerning.find(
        static_cast<int>(static_cast<uint32_t>(previous) | static_cast<uint32_t>(current) << 16));
    if (found == m_kerning.end())
        found = m_kerning.find(previous);
    return found != m_kerning.end() ? -found->second : m_letterSpacing;
}

// Follows the links to the font that does the work, or gives null when a link leads nowhere, there
// is no owner, or the chain is circular. Each alias on the way overwrites the colour with its own,
// so for A to B to C the text is drawn by C in B's colour. The caller's colour survives only when
// this font is no alias.
TCFont* TCFont::Resolve(int* colour)
{
    TCFont* font = this;
    const int limit = m_pOwner ? m_pOwner->GetFontCount() : 0;
    for (int steps = 0; font->IsAlias(); ++steps) {
        // A chain longer than the font list has come back on itself.
        if (!m_pOwner || steps >= limit)
            return nullptr;
        if (colour)
            *colour = font->m_fontObject.GetInt(XmlId::FontColor);
        font = m_pOwner->FindFont(font->m_aliasFont);
        if (!font)
            return nullptr;
    }
    return font;
}

// --- glyph atlas ---

void TCFont::BuildAtlas()
{
    // Once the texture exists this returns at once, so the drawing methods can call it every time.
    // If no texture came about, the next draw tries again.
    if (m_picture.GetSprite() || IsAlias() || m_pFreetypeFont)
        return;
    const wxString path = m_picture.GetPath();
    // The trimming and the row copies below step through the pixels four bytes at a time, so a
    // picture in another format is left without an atlas.
    if (!m_picture.Load(path, 2) || !m_picture.GetData() || m_picture.GetBytesPerPixel() != 4)
        return;
    const int pictureWidth = m_picture.GetBufferWidth();
    const int pictureHeight = m_picture.GetBufferHeight();
    const wxRect picture(0, 0, pictureWidth, pictureHeight);

    TRectPacker packer;
    packer.Reset(kAtlasWidth, kAtlasMaxHeight, false);
    m_atlasHeight = 0;
    m_letterRects.clear();
    const wxString alphabet = m_fontObject.GetString(XmlId::FontAlphabet);
    size_t handled = 0;
    for (size_t k = 0; k < m_sourceRects.size() && handled < alphabet.size(); ++k, ++handled) {
        const wxRect original = m_sourceRects[k];
        // Nothing is read outside the picture: the letter is clipped to it first.
        wxRect trimmed = original;
        trimmed.Intersect(picture);
        if (trimmed.width > 0 && trimmed.height > 0) {
            int left = 0, top = 0, width = trimmed.width, height = trimmed.height;
            // The borders come back relative to the clipped letter and are added to its corner. A
            // letter at (10, 0) whose first visible pixel lies 3 to the right and 5 down becomes a
            // rectangle at (13, 5) with trim offset (3, 5). DrawGlyph adds that offset, so the
            // letter appears where it would have been untrimmed.
            TGraphicsInterface::TrimTransparentBordersInRect(left, top, width, height, pictureWidth,
                                                             trimmed.y, trimmed.x, m_picture.GetData());
            trimmed = wxRect(trimmed.x + left, trimmed.y + top, std::max(width, 0), std::max(height, 0));
        }
        if (trimmed.width <= 0 || trimmed.height <= 0)
            trimmed = wxRect(trimmed.x, trimmed.y, 0, 0);
        // The trimmed rectangle replaces the source because the copy loop reads from it. A
        // repeated build therefore starts from trimmed letters, which is why the offsets are added
        // up instead of set: the second pass adds 0 and keeps the 3 of the first.
        m_sourceRects[k] = trimmed;
        // A letter rectangle of the game file may lie anywhere in the int range.
        m_trimOffsets[k].x = ClampToInt(int64_t{m_trimOffsets[k].x} + trimmed.x - original.x);
        m_trimOffsets[k].y = ClampToInt(int64_t{m_trimOffsets[k].y} + trimmed.y - original.y);

        wxRect placed;
        if (trimmed.width > 0 && trimmed.height > 0) {
            int bestY = 0, bestX = 0;
            placed = packer.FindBottomLeft(trimmed.width, trimmed.height, bestY, bestX);
            // A height of 0 means the packer found no room. The letter then gets an empty
            // rectangle: it draws nothing, but its advance still moves the text on.
            if (placed.height > 0)
                placed = packer.PlaceRect(placed);
            else
                placed = wxRect();
        }
        // Empty rectangles are stored as well, because the copy loop pairs m_letterRects[k] with
        // m_sourceRects[k] by index.
        m_letterRects.push_back(placed);
        m_atlasHeight = std::max(m_atlasHeight, placed.y + placed.height);
        TFontGlyph& glyph = m_glyphs[alphabet[handled]];
        glyph.character = alphabet[handled];
        glyph.rect = placed;
        glyph.offsetX = m_trimOffsets[k].x;
        glyph.offsetY = m_trimOffsets[k].y;
    }

    // At least one row, so that a font without letters still gets its texture once.
    const int atlasHeight = std::max(m_atlasHeight, 1);
    // Starts as all zero bytes, so the space between and around the packed letters is transparent.
    std::vector<uint8_t> atlas(static_cast<size_t>(kAtlasWidth) * static_cast<size_t>(atlasHeight) * 4, 0);
    for (size_t k = 0; k < m_letterRects.size(); ++k) {
        const wxRect& placed = m_letterRects[k];
        const wxRect& source = m_sourceRects[k];
        // Copied row by row because atlas and picture have different row lengths. Letters with an
        // empty rectangle have no rows and are passed over.
        for (int j = 0; j < placed.height; ++j)
            std::memcpy(
                &atlas[(static_cast<size_t>(placed.y + j) * kAtlasWidth + static_cast<size_t>(placed.x)) * 4],
                m_picture.GetData() + (static_cast<size_t>(source.y + j) * static_cast<size_t>(pictureWidth) +
                                       static_cast<size_t>(source.x)) *
                                          4,
                static_cast<size_t>(placed.width) * 4);
    }
    // The atlas is this font's own: under the picture's cache key it would stand in for the
    // whole picture (or another font's atlas) wherever that picture is drawn.
    const TUTF8String picturePath = m_picture.GetPathData();
    m_picture.SetPath(TUTF8String(path + wxString::Format(u"#font atlas %d", GetKey())));
    m_picture.CreateTextureFromPixels(atlas.data(), kAtlasWidth, atlasHeight, 4);
    // The real path goes back once the texture is made, so the picture names its own file again,
    // which a later build reads.
    m_picture.SetPath(picturePath);
}

// --- measuring and breaking ---

int TCFont::GetLineHeight()
{
    TCFont* font = Resolve(nullptr);
    if (!font)
        return 0;
    // The spacing comes from the game file or a script: the height saturates.
    const int64_t spacing = font->m_fontObject.GetInt(XmlId::VerticalLetterSpacing);
    if (font->m_pFreetypeFont)
        return ClampToInt(font->m_pFreetypeFont->GetLineHeight() + spacing);
    return ClampToInt(spacing + font->m_glyphHeight);
}

// For a bitmap font the spacing lies between lines only: glyph height 20, spacing 4 and two breaks
// give 20 + 2 * 24 = 68. A FreeType font reports one line height plus spacing, whatever breaks the
// text holds.
void TCFont::GetTextSize(const wxString& text, int& width, int& height)
{
    TCFont* font = Resolve(nullptr);
    if (!font) {
        width = 0;
        height = 0;
        return;
    }
    if (font != this) {
        font->GetTextSize(text, width, height);
        return;
    }
    const int spacing = m_fontObject.GetInt(XmlId::VerticalLetterSpacing);
    if (m_pFreetypeFont) {
        width = m_pFreetypeFont->GetTextWidthString(text.ToUTF8());
        height = ClampToInt(int64_t{m_pFreetypeFont->GetLineHeight()} + spacing);
        return;
    }
    // GetKerning reads the cached value, and a script may have changed the field since the last
    // call. MeasureBitmapLines is const and cannot refresh it, so its callers must.
    m_letterSpacing = m_fontObject.GetInt(XmlId::FontLetterSpacing);
    int breaks = 0;
    width = MeasureBitmapLines(text, breaks, nullptr);
    // The spacing comes from the game file or a script: the height saturates.
    height = TruncateToInt(double(m_glyphHeight) + double(breaks) * (double(spacing) + m_glyphHeight));
}

// Returns the widest line and counts the breaks; widths, when given, receives one entry per line.
// An empty line between breaks counts as 0, so "a\n\nb" gives three entries, but a final break
// adds none for the empty rest: "ab\n" gives one. Kerning starts afresh after each break, as it
// does in drawing.
int TCFont::MeasureBitmapLines(const wxString& text, int& breaks, std::vector<int>* widths) const
{
    long long widest = 0, w = 0;
    char16_t previous = 0;
    bool lineOpen = false;
    breaks = 0;
    WalkLines(
        text,
        [&] {
            widest = std::max(widest, w);
            if (widths)
                widths->push_back(TruncateToInt(double(w)));
            w = 0;
            previous = 0;
            lineOpen = false;
            ++breaks;
        },
        [&](char16_t c) {
            if (previous != 0)
                w += GetKerning(c, previous);
            w += LookupGlyph(c).advance;
            previous = c;
            lineOpen = true;
        });
    if (widths && lineOpen)
        widths->push_back(TruncateToInt(double(w)));
    return TruncateToInt(double(std::max(widest, w)));
}

void TCFont::MeasureLines(const std::vector<wxString>& lines, int& width, int& height)
{
    width = 0;
    int64_t blockHeight = 0;
    const int spacing = m_fontObject.GetInt(XmlId::VerticalLetterSpacing);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Spacing goes between lines, not after the last. For a bitmap font with glyph height 20
        // and spacing 4, three lines without breaks give 3 * 20 + 2 * 4 = 68, the same as
        // GetTextSize for one text with two breaks.
        if (i > 0)
            blockHeight += spacing;
        int w = 0, h = 0;
        GetTextSize(lines[i], w, h);
        width = std::max(width, w);
        blockHeight += h;
    }
    // The spacing comes from the game file or a script: the height saturates.
    height = ClampToInt(blockHeight);
}

// Appends to lines without clearing it, and adds nothing when no font can be resolved. A maxWidth
// of -1 breaks only at line breaks. A line is wrapped once its width reaches maxWidth, so equal is
// already too wide, and only at a space: a single longer word stays whole.
void TCFont::SplitText(const wxString& text, std::vector<wxString>& lines, int maxWidth)
{
    TCFont* font = Resolve(nullptr);
    if (!font)
        return;
    if (font != this) {
        font->SplitText(text, lines, maxWidth);
        return;
    }
    if (m_pFreetypeFont) {
        const std::string utf8 = text.ToUTF8();
        const char* begin = utf8.data();
        const char* end = begin + utf8.size();
        const char* cursor = begin;
        size_t lineStart = 0;
        long lastSpace = -1;
        long long w = 0;
        while (cursor < end) {
            const int cp = NextUtf8CodePoint(cursor, end);
            // Positions are byte offsets into the UTF-8 text. This is the last byte of the code
            // point just read, which is its own position for one-byte characters; it is used only
            // for spaces and line breaks, which are such.
            const size_t pos = static_cast<size_t>(cursor - begin) - 1;
            w += static_cast<long long>(m_pFreetypeFont->GetLetterSpacing()) +
                 m_pFreetypeFont->GetGlyph(cp).advance;
            if (w < maxWidth || maxWidth == -1 || lastSpace < 0) {
                if (cp == '\n' || cp == '\r') {
                    lines.push_back(Utf8RangeToWide(begin + lineStart, pos - lineStart));
                    if (cursor < end && (*cursor == '\n' || *cursor == '\r'))
                        ++cursor;
                    lineStart = static_cast<size_t>(cursor - begin);
                    w = 0;
                    lastSpace = -1;
                } else if (cp == ' ') {
                    lastSpace = static_cast<long>(pos);
                }
            } else {
                lines.push_back(
                    Utf8RangeToWide(begin + lineStart, static_cast<size_t>(lastSpace) - lineStart));
                // The space at the break is dropped and reading goes back to the character after
                // it, so the word that did not fit is measured again from width 0.
                lineStart = static_cast<size_t>(lastSpace) + 1;
                cursor = begin + lineStart;
                w = 0;
                lastSpace = -1;
            }
        }
        lines.push_back(Utf8RangeToWide(begin + lineStart, utf8.size() - lineStart));
        return;
    }

    m_letterSpacing = m_fontObject.GetInt(XmlId::FontLetterSpacing);
    size_t lineStart = 0;
    long lastSpace = -1;
    long long w = 0;
    char16_t previous = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char16_t c = text[i];
        if (previous != 0)
            w += GetKerning(c, previous);
        w += LookupGlyph(c).advance;
        // With every glyph and space 10 wide, no letter spacing and maxWidth 45, "ab cd ef"
        // reaches 50 at the d. "ab" is stored, reading resumes at the c, and the same happens at
        // the f, which gives "ab", "cd" and "ef". Without a space since the line start the text
        // runs on past the limit.
        if (w < maxWidth || maxWidth == -1 || lastSpace < 0) {
            if (IsBreak(c)) {
                lines.push_back(text.substr(lineStart, i - lineStart));
                ++i;
                // Any second break character ends the same line.
                if (i < n && IsBreak(text[i]))
                    ++i;
                lineStart = i;
                lastSpace = -1;
                w = 0;
                previous = 0;
            } else {
                if (c == kSpace)
                    lastSpace = static_cast<long>(i);
                previous = c;
                ++i;
            }
        } else {
            lines.push_back(text.substr(lineStart, static_cast<size_t>(lastSpace) - lineStart));
            i = lineStart = static_cast<size_t>(lastSpace) + 1;
            lastSpace = -1;
            w = 0;
            previous = 0;
        }
    }
    // The rest is stored even when empty, so an empty text gives one empty line and a text ending
    // in a break gets an empty last line.
    lines.push_back(text.substr(lineStart));
}

// --- drawing ---

bool TCFont::ScenePosition(const wxPoint& position, float& px, float& py, wxPoint& scroll) const
{
    px = static_cast<float>(position.x);
    py = static_cast<float>(position.y);
    const TPaintControl* control = TPaintControl::GetCurrent();
    // Set even when no matrix applies, because the FreeType paths subtract it from the position in
    // either case.
    scroll = control ? control->GetScrollPosition() : wxPoint(0, 0);
    if (!IsPaintingScene() || !HasTextMatrix())
        return false;
    const std::vector<float>& m = GetTextMatrix();
    // The matrix works on coordinates without scroll, so the scroll is taken off first and added
    // back after. With scroll 100 and a plain scaling by 2, x = 150 becomes 100 + 2 * 50 = 200.
    const float x = px - static_cast<float>(scroll.x);
    const float y = py - static_cast<float>(scroll.y);
    px = static_cast<float>(scroll.x) + (m[0] * x + m[3] * y + m[6]);
    py = static_cast<float>(scroll.y) + (m[1] * x + m[4] * y + m[7]);
    return true;
}

void TCFont::DrawGlyph(const TFontGlyph& glyph, float x, float y, float alpha, int colour)
{
    // A space moves the pen but has no picture, even when the alphabet lists one. Empty rectangles
    // belong to letters that are fully transparent, outside the picture or without room in the
    // atlas.
    if (glyph.character == kSpace || glyph.rect.width <= 0 || glyph.rect.height <= 0)
        return;
    m_picture.SetPosition(wxPoint(PixelOf(x + static_cast<float>(glyph.offsetX)),
                                  PixelOf(y + static_cast<float>(glyph.offsetY))),
                          -1.0f);
    m_picture.DrawClipped(glyph.rect, alpha, static_cast<uint32_t>(colour));
}

TCFont::TDrawStart TCFont::StartDraw(const wxPoint& position, int colour)
{
    TDrawStart start;
    start.colour = colour;
    // Resolving comes first because it may replace the colour by that of an alias. Callers must
    // test the font before using the position, which is worked out only when a font was found.
    start.font = Resolve(&start.colour);
    if (start.font)
        start.matrix = start.font->ScenePosition(position, start.px, start.py, start.scroll);
    return start;
}

void TCFont::DrawText(const wxString& text, int alignment, const wxPoint& position, float alpha, int colour)
{
    const TDrawStart s = StartDraw(position, colour);
    if (!s.font)
        return;
    // The alignment reaches only the bitmap path; FreeType text starts at the position itself.
    if (s.font->m_pFreetypeFont)
        s.font->DrawFreetypeText(text, s.px, s.py, s.scroll, alpha, s.colour);
    else
        s.font->DrawBitmapText(text, alignment, s.px, s.py, alpha, s.colour);
}

void TCFont::DrawFreetypeText(const wxString& text, float px, float py, const wxPoint& scroll, float alpha,
                              int colour)
{
    // A colour of -1 keeps the font's own colour. The FreeType font is shared by every alias that
    // resolves to it, so the configured colour is put back after drawing; otherwise the next text
    // drawn with -1 would inherit this one.
    if (colour != -1)
        m_pFreetypeFont->SetColor(static_cast<uint32_t>(colour));
    m_pFreetypeFont->SetAlpha(alpha);
    m_pFreetypeFont->DrawTextString(px - static_cast<float>(scroll.x), py - static_cast<float>(scroll.y),
                                    text.ToUTF8(), 1.0f, nullptr, false);
    m_pFreetypeFont->SetColor(static_cast<uint32_t>(m_fontObject.GetInt(XmlId::FontColor)));
}

void TCFont::DrawBitmapText(const wxString& text, int alignment, float px, float py, float alpha, int colour)
{
    // Has to run before any glyph is looked up, because it moves the glyph rectangles from picture
    // to atlas coordinates.
    BuildAtlas();
    m_letterSpacing = m_fontObject.GetInt(XmlId::FontLetterSpacing);
    std::vector<int> widths;
    int blockWidth = 0;
    // Left-aligned text needs no widths, so it is not measured and the list stays empty.
    if (alignment != eAlignLeft) {
        int breaks = 0;
        blockWidth = MeasureBitmapLines(text, breaks, &widths);
    }
    const int spacing = m_fontObject.GetInt(XmlId::VerticalLetterSpacing);
    // Without an atlas texture the glyphs are only positioned.
    const bool drawable = m_picture.GetSprite() != nullptr;
    size_t line = 0;
    float x = static_cast<float>(
        GetAlignedX(alignment, PixelOf(px), widths.empty() ? 0 : widths.front(), blockWidth));
    float y = py;
    char16_t previous = 0;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (renderer)
        renderer->BeginBatch();
    WalkLines(
        text,
        [&] {
            ++line;
            int width = 0;
            if (line < widths.size())
                width = widths[line];
            else if (alignment != eAlignLeft)
                Assert(false, "eAlignment == eAlignLeft", "qjcommon\\cfont", 341);
            y += static_cast<float>(static_cast<long long>(spacing) + m_glyphHeight);
            // Each line is aligned anew from the original px, not from where the previous line
            // ended.
            x = static_cast<float>(GetAlignedX(alignment, PixelOf(px), width, blockWidth));
            previous = 0;
        },
        [&](char16_t c) {
            const TFontGlyph& glyph = LookupGlyph(c);
            if (previous != 0)
                x += static_cast<float>(GetKerning(c, previous));
            if (drawable)
                DrawGlyph(glyph, x, y, alpha, colour);
            x += static_cast<float>(glyph.advance);
            previous = c;
        });
    if (renderer)
        renderer->EndBatch();
}

// Draws lines already split, with widths measured by the caller; a line without a width counts as
// 0 wide. Unlike DrawText it aligns FreeType lines too, and the bitmap path does not look for line
// breaks within a line.
void TCFont::DrawLines(const std::vector<wxString>& lines, const std::vector<int>& widths, int alignment,
                       const wxPoint& position, float alpha, int colour, bool keepOnScreen)
{
    TDrawStart start = StartDraw(position, colour);
    TCFont* font = start.font;
    if (!font)
        return;
    const int drawColour = start.colour;
    // References, so that the corrections made by keepOnScreen below carry through to the drawing.
    float& px = start.px;
    float& py = start.py;
    const wxPoint scroll = start.scroll;
    const bool matrix = start.matrix;
    float scale = 1.0f;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (matrix) {
        if (IsScaleTextByMatrix())
            scale = GetTextMatrix()[0];
        if (keepOnScreen) {
            const float sx = static_cast<float>(scroll.x), sy = static_cast<float>(scroll.y);
            const float rw = renderer ? static_cast<float>(renderer->GetRenderWidth()) : 0.0f;
            const float rh = renderer ? static_cast<float>(renderer->GetRenderHeight()) : 0.0f;
            for (const int w : widths) {
                if (alignment == eAlignCentered) {
                    const float h = static_cast<float>(w) * scale * 0.5f;
                    if (px + h > sx + rw)
                        px = sx + rw - h;
                    if (px - h < sx)
                        px = sx + h;
                } else if (alignment == eAlignLeft) {
                    const float ww = static_cast<float>(w) * scale;
                    if (px + ww > sx + rw)
                        px = sx + rw - ww;
                    if (px < sx)
                        px = sx;
                } else if (alignment == eAlignRight) {
                    if (px > sx + rw)
                        px = sx + rw;
                    if (px - static_cast<float>(w) * scale < sx)
                        px = sx + static_cast<float>(w) * scale;
                }
                if (py < sy)
                    py = sy;
                if (py > sy + rh)
                    py = sy + rh - static_cast<float>(font->GetLineHeight());
            }
        }
    }
    const auto widthOf = [&widths](size_t k) { return k < widths.size() ? widths[k] : 0; };
    const int spacing = font->m_fontObject.GetInt(XmlId::VerticalLetterSpacing);

    if (TFreetypeFont* ft = font->m_pFreetypeFont.get()) {
        if (drawColour != -1)
            ft->SetColor(static_cast<uint32_t>(drawColour));
        ft->SetAlpha(alpha);
        int blockWidth = 0;
        // The glyphs are drawn at this scale, so the widths are scaled before aligning. The bitmap
        // path further down draws unscaled and uses the widths as given.
        for (const int w : widths)
            blockWidth = std::max(blockWidth, PixelOf(static_cast<float>(w) * scale));
        float y = py - static_cast<float>(scroll.y);
        for (size_t k = 0; k < lines.size(); ++k) {
            const int lineWidth = PixelOf(static_cast<float>(widthOf(k)) * scale);
            const long long x =
                static_cast<long long>(GetAlignedX(alignment, PixelOf(px), lineWidth, blockWidth)) - scroll.x;
            ft->DrawTextString(static_cast<float>(x), y, lines[k].ToUTF8(), scale, nullptr, true);
            y += static_cast<float>(static_cast<long long>(ft->GetLineHeight()) + spacing);
        }
        ft->SetColor(static_cast<uint32_t>(font->m_fontObject.GetInt(XmlId::FontColor)));
        return;
    }

    font->BuildAtlas();
    font->m_letterSpacing = font->m_fontObject.GetInt(XmlId::FontLetterSpacing);
    const bool drawable = font->m_picture.GetSprite() != nullptr;
    // Positions add up in long long, so long text or extreme spacing does not overflow an int;
    // DrawGlyph limits them again through PixelOf.
    long long y = PixelOf(py);
    int blockWidth = 0;
    for (const int w : widths)
        blockWidth = std::max(blockWidth, w);
    if (renderer)
        renderer->BeginBatch();
    for (size_t k = 0; k < lines.size(); ++k) {
        long long x = GetAlignedX(alignment, PixelOf(px), widthOf(k), blockWidth);
        char16_t previous = 0;
        for (const char16_t c : lines[k]) {
            const TFontGlyph& glyph = font->LookupGlyph(c);
            if (previous != 0)
                x += font->GetKerning(c, previous);
            if (drawable)
                font->DrawGlyph(glyph, static_cast<float>(x), static_cast<float>(y), alpha, drawColour);
            x += glyph.advance;
            previous = c;
        }
        y += static_cast<long long>(spacing) + font->m_glyphHeight;
    }
    if (renderer)
        renderer->EndBatch();
}
