// Writes the seed corpora of the fuzz targets from the program's own writers:
//   ninja -C build/fuzz fuzz_make_corpus && build/fuzz/tests/fuzz/fuzz_make_corpus tests/fuzz/corpus
// Seeds are small valid (and a few nearly valid) inputs; the fuzzers mutate from
// them. Existing files of the same name are replaced, others (regression inputs) kept.
// Also writes tests/fuzz/xmlproject.dict, gameload.dict and savegamelua.dict (the game's XML names) and,
// when the tree has the sample game, its XML and binary forms as seeds of the project
// readers and of the game loading, with savegames the engine writes over it; and
// (make_corpus_media.cpp) the seeds of the sound, font and savegame-script targets.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/binaryProjectWriter.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "graphicslib/pngfiles.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/composedwriter.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

/// In make_corpus_xml.cpp: reads a game's XML file (UTF-8 path) into game; false when it fails.
bool ReadGameXml(TGloamcrestGame& game, const std::string& path);
/// In make_corpus_media.cpp: the seeds of sound, font and savegamelua (the last only with a game).
bool MakeMediaSeeds(const std::filesystem::path& root, const std::filesystem::path& temp, TGloamcrestGame* game);

namespace
{

namespace fs = std::filesystem;

fs::path s_root;

bool Save(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path folder = s_root / target;
    fs::create_directories(folder);
    FILE* file = std::fopen((folder / name).c_str(), "wb");
    if (!file)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool Save(const std::string& target, const std::string& name, const std::string& text)
{
    return Save(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

/// A small picture-like file: a PNG signature, a header chunk and some text.
std::vector<uint8_t> PictureBytes()
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0,    0,   0,   32,  0,    0,    0,    16, 8, 6, 0, 0,  0};
    for (int i = 0; i < 40; ++i)
        bytes.push_back(uint8_t(i * 7));
    return bytes;
}

std::vector<uint8_t> TextBytes(int repeat)
{
    std::string text;
    for (int i = 0; i < repeat; ++i)
        text += "<row id=\"" + std::to_string(i) + "\">Gloamcrest \xC3\xA4\xE2\x82\xAC</row>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool MakeComposed(const TTempDir& temp)
{
    const std::string picture = temp / "title.png";
    const std::string script = temp / "script.lua";
    if (!WriteFile(picture, PictureBytes()) || !WriteFile(script, TextBytes(6)))
        return false;

    struct TCase {
        const char* m_name;
        const char16_t* m_password;
        std::vector<uint32_t> m_flags; ///< one member each; odd members come from buffers
    };
    const TCase cases[] = {
        {"seed-empty", u"", {}},
        {"seed-plain", u"", {0, 0}},
        {"seed-flags", u"", {CONTENTFLAG_COMPRESSED, CONTENTFLAG_ENCRYPTED_PICTURE_HEADER, CONTENTFLAG_CHUNKED}},
        {"seed-password",
         u"ZorPass\u00e4",
         {CONTENTFLAG_ENCRYPTED, CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED, CONTENTFLAG_ENCRYPTED_HEADER,
          CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, CONTENTFLAG_ENCRYPTED_PICTURE_HEADER}},
    };
    for (const TCase& item : cases) {
        std::vector<TMemoryBuffer> buffers(item.m_flags.size());
        std::vector<TTestMember> members;
        for (size_t i = 0; i < item.m_flags.size(); ++i) {
            TTestMember member;
            member.m_iFlags = item.m_flags[i];
            const bool fromBuffer = (i % 2 == 1) && !(member.m_iFlags & (CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED_HEADER | CONTENTFLAG_ENCRYPTED_PICTURE_HEADER));
            if (fromBuffer) {
                const std::vector<uint8_t> bytes = TextBytes(2);
                buffers[i].Append(bytes.data(), uint32_t(bytes.size()));
                member.m_source = u"buffer";
                member.m_pBuffer = &buffers[i];
            } else {
                member.m_source = FromUTF8(member.m_iFlags & CONTENTFLAG_ENCRYPTED_PICTURE_HEADER ? picture : script);
            }
            members.push_back(member);
        }
        const std::string path = temp / "out.zor";
        std::vector<TComposedEntry> entries;
        if (!WriteTestContainer(FromUTF8(path), item.m_password, members, entries))
            return false;
        if (!Save("composed", item.m_name, ReadBytes(path)))
            return false;
    }
    // Nearly valid: a cut directory and a member beyond the end.
    std::vector<uint8_t> plain = ReadBytes(s_root / "composed" / "seed-plain");
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + std::min<size_t>(plain.size(), 20));
    return Save("composed", "seed-cut-directory", cut) &&
           Save("composed", "seed-short", std::vector<uint8_t>{'Z', 'O', 'R', '3', 0, 0});
}

bool MakeChunked(const TTempDir& temp)
{
    const std::string source = temp / "source.txt";
    if (!WriteFile(source, TextBytes(20)))
        return false;
    // option byte: bit 0 scrambled, bit 1 four bytes after the window, bits 2-5 bytes before it.
    const struct {
        const char* m_name;
        uint8_t m_options;
        uint32_t m_flags;
    } cases[] = {
        {"seed-plain", 0x00, CONTENTFLAG_CHUNKED},
        {"seed-scrambled", 0x01, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED},
        {"seed-window", 0x0A, CONTENTFLAG_CHUNKED},
    };
    for (const auto& item : cases) {
        const std::string path = temp / "chunks.bin";
        TFile out;
        uint32_t stored = 0;
        if (!out.Create(FromUTF8(path)))
            return false;
        std::vector<uint8_t> bytes(1, item.m_options);
        const int before = (item.m_options >> 2) & 15;
        for (int i = 0; i < before; ++i) {
            uint8_t junk = uint8_t(0xC0 + i);
            TMemoryBuffer one;
            one.Append(&junk, 1);
            out.WriteBuffer(one);
        }
        if (!out.PasteFile(FromUTF8(source), u"secret", item.m_flags, stored))
            return false;
        if (item.m_options & 2) {
            TMemoryBuffer tail;
            tail.Append("TAIL", 4);
            out.WriteBuffer(tail);
        }
        out.Close();
        const std::vector<uint8_t> body = ReadBytes(path);
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (!Save("chunked", item.m_name, bytes))
            return false;
    }
    return true;
}

uint32_t LittleWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

/// The same binary project with its data block stored uncompressed; empty when it does not inflate.
std::vector<uint8_t> StoredForm(const std::vector<uint8_t>& file)
{
    if (file.size() < kBinaryHeaderLength)
        return {};
    const uint32_t dataLength = LittleWord(file, 8);
    std::vector<uint8_t> data(dataLength);
    uLongf length = dataLength;
    if (uncompress(data.data(), &length, file.data() + kBinaryHeaderLength,
                   uLong(file.size() - kBinaryHeaderLength)) != Z_OK ||
        length != dataLength)
        return {};
    std::vector<uint8_t> out(file.begin(), file.begin() + kBinaryHeaderLength);
    out[12] = out[8], out[13] = out[9], out[14] = out[10], out[15] = out[11];
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> WithOptions(uint8_t options, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(1, options);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

/// The sample game's project file, when the tree has one.
fs::path SampleGamePath()
{
    return s_root.parent_path().parent_path().parent_path() / "games" / "sample" / "sample.xml";
}

bool MakeBinaryProjects(const TTempDir& temp)
{
    // A new game: the game object, its loading screen, language and interface classes.
    SetPlayerMode(true);
    TGloamcrestGame game;
    const std::string project = temp / "game.krb";
    const std::string savegame = temp / "save.krb";
    if (!WriteBinary(game, FromUTF8(project), nullptr, 0, nullptr) ||
        !WriteBinary(game, FromUTF8(savegame), nullptr, 1, nullptr))
        return false;
    const std::vector<uint8_t> projectBytes = ReadBytes(project);
    const std::vector<uint8_t> savegameBytes = ReadBytes(savegame);
    const std::vector<uint8_t> projectStored = StoredForm(projectBytes);
    const std::vector<uint8_t> savegameStored = StoredForm(savegameBytes);
    if (projectStored.empty() || savegameStored.empty())
        return false;
    // The sample game in the binary form, read from its XML file.
    const fs::path sample = SampleGamePath();
    if (fs::exists(sample)) {
        TGloamcrestGame sampleGame;
        const std::string samplePath = temp / "sample.krb";
        if (!ReadGameXml(sampleGame, sample.string()) ||
            !WriteBinary(sampleGame, FromUTF8(samplePath), nullptr, 0, nullptr) ||
            !Save("binaryproject", "seed-sample", WithOptions(1, ReadBytes(samplePath))))
            return false;
    }
    // option byte: bits 0-1 the loading (0 load, 1 preload and complete, 2 preload, 3 twice), bit 2 savegame.
    return Save("binaryproject", "seed-project", WithOptions(0, projectBytes)) &&
           Save("binaryproject", "seed-project-preload", WithOptions(1, projectBytes)) &&
           Save("binaryproject", "seed-project-stored", WithOptions(0, projectStored)) &&
           Save("binaryproject", "seed-savegame", WithOptions(4, savegameBytes)) &&
           Save("binaryproject", "seed-savegame-stored", WithOptions(7, savegameStored));
}

// ---------------------------------------------------------------------------
// XML projects in the game's schema

/// Root elements of a project file and of an XML savegame (the reader's kXMLRoot* ids; its
/// header cannot join the binary reader's in one file).
constexpr int kProjectRoot = XmlId::GloamcrestAdventure;
constexpr int kSavegameRoot = 33;

std::string Name(int id)
{
    return GetXMLNameUTF8(id);
}

/// One field of a row in the XML form: simple values as attributes of the row, the others
/// as child elements.
void AppendField(const TType& type, std::string& attributes, std::string& children)
{
    const std::string name = Name(type.GetFieldId());
    const std::string table = std::to_string(type.GetLinkTable());
    switch (type.GetValueType()) {
    case eValueBool:
        attributes += " " + name + "=\"T\"";
        break;
    case eValueInt:
        attributes += " " + name + "=\"-12\"";
        break;
    case eValueString:
        attributes += " " + name + "=\"h&#233;llo &amp; &lt;x&gt;\"";
        break;
    case eValuePath:
        attributes += " " + name + "=\"pics\\one.png\"";
        break;
    case eValueFloat:
        attributes += " " + name + "=\"1.5\"";
        break;
    case eValueRectList:
        children += "<" + name + "><rect top=\"1\" left=\"2\" bottom=\"3\" right=\"4\"/></" + name + ">";
        break;
    case eValueSpriteList:
        children += "<" + name + "><sprite path=\"a.png\" name=\"s\" pause=\"3\" Transparency=\"1\" " +
                    "TranspColor=\"255\"><position x=\"5\" y=\"6\"/><cutting/><transparent/></sprite></" + name + ">";
        break;
    case eValuePointList:
        children += "<" + name + "><point x=\"1\" y=\"2\"/><point y=\"7\"/></" + name + ">";
        break;
    case eValueStringList:
        children += "<" + name + "><string text=\"alpha\"/><string path=\"b\\x\"/></" + name + ">";
        break;
    case eValueIntList:
        children += "<" + name + "><int int=\"4\"/><int int=\"-6\"/></" + name + ">";
        break;
    case eValuePathList:
        children += "<" + name + "><string path=\"dir\\file.ogg\"/></" + name + ">";
        break;
    case eValueFloatList:
        children += "<" + name + "><float float=\"2.25\"/></" + name + ">";
        break;
    case eValuePoint:
        children += "<" + name + " x=\"11\" y=\"12\"/>";
        break;
    case eValueRect:
        children += "<" + name + " top=\"20\" left=\"30\" bottom=\"39\" right=\"49\"/>";
        break;
    case eValueSprite:
        children += "<" + name + " path=\"x\\y.png\" name=\"spr\" Transparency=\"2\"><position x=\"1\" y=\"2\"/></" +
                    name + ">";
        break;
    case eValueLink:
        children += "<" + name + " id=\"1\" tableId=\"" + table + "\"/>";
        break;
    case eValueLinkList:
        children += "<" + name + "><Link id=\"1\" tableId=\"" + table + "\" parentLink=\"F\"/><Link LinkAny=\"T\"/></" +
                    name + ">";
        break;
    case eValueTextList:
        children += "<" + name + "><text Text=\"Hallo\" path=\"speech\\de.ogg\" int=\"2\"/></" + name + ">";
        break;
    default:
        break;
    }
}

/// One element (the game object or a row) with every field of its group that the kind keeps.
std::string Element(int index, int rowXmlId, bool savegame, const std::string& header)
{
    TTypeGroup* group = GetTableTypeGroup(index);
    std::string attributes = header;
    std::string children;
    if (group) {
        group->CollectFields(savegame, false, false);
        for (const TType* type : group->GetSelectedFields())
            AppendField(*type, attributes, children);
    }
    const std::string name = Name(rowXmlId);
    return "<" + name + attributes + ">" + children + "</" + name + ">\n";
}

/// A project (or savegame) with the game object and one row in each table of the list.
std::string ProjectXml(bool savegame, std::initializer_list<int> tables)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string root = Name(savegame ? kSavegameRoot : kProjectRoot);
    xml += "<" + root + " projectType=\"1\" revision=\"7\" version=\"" + std::to_string(kGameDataVersion) + "\">\n";
    xml += Element(eGame, XmlId::Game, savegame, " lastModified=\"5\"");
    for (int index : tables) {
        const TTableInfo* info = FindTableInfo(index);
        if (!info)
            continue;
        const std::string plural = Name(info->pluralXmlId);
        xml += "<" + plural + " newId=\"3\" versionedId=\"2\" tableId=\"" + std::to_string(index) + "\">\n";
        xml += Element(index, info->singularXmlId, savegame, " name=\"first\" id=\"1\" order=\"0\" lastModified=\"77\"");
        xml += "</" + plural + ">\n";
    }
    return xml + "</" + root + ">\n";
}

/// The text as zlib chunks of at most piece bytes with the end marker, scrambled when a password is given.
std::vector<uint8_t> Chunked(const std::string& text, size_t piece, const wxString& password)
{
    std::vector<uint8_t> out;
    auto word = [&out](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    };
    for (size_t at = 0; at < text.size(); at += piece) {
        TMemoryBuffer chunk;
        const uint32_t count = uint32_t(std::min(piece, text.size() - at));
        chunk.Append(text.data() + at, count);
        chunk.Compress();
        chunk.Scramble(password, nullptr, 0);
        word(count);
        word(chunk.GetLength());
        out.insert(out.end(), chunk.GetData(), chunk.GetData() + chunk.GetLength());
    }
    word(kChunkEndMarker);
    word(0);
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// A dictionary of the game's element and attribute names and of XML's own pieces.
std::string XmlDictionary()
{
    std::string dictionary = "# The game's XML names, written by make_corpus.cpp.\n";
    for (int id = 1; id <= GetXMLNameCount(); ++id) {
        const std::string name = Name(id);
        if (!name.empty() && name.find_first_of("\"\\") == std::string::npos &&
            name.rfind("DSunused", 0) != 0)
            dictionary += "\"" + name + "\"\n";
    }
    for (const char* word : {"<", "</", "/>", "=\"", "\" ", "T", "F", "&amp;", "&#", "<![CDATA[", "]]>",
                             "<!--", "-->", "<?xml", "?>", "<!DOCTYPE"}) {
        dictionary += "\"";
        for (const char* c = word; *c; ++c)
            dictionary += *c == '"' ? std::string("\\\"") : std::string(1, *c);
        dictionary += "\"\n";
    }
    return dictionary;
}

bool MakeXmlProjects()
{
    // The game's names and schema exist once a game project was made (MakeBinaryProjects).
    const std::string project = ProjectXml(false, {eLoadings, eCharacters, eScenes, eObjects, eTexts});
    const std::string small = ProjectXml(false, {eLoadings, eLanguages});
    const std::string savegame = ProjectXml(true, {eActiveTexts, eScriptVariables, eValues});
    const wxString password(u"ZorPass\u00e4");
    std::vector<uint8_t> scrambled = Bytes(small);
    ScrambleBytes(scrambled, password);
    // option byte: bits 0-1 the loading, bit 2 savegame, bit 3 scrambled, bit 4 chunked.
    bool ok = Save("xmlproject", "seed-project", WithOptions(0, Bytes(project))) &&
              Save("xmlproject", "seed-preload", WithOptions(1, Bytes(small))) &&
              Save("xmlproject", "seed-savegame", WithOptions(4, Bytes(savegame))) &&
              Save("xmlproject", "seed-scrambled", WithOptions(8, scrambled)) &&
              Save("xmlproject", "seed-chunked", WithOptions(16, Chunked(small, 300, wxString()))) &&
              Save("xmlproject", "seed-chunked-scrambled", WithOptions(24 | 4, Chunked(savegame, 700, password)));
    if (!ok)
        return false;
    const fs::path sample = SampleGamePath();
    if (fs::exists(sample) && !Save("xmlproject", "seed-sample", WithOptions(0, ReadBytes(sample.string()))))
        return false;

    return WriteFile((s_root.parent_path() / "xmlproject.dict").string(), Bytes(XmlDictionary()));
}

// ---------------------------------------------------------------------------
// Whole games and savegames over the sample game

/// The option byte of the gameload target: bits 0-1 the kind, bit 2 one full load, bit 3 the password.
constexpr uint8_t kGameFile = 0, kGameContainer = 1, kSavegame = 2, kSavegameRoundTrip = 3, kFullLoad = 4,
                  kWithPassword = 8;

fs::path MigrationFixture(const char* name)
{
    return s_root.parent_path().parent_path() / "data" / "migration" / name;
}

/// A main container of the files, the project file last, as the packgame tool packs a game.
std::vector<uint8_t> PackedGame(const TTempDir& temp, const std::vector<std::string>& files,
                                const wxString& password)
{
    TComposedFile container;
    container.PrepareBuild(-1, eComposedMain, true);
    TComposedPathMap added(16);
    for (const std::string& file : files) {
        wxString virtualPath;
        if (!container.AddFile(FromUTF8(file), virtualPath, added, 0))
            return {};
    }
    const std::string output = temp / "game.zor";
    if (!container.Write(FromUTF8(output), password, nullptr, nullptr))
        return {};
    return ReadBytes(output);
}

/// The sample game as the player starts it (a preload, then the complete load, from its folder);
/// the working directory goes back afterwards.
bool LoadSampleGame(TGloamcrestGame& game, const fs::path& sample)
{
    const fs::path folder = fs::current_path();
    const wxString path = FromUTF8(sample.string());
    int version = -1;
    const bool ok =
        game.LoadFile(path, wxString(), t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr) &&
        game.Load(path, wxString(), eLoadingTypeComplete, true, nullptr, nullptr);
    fs::current_path(folder);
    return ok;
}

bool MakeGameLoads(const TTempDir& temp)
{
    // Old games of every migration range, plain, and one in a container.
    const struct {
        const char* m_fixture;
        uint8_t m_options;
    } fixtures[] = {
        {"v98_refused.xml", kGameFile},
        {"v99_steps100to110.xml", kGameFile},
        {"interfaces_v110.xml", kGameFile | kFullLoad},
        {"texts_v150.xml", kGameFile},
        {"v179_build_rules.xml", kGameFile},
        {"v184_fixups.xml", kGameFile | kFullLoad},
        {"v184_no_first_character.xml", kGameFile},
    };
    for (const auto& item : fixtures) {
        const fs::path fixture = MigrationFixture(item.m_fixture);
        const std::vector<uint8_t> bytes = ReadBytes(fixture.string());
        if (bytes.empty() ||
            !Save("gameload", "seed-" + fixture.stem().string(), WithOptions(item.m_options, bytes)))
            return false;
    }
    const std::vector<uint8_t> savegameV110 = ReadBytes(MigrationFixture("savegame_v110.xml").string());
    if (savegameV110.empty() || !Save("gameload", "seed-savegame_v110", WithOptions(kSavegame, savegameV110)))
        return false;

    // The XML names, and the magic of binary files and of containers.
    // The savegame script target reads the same savegames.
    for (const char* dictionary : {"gameload.dict", "savegamelua.dict"})
        if (!WriteFile((s_root.parent_path() / dictionary).string(), Bytes(XmlDictionary() + "\"ZBIN\"\n\"ZOR3\"\n")))
            return false;

    const std::string readme = temp / "readme.txt";
    if (!WriteFile(readme, TextBytes(2)))
        return false;
    const std::vector<uint8_t> packedOld =
        PackedGame(temp, {readme, MigrationFixture("v179_build_rules.xml").string()}, u"ZorPass\u00e4");
    if (packedOld.empty() ||
        !Save("gameload", "seed-container-v179", WithOptions(kGameContainer | kWithPassword, packedOld)))
        return false;

    // The sample game in its binary form, plain and packed, and savegames the engine writes over it.
    const fs::path sample = SampleGamePath();
    if (!fs::exists(sample))
        return true;
    TGloamcrestGame game;
    if (!LoadSampleGame(game, sample))
        return false;
    const std::string binary = temp / "sample.krb";
    if (!WriteBinary(game, FromUTF8(binary), nullptr, 0, nullptr))
        return false;
    const std::vector<uint8_t> binaryBytes = ReadBytes(binary);
    const std::vector<uint8_t> packed = PackedGame(temp, {readme, binary}, wxString());
    if (packed.empty() || !Save("gameload", "seed-sample-binary", WithOptions(kGameFile, binaryBytes)) ||
        !Save("gameload", "seed-container-sample", WithOptions(kGameContainer, packed)))
        return false;

    // A game under way: a text on screen for the keeper, an action and an animation running.
    const TZorObjRef keeper = game.GetMainObject().GetLink(XmlId::GameFirstCharacter);
    TZorObjRef text, action;
    game.GetObject(TObjId(1, eTexts), text, false);
    game.GetObject(TObjId(1, eActions), action, false);
    const TZorObjRef activeText = game.CreateActiveObject(eActiveTexts, text);
    activeText.AddLink(XmlId::TextOwner, keeper, false);
    game.CreateActiveObject(eActiveActions, action);
    game.CreateActiveObject(eActiveAnimations, TZorObjRef());
    TXMLStringWriter binarySave;
    if (!game.WriteSavegame(binarySave))
        return false;
    const TMemoryBuffer& image = binarySave.GetBufferConst();
    const std::vector<uint8_t> imageBytes(image.GetData(), image.GetData() + image.GetLength());
    TXMLStringWriter xmlSave;
    xmlSave.SetFlag(1);
    if (!game.WriteObjects(xmlSave, nullptr, true) || !xmlSave.Finish())
        return false;
    const TMemoryBuffer& xmlText = xmlSave.GetBufferConst();
    const std::vector<uint8_t> xmlBytes(xmlText.GetData(), xmlText.GetData() + xmlText.GetLength());
    return Save("gameload", "seed-savegame-sample", WithOptions(kSavegame, imageBytes)) &&
           Save("gameload", "seed-savegame-sample-roundtrip", WithOptions(kSavegameRoundTrip, imageBytes)) &&
           Save("gameload", "seed-savegame-sample-xml", WithOptions(kSavegame, xmlBytes));
}

bool MakeTexts()
{
    // utf8: plain, every sequence length, malformed pieces, an encoded surrogate pair.
    const bool utf8 =
        Save("utf8", "seed-ascii", std::string("Hello, Gloamcrest!")) &&
        Save("utf8", "seed-mixed", std::string("A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z")) &&
        Save("utf8", "seed-malformed", std::string("\xC0\xAF\xE0\x80\xAF\xF5\x80\x80\x80\xED\xA0\x80\xF4\x90\x80\x80x\xE2\x82")) &&
        Save("utf8", "seed-surrogates", std::string("\xED\xA0\xBD\xED\xB8\x80 \xED\xB8\x80", 10)) &&
        Save("utf8", "seed-zero", std::string("ab\0cd", 5));
    // format: the first byte chooses how many of the 16 arguments are passed.
    const bool format =
        Save("format", "seed-integers", std::string("\x10%d %i %u %x %X %o %lld %I64d %c %%")) &&
        Save("format", "seed-floats", std::string("\x10%f %.2f %#.0f %+g %012.3f %.99f")) &&
        Save("format", "seed-strings", std::string("\x10[%s] [%20s] [%-5s] %s %p")) &&
        Save("format", "seed-widths", std::string("\x04%0999x %.0x %08lX %hhd %ld %0x10d")) &&
        Save("format", "seed-cut", std::string("\x02%5.", 4));
    const bool textFiles =
        Save("textfile", "seed-settings", std::string("[Video]\r\nFullscreen=1\r\nVolume=0.75\r\n\r\nName=K\xC3\xA4the\r\n")) &&
        Save("textfile", "seed-unix", std::string("a\nb\n\nlast")) &&
        Save("textfile", "seed-zero", std::string("before\r\nzero\0after\n", 19)) &&
        Save("textfile", "seed-crs", std::string("\r\r\n\r\xED\xA0\x80\n"));
    // virtualpath: the path, then after a line feed the name a member is extracted under.
    const bool virtualPaths =
        Save("virtualpath", "seed-main", std::string("pictures\\title.png#z#-01#00000#\ntitle.png")) &&
        Save("virtualpath", "seed-kinds", std::string("a.ogg#s#001#00003#")) &&
        Save("virtualpath", "seed-savegame", std::string("save.dat#g#000#00002#\nshot.png")) &&
        Save("virtualpath", "seed-movie", std::string("intro.ogv#m#001#00000#")) &&
        Save("virtualpath", "seed-listed", std::string("x.png#001#000001#\nx.png")) &&
        Save("virtualpath", "seed-listed-movie", std::string("film.ogv#0001#m00000#")) &&
        Save("virtualpath", "seed-plain", std::string("folder/sub\\file.png\n..\\up.png"));
    const bool base64 = Save("base64", "seed-padded", std::string("R2xvYW1jcmVzdCBwbGF5ZXI=")) &&
                        Save("base64", "seed-unpadded", std::string("AAECAwQFBgcICQ")) &&
                        Save("base64", "seed-stop", std::string("QUJD*REVG"));
    return utf8 && format && base64 && textFiles && virtualPaths;
}

} // namespace

/// spineatlas: the fixture atlas and a few variants; spinejson: the fixture skeletons,
/// after the byte that chooses the atlas (odd) or the attachment loader (even).
bool MakeSpine()
{
    const std::string crlf = "a.png\r\nsize: 8, 8\r\nr\r\n  rotate: 90\r\n  xy: 1, 2\r\n  size: 3, 4\r\n"
                             "  split: 1, 1, 1, 1\r\n  pad: 0, 0, 0, 0\r\n";
    const std::string pma = "b.png\nsize: 4,4\npma: true\nformat: Alpha\nx\nxy: 0,0\nsize: 4,4\n";
    const bool atlases = Save("spineatlas", "seed-two-pages", std::string(spinefixture::kTwoPageAtlas)) &&
                         Save("spineatlas", "seed-crlf", crlf) && Save("spineatlas", "seed-pma", pma);
    const auto seed = [](const char* name, char mode, const char* json) {
        return Save("spinejson", name, std::string(1, mode) + json);
    };
    const bool skeletons = seed("seed-two-bones", '\0', spinefixture::kTwoBones) &&
                           seed("seed-slots", '\0', spinefixture::kSlots) &&
                           seed("seed-constraints", '\0', spinefixture::kConstraints) &&
                           seed("seed-atlas", '\1', spinefixture::kAtlasSkeleton) &&
                           seed("seed-loader-refuses", '\0', spinefixture::kAtlasSkeleton);
    return atlases && skeletons;
}

// png: an option byte (transparency mode, scrambled header, memory input), then the file.
bool MakePngs(TTempDir& temp)
{
    struct TSeed
    {
        const char* name;
        uint8_t options;
        TPngSpec spec;
    };
    const TSeed seeds[] = {
        {"seed-rgba", 2, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 9, 7}},
        {"seed-rgb16-key", 1, {PNG_COLOR_TYPE_RGB, 16, false, true, 5, 12}},
        {"seed-palette-trns", 2, {PNG_COLOR_TYPE_PALETTE, 4, false, true, 11, 3}},
        {"seed-grey2-interlaced", 0, {PNG_COLOR_TYPE_GRAY, 2, true, false, 13, 13}},
        {"seed-grey-alpha-memory", 2 | 8, {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 6, 6}},
        {"seed-scrambled", 2 | 4, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 4, 4}},
    };
    for (const TSeed& seed : seeds) {
        const std::string path = temp / "seed.png";
        if (!WriteTestPng(path, seed.spec))
            return false;
        std::vector<uint8_t> bytes = ReadBytes(path);
        if (bytes.size() < 24)
            return false;
        if (seed.options & 4)
            ScrambleBytes(std::span<uint8_t>(bytes.data() + 16, 8), u"title");
        bytes.insert(bytes.begin(), seed.options);
        if (!Save("png", seed.name, bytes))
            return false;
    }
    return true;
}

// webp, jpeg, gif, pcx: the png fuzzer's option byte, then a file that the picture tools
// (libwebp's cwebp, ImageMagick) made from a computed PNG.
bool MakeCodecSeeds(TTempDir& temp)
{
    const std::string png = temp / "codec.png";
    if (!WriteTestPng(png, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 11, 9}))
        return false;
    struct TSeed
    {
        const char* target;
        const char* name;
        uint8_t options;
        std::string command; ///< %in and %out are the PNG and the file to write
    };
    const TSeed seeds[] = {
        {"webp", "seed-lossy", 2, "cwebp -quiet %in -o %out"},
        {"webp", "seed-lossless-key", 1, "cwebp -quiet -lossless %in -o %out"},
        {"webp", "seed-extended-memory", 2 | 8, "cwebp -quiet -metadata all %in -o %out"},
        {"webp", "seed-scrambled", 2 | 4, "cwebp -quiet -lossless %in -o %out"},
        {"jpeg", "seed-baseline", 2, "convert %in -background white -flatten jpg:%out"},
        {"jpeg", "seed-progressive", 1, "convert %in -background white -flatten -interlace Plane jpg:%out"},
        {"gif", "seed-plain", 2, "convert %in -alpha off gif:%out"},
        {"gif", "seed-interlaced-key", 1, "convert %in -alpha off -interlace GIF gif:%out"},
        {"pcx", "seed-palette", 2, "convert %in -alpha off -colors 200 -type Palette pcx:%out"},
        {"pcx", "seed-truecolour-key", 1, "convert %in -alpha off -type TrueColor pcx:%out"},
    };
    for (const TSeed& seed : seeds) {
        const std::string out = temp / "codec.out";
        std::string command = seed.command;
        command.replace(command.find("%in"), 3, "'" + png + "'");
        command.replace(command.find("%out"), 4, "'" + out + "'");
        fs::remove(out);
        if (std::system(command.c_str()) != 0)
            return false;
        std::vector<uint8_t> bytes = ReadBytes(out);
        if (bytes.size() < 24)
            return false;
        if (seed.options & 4)
            ScrambleBytes(std::span<uint8_t>(bytes.data() + 16, 8), u"title");
        bytes.insert(bytes.begin(), seed.options);
        if (!Save(seed.target, seed.name, bytes))
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Absolute: loading a game makes its folder the working directory for a while.
    s_root = fs::absolute(argv[1]);
    TTempDir temp;
    if (!MakeTexts() || !MakeSpine() || !MakeComposed(temp) || !MakeChunked(temp) ||
        !MakeBinaryProjects(temp) || !MakeXmlProjects() || !MakePngs(temp) || !MakeCodecSeeds(temp) ||
        !MakeGameLoads(temp)) {
        std::fprintf(stderr, "could not write the corpus\n");
        return 1;
    }
    // Script variables are saved over the sample game, when the tree has it.
    TGloamcrestGame sample;
    const bool haveSample = fs::exists(SampleGamePath()) && LoadSampleGame(sample, SampleGamePath());
    if (!MakeMediaSeeds(s_root, temp.Path(), haveSample ? &sample : nullptr)) {
        std::fprintf(stderr, "could not write the sound, font and savegame script seeds\n");
        return 1;
    }
    return 0;
}
