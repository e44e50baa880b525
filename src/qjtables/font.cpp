/*
 * Gives the Fonts table its layout and the start values of new rows. DefineFontTypes registers
 * InitFont as the init callback and passes no update callback, so nothing here adjusts a font
 * after it was read from project data.
 */
#include "qjtables/font.h"

#include "qjtables/schema.h"

namespace {

// Fields without an entry, such as FontSprite, FontLetters and FontKerning, are not written by
// InitFont.
constexpr TFieldDefault kFontDefaults[] = {
    BoolDefault(XmlId::FontTrueTypeFont, false),
    FloatDefault(XmlId::FontSize, 12.0f),
    IntDefault(XmlId::FontColor, 0xFFFFFF),
    BoolDefault(XmlId::FontBorder, true),
    IntDefault(XmlId::FontBorderColor, 0),
    FloatDefault(XmlId::FontBorderSize, 2.0f),
    BoolDefault(XmlId::FontShadow, true),
    PointDefault(XmlId::FontShadowOffset, 1, 1),
    StringDefault(XmlId::FontAlphabet, u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
    IntDefault(XmlId::FontLetterSpacing, -4),
    IntDefault(XmlId::VerticalLetterSpacing, 3),
    IntDefault(XmlId::FontSpaceWidth, 10),
    BoolDefault(XmlId::FontAutoLineBreak, false),
    IntDefault(XmlId::FontLineWidth, 100),
};

} // namespace

void DefineFontTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eFonts), kFontFields, dataVersion, projectVersion, InitFont,
                      nullptr);
}

void InitFont(TGloamcrestObject* font)
{
    WriteDefaults(font, kFontDefaults, 1);
}
