#pragma once
// Fonts rows and font pictures for tests: bitmap fonts whose letters sit side by side
// in one row of cells, TrueType fonts on a file, RGBA font pictures written as PNG with
// an opaque block inside each cell (so the atlas build has borders to trim), and the
// fixture of font tests: a game, a recording renderer with batches, a paint control and
// the font manager.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "baselib/sprite.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/textMatrix.h"
#include "qjcommon/cfont.h"
#include "qjcommon/fontManager.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

/// A Fonts row of a bitmap font: letter i at (i x cellWidth, 0), cellWidth x cellHeight.
inline TZorObjRef MakeBitmapFontRow(TGloamcrestGame& game, const char* name, const std::u16string& alphabet,
                                    int letters, int cellWidth, int cellHeight)
{
    TZorObjRef font = game.CreateObject(eFonts, TZorObjRef(), -1);
    font.SetName(TUTF8String(name));
    std::vector<wxRect> rects;
    for (int i = 0; i < letters; ++i)
        rects.emplace_back(i * cellWidth, 0, cellWidth, cellHeight);
    font.SetRects(XmlId::FontLetters, rects, 0);
    font.SetString(XmlId::FontAlphabet, wxString(alphabet), 0);
    return font;
}

/// A Fonts row of a TrueType font on a file.
inline TZorObjRef MakeTrueTypeFontRow(TGloamcrestGame& game, const char* name, const std::u16string& path,
                                      float size)
{
    TZorObjRef font = game.CreateObject(eFonts, TZorObjRef(), -1);
    font.SetName(TUTF8String(name));
    font.SetBool(XmlId::FontTrueTypeFont, true, 2);
    font.SetPath(XmlId::FontTrueTypeFontPath, wxString(path), 2);
    font.SetFloat(XmlId::FontSize, size, 2);
    font.SetBool(XmlId::FontBorder, false, 2);
    font.SetBool(XmlId::FontShadow, false, 2);
    return font;
}

/// The sprite value of a picture file, with alpha transparency.
inline TSprite PictureSprite(const std::string& path)
{
    TSprite sprite;
    sprite.SetName(TUTF8String("letters"));
    sprite.SetPath(TUTF8String(path.c_str()));
    return sprite;
}

/// Writes a picture of count cells of cellWidth x cellHeight, transparent but for an opaque
/// block at (inset.x, inset.y) of blockWidth x blockHeight in each cell; cell i has colour i
/// of colours (0x00BBGGRR, cycled). Shaded blocks darken row by row and brighten their
/// empty channels column by column, so that a misplaced row or column shows.
inline bool WriteFontPicture(const std::string& path, int count, int cellWidth, int cellHeight,
                             const wxPoint& inset, int blockWidth, int blockHeight,
                             const std::vector<uint32_t>& colours, bool shaded = false)
{
    const int width = count * cellWidth;
    std::vector<uint8_t> pixels(size_t(width) * size_t(cellHeight) * 4, 0);
    for (int i = 0; i < count; ++i) {
        const uint32_t colour = colours[size_t(i) % colours.size()];
        for (int y = inset.y; y < inset.y + blockHeight; ++y)
            for (int x = inset.x; x < inset.x + blockWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(i * cellWidth + x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    const int value = int((colour >> (8 * c)) & 0xFF);
                    p[c] = uint8_t(!shaded ? value : value ? value - 10 * (y - inset.y) : 12 * (x - inset.x));
                }
                p[3] = 255;
            }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(cellHeight);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr);
}

/// Records batches and sprite draws in order, with a render screen of 1920 x 1080.
class TFontRenderer : public TRecordingRenderer
{
  public:
    TFontRenderer() { m_renderSize = wxSize(1920, 1080); }
    void BeginBatch() override { calls.push_back("begin"); }
    void EndBatch() override { calls.push_back("end"); }
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        calls.push_back("draw");
        TRecordingRenderer::DrawSprite(sprite, draw);
    }
    /// Left and top edges of the recorded draws.
    std::vector<std::pair<int, int>> Corners() const
    {
        std::vector<std::pair<int, int>> out;
        for (const TSpriteDraw& d : draws)
            out.push_back({int(d.destination.x), int(d.destination.y)});
        return out;
    }
    void Clear()
    {
        calls.clear();
        draws.clear();
        drawnSprites.clear();
    }
    std::vector<std::string> calls;
};

/// Game, renderer, paint control and font manager of a font test.
class FontTest : public ::testing::Test
{
  protected:
    FontTest()
    {
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
        control.Init(1920, 1080);
        TPaintControl::SetCurrent(&control);
    }
    ~FontTest() override
    {
        TPaintControl::SetCurrent(nullptr);
        SetPaintingScene(false);
        GetTextMatrix().clear();
        SetScaleTextByMatrix(false);
        SetPlayerMode(m_bPlayerMode);
    }

    /// A bitmap font: letters of 10 x 20 for alphabet, spacing 0, space 10, line spacing 3.
    TZorObjRef MeasureFont(const char* name = "measure")
    {
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyz";
        TZorObjRef font = MakeBitmapFontRow(game, name, alphabet, int(alphabet.size()), 10, 20);
        font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        return font;
    }
    /// The manager's font of a row, added now.
    TCFont* Add(const TZorObjRef& row)
    {
        TZorObjList list;
        list.AddRef(row);
        manager.AddFonts(list);
        return manager.FindFont(row);
    }
    /// A drawing font on a picture of cells 16 x 20, each with an opaque 10 x 14 block at (3, 4).
    TZorObjRef PictureFont(const std::u16string& alphabet, const char* name = "picture")
    {
        const std::string path = folder / (std::string(name) + ".png");
        EXPECT_TRUE(WriteFontPicture(path, int(alphabet.size()), 16, 20, wxPoint(3, 4), 10, 14,
                                     {0x0000FF, 0x00FF00, 0xFF0000}));
        TZorObjRef font = MakeBitmapFontRow(game, name, alphabet, int(alphabet.size()), 16, 20);
        font.SetSprite(XmlId::FontSprite, PictureSprite(path), 2);
        font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        font.SetInt(XmlId::FontSpaceWidth, 16, 2);
        return font;
    }

    TGloamcrestGame game;
    TTempDir folder;
    TFontRenderer renderer;
    TPaintControl control;
    TFontManager manager;
    bool m_bPlayerMode = false;
};
