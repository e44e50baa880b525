/*
 * Opens font files through FreeType and measures UTF-8 text with glyphs rendered on first use.
 * InitFreetype has to come before LoadFont, which takes a counted reference on a shared file,
 * opens a face on its bytes and starts an empty page. GetGlyph then fills the glyph table by way
 * of RenderGlyph, and the width and fit methods sum the advances it returns. Glyph records last
 * only until ResetPage, which clears the table and the packing together.
 */
#include "qjcommon/freetypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H

#include <algorithm>
#include <cmath>
#include <map>

#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "platform/systemFonts.h"
#include "qjcommon/geometry.h"

namespace
{

FT_Library s_library = nullptr;
bool s_bFreetypeInitialised = false;

int s_nTextShader = 0;
std::vector<int> s_glyphValues;

/// Font files in memory by full path; exists while any font holds a file.
std::map<std::u16string, TSharedFontFile*>* s_pFontFiles = nullptr;

// GetGlyph returns a reference, so its answer for a font that is not loaded needs an object that
// outlives the call.
const TFreetypeGlyph s_emptyGlyph{};

/// FreeType keeps pixel sizes in 16 bits; a larger size (or no number at all) cannot be set and
/// would not fit the 26.6 size either.
constexpr float kMaxFontSize = 65535.0f;

} // namespace

bool InitFreetype()
{
    if (s_bFreetypeInitialised)
        return true;
    if (FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        return false;
    }
    s_bFreetypeInitialised = true;
    // A FreeType built without sub-pixel filtering answers with an error here; that does not make
    // start-up fail.
    FT_Library_SetLcdFilter(s_library, FT_LCD_FILTER_DEFAULT);
    return true;
}

void DoneFreetype()
{
    if (!s_bFreetypeInitialised)
        return;
    // FT_Done_FreeType frees the faces still open as well. With the flag cleared, ReleaseFace no
    // longer hands such a face to FreeType a second time.
    s_bFreetypeInitialised = false;
    FT_Done_FreeType(s_library);
    s_library = nullptr;
}

bool IsFreetypeInitialised()
{
    return s_bFreetypeInitialised;
}

FT_LibraryRec_* GetFreetypeLibrary()
{
    return s_library;
}

void SetFreetypeTextShader(int index)
{
    s_nTextShader = index;
}

int GetFreetypeTextShader()
{
    return s_nTextShader;
}

void SetFreetypeGlyphValues(std::vector<int> values)
{
    s_glyphValues = std::move(values);
}

const std::vector<int>& GetFreetypeGlyphValues()
{
    return s_glyphValues;
}

int GetSharedFontFileCount()
{
    return s_pFontFiles ? static_cast<int>(s_pFontFiles->size()) : 0;
}

namespace
{

void ReleaseFontFile(TSharedFontFile* record)
{
    if (--record->refCount > 0)
        return;
    if (s_pFontFiles) {
        // The record does not know its path, so its map entry is looked for by pointer. It must
        // leave the map before the delete, or a later LoadFont of that path would find a dangling
        // record.
        for (auto it = s_pFontFiles->begin(); it != s_pFontFiles->end(); ++it)
            if (it->second == record) {
                s_pFontFiles->erase(it);
                break;
            }
    }
    delete record;
    if (s_pFontFiles && s_pFontFiles->empty()) {
        ReleaseFreetypeDrawingResources();
        delete s_pFontFiles;
        s_pFontFiles = nullptr;
    }
}

} // namespace

// The cursor passes the lead byte before anything is decoded. ASCII returns at once; for longer
// sequences the decoder moves pos, and the cursor is set from it afterwards.
int NextUtf8CodePoint(const char*& cursor, const char* end)
{
    const auto lead = static_cast<uint8_t>(*cursor++);
    if (lead < 0x80)
        return lead;
    const auto* pos = reinterpret_cast<const uint8_t*>(cursor);
    const uint32_t code = DecodeUTF8Sequence(lead, pos, reinterpret_cast<const uint8_t*>(end));
    cursor = reinterpret_cast<const char*>(pos);
    return static_cast<int>(code);
}

TFreetypeFont::TFreetypeFont() = default;

TFreetypeFont::TFreetypeFont(int lineHeight) : m_nLineHeight(lineHeight) {}

TFreetypeFont::TFreetypeFont(const std::string& path)
{
    wxString widePath;
    AssignUTF8(widePath, path.c_str());
    LoadFont(widePath, 30.0f, 0xFFFFFF, false, 0.0f, 0, false, wxPoint(0, 0));
}

TFreetypeFont::~TFreetypeFont()
{
    // The face goes before the file because it reads from the file's memory. A font that is not
    // loaded holds no file, since a failed LoadFont gives its reference back.
    if (m_bLoaded) {
        ReleaseFace();
        ReleaseFile();
    }
}

void TFreetypeFont::ReleaseFace()
{
    // A face outliving the library was freed with it.
    if (m_face && s_bFreetypeInitialised)
        FT_Done_Face(m_face);
    m_face = nullptr;
    m_bLoaded = false;
}

void TFreetypeFont::ReleaseFile()
{
    if (m_pFontFile)
        ReleaseFontFile(m_pFontFile);
    m_pFontFile = nullptr;
}

bool TFreetypeFont::LoadFont(const wxString& path, float size, uint32_t colour, bool border, float borderSize,
                             uint32_t borderColour, bool shadow, const wxPoint& shadowOffset)
{
    // The old face and file go before the checks, so a LoadFont that fails leaves the font
    // unloaded rather than with its former face.
    if (m_bLoaded)
        ReleaseFace();
    ReleaseFile();
    if (!s_bFreetypeInitialised)
        return false;
    if (!std::isfinite(size) || std::fabs(size) > kMaxFontSize) {
        LogAt(eLogError, u"Font size %f of font file '%s' is out of range", static_cast<double>(size),
              DisplayVirtualPath(path));
        return false;
    }

    // This has to follow ReleaseFile, which deletes the map when this font held the last file.
    if (!s_pFontFiles)
        s_pFontFiles = new std::map<std::u16string, TSharedFontFile*>;
    const auto found = s_pFontFiles->find(path);
    TSharedFontFile* record = nullptr;
    if (found != s_pFontFiles->end()) {
        record = found->second;
        ++record->refCount;
    } else {
        record = new TSharedFontFile;
        record->refCount = 1;
        // The record enters the map only once its file is open and not empty. On failure a map
        // created just for it is deleted again, so an empty map is not left behind.
        if (!OpenMemoryFile(record->file, path) || record->file.GetSize() <= 0) {
            delete record;
            if (s_pFontFiles->empty()) {
                delete s_pFontFiles;
                s_pFontFiles = nullptr;
            }
            return false;
        }
        (*s_pFontFiles)[path] = record;
    }
    m_pFontFile = record;
    m_nMaxAscent = 0;

    FT_Face face = nullptr;
    // FreeType does not copy the bytes, so the file must stay in memory as long as the face. That
    // is what this font's reference on the record ensures.
    if (FT_New_Memory_Face(s_library, record->file.GetData(), record->file.GetSize(), 0, &face) != 0) {
        ReleaseFile();
        return false;
    }
    m_face = face;
    m_bLoaded = true;
    m_page.Reset();

    m_colour = colour;
    m_borderColour = borderColour;
    m_bBorder = border;
    m_bShadow = shadow;
    // The glyph page measures a border below 0 as none; the stroker must see the same width.
    if (!std::isfinite(borderSize) || borderSize < 0.0f) {
        LogAt(eLogWarning, u"Border size %f of font file '%s' is no width; the border is left out",
              static_cast<double>(borderSize), DisplayVirtualPath(path));
        borderSize = 0.0f;
    }
    m_fBorderSize = borderSize;
    m_shadowOffset = shadowOffset;
    m_nLetterSpacing = 0;
    m_nSize = static_cast<int>(size);
    m_bMetricsFrozen = false;
    m_bOversizeLogged = false;

    // FreeType takes 1/64 units, and with both resolutions 0 it assumes 72 dpi, where a point is a
    // pixel. A size of 12.7 gives 812 units here, while m_nSize and the line height drop the
    // fraction and become 12.
    FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(static_cast<int>(size * 64.0f)), 0, 0);
    ResetPage();
    m_nLineHeight = m_nSize;
    return true;
}

void TFreetypeFont::ReleaseResources()
{
    ReleaseFace();
    ReleaseFile();
    m_glyphs.Clear();
    m_page.DeleteTexture();
    m_pFallback.reset();
}

void TFreetypeFont::ResetPage()
{
    static unsigned s_nPageGenerations = 0;
    // The counter is shared by all fonts and raised before use, so the first page gets 1 and
    // differs from the 0 in a fresh text cache.
    m_nPageGeneration = ++s_nPageGenerations;
    m_page.Reset();
    m_glyphs.Clear();
    // The fallback's records point into this page too.
    if (m_pFallback)
        m_pFallback->m_glyphs.Clear();
}

void TFreetypeFont::Update()
{
    if (!m_bLoaded)
        return;
    // For a 1024 x 1024 page the limit is 943718 texels. The flag matters as well, because a glyph
    // can find no room while the used area is still below that.
    const int limit =
        static_cast<int>(0.9 * static_cast<double>(m_nPageWidth) * static_cast<double>(m_nPageHeight));
    if (m_page.GetUsedArea() > limit || m_bAtlasFull) {
        m_bAtlasFull = false;
        ResetPage();
    }
}

const TFreetypeGlyph& TFreetypeFont::GetGlyph(int codePoint)
{
    if (!m_bLoaded)
        return s_emptyGlyph;
    // Rendering leaves a record in one of the two tables, so a second look finds it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const TFreetypeGlyph* own = m_glyphs.Find(codePoint))
            return *own;
        if (m_pFallback)
            if (const TFreetypeGlyph* other = m_pFallback->m_glyphs.Find(codePoint))
                return *other;
        RenderGlyph(codePoint, nullptr);
        if (codePoint == ' ') {
            if (TFreetypeGlyph* space = m_glyphs.Find(' '); space && space->advance == 0)
                // The letter spacing is any int of the game file: the advances saturate.
                space->advance = TruncateToInt(m_nSize / 4.2 + m_nLetterSpacing);
        } else if (codePoint == '\t') {
            // This recursion goes one level deep, as a space does not ask for another glyph. With
            // a space of 9 and a letter spacing of 2, a tab becomes 2 + 2 * 9 = 20.
            const int spaceAdvance = GetGlyph(' ').advance;
            if (TFreetypeGlyph* tab = m_glyphs.Find('\t')) {
                if (tab->advance == 0)
                    tab->advance = ClampToInt(int64_t{m_nLetterSpacing} + 2 * int64_t{spaceAdvance});
            } else {
                m_glyphs.Set('\t', {'\t', 0, 0, 0, 0, 0, 0,
                                    ClampToInt(int64_t{m_nLetterSpacing} + 2 * int64_t{spaceAdvance})});
            }
        }
    }
    return s_emptyGlyph;
}

int TFreetypeFont::GetTextWidth(const char* begin, const char* end)
{
    if (!m_bLoaded || begin > end)
        return 0;
    // Summed in 64 bits: the letter spacing of the project data can be any int.
    long long lineWidth = 0;
    long long maximum = 0;
    const long long spacing = m_nLetterSpacing;
    while (begin < end) {
        const int code = NextUtf8CodePoint(begin, end);
        const TFreetypeGlyph& g = GetGlyph(code);
        if (code == '\n') {
            maximum = std::max(maximum, lineWidth);
            lineWidth = g.advance + spacing;
        } else if (code == ' ' && g.advance == 0) {
            lineWidth = static_cast<long long>(m_nSize / 4.2 + static_cast<double>(spacing + lineWidth));
        } else {
            lineWidth += g.advance + spacing;
        }
    }
    // The last line has no line break to record it, so it is compared here: a maximum of 70 and a
    // last line of 55 give 70.
    return TruncateToInt(double(std::max(maximum, lineWidth)));
}

int TFreetypeFont::GetTextWidthString(const std::string& text)
{
    if (!m_bLoaded)
        return 0;
    return GetTextWidth(text.data(), text.data() + text.size());
}

int TFreetypeFont::GetFitPosition(const std::string& text, int start, int length, int maxWidth)
{
    if (maxWidth <= 0)
        return start;
    const int size = static_cast<int>(text.size());
    const int from = std::clamp(start, 0, size);
    const int to = std::clamp(start + length, from, size);
    const char* cursor = text.data() + from;
    const char* end = text.data() + to;
    int sum = 0;
    while (cursor < end) {
        const char* at = cursor;
        const int code = NextUtf8CodePoint(cursor, end);
        sum += GetGlyph(code).advance;
        // The answer is the byte where the character that no longer fits begins, so no sequence is
        // cut. With advances of 10, start 4 and maxWidth 25, the third ASCII character brings the
        // sum to 30 and the result is 6. A line break that ends the range is left out too.
        if (sum > maxWidth || (code == '\n' && cursor == end))
            return static_cast<int>(at - text.data());
    }
    return start + length;
}

int TFreetypeFont::GetPrefixWidth(const std::string& text, int start, int length, int n)
{
    if (n <= 0)
        return 0;
    const int size = static_cast<int>(text.size());
    const int from = std::clamp(start, 0, size);
    // The walk may take one byte past the range, never past the text.
    const int to = std::clamp(start + length + 1, from, size);
    const char* cursor = text.data() + from;
    const char* end = text.data() + to;
    int sum = 0;
    while (cursor < end) {
        sum += GetGlyph(NextUtf8CodePoint(cursor, end)).advance;
        // Tested after adding, so a character that begins within the n bytes counts whole: n = 1
        // on a two-byte character gives its full advance.
        if (cursor - (text.data() + from) >= n)
            break;
    }
    return sum;
}

void TFreetypeFont::LayoutNumberedLines(int y, int bottom, const std::vector<std::string>& lines,
                                        int lineCount, int* numberWidth, int* lastY)
{
    if (!m_bLoaded)
        return;
    int width = GetTextWidthString("0");
    std::string zeros = "00";
    // Builds as many zeros as lineCount has digits, but at least two: 5 gives 00, 100 gives 000
    // and 1000 gives 0000.
    for (long power = 10; power < lineCount; power *= 10)
        zeros += '0';
    width = std::max(width, GetTextWidthString(zeros));
    int sum = y;
    // With y 0, line height 30 and bottom 100, the sum runs 30, 60, 90, 120 and stops. If the
    // lines run out first, it stays at or above bottom: two lines give 60.
    for (size_t i = 0; i < lines.size(); ++i) {
        sum += m_nLineHeight;
        if (sum > bottom)
            break;
    }
    if (numberWidth)
        *numberWidth = width;
    if (lastY)
        *lastY = sum;
}
