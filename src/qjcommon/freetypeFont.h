#pragma once
// Fonts rendered at run time from TrueType and OpenType files through FreeType.
// A font file is read once per path and shared; each font opens a face on it at a
// pixel size, renders glyphs on demand onto its own glyph atlas page, remembers
// them in a glyph table, and measures UTF-8 text with them. Characters the face
// lacks come from a fallback font on a system font, drawn onto the owner's page.
// Everything here runs on the main thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/memfile.h"
#include "baselib/wxstring.h"
#include "datastruct/idhashmap.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/texture.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_Outline_;
struct FT_Bitmap_;

// --- the FreeType library, process-wide ---

/// Creates the library with the default LCD filter; called once at start-up.
bool InitFreetype();
/// Destroys the library at exit; fonts destroyed later skip releasing their faces.
void DoneFreetype();
bool IsFreetypeInitialised();
FT_LibraryRec_* GetFreetypeLibrary();

// --- text shader settings, written by the script library ---

/// 1-based position in the script shader list; 0 or outside the list means none.
void SetFreetypeTextShader(int index);
int GetFreetypeTextShader();
/// Per-glyph values handed to the text shader (glyph q takes entry q, or the last).
void SetFreetypeGlyphValues(std::vector<int> values);
const std::vector<int>& GetFreetypeGlyphValues();

/// One rendered glyph; all zeros is the empty glyph (no image, no advance).
struct TFreetypeGlyph {
    int32_t codePoint = 0;
    int32_t left = 0;   ///< image on the atlas page, pixels
    int32_t right = 0;  ///< left + image width
    int32_t top = 0;    ///< page row holding the glyph's bottom row (images are bottom-up)
    int32_t bottom = 0; ///< top + image height
    int32_t bearingX = 0;
    int32_t bearingY = 0; ///< baseline up to the image's top
    int32_t advance = 0;

    bool operator==(const TFreetypeGlyph& o) const = default;
};

/// One horizontal run of coverage from FreeType's anti-aliased rasteriser (y grows upward).
struct TGlyphSpan {
    int x = 0;
    int y = 0;
    int length = 0;
    int coverage = 0;
};

/// Glyph records keyed by code point: the data model's flat id map finds a record's place,
/// the records themselves stay where they were stored until the table is cleared.
template <class Value> class TCodePointTable
{
  public:
    explicit TCodePointTable(uint32_t bucketCount) : m_index(bucketCount) {}
    TCodePointTable(const TCodePointTable&) = delete;
    TCodePointTable& operator=(const TCodePointTable&) = delete;

    size_t GetCount() const { return m_index.size(); }

    Value* Find(int key) const
    {
        const int* place = m_index.find(static_cast<uint32_t>(key));
        return place ? &m_records[static_cast<size_t>(*place)] : nullptr;
    }
    /// Replaces the record of key or appends a new one; returns the stored record.
    Value& Set(int key, const Value& value)
    {
        if (Value* record = Find(key))
            return *record = value;
        m_index[static_cast<uint32_t>(key)] = static_cast<int>(m_records.size());
        return m_records.emplace_back(value);
    }
    /// Forgets every record.
    void Clear()
    {
        m_index.clear();
        m_records.clear();
    }

  private:
    IdHashMap m_index;
    /// A deque: appending never moves the records handed out.
    mutable std::deque<Value> m_records;
};

/// A device texture as the fonts hold it: a render sprite of one piece on a page of its own.
class BaseTexture
{
  public:
    BaseTexture() = default;
    virtual ~BaseTexture();
    BaseTexture(const BaseTexture&) = delete;
    BaseTexture& operator=(const BaseTexture&) = delete;

    /// Releases the device texture when there is one.
    void DeleteTexture();
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    /// True while the texture's page still has its device texture.
    bool HasTexture() const;
    /// The texture's page and the piece it occupies there; null without texture.
    TTexturePage* GetPage() const;
    const TTextureHandle* GetPiece() const;

  protected:
    TRenderSprite* m_pTexture = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

/// The glyph atlas page: bottom-left packing with one texel of padding, RGBA texels.
class TSpritePartTexture : public BaseTexture
{
  public:
    TSpritePartTexture() = default;
    ~TSpritePartTexture() override;

    int GetUsedArea() const { return m_nUsedArea; }
    const TRectPacker& GetPacker() const { return m_packer; }
    /// A new empty device texture of width x height; packing starts over.
    void Create(int width, int height);
    /// Packing starts over; the texture and its pixels stay.
    void Reset();
    /// Places and uploads a w x h image (RGBA, rows bottom-up); all zeros when it does not fit.
    TFloatRect Insert(int w, int h, const uint8_t* pixels);

  private:
    TRectPacker m_packer;
    int m_nUsedArea = 0;
};

/// A font file in memory, shared by every font loaded from its path.
struct TSharedFontFile {
    TMemoryFile file;
    int refCount = 0;
};

/// Number of font files held in memory (tests).
int GetSharedFontFileCount();
/// Whether the drawing resources shared by all fonts exist; they go with the last font file.
bool AreFreetypeDrawingResourcesCreated();
void ReleaseFreetypeDrawingResources();

/// Collects the anti-aliased spans of an outline; returns FreeType's error.
int RenderOutlineSpans(const FT_Outline_* outline, std::vector<TGlyphSpan>& spans);
/// The RGBA image of a FreeType bitmap, rows bottom-up: grey coverage v becomes (v, v, v, v),
/// mono and 2- and 4-bit grey bitmaps spread over 0..255 first; in sub-pixel mode (LCD bitmaps)
/// three bytes make one texel with their mean as alpha. False (nothing built) for any other
/// pixel mode.
bool BuildBitmapImage(const FT_Bitmap_& bitmap, bool subpixel, int& width, int& height,
                      std::vector<uint8_t>& pixels);
/// The RGBA image of a bordered glyph (rows bottom-up): border spans in the border colour,
/// glyph spans blended toward the text colour over them. False (nothing built) when there are
/// no glyph spans or the image would be wider or taller than a glyph page.
bool BuildBorderedImage(const std::vector<TGlyphSpan>& glyphSpans, const std::vector<TGlyphSpan>& borderSpans,
                        uint32_t colour, uint32_t borderColour, int& width, int& height,
                        std::vector<uint8_t>& pixels);

/// Vertices a caller keeps for a text that does not change; the caller deletes the buffer.
struct TFreetypeTextCache {
    TBuffer* buffer = nullptr;
    int count = 0; ///< corner coordinates held, 8 per glyph; 0 = rebuild
    /// The page state the texture coordinates belong to; another one rebuilds the vertices.
    unsigned pageGeneration = 0;
};

/// Ring buffers of the text drawing and the bytes of each.
constexpr int kTextRingBuffers = 10;
constexpr int kTextRingBufferBytes = 200000;
constexpr int kTextStagingBytes = 900000;
constexpr int kTextCacheBufferBytes = 20000;

/// Colours the characters whose index lies in [start, end).
struct TTextColorRange {
    int start = 0;
    int end = 0;
    uint32_t colour = 0; ///< 0x00BBGGRR
};

/// One draw of a coloured text: quads [first, first + count) in a colour.
struct TTextColorSection {
    int first = 0;
    int count = 0;
    uint32_t colour = 0;
    bool isDefault = true; ///< the text's own colour rather than a range's
    bool operator==(const TTextColorSection& o) const = default;
};

/// The draws of a text [begin, end) of quadCount glyph quads under colour ranges (ascending,
/// not overlapping); characters count from rangeBase. Empty sections are left out.
void ComputeColorSections(const char* begin, const char* end, const std::vector<TTextColorRange>& ranges,
                          int rangeBase, uint32_t defaultColour, std::vector<TTextColorSection>& sections);

/// Where a laid-out text goes: quads are relative to (x0, baseline).
struct TTextLayout {
    float x0 = 0.0f;
    float baseline = 0.0f;
    int quads = 0;
};

/// Corner lists of the last layout, 8 floats per glyph quad (top-left, top-right,
/// bottom-right, bottom-left); they only grow.
const std::vector<float>& GetTextPositions();
const std::vector<float>& GetTextShadowPositions();
const std::vector<float>& GetTextTexCoords();

/// Writes the vertices of quads [first, first + count) from the corner lists: position and
/// texture coordinate, with glyphValue also the quad's entry of the glyph value list (its
/// last entry past its end, 0 when empty). Returns the bytes written (count x 4 x stride).
size_t WriteTextVertices(uint8_t* dest, const std::vector<float>& positions, int first, int count,
                         bool glyphValue);

/// The next code point of UTF-8 text; -1 for a malformed sequence. cursor < end.
int NextUtf8CodePoint(const char*& cursor, const char* end);

class TFreetypeFont
{
  public:
    static constexpr int kPageSize = 1024;
    static constexpr int kGlyphBuckets = 1024;

    TFreetypeFont();
    explicit TFreetypeFont(int lineHeight);
    /// Loads the file (UTF-8 path) at size 30 in white without border or shadow.
    explicit TFreetypeFont(const std::string& path);
    virtual ~TFreetypeFont();
    TFreetypeFont(const TFreetypeFont&) = delete;
    TFreetypeFont& operator=(const TFreetypeFont&) = delete;

    /// Opens file and face at size pixels; false (not loaded) when either fails.
    bool LoadFont(const wxString& path, float size, uint32_t colour, bool border, float borderSize,
                  uint32_t borderColour, bool shadow, const wxPoint& shadowOffset);
    /// Releases face, file, glyphs, page texture and fallback font ahead of a new LoadFont.
    void ReleaseResources();
    /// Once a frame: starts the page over when it is nearly full or a glyph found no room.
    void Update();

    /// The glyph of a code point, rendered on first use.
    const TFreetypeGlyph& GetGlyph(int codePoint);
    /// Renders a glyph and records it; with an owner the image goes onto the owner's page.
    bool RenderGlyph(int codePoint, TFreetypeFont* owner);

    /// Width of the widest line of the UTF-8 bytes [begin, end).
    int GetTextWidth(const char* begin, const char* end);
    int GetTextWidthString(const std::string& text);
    /// Byte index where the text [start, start + length) stops fitting into maxWidth.
    int GetFitPosition(const std::string& text, int start, int length, int maxWidth);
    /// Width of the first n bytes of [start, start + length).
    int GetPrefixWidth(const std::string& text, int start, int length, int n);
    /// Widths of the line-number column and the first y below bottom for numbered lines.
    void LayoutNumberedLines(int y, int bottom, const std::vector<std::string>& lines, int lineCount,
                             int* numberWidth = nullptr, int* lastY = nullptr);

    int GetLineHeight() const { return m_nLineHeight; }
    int GetLetterSpacing() const { return m_nLetterSpacing; }
    int GetMaxAscent() const { return m_nMaxAscent; }
    int GetSize() const { return m_nSize; }
    bool IsLoaded() const { return m_bLoaded; }
    bool IsAtlasFull() const { return m_bAtlasFull; }
    float GetAlpha() const { return m_fAlpha; }
    uint32_t GetColor() const { return m_colour; }
    void SetLetterSpacing(int spacing) { m_nLetterSpacing = spacing; }
    void SetAlpha(float alpha) { m_fAlpha = alpha; }
    void SetColor(uint32_t colour) { m_colour = colour; }
    /// The colour a caller keeps while it draws in another one; RestoreColour brings it back.
    uint32_t GetSavedColor() const { return m_savedColour; }
    void SetSavedColor(uint32_t colour) { m_savedColour = colour; }
    void RestoreColour() { m_colour = m_savedColour; }
    void SetSubpixelMode(bool on) { m_bSubpixel = on; }
    void SetSubpixelBackground(uint32_t colour)
    {
        if (colour != 0xFFFFFFFFu)
            m_subpixelBackground = colour;
    }
    uint32_t GetSubpixelBackground() const { return m_subpixelBackground; }
    void FreezeMetrics() { m_bMetricsFrozen = true; }

    /// Draws the UTF-8 bytes [begin, end) with (x, y) the top-left of the first line.
    void DrawText(float x, float y, const char* begin, const char* end, float scale,
                  const std::vector<TTextColorRange>* ranges, int rangeBase, TFreetypeTextCache* cache,
                  bool ignoreLineBreaks);
    /// Nothing when not loaded; else the whole string without colour ranges.
    void DrawTextString(float x, float y, const std::string& text, float scale, TFreetypeTextCache* cache,
                        bool ignoreLineBreaks);

    /// Lays out the UTF-8 bytes [begin, end) at (x, y) (top-left of the first line) into the
    /// corner lists: one quad per visible glyph, spaces, tabs and line breaks without one.
    TTextLayout LayoutText(float x, float y, const char* begin, const char* end, float scale,
                           bool ignoreLineBreaks);

    TSpritePartTexture& GetPage() { return m_page; }
    TFreetypeFont* GetFallbackFont() const { return m_pFallback.get(); }
    const TSharedFontFile* GetFontFile() const { return m_pFontFile; }
    /// The record of a code point in this font's own table, or null.
    const TFreetypeGlyph* FindOwnGlyph(int codePoint) const { return m_glyphs.Find(codePoint); }

  private:
    void ReleaseFace();
    void ReleaseFile();
    /// Starts the page's packing over and forgets the glyphs on it, the fallback's included.
    void ResetPage();
    bool RenderFallback(int codePoint, TFreetypeFont* owner);
    /// Whether the loaded glyph's image can fit a page of that size; logs the first that
    /// cannot, once per font.
    bool GlyphFitsPage(int codePoint, int pageWidth, int pageHeight);
    void RenderBordered(int codePoint, TFreetypeFont* owner);
    /// False when the glyph's bitmap has a pixel mode the atlas does not take.
    bool RenderBitmap(int codePoint, TFreetypeFont* owner);
    /// Puts an image on the page it belongs on and records it.
    void PlaceAndRecord(int codePoint, TFreetypeFont* owner, int width, int height, const uint8_t* pixels);

    /// Changes with every start-over of the page (process-wide unique), so caches notice.
    unsigned m_nPageGeneration = 0;
    int m_nPageWidth = kPageSize;
    int m_nPageHeight = kPageSize;
    TSpritePartTexture m_page;
    TCodePointTable<TFreetypeGlyph> m_glyphs{kGlyphBuckets};
    int m_nLineHeight = 30;
    int m_nMaxAscent = 0;
    float m_fAlpha = 1.0f;
    float m_fBorderSize = 0.0f;
    bool m_bBorder = false;
    bool m_bShadow = false;
    uint32_t m_borderColour = 0;
    uint32_t m_colour = 0;
    uint32_t m_savedColour = 0;
    uint32_t m_subpixelBackground = 0;
    wxPoint m_shadowOffset;
    int m_nLetterSpacing = 0;
    bool m_bLoaded = false;
    bool m_bSubpixel = false;
    bool m_bMetricsFrozen = false;
    bool m_bAtlasFull = false;
    bool m_bOversizeLogged = false;
    FT_FaceRec_* m_face = nullptr;
    int m_nSize = 0;
    std::unique_ptr<TFreetypeFont> m_pFallback;
    TSharedFontFile* m_pFontFile = nullptr;
};
