#pragma once
// A skin: the style sheet "skin.css" of a numbered skin folder, which styles every
// widget through the process-wide style sheet, and an optional XML description of
// named colours and drawable faces. Loading a skin also loads the toolkit's default
// font and marks every text cache stale. The toolkit's thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/hashtable.h"
#include "baselib/xmlCommon.h"
#include "guilib/component.h"
#include "guilib/skinFace.h"

class TPictureIO;

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

class Skin
{
  public:
    Skin();
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    /// Loads skin n: its style sheet from "skins/n/" under the skins root, the default font, and
    /// (read once) the XML description at xmlPath (UTF-8). Makes this skin the active one.
    void Load(const std::string& xmlPath, int n);

    /// The named colour, or 0.
    uint32_t GetNamedColour(const std::string& name) const;
    uint32_t GetScriptColour(const std::string& name) const;
    void SetScriptColour(const std::string& name, uint32_t colour) { m_scriptColours[name] = colour; }
    int GetSkinNumber() const { return m_skinNumber; }
    void SetSkinNumber(int n) { m_skinNumber = n; }
    uint32_t GetTextColour() const { return m_textColour; }
    /// The folder of the skin's files (UTF-8, ending with a separator; empty before a load).
    const std::string& GetFolder() const { return m_folder; }
    const std::vector<std::unique_ptr<SkinFace>>& GetFaces() const { return m_faces; }

    /// Draws a picture of the skin's folder at its natural size with a tint.
    void DrawPicture(Vec2 point, const std::string& fileName, uint32_t tint);

    /// "#rgb" or "#rrggbb" as 0x00BBGGRR, else a named colour, else the default.
    uint32_t ParseColour(const std::string& text, uint32_t fallback) const;
    uint32_t ReadColourText(const XmlNode* element, uint32_t fallback) const;
    uint32_t ReadColourAttribute(const XmlNode* element, const char* name, uint32_t fallback) const;
    uint32_t ReadColourValue(const XmlAttribute* attribute, uint32_t fallback) const;
    /// The rectangle of the attributes "x", "y", "w", "h" (0, 0, -1, -1 when missing; all 0 without element).
    static Rect ReadRect(const XmlNode* element);
    /// Reads a face or named sprite element (with the sprite sheet's path) and appends the face.
    void ParseFace(const XmlNode* element, const std::string& picturePath);

  private:
    void ApplyXml();
    void ReadUsedElement(const XmlNode* element);

    std::string m_folder;
    THashTable<std::unique_ptr<TPictureIO>> m_pictures{128};
    THashTable<std::unique_ptr<TPictureIO>> m_sheets{64}; ///< sprite sheets of the faces, by path
    THashTable<uint32_t> m_namedColours{64};
    THashTable<uint32_t> m_scriptColours{64};
    std::vector<std::unique_ptr<SkinFace>> m_faces;
    std::unique_ptr<TXMLDocument> m_document;
    int m_skinNumber = 0;
    uint32_t m_textColour = 0xFFFFFF;
};

/// The attribute's value, "" when absent.
std::string ReadAttribute(const XmlNode* element, const char* name);
/// The attribute's decimal value, the default when absent.
int ReadIntAttribute(const XmlNode* element, const char* name, int fallback);

/// The skin loaded last (null before any load or after it is destroyed).
Skin* GetActiveSkin();
/// The folder the skin folders live under; the current directory at the first load.
const wxString& GetSkinsRoot();
/// The characters measured into the default font's atlas when a skin loads.
extern const char* const kGuiGlyphSet;
