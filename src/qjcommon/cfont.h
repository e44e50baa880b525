#pragma once
// The run-time font of one Fonts row: a bitmap font (letters cut from a font picture,
// repacked into a compact glyph atlas at the first draw, with letter spacing and a
// kerning table), a TrueType font drawn through FreeType and reloaded when its row
// changes, or an alias that hands everything to another font in its own colour.
// Measures, breaks and draws texts. The font manager creates, owns and resolves them.
// Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "datastruct/eventhandler.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/picture.h"

class TFontManager;
class TFreetypeFont;

/// How the lines of a text sit at the position (the script constants of the same names).
enum eTextAlignment : int {
    eAlignLeft = 0,
    eAlignRight = 1,
    eAlignCentered = 2,
    eAlignLeftWithCenterPos = 3,
    eAlignRightWithCenterPos = 4,
    eAlignCenteredWithLeftPos = 5,
};

/// x of a line of width w in a block of width blockWidth for position x; an unknown
/// alignment asserts and gives 0.
int GetAlignedX(int alignment, int x, int w, int blockWidth);

/// The first count bytes of UTF-8 text as a wide string.
wxString Utf8RangeToWide(const char* text, size_t count);

/// Set by running texts while they draw their lines: line widths then scale by the text
/// matrix's first element.
bool IsScaleTextByMatrix();
void SetScaleTextByMatrix(bool on);

/// One letter of a bitmap font.
struct TFontGlyph {
    char16_t character = 0;
    /// In the font picture; after the atlas build, in the atlas.
    wxRect rect;
    /// The letter rectangle's width as read, or the space width; whole ints (not 8 bits).
    int advance = 0;
    /// Columns and rows the atlas build trimmed off the letter's left and top.
    int offsetX = 0;
    int offsetY = 0;

    bool operator==(const TFontGlyph& o) const = default;
};

class TCFont : public TZorObjRef, public TEventHandlerInterface
{
  public:
    /// Width of the glyph atlas; letters are packed into rows below each other.
    static constexpr int kAtlasWidth = 512;
    static constexpr int kAtlasMaxHeight = 4096;

    TCFont(const TZorObjRef& font, TFontManager* owner);
    ~TCFont() override;
    TCFont(const TCFont&) = delete;
    TCFont& operator=(const TCFont&) = delete;

    /// A field of a TrueType font's row changed: becomes an alias or reloads FreeType.
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
    /// Once a frame: the FreeType glyph-page upkeep.
    void Update();
    /// Bitmap: builds the glyph atlas unless the picture has its texture.
    void BuildAtlas();

    /// The glyph of c, else the glyph with the smallest character (the space for most fonts).
    TFontGlyph FindGlyph(char16_t c) const;
    int GetGlyphAdvance(char16_t c) const { return FindGlyph(c).advance; }
    /// The advance between previous and current: minus a kerning entry, else the letter spacing.
    int GetKerning(char16_t current, char16_t previous) const;

    // --- measuring and breaking (aliases resolve to their target) ---
    /// One line's height with the space below it; 0 for an alias without target.
    int GetLineHeight();
    /// Size of a text with its line breaks; (0, 0) for an alias without target.
    void GetTextSize(const wxString& text, int& width, int& height);
    /// Size of a block of lines.
    void MeasureLines(const std::vector<wxString>& lines, int& width, int& height);
    /// Appends the lines of text, broken at line breaks and, below maxWidth (-1 none), at spaces.
    void SplitText(const wxString& text, std::vector<wxString>& lines, int maxWidth);

    // --- drawing; colour 0x00BBGGRR or -1 for the font's own ---
    void DrawText(const wxString& text, int alignment, const wxPoint& position, float alpha, int colour);
    /// One width per line (as measured); keepOnScreen holds lines inside the screen while the
    /// text matrix applies.
    void DrawLines(const std::vector<wxString>& lines, const std::vector<int>& widths, int alignment,
                   const wxPoint& position, float alpha, int colour, bool keepOnScreen);

    /// The message key of the font: its object number.
    int GetKey() const { return GetId().GetNumber(); }
    bool IsAlias() const { return !m_aliasFont.IsEmpty(); }
    const TZorObjRef& GetAliasFont() const { return m_aliasFont; }
    TFreetypeFont* GetFreetypeFont() const { return m_pFreetypeFont.get(); }
    const std::map<char16_t, TFontGlyph>& GetGlyphs() const { return m_glyphs; }
    const std::map<int, int>& GetKerningTable() const { return m_kerning; }
    int GetGlyphHeight() const { return m_glyphHeight; }
    int GetAtlasHeight() const { return m_atlasHeight; }
    const std::vector<wxRect>& GetLetterRects() const { return m_letterRects; }
    const std::vector<wxRect>& GetSourceRects() const { return m_sourceRects; }
    TPictureIO& GetPicture() { return m_picture; }

  private:
    /// The font that does the work: this, or the end of the alias chain (null when a target
    /// is missing or the chain loops); colour becomes the last alias's FontColor.
    TCFont* Resolve(int* colour);
    void ReadKerning();
    /// (Re)loads the FreeType font from the row's fields.
    void LoadFreetype();
    const TFontGlyph& LookupGlyph(char16_t c) const;
    /// Bitmap: the widest line and the number of line breaks; widths, when given, gets the width
    /// of each line that ends with a break, then of the rest when it is not empty.
    int MeasureBitmapLines(const wxString& text, int& breaks, std::vector<int>* widths) const;
    /// Where a draw starts: the font that draws (null: nothing is drawn), its colour, the
    /// position after the text matrix, the scroll position and whether the matrix applied.
    struct TDrawStart {
        TCFont* font = nullptr;
        int colour = -1;
        float px = 0.0f;
        float py = 0.0f;
        wxPoint scroll;
        bool matrix = false;
    };
    TDrawStart StartDraw(const wxPoint& position, int colour);
    /// The position in scene coordinates after the text matrix; true when the matrix applies.
    bool ScenePosition(const wxPoint& position, float& px, float& py, wxPoint& scroll) const;
    /// Draws one glyph at (x, y) plus its offsets, in whole pixels; nothing for the space or an
    /// empty letter.
    void DrawGlyph(const TFontGlyph& glyph, float x, float y, float alpha, int colour);
    void DrawBitmapText(const wxString& text, int alignment, float px, float py, float alpha, int colour);
    void DrawFreetypeText(const wxString& text, float px, float py, const wxPoint& scroll, float alpha,
                          int colour);

    std::unique_ptr<TFreetypeFont> m_pFreetypeFont;
    TZorObjRef m_aliasFont;
    TZorObjRef m_fontObject;
    TPictureIO m_picture;
    std::map<char16_t, TFontGlyph> m_glyphs;
    std::vector<wxRect> m_sourceRects;
    std::vector<wxRect> m_letterRects;
    /// What the atlas builds trimmed off each source rectangle, kept across rebuilds.
    std::vector<wxPoint> m_trimOffsets;
    int m_atlasHeight = 0;
    int m_letterSpacing = 0;
    int m_glyphHeight = 0;
    std::map<int, int> m_kerning;
    TFontManager* m_pOwner;
    bool m_bListening = false;
    TFontGlyph m_noGlyph;
};
