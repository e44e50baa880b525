#pragma once
// Schema of the Fonts table: bitmap fonts (picture, letter rectangles, alphabet) and, since
// data version 171, TrueType fonts with outline and shadow.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kFontFields[] = {
    DataField(XmlId::FontSprite, eValueSprite, 23, -1),
    DataField(XmlId::FontLetters, eValueRectList, 1, -1),
    DataField(XmlId::FontAlphabet, eValueString, 23, -1),
    DataField(XmlId::FontLetterSpacing, eValueInt, 23, -1),
    DataField(XmlId::VerticalLetterSpacing, eValueInt, 42, -1),
    DataField(XmlId::FontSpaceWidth, eValueInt, 100, -1),
    DataField(XmlId::FontAutoLineBreak, eValueBool, 100, -1),
    DataField(XmlId::FontLineWidth, eValueInt, 100, -1),
    DataField(XmlId::FontKerning, eValueString, 138, -1),
    DataField(XmlId::FontTrueTypeFont, eValueBool, 171, -1),
    DataField(XmlId::FontFont, eValueLink, 171, -1),
    DataField(XmlId::FontTrueTypeFontPath, eValuePath, 171, -1),
    DataField(XmlId::FontSize, eValueFloat, 171, -1),
    DataField(XmlId::FontColor, eValueInt, 171, -1),
    DataField(XmlId::FontBorder, eValueBool, 171, -1),
    DataField(XmlId::FontBorderColor, eValueInt, 171, -1),
    DataField(XmlId::FontBorderSize, eValueFloat, 171, -1),
    DataField(XmlId::FontShadow, eValueBool, 171, -1),
    DataField(XmlId::FontShadowOffset, eValuePoint, 171, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineFontTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitFont(TGloamcrestObject* font);
