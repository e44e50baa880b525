/*
 * Loads a numbered skin and answers for its colours, faces and pictures. Load makes the skin
 * active, fills the shared style sheet from the skin's folder, takes colours and the GUI font from
 * its rules, and then lets ApplyXml pick the matching parts of the XML document. ReadUsedElement
 * turns those parts into named colours and faces, in document order. The style sheet, the default
 * font and the active skin are shared state, so loading one skin replaces what another had put
 * there.
 */
#include "guilib/skin.h"

#include <charconv>
#include <cstring>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxfile.h"
#include "datastruct/data.h"
#include "datastruct/xmlProjectReader.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "guilib/cssStyleSheet.h"
#include "guilib/textCache.h"
#include "platform/systemFonts.h"
#include "qjcommon/freetypeFont.h"

const char* const kGuiGlyphSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW!\u00a7$%&/()=?\u00df*+~#'";

namespace
{

// Not owned: Load sets it, and the destructor clears it if it still points to the skin being
// destroyed.
Skin* s_pActiveSkin = nullptr;

wxString& SkinsRoot()
{
    // Built on the first call, so it can be used whatever the order in which other static objects
    // are set up.
    static wxString s_root;
    return s_root;
}

/// The folder of skin n under the skins root, engine form, ending with a separator.
wxString SkinFolder(int n) { return NormalizedPath(SkinsRoot() + u"/skins/" + FromUTF8(std::to_string(n)) + u"/"); }

const XmlAttribute* NthSkinAttribute(const XmlNode* element, int index)
{
    // Index 0 is the first attribute; null when the element has too few.
    const XmlAttribute* attribute = element->first_attribute();
    for (int i = 0; attribute && i < index; ++i)
        attribute = attribute->next_attribute();
    return attribute;
}

bool SkinNameIs(const XmlAttribute* attribute, const char* name)
{
    return attribute && std::strcmp(attribute->name(), name) == 0;
}

/// The first declaration of an attribute in a query's answer, or null.
const CssDeclaration* FindSkinDeclaration(const std::vector<CssDeclaration>& list, CssAttribute attribute)
{
    for (const CssDeclaration& d : list)
        if (d.m_attribute == attribute)
            return &d;
    return nullptr;
}

std::vector<CssDeclaration> QuerySkinRule(const char* name)
{
    return GetStyleSheet().Query({CssSelector{name, eCssStateNone}});
}

} // namespace

Skin* GetActiveSkin() { return s_pActiveSkin; }

const wxString& GetSkinsRoot() { return SkinsRoot(); }

std::string ReadAttribute(const XmlNode* element, const char* name)
{
    const XmlAttribute* attribute = element ? element->first_attribute(name) : nullptr;
    // A missing element, a missing attribute and an empty value all give an empty string; callers
    // that must tell them apart test first_attribute themselves.
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

int ReadIntAttribute(const XmlNode* element, const char* name, int fallback)
{
    const XmlAttribute* attribute = element ? element->first_attribute(name) : nullptr;
    // The fallback stands in only for a missing element or attribute; text that is present goes
    // through StrToInt, whatever it holds.
    return attribute ? StrToInt(attribute->value(), attribute->value() + attribute->value_size()) : fallback;
}

Skin::Skin() = default;

Skin::~Skin()
{
    // Another skin may have been loaded since, and it must stay active when this one goes.
    if (s_pActiveSkin == this)
        s_pActiveSkin = nullptr;
}

uint32_t Skin::GetNamedColour(const std::string& name) const
{
    const uint32_t* found = m_namedColours.FindPtr(name);
    // An unknown name gives 0, the same as a stored colour of 0.
    return found ? *found : 0;
}

uint32_t Skin::GetScriptColour(const std::string& name) const
{
    const uint32_t* found = m_scriptColours.FindPtr(name);
    return found ? *found : 0;
}

// Accepts #rgb, #rrggbb or a name already in m_namedColours; the fallback is for names not found.
// The result has red in the lowest byte: #1a2b3c becomes 0x3C2B1A. The short form doubles each
// digit, so #f80 is read as ff8800 and becomes 0x0088FF. Text with # and another length is looked
// up as a name.
uint32_t Skin::ParseColour(const std::string& text, uint32_t fallback) const
{
    if (!text.empty() && text[0] == '#' && (text.size() == 4 || text.size() == 7)) {
        std::string digits = text.substr(1);
        if (digits.size() == 3)
            digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
        uint32_t v = 0;
        // v keeps its 0 when the first digit is not hexadecimal, so such text gives 0 and not the
        // fallback.
        std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    }
    const uint32_t* named = m_namedColours.FindPtr(text);
    return named ? *named : fallback;
}

uint32_t Skin::ReadColourText(const XmlNode* element, uint32_t fallback) const
{
    return element ? ParseColour(std::string(element->value(), element->value_size()), fallback) : fallback;
}

uint32_t Skin::ReadColourAttribute(const XmlNode* element, const char* name, uint32_t fallback) const
{
    return ReadColourValue(element ? element->first_attribute(name) : nullptr, fallback);
}

uint32_t Skin::ReadColourValue(const XmlAttribute* attribute, uint32_t fallback) const
{
    return attribute ? ParseColour(std::string(attribute->value(), attribute->value_size()), fallback) : fallback;
}

Rect Skin::ReadRect(const XmlNode* element)
{
    if (!element)
        return {};
    // An element without w or h gives -1 for them, while a missing element gives an empty Rect.
    return {static_cast<float>(ReadIntAttribute(element, "x", 0)), static_cast<float>(ReadIntAttribute(element, "y", 0)),
            static_cast<float>(ReadIntAttribute(element, "w", -1)),
            static_cast<float>(ReadIntAttribute(element, "h", -1))};
}

void Skin::ParseFace(const XmlNode* element, const std::string& picturePath)
{
    if (!picturePath.empty()) {
        // The skin holds each sheet once, so its texture stays in the sprite cache while the skin lives.
        std::unique_ptr<TPictureIO>& sheet = m_sheets[picturePath];
        // Several faces may name the same sheet; only the first one loads it.
        if (!sheet) {
            sheet = std::make_unique<TPictureIO>();
            sheet->Load(NormalizedPath(FromUTF8(picturePath)), 0);
        }
    }
    // The order of attributes matters: the kind of face is the name of the second attribute, or of
    // the one after it when the second is "name". In both name, solid and src, name, solid the
    // kind is solid, and its value holds the colour.
    const XmlAttribute* type = NthSkinAttribute(element, 1);
    if (SkinNameIs(type, "name"))
        type = type->next_attribute();
    const XmlAttribute* name = element->first_attribute("name");
    if (!type || !name) {
        LogAt(eLogError, u"skinxml: malformed face node");
        return;
    }
    const std::string typeName = type->name();
    const std::string faceName(name->value(), name->value_size());
    if (typeName == "x" || typeName == "w") {
        auto face = std::make_unique<SkinFaceSprite>();
        face->m_name = faceName;
        face->m_source = ReadRect(element);
        // A face without an innerrect element gets the empty Rect.
        face->m_inner = ReadRect(element->first_node("innerrect"));
        face->m_tint = ReadColourAttribute(element, "color", 0xFFFFFF);
        face->m_picturePath = picturePath;
        m_faces.push_back(std::move(face));
        return;
    }
    if (typeName != "solid" && typeName != "gradient") {
        if (GetLogLevel() >= eLogInfo)
            LogMessageUTF8(u"%s face type unrecognized", typeName.c_str());
        return;
    }
    auto face = std::make_unique<SkinFaceGradient>();
    face->m_name = faceName;
    if (typeName == "solid") {
        face->m_solid = true;
        face->m_solidColour = ReadColourValue(type, 0);
    } else {
        face->m_gradient = true;
        const std::string value(type->value(), type->value_size());
        size_t start = 0;
        while (true) {
            const size_t comma = value.find(',', start);
            // Splits at commas: "#fff,#000" gives two colours. Without a comma left, the substring
            // runs to the end of the text and the loop ends after it, so even a single colour
            // makes a list of one.
            face->m_gradientColours.push_back(ParseColour(value.substr(start, comma - start), 0));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    // Only attributes after the one that names the kind are read as lines and outlines.
    for (const XmlAttribute* a = type->next_attribute(); a; a = a->next_attribute()) {
        const std::string attributeName = a->name();
        if (attributeName == "outline") {
            face->m_outline = true;
            face->m_outlineColour = ReadColourValue(a, 0);
        } else if (attributeName == "topline") {
            face->m_topLine = true;
            face->m_topLineColour = ReadColourValue(a, 0);
        } else if (attributeName == "bottomline") {
            face->m_bottomLine = true;
            face->m_bottomLineColour = ReadColourValue(a, 0);
        } else if (GetLogLevel() >= eLogInfo) {
            LogMessageUTF8(u"%s unrecognized", attributeName.c_str());
        }
    }
    m_faces.push_back(std::move(face));
}

void Skin::Load(const std::string& xmlPath, int n)
{
    // The working directory becomes the root only when none is set; later loads keep it.
    if (SkinsRoot().empty())
        SkinsRoot() = GetCwd();
    // Set before the font is looked up, since the path of a font in the skin folder is built
    // through the active skin. It stays set when the XML cannot be used.
    s_pActiveSkin = this;
    const wxString folder = SkinFolder(n);
    m_folder = ToUTF8(folder);

    CssStyleSheet& sheet = GetStyleSheet();
    sheet.Clear();
    sheet.Parse(ReadFileToString(ResolveSystemPath(folder + u"skin.css")));
    for (CssRule& rule : sheet.GetRules())
        for (CssDeclaration& declaration : rule.m_declarations)
            if (declaration.m_attribute == eCssBackgroundImage)
                for (CssValue& value : declaration.m_values)
                    if (value.m_kind == eCssUrl)
                        value.m_text = ToUTF8(NormalizedPath(folder + FromUTF8(value.m_text)));

    // What an earlier load left goes before anything new is read. Faces are appended to m_faces,
    // so a second load would otherwise list them twice.
    TextCache::InvalidateAll();
    m_namedColours.Clear();
    m_scriptColours.Clear();
    m_faces.clear();
    TFreetypeFont& font = GetGuiDefaultFont();
    font.ReleaseResources();

    for (const CssDeclaration& d : QuerySkinRule("script")) {
        // An entry is a declaration with an unknown attribute: its first value is the colour's
        // name, its second the colour, 0 when missing. A repeated name takes the last value.
        if (d.m_attribute == eCssUnknown && !d.m_values.empty())
            m_scriptColours[d.m_values[0].m_text] = d.m_values.size() > 1 ? d.m_values[1].m_colour : 0;
        else if (d.m_attribute == eCssBackgroundColor)
            m_scriptColours["background"] = d.m_values.empty() ? 0 : d.m_values[0].m_colour;
    }
    // Filled before the XML is applied, so a color element of the same name replaces the value
    // from the rule.
    for (const CssDeclaration& d : QuerySkinRule("actionparts"))
        if (d.m_attribute == eCssUnknown && !d.m_values.empty())
            m_namedColours[d.m_values[0].m_text] = d.m_values.size() > 1 ? d.m_values[1].m_colour : 0;
    const std::vector<CssDeclaration> global = QuerySkinRule("global");
    const CssDeclaration* family = FindSkinDeclaration(global, eCssFontFamily);
    const CssDeclaration* size = FindSkinDeclaration(global, eCssFontSize);
    const std::string familyName = family && !family->m_values.empty() ? family->m_values[0].m_text : std::string();
    const float fontSize = size && !size->m_values.empty() ? static_cast<float>(size->m_values[0].m_number) : 12.0f;

    std::string fontPath;
    // A family containing ".ttf" is a file in the skin's folder; other names are looked up among
    // the system fonts, with Arial when none is given. The size falls back to 12.
    if (familyName.find(".ttf") != std::string::npos)
        fontPath = (s_pActiveSkin ? s_pActiveSkin->GetFolder() : std::string()) + familyName;
    else
        fontPath = FindSystemFontFile(familyName.empty() ? "Arial" : familyName);
    font.LoadFont(FromUTF8(fontPath), fontSize, 0xFFFFFF, false, 10.0f, 0xFF0000, false, wxPoint(1, 1));
    font.SetSubpixelMode(true);
    font.SetSubpixelBackground(0xFFFFFF);
    // The width returned is not needed: the call is there to measure the glyph set before the
    // metrics are frozen.
    font.GetTextWidthString(kGuiGlyphSet);
    font.FreezeMetrics();

    // The document is read once and kept. A later Load on the same skin applies it again and does
    // not look at xmlPath.
    if (!m_document) {
        const std::string systemPath = ResolveSystemPath(NormalizedPath(FromUTF8(xmlPath)));
        // The parser descends once per nested element: a file nested without end would exhaust the stack.
        if (!IsXMLNestingWithin(ReadFileToString(systemPath).c_str(), kMaxXMLDepth)) {
            LogAt(eLogError, u"skinxml: %s nests elements deeper than %d levels", FromSystemPath(systemPath),
                  kMaxXMLDepth);
            return;
        }
        m_document = LoadXMLFile(systemPath.c_str());
    }
    // Without a document the style sheet, rule colours and font set above stay in use, and the
    // skin has no faces.
    if (!m_document)
        return;
    ApplyXml();
}

void Skin::ApplyXml()
{
    const XmlNode* root = m_document->first_node();
    if (!root || std::strcmp(root->name(), "plist") != 0)
        return;
    const std::string number = std::to_string(m_skinNumber);
    // Name of the part wanted next. A used element may name one in its "part" attribute, and that
    // part may name another: skin to a, a to b, b are all read. The walk goes forward only, so a
    // part must stand after the element that names it. An element without the attribute leaves the
    // name as it was.
    std::string part;
    for (const XmlNode* child = root->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        bool used = false;
        if (std::strcmp(child->name(), "skin") == 0) {
            const XmlAttribute* id = child->first_attribute("id");
            used = id && std::string_view(id->value(), id->value_size()).starts_with(number);
        } else if (std::strcmp(child->name(), "part") == 0) {
            const XmlAttribute* name = child->first_attribute("name");
            used = name && !part.empty() && part == std::string_view(name->value(), name->value_size());
        }
        if (!used)
            continue;
        if (const XmlAttribute* next = child->first_attribute("part"))
            part.assign(next->value(), next->value_size());
        ReadUsedElement(child);
    }
}

void Skin::ReadUsedElement(const XmlNode* element)
{
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name = child->name();
        if (name == "color") {
            // Stored at once, so colours and faces further down can use the name; an element above
            // this one cannot.
            m_namedColours[ReadAttribute(child, "name")] = ReadColourText(child, 0);
        } else if (name == "sprite") {
            const std::string source = ReadAttribute(child, "src");
            // A sprite with a name is a face itself; its face children are read as well and share
            // its picture.
            if (child->first_attribute("name"))
                ParseFace(child, source);
            for (const XmlNode* face = child->first_node("face"); face; face = face->next_sibling("face"))
                ParseFace(face, source);
        } else if (name == "face") {
            // No picture path here, so ParseFace loads no sheet.
            ParseFace(child, std::string());
        }
    }
}

void Skin::DrawPicture(Vec2 point, const std::string& fileName, uint32_t tint)
{
    // Pictures are kept by file name, so repeated drawing loads each one once.
    std::unique_ptr<TPictureIO>& slot = m_pictures[fileName];
    if (!slot) {
        slot = std::make_unique<TPictureIO>();
        slot->Load(NormalizedPath(FromUTF8(m_folder + fileName)), 0);
    }
    TPictureIO& picture = *slot;
    // When the picture is not ready nothing is drawn, but the slot stays, and the next call tries
    // again without a new Load. The size is read only after this test.
    if (!picture.WaitForPreload(false))
        return;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, picture.GetWidth(), picture.GetHeight());
    draw.destination = {point.x, point.y, float(picture.GetWidth()), float(picture.GetHeight())};
    draw.colour = tint;
    renderer->DrawSprite(picture.GetSprite(), draw);
}
