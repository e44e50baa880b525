// The XML project reader: project files with every value kind, the walk's
// messages, preload and complete load, chunked and scrambled files, older XML
// savegames, clipboard text and damaged input.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/ignoringhandler.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/membuffer.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/testschema.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace testschema
{

namespace
{

// The indexes are those of the shared test schema, because its link fields name kOtherTable as
// their target.
constexpr int kItems = kTable;       // 3
constexpr int kOthers = kOtherTable; // 4
// The index comes from the reader's own constant, as a preload picks out this table. The XML texts
// below write it as 21.
constexpr int kLoadings = kLoadingsTableIndex;
constexpr int kActiveTexts = 24;
// The highest index plus one. The reader gets this count as well, so it must cover kActiveTexts.
constexpr int kTableCount = 25;

// Field ids beyond the shared test schema.
constexpr int kLoadingPicture = 240;
// Ids added here must be free in the shared schema, since all groups of the project use one lookup
// table, and need a line in RegisterTestNames.
constexpr int kActiveTextValue = 245;
constexpr int kGameTitle = 250;
constexpr int kGameCounter = 251;
constexpr int kGamePoint = 252;
constexpr int kGameOld = 253; ///< only in data versions 23 to 166

constexpr int kVersion = kCurrentVersion;

// Names and ids that replace the filler values of one table. The plural names the element of the
// table, the singular that of a row.
struct TTableDef {
    int index;
    int xmlId;
    int rowXmlId;
    const char16_t* plural;
    const char16_t* singular;
};

/// Every name of the test schema, registered after the generic ones; the gaps get filler names.
void RegisterTestNames()
{
    // The registry is process-wide, so names left by another test have to go before the same ids
    // are registered again.
    ResetXMLNameRegistry();
    RegisterBaseXMLNames();
    // Keep this list sorted by id. The loop below moves through it with one cursor that advances
    // on a match, so an entry out of order would block all entries after it.
    const std::vector<std::pair<int, const char16_t*>> names = {
        {100, u"GloamcrestAdventure"},
        {105, u"Items"},
        {106, u"Others"},
        {107, u"Loadings"},
        {116, u"Game"},
        {kBool, u"Bool"},
        {kInt, u"Int"},
        {kString, u"String"},
        {kPath, u"Path"},
        {kFloat, u"Float"},
        {kUnused, u"Unused"},
        {kRectList, u"RectList"},
        {kSpriteList, u"SpriteList"},
        {kPointList, u"PointList"},
        {kStringList, u"StringList"},
        {kIntList, u"IntList"},
        {kPathList, u"PathList"},
        {kFloatList, u"FloatList"},
        {kPoint, u"Point"},
        {kRect, u"Rect"},
        {kSprite, u"Sprite"},
        {kLink, u"MainLink"},
        {kLinkList, u"LinkList"},
        {kTextList, u"TextList"},
        {kLink2, u"SecondLink"},
        {kOldString, u"OldString"},
        {kOldIntList, u"OldIntList"},
        {kOtherInt, u"OtherInt"},
        {kLoadingPicture, u"LoadingPicture"},
        {kActiveTextValue, u"ActiveTextValue"},
        {kGameTitle, u"GameTitle"},
        {kGameCounter, u"GameCounter"},
        {kGamePoint, u"GamePoint"},
        {kGameOld, u"GameOld"},
        {kValueInt, u"ValueInt"},
        {500, u"Item"},
        {501, u"Other"},
        {502, u"Loading"},
        {531, u"ActiveText"},
        {532, u"ActiveTexts"},
        {533, u"ActiveAction"},
        {534, u"ActiveActions"},
        {535, u"ActiveAnimation"},
        {536, u"ActiveAnimations"},
        {kValueFloat, u"ValueFloat"},
    };
    size_t next = 0;
    // Starts at 100, after the generic names. Id 100 takes the first entry, 101 to 104 become
    // Filler101 to Filler104, and 105 takes the second entry.
    for (int id = 100; id < kLookupTableSize; ++id) {
        if (next < names.size() && names[next].first == id)
            ASSERT_TRUE(AddXMLName(names[next++].second, id));
        else
            ASSERT_TRUE(AddXMLName(wxString::Format(u"Filler%d", id), id));
    }
    // Catches an entry that the loop could not place: one out of order, listed twice, or with an
    // id beyond the lookup table.
    ASSERT_EQ(next, names.size());
}

/// Update callbacks count their calls per table.
struct TUpdateCounts {
    int game = 0;
    int items = 0;
    int others = 0;
    int loadings = 0;
};
// Global so that the callbacks, which capture nothing, can reach it. All projects of a test count
// into it, so it is set back before a read whose counts matter.
TUpdateCounts g_updates;

/// The type groups of the test project, defined for a loaded data version.
struct TXMLSchema {
    // The kinds differ on purpose: items and others belong to project files and savegames, the
    // loading table to project files, and the active texts to savegames. The savegame tests depend
    // on this split.
    TTypeGroup game{kGameXmlId, kGameTable, 1, -1};
    TTypeGroup item{500, kItems, t_DATAANDSAVEGAME, 1, -1, 1, -1};
    TTypeGroup other{501, kOthers, t_DATAANDSAVEGAME, 1, -1, 1, -1};
    TTypeGroup loading{502, kLoadings, 1, -1};
    TTypeGroup activeText{531, kActiveTexts, t_SAVEGAME, -1, -1, 1, -1};
    // Groups for the tables without a member of their own. They are held by pointer so that their
    // addresses stay the same while the vector grows, because each table is given the address of
    // its group.
    std::vector<std::unique_ptr<TTypeGroup>> fillers;

    TXMLSchema()
    {
        // GroupFor doubles as the test for a gap: it returns null for an index that has neither a
        // member nor a filler yet. Four of the 25 indexes have members, so 21 fillers are made.
        for (int index = 0; index < kTableCount; ++index)
            if (!GroupFor(index))
                fillers.push_back(std::make_unique<TTypeGroup>(650 + index, index, 1, -1));
        // Set once here and not in Define, because Reset keeps a group's callbacks.
        game.SetUpdateCallback([](TGloamcrestObject*) { ++g_updates.game; });
        item.SetUpdateCallback([](TGloamcrestObject*) { ++g_updates.items; });
        other.SetUpdateCallback([](TGloamcrestObject*) { ++g_updates.others; });
        loading.SetUpdateCallback([](TGloamcrestObject*) { ++g_updates.loadings; });
    }

    // Maps a table index to its group; null means that no group exists. Once the constructor is
    // done, each index below kTableCount has one.
    TTypeGroup* GroupFor(int index)
    {
        switch (index) {
        case kItems:
            return &item;
        case kOthers:
            return &other;
        case kLoadings:
            return &loading;
        case kActiveTexts:
            return &activeText;
        default:
            for (auto& filler : fillers)
                if (filler->GetTableIndex() == index)
                    return filler.get();
            return nullptr;
        }
    }

    // Lays out the fields of all tables for one loaded version. It runs when a project is
    // constructed and again from DefineTypes when a file of another version is read. For version
    // 100, kGameOld and the two old item fields land in temporary blocks; for 184 they are
    // dropped.
    void Define(int loadedVersion)
    {
        GetLookupTable().Create(kLookupTableSize);
        // The marks of the previous definition have to go before fields are added, or a field that
        // the new version drops would still look present.
        GetLookupTable().ClearPresent();
        game.Reset(loadedVersion, kVersion);
        game.AddType(TType(kGameTitle, eValueString, 1, -1));
        game.AddType(TType(kGameCounter, eValueInt, 1, -1));
        game.AddType(TType(kGamePoint, eValuePoint, 1, -1));
        game.AddType(TType(kGameOld, eValueString, 23, 167));
        item.Reset(loadedVersion, kVersion);
        for (const TType& type : Fields())
            item.AddType(type);
        other.Reset(loadedVersion, kVersion);
        other.AddType(TType(kOtherInt, eValueInt, 1, -1));
        loading.Reset(loadedVersion, kVersion);
        loading.AddType(TType(kLoadingPicture, eValuePath, 1, -1));
        activeText.Reset(loadedVersion, kVersion);
        activeText.AddType(TType(kActiveTextValue, eValueInt, t_SAVEGAME, -1, -1, 1, -1));
        // The fillers have no fields but still have to follow the version pair.
        for (auto& filler : fillers)
            filler->Reset(loadedVersion, kVersion);
    }
};

// A project with the full number of tables, most of them empty. It keeps a reference to the
// schema, so the schema has to outlive it, and it records each version the reader asks it to
// define.
class TXMLTestProject : public TGloamcrest
{
  public:
    explicit TXMLTestProject(TXMLSchema& schema) : TGloamcrest(&schema.game, kVersion), m_schema(schema)
    {
        // The fields are defined before the tables are given their groups. The call reaches this
        // class's own override, because the base part is already constructed when this body runs.
        DefineTypes(kVersion);
        // Forgets the definition made just above, so that m_defined shows nothing but what later
        // reads ask for.
        m_defined.clear();
        SetTableCount(kTableCount);
        const TTableDef named[] = {
            {kItems, 105, 500, u"Items", u"Item"},
            {kOthers, 106, 501, u"Others", u"Other"},
            {kLoadings, 107, 502, u"Loadings", u"Loading"},
            {kActiveTexts, 532, 531, u"ActiveTexts", u"ActiveText"},
            {22, 534, 533, u"ActiveActions", u"ActiveAction"},
            {23, 536, 535, u"ActiveAnimations", u"ActiveAnimation"},
        };
        // Each index gets a table. Index 5, for example, becomes Fillers5 with XML id 605, while
        // index 3 finds its line in named and becomes Items with id 105.
        for (int index = 0; index < kTableCount; ++index) {
            int xmlId = 600 + index;
            wxString plural = wxString::Format(u"Fillers%d", index);
            wxString singular = wxString::Format(u"Filler%d", index);
            for (const TTableDef& def : named) {
                if (def.index == index) {
                    xmlId = def.xmlId;
                    plural = def.plural;
                    singular = def.singular;
                }
            }
            AddTable(xmlId, index, u"e" + plural, singular, plural, m_schema.GroupFor(index), -1,
                     index == kLoadings);
        }
        CheckTables();
        // Comes after the tables. Tests read values of the game object before any load, so it has
        // to exist from the start.
        CreateMainObject();
    }

    // The reader calls this when the data version of a file is not the one in force. The version
    // is noted first, so tests can see both which versions were defined and how often.
    void DefineTypes(int dataVersion) override
    {
        m_defined.push_back(dataVersion);
        m_schema.Define(dataVersion);
    }

    // The game is an ordinary object under a fixed number and table. Like Row, this gives null if
    // no such object exists.
    TGloamcrestObject* Game() const { return FindObject(TObjId(kGameObjectNumber, kGameTable)); }
    TGloamcrestObject* Row(int table, int number) const { return FindObject(TObjId(number, table)); }

    std::vector<int> m_defined;

  private:
    TXMLSchema& m_schema;
};

struct TSignalRecord {
    int message;
    int first;
    int second;
};

// Keeps the signals in the order they arrive, so a test can check both how many came and what they
// carried.
class TRecordingSlot : public TSignalSlot
{
  public:
    void Signal(int message, int first, int second) override
    {
        m_signals.push_back({message, first, second});
    }
    std::vector<TSignalRecord> m_signals;
};

using TTarget = TIgnoringEventHandler;

// Opened in binary mode so that line ends and byte positions are those of the file. A file that
// cannot be opened gives an empty string, which the reader then reports as empty.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePath(const char* name)
{
    // CTest names the data folder; a direct run finds it next to this source.
    const char* root = std::getenv("QJ_TEST_DATA");
    // Without the variable the path is built from this source: two levels up from
    // tests/datastruct/xmlreader_test.cpp is tests, and the fixtures are in its data/xml folder.
    const std::filesystem::path base =
        root ? std::filesystem::path(root)
             : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
    return (base / "xml" / name).string();
}

/// The log texts that are not assertion lines.
std::vector<std::string> Messages(const TLogCapture& log)
{
    std::vector<std::string> out;
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test. A message that mentions a failed assertion further on is kept.
    for (const std::string& text : log.Texts())
        if (text.rfind("assert failed", 0) != 0)
            out.push_back(text);
    return out;
}

// Writes the most significant byte first, whatever the machine's own order. The value 500 is 0x1F4
// and becomes the bytes 00 00 01 F4.
void AppendBigEndian(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

/// One zlib stream of data at level.
std::string Deflate(const std::string& data, int level)
{
    // The upper bound zlib gives for this input size. compress2 replaces it with the real length,
    // to which the string is cut afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

/// One chunk as the container format lays it out: original length, stored length, the zlib stream
/// (scrambled from the start of the key when a password is given).
std::string Chunk(const std::string& piece, const wxString& password, int level = Z_DEFAULT_COMPRESSION)
{
    // Compression comes first and scrambling second, so a reader has to undo them the other way
    // round.
    std::string stream = Deflate(piece, level);
    if (!password.empty())
        ScrambleBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(stream.data()), stream.size()), password);
    std::string out;
    // Both lengths stay unscrambled, so the reader can find the bounds of a chunk and check its
    // sizes before it touches the stream.
    AppendBigEndian(out, static_cast<uint32_t>(piece.size()));
    AppendBigEndian(out, static_cast<uint32_t>(stream.size()));
    return out + stream;
}

// A header of eight bytes with no stream behind it. The marker value stands where a chunk has its
// original length.
std::string EndMarker()
{
    std::string out;
    AppendBigEndian(out, kChunkEndMarker);
    AppendBigEndian(out, 0);
    return out;
}

/// Cuts text into pieces of at most size bytes and chunks each.
std::string ChunkSequence(const std::string& text, size_t size, const wxString& password,
                          bool endMarker = true)
{
    // The last piece takes what is left: 80 bytes cut at 30 give pieces of 30, 30 and 20. An empty
    // text gives no chunk, just the end marker if one is wanted.
    std::string out;
    for (size_t at = 0; at < text.size(); at += size)
        out += Chunk(text.substr(at, size), password);
    return endMarker ? out + EndMarker() : out;
}

// Gives each test a fresh name registry, schema and project. The document kept by a preload, the
// queued events and the update counts are shared by the whole process, so they are cleared here
// too.
class XMLReaderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterTestNames();
        g_updates = TUpdateCounts();
        // The kept document belongs to the reader class and not to one reader, so one left by an
        // earlier test would be found by this one.
        TXMLProjectReader::DiscardKeptDocument();
        // The schema is built before the project, which takes the addresses of its groups.
        m_schema = std::make_unique<TXMLSchema>();
        m_project = std::make_unique<TXMLTestProject>(*m_schema);
    }

    void TearDown() override
    {
        TXMLProjectReader::DiscardKeptDocument();
        // Takes the events and drops them, because they may point to a target that lived on the
        // stack of the test.
        TakeQueuedEvents();
        // The project goes before the schema whose groups its tables use.
        m_project.reset();
        m_schema.reset();
        ResetXMLNameRegistry();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file can be opened for reading right away.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    /// Reads bytes as a project file (or savegame) with the given content flags.
    bool ReadBytes(TXMLTestProject& project, const std::string& bytes, int loadingType = eLoadingTypeLoad,
                   uint32_t flags = 0, const wxString& password = wxString(), bool saveGame = false,
                   int* version = nullptr, TSignalSlot* receiver = nullptr, EventHandler* target = nullptr)
    {
        // Each read writes the same file name again, so the bytes of the read before are replaced.
        TKroFile file;
        if (!file.Open(FromUTF8(WriteFile("project.xml", bytes))))
            return false;
        // The bytes themselves do not say that they are chunked or scrambled; the reader relies on
        // these flags, which for a container member come from the directory.
        file.SetContentFlags(flags);
        file.SetFlag(saveGame ? 1 : 0);
        // A new reader for each call. What a preload keeps survives it, so a later reader can
        // complete the load.
        TXMLProjectReader reader(&project);
        return reader.ReadXMLProject(file, password, saveGame ? kXMLRootSaveGame : kXMLRootProject,
                                     loadingType, version, receiver, target, kTableCount);
    }

    bool Read(const std::string& bytes, int loadingType = eLoadingTypeLoad)
    {
        return ReadBytes(*m_project, bytes, loadingType);
    }

    /// A read that is expected to fail with exactly these messages.
    void ExpectFailure(const std::string& xml, const std::vector<std::string>& expected)
    {
        // A project of its own keeps the failed cases apart from each other and from m_project.
        TXMLSchema schema;
        TXMLTestProject project(schema);
        TLogCapture log;
        EXPECT_FALSE(ReadBytes(project, xml)) << xml;
        EXPECT_EQ(Messages(log), expected) << xml;
    }

    static std::string AllValues() { return ReadWholeFile(FixturePath("project_all_values.xml")); }

    /// Checks what the fixture with every value kind stores.
    void ExpectAllValues(const TXMLTestProject& project)
    {
        // Shared by the tests that bring the same document in by different ways: plain, in two
        // stages, in chunks, from a container and scrambled. An ASSERT in here ends this helper
        // but not the calling test.
        const TGloamcrestObject* game = project.Game();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->GetString(kGameTitle), u"My & Game");
        EXPECT_EQ(game->GetInt(kGameCounter), 42);
        EXPECT_EQ(game->GetPoint(kGamePoint), wxPoint(3, 4));
        EXPECT_EQ(game->GetLastModified(), 5);
        EXPECT_EQ(game->GetOrder(), 1);
        EXPECT_EQ(project.GetProjectType(), 1);
        EXPECT_EQ(project.GetRevision(), 7);

        const TGloamcrestObject* item = project.Row(kItems, 2);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetName(), "first");
        EXPECT_EQ(item->GetOrder(), 5);
        EXPECT_EQ(item->GetLastModified(), 77);
        EXPECT_TRUE(item->GetBool(kBool));
        EXPECT_EQ(item->GetInt(kInt), -123);
        EXPECT_EQ(item->GetString(kString), u"h\u00e9llo <x>");
        EXPECT_EQ(item->GetStringUtf8(kPath), "a/b/c.png");
        EXPECT_FLOAT_EQ(item->GetFloat(kFloat), 1.5f);
        EXPECT_EQ(item->GetInt(kValueInt), 8);

        std::vector<wxRect> rects;
        ASSERT_EQ(item->GetRects(kRectList, rects), 2);
        // Equal left and right give no width; one apart give two.
        EXPECT_EQ(rects[0], wxRect(10, 1, 0, 5));
        // An extent counts both edges, right minus left plus one, so edges one apart give 2. Equal
        // edges are the exception and give 0.
        EXPECT_EQ(rects[1], wxRect(10, 2, 2, 2));

        std::vector<TSprite> sprites;
        ASSERT_EQ(item->GetSprites(kSpriteList, sprites), 2);
        EXPECT_EQ(sprites[0].GetPathData(), "pics/one.png");
        EXPECT_EQ(sprites[0].GetNameData(), "one");
        EXPECT_EQ(sprites[0].GetPause(), 3);
        EXPECT_EQ(sprites[0].GetTransparency(), eTransparencyColorKey);
        EXPECT_EQ(sprites[0].GetTranspColor(), 255);
        EXPECT_EQ(sprites[0].GetPosition(), wxPoint(5, 6));
        EXPECT_FLOAT_EQ(sprites[0].GetScale(), 100.0f);
        EXPECT_EQ(sprites[1].GetPathData(), "two.png");
        EXPECT_EQ(sprites[1].GetTransparency(), eTransparencyUndefined);
        EXPECT_EQ(sprites[1].GetTranspColor(), 0);
        EXPECT_EQ(sprites[1].GetPause(), 0);

        std::vector<wxPoint> points;
        ASSERT_EQ(item->GetPoints(kPointList, points), 2);
        EXPECT_EQ(points[0], wxPoint(1, 2));
        EXPECT_EQ(points[1], wxPoint(-1, 7));

        std::vector<TUTF8String> strings;
        ASSERT_EQ(item->GetStrings(kStringList, strings), 2);
        EXPECT_EQ(strings[0], "alpha");
        // One backslash in the value: plain strings keep it, while path fields turn it into a
        // slash.
        EXPECT_EQ(strings[1], "beta\\x");

        std::vector<int32_t> ints;
        ASSERT_EQ(item->GetInts(kIntList, ints), 2);
        EXPECT_EQ(ints, (std::vector<int32_t>{4, -6}));

        std::vector<TUTF8String> paths;
        ASSERT_EQ(item->GetPaths(kPathList, paths), 1);
        EXPECT_EQ(paths[0], "dir/file.ogg");

        std::vector<float> floats;
        ASSERT_EQ(item->GetFloats(kFloatList, floats), 2);
        EXPECT_EQ(floats, (std::vector<float>{2.25f, -0.5f}));

        EXPECT_EQ(item->GetPoint(kPoint), wxPoint(11, 12));
        EXPECT_EQ(item->GetRect(kRect), wxRect(30, 20, 20, 20));
        const TSprite& sprite = item->GetSprite(kSprite);
        EXPECT_EQ(sprite.GetPathData(), "x/y.png");
        EXPECT_EQ(sprite.GetNameData(), "spr");
        EXPECT_EQ(sprite.GetTransparency(), eTransparencyAlpha);
        EXPECT_EQ(sprite.GetPosition(), wxPoint(1, 2));

        // The link holds the id of its target and the field it belongs to. The check with GetLink
        // below adds that the id leads to the row that was loaded.
        const TLink& link = item->GetLinkValue(kLink);
        EXPECT_EQ(link.GetId(), TObjId(7, kOthers));
        EXPECT_EQ(link.GetField(), kLink);
        EXPECT_FALSE(link.IsParentLink());
        EXPECT_EQ(item->GetLink(kLink), project.Row(kOthers, 7));

        // Reads the stored list itself, because the flags for parent links and any links have to
        // be seen on each entry.
        const TLinkList* links = static_cast<const TLinkList*>(item->GetValuePtr(kLinkList, eValueLinkList));
        ASSERT_NE(links, nullptr);
        ASSERT_EQ(links->size(), 3u);
        EXPECT_EQ((*links)[0].GetId(), TObjId(9, kOthers));
        EXPECT_TRUE((*links)[0].IsParentLink());
        EXPECT_EQ((*links)[0].GetField(), kLinkList);
        EXPECT_EQ((*links)[1].GetId(), TObjId(7, kOthers));
        EXPECT_FALSE((*links)[1].IsParentLink());
        EXPECT_TRUE((*links)[2].IsAny());

        std::vector<TTextEntry> texts;
        ASSERT_EQ(item->GetTexts(kTextList, texts), 2);
        EXPECT_EQ(texts[0].entryText, "Hallo");
        // The sound file of a text keeps its backslash as well; it is not treated like a path
        // field.
        EXPECT_EQ(texts[0].soundFile, "speech\\de.ogg");
        EXPECT_EQ(texts[0].language, 2);
        EXPECT_EQ(texts[1].entryText, "Hello");
        EXPECT_FALSE(texts[1].soundFile.IsNotEmpty());
        EXPECT_EQ(texts[1].language, -1);

        ASSERT_NE(project.Row(kOthers, 9), nullptr);
        EXPECT_EQ(project.Row(kOthers, 9)->GetInt(kOtherInt), -5);
        // Zero is a valid row number.
        ASSERT_NE(project.Row(kLoadings, 0), nullptr);
        EXPECT_EQ(project.Row(kLoadings, 0)->GetStringUtf8(kLoadingPicture), "load/screen.png");
    }

    TTempDir m_dir;
    std::unique_ptr<TXMLSchema> m_schema;
    std::unique_ptr<TXMLTestProject> m_project;
};

// ------------------------------------------------------------------ project files

TEST_F(XMLReaderTest, ProjectFileWithEveryValueKind)
{
    TRecordingSlot receiver;
    TTarget target;
    int version = 0;
    TLogCapture log;
    // Drops events queued before the read, so that the loop below sees those of this read alone.
    TakeQueuedEvents();
    ASSERT_TRUE(ReadBytes(*m_project, AllValues(), eLoadingTypeLoad, 0, wxString(), false, &version,
                          &receiver, &target));
    std::vector<std::pair<std::u16string, int>> events;
    // Collects text and table of each event. An event of another class makes the cast give null,
    // which ends the test before it is used.
    for (const TQueuedEvent& queued : TakeQueuedEvents()) {
        EXPECT_EQ(queued.m_pHandler, &target);
        const auto* progress = dynamic_cast<const LoadSaveProgressEvent*>(queued.m_pEvent.get());
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->m_uFlag, 1);
        events.emplace_back(progress->m_strText, progress->m_iTable);
    }
    EXPECT_TRUE(Messages(log).empty());
    EXPECT_EQ(version, kVersion);
    EXPECT_TRUE(m_project->m_defined.empty()) << "the current version needs no new definition";
    ExpectAllValues(*m_project);

    ASSERT_EQ(receiver.m_signals.size(), 1u);
    EXPECT_EQ(receiver.m_signals[0].message, kSignalLoadingProgress);
    EXPECT_EQ(receiver.m_signals[0].first, 0);
    EXPECT_EQ(receiver.m_signals[0].second, 12);
    // The first event names no table (-1). Others comes before Items although its index is higher,
    // so the order is not that of the indexes.
    const std::vector<std::pair<std::u16string, int>> expectedEvents = {{u"ProgressLoad%s", -1},
                                                                        {u"ProgressLoad%s", kOthers},
                                                                        {u"ProgressLoad%s", kItems},
                                                                        {u"ProgressLoad%s", kLoadings}};
    EXPECT_EQ(events, expectedEvents);

    // Each object read from a project file runs its table's update callback once.
    EXPECT_EQ(g_updates.game, 1);
    EXPECT_EQ(g_updates.items, 1);
    // The two rows are 7 and 9, the targets of the item's links.
    EXPECT_EQ(g_updates.others, 2);
    EXPECT_EQ(g_updates.loadings, 1);
    // Numbers continue after the highest read; the versioned ids come from the file.
    TTable* items = m_project->GetTable(kItems);
    TTable* others = m_project->GetTable(kOthers);
    // The highest item is 2 and the highest other row is 9, hence 3 here and 10 for the next
    // table.
    EXPECT_EQ(items->GetNextNumber(), 3);
    EXPECT_EQ(others->GetNextNumber(), 10);
    EXPECT_EQ(items->GetVersionedId(), 2);
    EXPECT_EQ(others->GetVersionedId(), 3);
    // Plain links enter the back-link index, parent links wait for the parent setup, any links neither.
    EXPECT_EQ(m_project->GetLinkRefCount(), 2u);
    // This is the list's link to row 9. The two plain links counted before it are the main link
    // and the list's second entry, both to row 7, and the list's third entry is an any link.
    EXPECT_EQ(m_project->GetTempParentLinkRefCount(), 1u);
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
}

TEST_F(XMLReaderTest, OlderDataVersionFillsTemporaryBlocks)
{
    // Version 100 lies in [23, 167) and the current 184 does not, so the old fields are read into
    // temporary blocks, where a migration can pick them up.
    const std::string xml = "<GloamcrestAdventure version=\"100\">"
                            "<Game GameOld=\"legacy\" GameCounter=\"3\"/>"
                            "<Items tableId=\"3\"><Item id=\"4\" OldString=\"old\">"
                            "<OldIntList><int int=\"9\"/></OldIntList></Item></Items>"
                            "</GloamcrestAdventure>";
    int version = 0;
    ASSERT_TRUE(ReadBytes(*m_project, xml, eLoadingTypeLoad, 0, wxString(), false, &version));
    EXPECT_EQ(version, 100);
    EXPECT_EQ(m_project->m_defined, std::vector<int>{100});

    // Finds a value by its descriptor and checks that it lies in the temporary block. The type is
    // tested for null again, because an EXPECT that fails does not stop the lambda.
    auto tempValue = [](TGloamcrestObject* object, int field) {
        TDataGroup* data = object->GetDataGroup();
        const TType* type = data->GetTypeGroup()->FindType(field);
        EXPECT_NE(type, nullptr);
        EXPECT_TRUE(type && type->IsInTempData());
        return type ? data->GetValueAddress(*type) : nullptr;
    };
    void* gameOld = tempValue(m_project->Game(), kGameOld);
    ASSERT_NE(gameOld, nullptr);
    EXPECT_EQ(ValueAsString(gameOld), "legacy");
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 3);
    TGloamcrestObject* item = m_project->Row(kItems, 4);
    ASSERT_NE(item, nullptr);
    void* oldString = tempValue(item, kOldString);
    ASSERT_NE(oldString, nullptr);
    EXPECT_EQ(ValueAsString(oldString), "old");
    void* oldInts = tempValue(item, kOldIntList);
    ASSERT_NE(oldInts, nullptr);
    EXPECT_EQ(ValueAsIntList(oldInts), std::vector<int32_t>{9});
}

TEST_F(XMLReaderTest, NegativeDataVersionIsRefused)
{
    // No real file has one, and -1 tells the callers that no version was read.
    for (const bool saveGame : {false, true}) {
        // Both roots have to take the same refusal, so the loop runs once as a project file and
        // once as a savegame.
        const std::string root = saveGame ? "SaveGame" : "GloamcrestAdventure";
        const std::string xml = "<" + root + " version=\"-7\"><Game GameCounter=\"3\"/></" + root + ">";
        TXMLSchema schema;
        TXMLTestProject project(schema);
        TLogCapture log;
        int version = 0;
        EXPECT_FALSE(ReadBytes(project, xml, eLoadingTypeLoad, 0, wxString(), saveGame, &version)) << xml;
        EXPECT_EQ(Messages(log),
                  std::vector<std::string>{"Error reading project file. The file version -7 is not "
                                           "valid."})
            << xml;
        // The caller's variable keeps its 0: a refused version is not handed out.
        EXPECT_EQ(version, 0) << xml;
        // The refusal comes before any fields are defined, so the project keeps its current layout
        // and gets no temporary block.
        EXPECT_TRUE(project.m_defined.empty()) << xml;
        EXPECT_FALSE(project.Game()->GetDataGroup()->HasTempData()) << xml;
    }
}

TEST_F(XMLReaderTest, ListEdgeCases)
{
    // The odd spellings are one document because they should all load without an error; each check
    // below picks out one of them.
    const std::string xml =
        "<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\">"
        "<RectList/><IntList><int INT=\"1\"/><int Int=\"2\"/><int x=\"0\" int=\"3\" int=\"4\"/></IntList>"
        "<PathList><string path=\"a\\b\\\\c\"/></PathList>"
        "<Rect top=\"5\" left=\"6\" bottom=\"5\" right=\"6\"/>"
        // The schema's second registration of "Text" (T209 is that id by number).
        "<TextList><text T209=\"second id\" int=\"1\"/></TextList>"
        "</Item></Items></GloamcrestAdventure>";
    ASSERT_TRUE(Read(xml));
    TGloamcrestObject* item = m_project->Row(kItems, 1);
    ASSERT_NE(item, nullptr);
    std::vector<wxRect> rects;
    EXPECT_EQ(item->GetRects(kRectList, rects), 0) << "a list element without children leaves the list empty";
    std::vector<int32_t> ints;
    EXPECT_EQ(item->GetInts(kIntList, ints), 1) << "only an attribute named exactly int counts";
    // INT and Int are other names, so their elements add nothing. In the third element x is
    // skipped and the first of the two int attributes wins, which gives 3 and not 4.
    EXPECT_EQ(ints, std::vector<int32_t>{3});
    std::vector<TUTF8String> paths;
    ASSERT_EQ(item->GetPaths(kPathList, paths), 1);
    // Each backslash becomes one slash, and a double one is not reduced to a single slash.
    EXPECT_EQ(paths[0], "a/b//c");
    // A rect field keeps its old extent where the edges do not give a positive one.
    EXPECT_EQ(item->GetRect(kRect), wxRect(6, 5, 0, 0));
    std::vector<TTextEntry> texts;
    ASSERT_EQ(item->GetTexts(kTextList, texts), 1);
    EXPECT_EQ(texts[0].entryText, "second id");
    EXPECT_EQ(texts[0].language, 1);
}

TEST_F(XMLReaderTest, RectExtentAcrossTheWholeRangeWraps)
{
    // The horizontal edges are the ends of the 32-bit range, and the top lies below what 32 bits
    // can hold.
    const std::string xml =
        "<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\"><RectList>"
        "<rect left=\"-2147483648\" right=\"2147483647\" top=\"-99999999999\" bottom=\"5\"/>"
        "</RectList></Item></Items></GloamcrestAdventure>";
    ASSERT_TRUE(Read(xml));
    std::vector<wxRect> rects;
    ASSERT_EQ(m_project->Row(kItems, 1)->GetRects(kRectList, rects), 1);
    // Numbers clamp to 32 bits as atol does there; the extents wrap as 32-bit sums.
    EXPECT_EQ(rects[0].x, INT32_MIN);
    EXPECT_EQ(rects[0].y, INT32_MIN);
    EXPECT_EQ(rects[0].width, 0);
    // The width is 2147483647 + 2147483648 + 1 = 2^32, which wraps to 0. The height is 5 +
    // 2147483648 + 1 = 2147483654, which as a 32-bit int is -2147483642.
    EXPECT_EQ(rects[0].height, static_cast<int>(int64_t(5) - INT32_MIN + 1));
}

// ------------------------------------------------------------------ messages

TEST_F(XMLReaderTest, WalkErrorsGiveTheirMessagesAndFailTheRead)
{
    struct TCase {
        const char* xml;
        std::vector<std::string> messages;
    };
    // Messages are compared as a whole and in order, so an extra line fails a case too. A tableId
    // that is absent shows up in them as -2. The broken sprite gives two messages, one from
    // reading the sprite and one from the end tag check that follows.
    const TCase cases[] = {
        {"<Foo version=\"184\"/>",
         {"Error reading project file. Expected tag GloamcrestAdventure but found Foo"}},
        {"<GloamcrestAdventure projectType=\"1\"/>", {"Error reading project file. Missing file version."}},
        {"<GloamcrestAdventure version=\"184\"><Items><Item id=\"1\"/></Items></GloamcrestAdventure>",
         {"Error reading project file. Table eItems has invalid identifier. Expected identifier -2 but found "
          "3."}},
        {"<GloamcrestAdventure version=\"184\"><Items tableId=\"4\"/></GloamcrestAdventure>",
         {"Error reading project file. Table eItems has invalid identifier. Expected identifier 4 but found "
          "3."}},
        {"<GloamcrestAdventure version=\"184\"><Item tableId=\"3\"/></GloamcrestAdventure>",
         {"Error reading project file. Failed to get table Item (identifier -2)."}},
        {"<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\"><Bogus/></Item></Items>"
         "</GloamcrestAdventure>",
         {"Error reading project file. Found unknown tag: Bogus."}},
        {"<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\"><Sprite><rect/></Sprite>"
         "</Item></Items></GloamcrestAdventure>",
         {"Error reading project file. Failed to read sprite. Expected tag position but found rect.",
          "Error reading project file. Found invalid end tag. Excepted position (id: 8) or Sprite (id: 215) "
          "but "
          "found rect (id: 22)."}},
        {"<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\"/><Item id=\"1\"/></Items>"
         "</GloamcrestAdventure>",
         {}}, // the table reports the second number 1 itself
    };
    for (const TCase& c : cases) {
        // An empty list means that the text comes from the table and not from the reader, so the
        // check is just that something was logged.
        if (c.messages.empty()) {
            TXMLSchema schema;
            TXMLTestProject project(schema);
            TLogCapture log;
            EXPECT_FALSE(ReadBytes(project, c.xml)) << c.xml;
            EXPECT_FALSE(Messages(log).empty());
        } else {
            ExpectFailure(c.xml, c.messages);
        }
    }
}

TEST_F(XMLReaderTest, NegativeObjectNumbersLoadAndNumbersBeyond24BitsAreRefused)
{
    // The number -8388607 is one above the lowest value of a signed 24-bit field, so it has to be
    // kept exactly.
    ASSERT_TRUE(Read("<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"0\"/>"
                     "<Item id=\"1\"/><Item id=\"-8388607\" name=\"Third\"><MainLink id=\"1\" tableId=\"3\"/>"
                     "</Item></Items></GloamcrestAdventure>"));
    TGloamcrestObject* third = m_project->Row(kItems, -8388607);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->GetName() == "Third");
    // The link leads to an item although the field is declared for the other table: the tableId
    // written in the file decides.
    EXPECT_EQ(third->GetLink(kLink), m_project->Row(kItems, 1));
    // The highest number is 1, so the next is 2; the negative row does not move the counter.
    EXPECT_EQ(m_project->GetTable(kItems)->GetNextNumber(), 2);

    // Beyond the signed 24-bit range the header would keep another number than the file gives.
    ExpectFailure("<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"8388608\"/></Items>"
                  "</GloamcrestAdventure>",
                  {"table 3: object number 8388608 out of range"});
    // Rows with negative numbers are checked for duplicates like the others.
    ExpectFailure("<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"-8388607\"/>"
                  "<Item id=\"-8388607\"/></Items></GloamcrestAdventure>",
                  {"table 3: object number -8388607 exists already"});
}

TEST_F(XMLReaderTest, UnknownTagStopsItsLevelOnly)
{
    const std::string xml = "<GloamcrestAdventure version=\"184\"><Items tableId=\"3\">"
                            "<Item id=\"1\"><Bogus/><Point x=\"1\" y=\"1\"/></Item>"
                            "</Items><Others tableId=\"4\"><Other id=\"2\" OtherInt=\"6\"/></Others>"
                            "</GloamcrestAdventure>";
    TLogCapture log;
    // The result is false although the walk goes on, so a caller cannot take a true result for
    // granted from the rows that did load.
    EXPECT_FALSE(Read(xml));
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{"Error reading project file. Found unknown tag: Bogus."});
    // The fields after the unknown element are not read; the next table is.
    EXPECT_NE(m_project->Row(kItems, 1)->GetPoint(kPoint), wxPoint(1, 1));
    ASSERT_NE(m_project->Row(kOthers, 2), nullptr);
    // Proves that the walk resumed at the next table with its attributes intact.
    EXPECT_EQ(m_project->Row(kOthers, 2)->GetInt(kOtherInt), 6);
}

TEST_F(XMLReaderTest, FailedTableIsPassedOverWithItsRows)
{
    // The Items element has no tableId and is refused. The Game element among its rows would reach
    // the game object if the walk went down into the refused table.
    const std::string xml = "<GloamcrestAdventure version=\"184\"><Items><Item id=\"1\"/><Game/></Items>"
                            "<Others tableId=\"4\"><Other id=\"2\"/></Others></GloamcrestAdventure>";
    EXPECT_FALSE(Read(xml));
    EXPECT_EQ(m_project->GetTable(kItems)->GetCount(), 0);
    EXPECT_EQ(g_updates.game, 0) << "rows of a refused table are not read as tables or the game";
    EXPECT_NE(m_project->Row(kOthers, 2), nullptr);
}

TEST_F(XMLReaderTest, ParseErrorsAndEmptyDocuments)
{
    struct TCase {
        const char* xml;
        std::string message;
    };
    // Positions count bytes from the start of the text, and the excerpt begins four bytes earlier.
    // In the first case the root tag takes 35 bytes and the open Items tag 6, so the error is at
    // 41 and the excerpt is the last four letters. In the third, the ampersand at 3 has already
    // been replaced by character 12 when the parser stops at 7.
    const TCase cases[] = {
        {"<GloamcrestAdventure version=\"184\"><Items",
         "Failed to read buffer of project file. File is corrupt. Error: expected > Position: 41 tems"},
        {"<GloamcrestAdventure version=\"184\"><Items tableId></Items></GloamcrestAdventure>",
         "Failed to read buffer of project file. File is corrupt. Error: expected = Position: 49 "
         "leId></Items>"
         "</GloamcrestAdventure>"},
        // The parser has already written the character of the reference in place when it stops.
        {"<a>&#12</a>",
         "Failed to read buffer of project file. File is corrupt. Error: expected ; Position: 7 "
         "\f#12</a>"},
        // A damaged file's text shows one line at most, and no more than 48 bytes of it (the parser
        // has zeroed the quote that ends "1" in place).
        {"<GloamcrestAdventure version=\"184\"><Items <x>\r\n<Item id=\"1\"/>\r\n</Items>",
         "Failed to read buffer of project file. File is corrupt. Error: expected > Position: 42 ems <x> ..."},
        {"<a b=\"1\" c d=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"/>",
         "Failed to read buffer of project file. File is corrupt. Error: expected = Position: 11   c d=\""
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ..."},
        // A character the bound cuts is left out whole: 4 bytes and 14 three-byte characters fit.
        {"<a b=\"1\" c d=\"x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\"/>",
         "Failed to read buffer of project file. File is corrupt. Error: expected = Position: 11   c d=\"x"
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC ..."},
    };
    for (const TCase& c : cases) {
        // One capture for each case, so the comparison sees the messages of this read alone.
        TLogCapture log;
        EXPECT_FALSE(Read(c.xml));
        EXPECT_EQ(Messages(log), std::vector<std::string>{c.message});
    }
    // No text, blanks only, and a prolog with a comment all lack an element, and each gets the
    // message for an empty file instead of a syntax error.
    for (const char* empty : {"", "  \r\n", "<?xml version=\"1.0\"?>\r\n<!-- nothing -->"}) {
        TLogCapture log;
        EXPECT_FALSE(Read(empty));
        EXPECT_EQ(Messages(log),
                  std::vector<std::string>{"Failed to read buffer of project file. File is empty."});
    }
    // A byte-order mark and entities in attribute values are read; unknown ampersand sequences stay.
    ASSERT_TRUE(
        Read("\xEF\xBB\xBF<GloamcrestAdventure version=\"184\"><Game GameTitle=\"&lt;&#65;&#x42;&foo;\"/>"
             "</GloamcrestAdventure>"));
    // The named, decimal and hexadecimal references become the characters <, A and B; the unknown
    // &foo; is kept letter by letter.
    EXPECT_EQ(m_project->Game()->GetString(kGameTitle), u"<AB&foo;");
}

TEST_F(XMLReaderTest, DeepNestingIsRefused)
{
    // None of these elements is closed, yet the message is about the depth: nesting is checked
    // before a missing end tag can be reported.
    std::string xml = "<GloamcrestAdventure version=\"184\">";
    for (int i = 0; i < 100000; ++i)
        xml += "<a>";
    TLogCapture log;
    EXPECT_FALSE(Read(xml));
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{
                  "Failed to read buffer of project file. File is corrupt. Elements nested deeper "
                  "than 64 levels."});

    // Attribute values that look like tags do not hide the nesting.
    std::string tricky = "<GloamcrestAdventure version=\"184\">";
    // A scan that ignored quotes would take the first value for the end of an empty element and
    // the second for an end tag, and would stay near the surface. Read correctly, the loop opens
    // 100 levels, more than the 64 allowed.
    for (int i = 0; i < 100; ++i)
        tricky += "<a v=\"/>\" w='</a>'>";
    EXPECT_FALSE(IsXMLNestingWithin(tricky.c_str(), kMaxXMLDepth));
    // Root, table, row, list field, sprite item (its position is an empty element).
    EXPECT_TRUE(IsXMLNestingWithin(AllValues().c_str(), 5));
    // The same document needs five levels, so a limit of four has to fail. The pair pins the count
    // down exactly.
    EXPECT_FALSE(IsXMLNestingWithin(AllValues().c_str(), 4));
}

// ------------------------------------------------------------------ piece by piece

/// What a read left in the project, for comparing two reads: table sizes, a few values of the first
/// rows and of the game, the project's type and revision, and the update callbacks run.
std::string Snapshot(const TXMLTestProject& project)
{
    // Two reads are compared as text, so a difference shows up in the test output as a readable
    // line.
    std::string out = "type " + std::to_string(project.GetProjectType()) + " revision " +
                      std::to_string(project.GetRevision()) + "\n";
    const TGloamcrestObject* game = project.Game();
    out += "game " + std::to_string(game->GetInt(kGameCounter)) + " " + game->GetString(kGameTitle).ToUTF8() +
           " " + std::to_string(game->GetPoint(kGamePoint).x) + "\n";
    for (int table : {kItems, kOthers, kLoadings}) {
        out += "table " + std::to_string(table) + ": " + std::to_string(project.GetTable(table)->GetCount()) + "\n";
        // Looks at the numbers 0 to 11. A row with a higher or negative number shows in the
        // table's count alone, so test documents should stay in this range.
        for (int number = 0; number < 12; ++number) {
            const TGloamcrestObject* row = project.Row(table, number);
            if (!row)
                continue;
            out += "  " + std::to_string(number) + " " + row->GetName().c_str();
            if (table == kOthers)
                out += " " + std::to_string(row->GetInt(kOtherInt));
            if (table == kItems) {
                out += " " + std::to_string(row->GetInt(kInt));
                out += " " + row->GetString(kString).ToUTF8();
                std::vector<int> ints;
                row->GetInts(kIntList, ints);
                for (int value : ints)
                    out += " " + std::to_string(value);
            }
            out += "\n";
        }
    }
    // The counts are global, so take the snapshot after its own read and before the counts are set
    // back for the next one.
    out += "updates " + std::to_string(g_updates.game) + " " + std::to_string(g_updates.items) + " " +
           std::to_string(g_updates.others) + " " + std::to_string(g_updates.loadings) + "\n";
    return out;
}

std::string ItemXml(int number)
{
    // The number runs through all values, so rows cannot be mixed up unnoticed: row 2 has the name
    // i2, Int 20, the string s&2 and the int list 2, 7.
    const std::string n = std::to_string(number);
    return "<Item id=\"" + n + "\" name=\"i" + n + "\" Int=\"" + std::to_string(10 * number) +
           "\" String=\"s&amp;" + n + "\"><IntList><int int=\"" + n + "\"/><int int=\"7\"/></IntList></Item>";
}

// Building blocks for documents: root start tag, root end tag and a game element with a point. The
// type 2 and revision 3 differ from the -1 of a project that has loaded nothing, so a lost root
// attribute is visible.
const std::string kHead = "<GloamcrestAdventure projectType=\"2\" revision=\"3\" version=\"184\">";
const std::string kTail = "</GloamcrestAdventure>";
const std::string kGame = "<Game GameCounter=\"5\" GameTitle=\"t\"><GamePoint x=\"1\" y=\"2\"/></Game>";

/// A project file of a game, count items and a loading row.
std::string Items(int count)
{
    // The loading row follows the items, so a walk that stopped early would miss it in the
    // snapshot.
    std::string xml = kHead + kGame + "<Items tableId=\"3\">";
    for (int number = 1; number <= count; ++number)
        xml += ItemXml(number);
    return xml + "</Items><Loadings tableId=\"21\"><Loading id=\"0\"/></Loadings>" + kTail;
}

TEST_F(XMLReaderTest, PieceWalkMatchesTheWholeDocumentWalk)
{
    // The file reader walks a clean text piece by piece; the clipboard reader walks the whole
    // document. Both must leave the same project and say the same.
    std::string nested = ItemXml(4);
    // Root, table, row, 60 unknown elements and a list: 64 open elements, the list's items one deeper.
    std::string openNested;
    std::string closeNested;
    for (int level = 0; level < 60; ++level) {
        openNested += "<a>";
        closeNested += "</a>";
    }
    // The opening tags go in front of the int list and the closing tags in front of the row's end.
    // The extra empty element before them sits beside the list, at the deepest level that still
    // counts as allowed.
    nested.insert(nested.find("<IntList>"), openNested);
    nested.insert(nested.find("</Item>"), "<a/>" + closeNested);
    // The documents put comments, stray text, quotes, wrong names and second roots at places where
    // a cut between pieces could go wrong. Some load and some fail; what counts is that both walks
    // agree, so no expected result is written down.
    const std::string cases[] = {
        Items(3),
        // Comments, processing instructions, CDATA, text and unknown declarations between pieces.
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x [ <!ENTITY a \"b\"> ]><!-- head -->" + kHead +
            "<!-- c --><?pi <Item id=\"8\"/> ?>" + kGame + " text &amp; &#65; <Items tableId=\"3\"><![CDATA[ <Item id=\"9\"/> ]]>" +
            ItemXml(1) + "<!-- <Item id=\"9\"/> -->" + ItemXml(2) + "<!weird <Item>>" + ItemXml(3) +
            " tail &lt; </Items>" + kTail + "<!-- after -->",
        // Objects and tables without children, elements with whitespace and quotes in their tags,
        // end tags that do not repeat the name.
        kHead + kGame + "<Items\n tableId = '3' ><Item id=\"4\"></Item><Item id=\"5\"/>" +
            "<Item\tid='6' String=\"a>b</Item>\" Int=\"&#x31;&#50;\"\n/>" + ItemXml(7) + "</Wrong  >" +
            "<Others tableId=\"4\"/><Loadings tableId=\"21\"></Loadings>" + kTail,
        // An unknown row tag stops its table; an unknown table tag stops the root's level.
        kHead + kGame + "<Items tableId=\"3\">" + ItemXml(1) + "<Bogus/>" + ItemXml(2) + "</Items>" +
            "<Others tableId=\"4\"><Other id=\"1\" OtherInt=\"3\"/></Others><Nothing><Item id=\"9\"/></Nothing>" +
            "<Loadings tableId=\"21\"/>" + kTail,
        // A second document element, a wrong root, a game element among rows, a refused table.
        Items(2) + kHead + "<Items tableId=\"3\">" + ItemXml(8) + "</Items>" + kTail,
        "<Other version=\"184\"><Items tableId=\"3\">" + ItemXml(1) + "</Items></Other>",
        kHead + "<Items tableId=\"3\">" + ItemXml(1) + kGame + ItemXml(2) + "</Items>" + kTail,
        kHead + "<Items tableId=\"2\">" + ItemXml(1) + "</Items><Others tableId=\"4\"><Other id=\"2\"/></Others>" +
            kTail,
        // Nesting the walk refuses inside an object the parser still reads.
        kHead + "<Items tableId=\"3\">" + ItemXml(1) + nested + ItemXml(5) + "</Items>" + kTail,
    };
    for (const std::string& xml : cases) {
        // Both reads count into the same global, so each starts from zero.
        g_updates = TUpdateCounts();
        TXMLSchema pieceSchema;
        TXMLTestProject pieces(pieceSchema);
        TLogCapture pieceLog;
        const bool pieceOk = ReadBytes(pieces, xml);
        const std::vector<std::string> pieceMessages = Messages(pieceLog);
        // Taken here because the counts it includes are set back before the second read.
        const std::string pieceState = Snapshot(pieces);

        g_updates = TUpdateCounts();
        TXMLSchema wholeSchema;
        TXMLTestProject whole(wholeSchema);
        TLogCapture wholeLog;
        TXMLProjectReader reader(&whole);
        // The clipboard entry gets the same text and walks the whole document, which makes it the
        // reference for the file reader.
        const bool wholeOk = reader.ReadXMLClipboard(FromUTF8(xml));
        EXPECT_EQ(pieceOk, wholeOk) << xml;
        EXPECT_EQ(pieceMessages, Messages(wholeLog)) << xml;
        EXPECT_EQ(pieceState, Snapshot(whole)) << xml;
        // Two empty snapshots would be equal as well; this makes sure that the table lines are
        // there.
        EXPECT_NE(pieceState.find("table 3:"), std::string::npos);
    }
}

TEST_F(XMLReaderTest, SyntaxBreakInALaterObjectLeavesTheProjectEmpty)
{
    const std::string prefix = "Failed to read buffer of project file. File is corrupt. ";
    // Seventy levels inside a row go past the limit of 64, with a sound document before and after
    // it.
    std::string deep = "<Item id=\"3\">";
    for (int level = 0; level < 70; ++level)
        deep += "<a>";
    struct TCase {
        std::string item;
        /// The text from the error on, and the four bytes before it as the message shows them (the
        /// parser has zeroed some of them in place).
        std::string marker;
        std::string lead;
        std::string error;
    };
    const TCase cases[] = {
        {"<Item id=\"3\" Int>", "><Item id=\"4\"", " Int", "expected ="},
        {"<Item id=\"3\" String=\"&#1114112;\"/>", "&#1114112", "ng \"", "invalid numeric character entity"},
        {"<Item id=\"3\"><IntList></IntList x>", "x>", "ist ", "expected >"},
        {deep, "", "", ""},
    };
    for (const TCase& c : cases) {
        // The broken row is the third of five, so the game and two sound rows come before it. A
        // reader that stored objects while still looking for errors would leave them behind.
        std::string xml = kHead + kGame + "<Items tableId=\"3\">" + ItemXml(1) + ItemXml(2) + c.item +
                          ItemXml(4) + ItemXml(5) + "</Items>" + kTail;
        std::string expected = prefix + "Elements nested deeper than 64 levels.";
        if (!c.marker.empty()) {
            // The search starts at the broken row, because the marker might also match text in an
            // earlier one.
            const size_t at = xml.find(c.marker, xml.find("id=\"3\""));
            const std::string rest = xml.substr(at);
            // The position counts from the start of the file and not of the piece being parsed.
            // The excerpt is the four lead bytes and up to 48 bytes from the error on, with dots
            // when more follows.
            expected = prefix + "Error: " + c.error + " Position: " + std::to_string(at) + " " + c.lead +
                       rest.substr(0, 48) + (rest.size() > 48 ? " ..." : "");
        }
        // A preload reads just part of the tables, yet it has to find the break as well, or the
        // complete load would start from a document that cannot be read.
        for (int loadingType : {eLoadingTypeLoad, eLoadingTypePreload}) {
            g_updates = TUpdateCounts();
            TXMLSchema schema;
            TXMLTestProject project(schema);
            TLogCapture log;
            EXPECT_FALSE(ReadBytes(project, xml, loadingType)) << xml;
            EXPECT_EQ(Messages(log), std::vector<std::string>{expected}) << xml;
            EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
            EXPECT_EQ(project.GetTable(kItems)->GetCount(), 0);
            // The value of a game nothing was stored in, although the file's Game element comes
            // long before the break.
            EXPECT_EQ(project.Game()->GetInt(kGameCounter), -1);
            EXPECT_EQ(g_updates.game + g_updates.items, 0);
            EXPECT_EQ(project.GetProjectType(), -1);
        }
    }
}

TEST_F(XMLReaderTest, PreloadThenCompleteGivesTheProjectOfOneLoad)
{
    // The tables do not come in index order, and a comment and a processing instruction stand
    // between elements, so the second stage has to find its way past what the first one read.
    const std::string xml = kHead + "<!-- c -->" + kGame + "<Loadings tableId=\"21\"><Loading id=\"3\"/></Loadings>" +
                            "<Items tableId=\"3\">" + ItemXml(1) + "<?pi?>" + ItemXml(2) + ItemXml(3) +
                            "</Items><Others tableId=\"4\"><Other id=\"1\" OtherInt=\"8\"/></Others>" + kTail;
    g_updates = TUpdateCounts();
    TXMLSchema loadSchema;
    TXMLTestProject loaded(loadSchema);
    TLogCapture log;
    ASSERT_TRUE(ReadBytes(loaded, xml));
    // The result of one plain load, taken before the counts start again for the two-stage load.
    const std::string once = Snapshot(loaded);

    g_updates = TUpdateCounts();
    ASSERT_TRUE(ReadBytes(*m_project, xml, eLoadingTypePreload));
    EXPECT_EQ(m_project->GetTable(kItems)->GetCount(), 0);
    EXPECT_EQ(m_project->GetTable(kLoadings)->GetCount(), 1);
    ASSERT_TRUE(TXMLProjectReader::HasKeptDocument());
    // Not opened at all. The complete load works from the kept document, so it does not touch the
    // file it is given.
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    ASSERT_TRUE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr, nullptr,
                                      nullptr, kTableCount));
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
    EXPECT_TRUE(Messages(log).empty());
    // The game's update callback runs once more: the complete load passes its element over but ends it.
    std::string twice = Snapshot(*m_project);
    // The order is game, items, others, loadings: one game, three items, one other row and one
    // loading row.
    EXPECT_NE(once.find("updates 1 3 1 1"), std::string::npos) << once;
    // Evens out the one expected difference. If the text were not found, replace would throw and
    // the test would fail, so a change in the count cannot slip through.
    twice.replace(twice.find("updates 2 "), 10, "updates 1 ");
    EXPECT_EQ(twice, once);
}

// ------------------------------------------------------------------ preload and complete load

TEST_F(XMLReaderTest, PreloadKeepsTheDocumentForTheCompleteLoad)
{
    const std::string xml = AllValues();
    ASSERT_TRUE(Read(xml, eLoadingTypePreload));
    EXPECT_TRUE(TXMLProjectReader::HasKeptDocument());
    // Only the game object and the Loadings table.
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 42);
    EXPECT_EQ(m_project->GetTable(kLoadings)->GetCount(), 1);
    // A preload passes the other tables over without storing rows, even though the document holds
    // them.
    EXPECT_EQ(m_project->GetTable(kItems)->GetCount(), 0);
    EXPECT_EQ(m_project->GetTable(kOthers)->GetCount(), 0);
    EXPECT_EQ(g_updates.game, 1);

    // Changes a value the preload has stored. If the complete load read the attributes of the game
    // again, 42 would come back.
    m_project->Game()->SetInt(kGameCounter, 1000, eWriteSilent);
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    TRecordingSlot receiver;
    ASSERT_TRUE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                      &receiver, nullptr, kTableCount));
    EXPECT_EQ(receiver.m_signals.size(), 1u);
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
    // The rest is stored; the game's attributes stay as they are, its update callback runs again.
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 1000);
    EXPECT_EQ(g_updates.game, 2);
    EXPECT_EQ(m_project->GetTable(kLoadings)->GetCount(), 1);
    // The loading row was read by the preload and is not read again, so its callback has run once
    // over both stages.
    EXPECT_EQ(g_updates.loadings, 1);
    // Puts the value from the file back, which the shared check expects.
    m_project->Game()->SetInt(kGameCounter, 42, eWriteSilent);
    ExpectAllValues(*m_project);
}

TEST_F(XMLReaderTest, OlderVersionGameValuesSurvivePreloadAndCompleteLoad)
{
    const std::string xml = "<GloamcrestAdventure version=\"100\"><Game GameOld=\"legacy\"/>"
                            "<Items tableId=\"3\"><Item id=\"4\" OldString=\"old\"/></Items>"
                            "<Loadings tableId=\"21\"/></GloamcrestAdventure>";
    TLogCapture log;
    ASSERT_TRUE(Read(xml, eLoadingTypePreload));
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    ASSERT_TRUE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                      nullptr, nullptr, kTableCount));
    // Looks at all texts, assertion lines included. The call to front is made on failure alone,
    // when there is at least one text.
    EXPECT_TRUE(log.Texts().empty()) << log.Texts().front();
    // Both stages define version 100. The second definition must leave the game's temporary block
    // usable, because the complete load does not read the game's attributes again.
    EXPECT_EQ(m_project->m_defined, (std::vector<int>{100, 100}));
    // The migration after the complete load still finds what the preload read for the game.
    TDataGroup* game = m_project->Game()->GetDataGroup();
    // From here on the test stands in for a migration: it looks up the old field and reads its
    // value in the temporary block.
    ASSERT_TRUE(game->HasTempData());
    const TType* type = game->GetTypeGroup()->FindType(kGameOld);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(game->GetValueAddress(*type), nullptr);
    EXPECT_EQ(ValueAsString(game->GetValueAddress(*type)), "legacy");
    TDataGroup* item = m_project->Row(kItems, 4)->GetDataGroup();
    const TType* itemType = item->GetTypeGroup()->FindType(kOldString);
    ASSERT_NE(itemType, nullptr);
    EXPECT_EQ(ValueAsString(item->GetValueAddress(*itemType)), "old");
    // The temporary blocks stay until someone frees them; the load itself leaves them for the
    // migration.
    m_project->FreeTempData();
}

TEST_F(XMLReaderTest, CompleteLoadWithoutPreloadFails)
{
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    TLogCapture log;
    // There is no fallback to the file: without a kept document the complete load fails at once
    // and stores nothing.
    EXPECT_FALSE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                       nullptr, nullptr, kTableCount));
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{
                  "Failed to read project file. The complete load found no preloaded document."});
    EXPECT_EQ(m_project->GetTable(kLoadings)->GetCount(), 0);
}

TEST_F(XMLReaderTest, CompleteLoadReportsWalkErrors)
{
    // The identifier 2 is wrong for Items. The preload does not look into that table, so the error
    // comes up in the second stage.
    const std::string xml = "<GloamcrestAdventure version=\"184\"><Game/><Items tableId=\"2\"/>"
                            "<Loadings tableId=\"21\"/></GloamcrestAdventure>";
    ASSERT_TRUE(Read(xml, eLoadingTypePreload)) << "the preload passes the broken table over";
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    TLogCapture log;
    EXPECT_FALSE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                       nullptr, nullptr, kTableCount));
    // The kept document is used up by a failed complete load too, so a second attempt needs a new
    // preload.
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
}

// A game from a newer editor holds elements this reader does not know: the preload and the complete
// load that start it say each and pass it over with what it holds, read the known elements after
// it and succeed.
TEST_F(XMLReaderTest, StartingLoadsPassOverUnknownElements)
{
    // Unknown elements stand at each level: under the root, in the game, among the rows and inside
    // a row. Those with content hold elements with known names, which would be stored if the walk
    // went into them.
    const std::string xml =
        kHead + "<Newer><Item id=\"8\"/></Newer>" +
        "<Game GameCounter=\"5\"><GameFuture/><GamePoint x=\"1\" y=\"2\"/></Game>" +
        "<Loadings tableId=\"21\"><Loading id=\"3\"/></Loadings><Items tableId=\"3\">" + ItemXml(1) +
        "<Bogus><Item id=\"9\"/></Bogus><Item id=\"2\" Int=\"20\"><Future><Point x=\"5\" y=\"5\"/></Future>"
        "<Point x=\"3\" y=\"4\"/></Item></Items><Others tableId=\"4\"><Other id=\"1\" OtherInt=\"6\"/></Others>" +
        kTail;
    TLogCapture log;
    ASSERT_TRUE(Read(xml, eLoadingTypePreload));
    EXPECT_EQ(m_project->Game()->GetPoint(kGamePoint), wxPoint(1, 2)) << "read after the unknown element";
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    ASSERT_TRUE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr, nullptr,
                                      nullptr, kTableCount));
    // The first two lines come from the preload, the other three from the complete load. Newer is
    // named twice because both stages walk the root, GameFuture once because the second stage
    // passes the game over, and Bogus and Future once because the preload skips the items.
    EXPECT_EQ(Messages(log), (std::vector<std::string>{
                                 "Error reading project file. Found unknown tag: Newer. It is passed over.",
                                 "Error reading project file. Found unknown tag: GameFuture. It is passed over.",
                                 "Error reading project file. Found unknown tag: Newer. It is passed over.",
                                 "Error reading project file. Found unknown tag: Bogus. It is passed over.",
                                 "Error reading project file. Found unknown tag: Future. It is passed over.",
                             }));
    // The rows and fields after each unknown element are read; what it holds is not.
    ASSERT_NE(m_project->Row(kItems, 2), nullptr);
    EXPECT_EQ(m_project->Row(kItems, 2)->GetInt(kInt), 20);
    // The unknown element holds a point of 5, 5 and the row itself one of 3, 4, so the value shows
    // which of them was read.
    EXPECT_EQ(m_project->Row(kItems, 2)->GetPoint(kPoint), wxPoint(3, 4));
    EXPECT_EQ(m_project->Row(kItems, 9), nullptr);
    EXPECT_EQ(m_project->Row(kItems, 8), nullptr);
    EXPECT_EQ(m_project->GetTable(kItems)->GetCount(), 2);
    ASSERT_NE(m_project->Row(kOthers, 1), nullptr);
    EXPECT_EQ(m_project->Row(kOthers, 1)->GetInt(kOtherInt), 6);
    EXPECT_EQ(m_project->GetTable(kLoadings)->GetCount(), 1);
    // A load of the whole file at once still fails on the first unknown element.
    TXMLSchema schema;
    // The tolerance belongs to the two-stage load. The same text read in one go has to be refused.
    TXMLTestProject whole(schema);
    EXPECT_FALSE(ReadBytes(whole, xml));
}

TEST_F(XMLReaderTest, ClipboardDoesNotDisturbAKeptPreload)
{
    ASSERT_TRUE(Read(AllValues(), eLoadingTypePreload));
    TXMLSchema schema;
    TXMLTestProject clipboard(schema);
    TXMLProjectReader pasteReader(&clipboard);
    // A paste while a project is half loaded: it uses its own project and must leave the kept
    // document of the first one alone.
    EXPECT_TRUE(pasteReader.ReadXMLClipboard(u"<GloamcrestAdventure version=\"184\"><Items tableId=\"3\">"
                                             u"<Item id=\"6\"/></Items></GloamcrestAdventure>"));
    // The clipboard project registered its fields in the shared lookup table when it was built, so
    // this project's fields are defined again before its load goes on.
    m_schema->Define(kVersion);
    ASSERT_TRUE(TXMLProjectReader::HasKeptDocument());
    TKroFile unused;
    TXMLProjectReader reader(m_project.get());
    EXPECT_TRUE(reader.ReadXMLProject(unused, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                      nullptr, nullptr, kTableCount));
    EXPECT_NE(m_project->Row(kItems, 2), nullptr);
}

// ------------------------------------------------------------------ chunks and scrambling

TEST_F(XMLReaderTest, HandMadeChunkedScrambledFileLoads)
{
    const wxString password = u"geheim";
    const std::string text = AllValues();
    // Small pieces so that the document spans several chunks, each scrambled from the key's start.
    const std::string bytes = ChunkSequence(text, 500, password);
    // With more than 1500 bytes there are at least four chunks of 500, so the key restarts several
    // times.
    ASSERT_GT(text.size(), 1500u);
    ASSERT_TRUE(ReadBytes(*m_project, bytes, eLoadingTypeLoad, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED,
                          password));
    ExpectAllValues(*m_project);

    // The wrong password gives a stream that does not inflate.
    TXMLSchema schema;
    // A project of its own, so that the count checked at the end cannot come from the good read.
    TXMLTestProject other(schema);
    TLogCapture log;
    EXPECT_FALSE(
        ReadBytes(other, bytes, eLoadingTypeLoad, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, u"wrong"));
    EXPECT_TRUE(log.Contains("Failed to uncompress buffer of project file. File is corrupt."));
    EXPECT_EQ(other.GetTable(kItems)->GetCount(), 0);
}

TEST_F(XMLReaderTest, ContainerMemberChunkedAndScrambledLoads)
{
    const wxString password = u"Container-Pass";
    const std::string source = WriteFile("source.xml", AllValues());
    const wxString container = FromUTF8(m_dir / "game.dat");
    std::vector<TComposedEntry> written;
    // The member is written with both flags, so its content is chunked and scrambled inside the
    // container.
    ASSERT_TRUE(WriteTestContainer(container, password,
                                   {{FromUTF8(source), nullptr, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED}},
                                   written));
    std::vector<TComposedEntry> entries;
    ASSERT_EQ(ReadComposedDirectory(container, password, entries), eComposedReadOk);
    ASSERT_EQ(entries.size(), 1u);

    TKroFile file;
    // The window limits the file to the member's bytes, so the reader sees it as if it were a file
    // of its own. Offset and size come from the directory that was read back, not from the list
    // the writer filled.
    ASSERT_TRUE(file.OpenWindow(container, password, static_cast<int64_t>(entries[0].m_iOffset),
                                entries[0].m_iStoredSize));
    // Without the flags from the directory the reader would take the chunk headers for XML text.
    file.SetContentFlags(entries[0].m_iFlags);
    TXMLProjectReader reader(m_project.get());
    ASSERT_TRUE(reader.ReadXMLProject(file, password, kXMLRootProject, eLoadingTypeLoad, nullptr, nullptr,
                                      nullptr, kTableCount));
    ExpectAllValues(*m_project);
}

TEST_F(XMLReaderTest, WholeFileScrambledWithoutChunks)
{
    const wxString password = u"pw";
    std::string bytes = AllValues();
    // One run of the key over all bytes, unlike chunks, where it starts again with each stream.
    ScrambleBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), password);
    ASSERT_TRUE(ReadBytes(*m_project, bytes, eLoadingTypeLoad, CONTENTFLAG_ENCRYPTED, password));
    ExpectAllValues(*m_project);
}

/// A level-0 stream is the piece plus a little framing; the piece is grown until the stream has exactly
/// storedSize bytes.
std::string ChunkWithStoredSize(const std::string& document, uint32_t storedSize)
{
    // Needs a storedSize well above 1000 plus the length of the document, because the first resize
    // would otherwise cut the document or wrap around. The added blanks follow the root element,
    // where XML allows them.
    std::string piece = document;
    piece.resize(storedSize - 1000, ' ');
    // The framing grows in steps with the data, so the right length cannot be computed in one go.
    // Each round changes the piece by the difference that is left, up or down, and the limit ends
    // the loop if no length fits.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string stream = Deflate(piece, 0);
        if (stream.size() == storedSize) {
            std::string out;
            AppendBigEndian(out, static_cast<uint32_t>(piece.size()));
            AppendBigEndian(out, storedSize);
            return out + stream;
        }
        piece.resize(piece.size() + (int64_t(storedSize) - int64_t(stream.size())), ' ');
    }
    ADD_FAILURE() << "no piece gives a stream of " << storedSize << " bytes";
    return std::string();
}

TEST_F(XMLReaderTest, ChunkSizeLimit)
{
    const std::string document =
        "<GloamcrestAdventure version=\"184\"><Game GameCounter=\"9\"/></GloamcrestAdventure>";
    // The limit is inclusive: a stream of exactly 2097152 bytes loads, one of 2097153 does not.
    const std::string atLimit = ChunkWithStoredSize(document, kMaxXMLChunkSize);
    ASSERT_FALSE(atLimit.empty());
    ASSERT_TRUE(ReadBytes(*m_project, atLimit + EndMarker(), eLoadingTypeLoad, CONTENTFLAG_CHUNKED));
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 9);

    // A stored stream is longer than its piece, so the original length stays within the limit here
    // and the stored length alone is refused.
    const std::string overLimit = ChunkWithStoredSize(document, kMaxXMLChunkSize + 1);
    TXMLSchema schema;
    TXMLTestProject other(schema);
    const int initial = other.Game()->GetInt(kGameCounter);
    TLogCapture log;
    EXPECT_FALSE(ReadBytes(other, overLimit + EndMarker(), eLoadingTypeLoad, CONTENTFLAG_CHUNKED));
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{"Invalid chunk size, compressed chunk size is 2097153, maximum "
                                       "chunk size is 2097152. File is corrupt."});
    // Compared with the value the game had before, because the document inside the chunk is sound
    // and would have set 9.
    EXPECT_EQ(other.Game()->GetInt(kGameCounter), initial);
}

TEST_F(XMLReaderTest, ChunkSequenceEdgeCases)
{
    const std::string document =
        "<GloamcrestAdventure version=\"184\"><Game GameCounter=\"5\"/></GloamcrestAdventure>";
    // The document has 80 bytes and becomes chunks of 30, 30 and 20. It is complete without an end
    // marker, so the cases can add their own ending.
    const std::string good = ChunkSequence(document, 30, wxString(), false);
    // A header claiming one byte more than the limit, with a short stream, so the claimed length
    // has to be checked before memory is taken for it.
    std::string bigHeader;
    AppendBigEndian(bigHeader, kMaxXMLChunkSize + 1);
    AppendBigEndian(bigHeader, 10);
    // The header is plausible, but the twelve bytes behind it are not a zlib stream, so the
    // failure comes from inflating.
    std::string notZlib;
    AppendBigEndian(notZlib, 4);
    AppendBigEndian(notZlib, 12);
    notZlib += std::string(12, 'z');
    const std::string small = Chunk("<x/>", wxString());
    struct TCase {
        const char* what;
        std::string bytes;
        bool ok;
        std::string message;
    };
    // The short chunk keeps 12 bytes, 8 of header and 4 of stream, hence the 4 in its message. In
    // the case that inflates beyond its claim, the document fits one chunk and its original length
    // is overwritten with zero. Anything after an end marker is ignored.
    const TCase cases[] = {
        {"no end marker", good, true, ""},
        {"end marker then anything", good + EndMarker() + "garbage", true, ""},
        {"short header", good + std::string("\x00\x00\x01", 3), false, "Invalid chunk, file is corrupt."},
        {"short chunk", good + small.substr(0, 12), false,
         "Invalid chunk size, expected chunk size is " + std::to_string(small.size() - 8) +
             ", read chunk size is 4. File is corrupt."},
        {"not zlib", good + notZlib, false, "Failed to uncompress buffer of project file. File is corrupt."},
        {"inflates beyond its claim",
         ChunkSequence(document, 1000, wxString()).replace(0, 4, std::string(4, '\0')), false,
         "Failed to uncompress buffer of project file. File is corrupt."},
        {"claims a huge piece", good + bigHeader + std::string(10, 'z'), false,
         "Invalid chunk size, uncompressed chunk size is 2097153, maximum chunk size is 2097152. File is "
         "corrupt."},
    };
    for (const TCase& c : cases) {
        TXMLSchema schema;
        TXMLTestProject project(schema);
        const int initial = project.Game()->GetInt(kGameCounter);
        TLogCapture log;
        EXPECT_EQ(ReadBytes(project, c.bytes, eLoadingTypeLoad, CONTENTFLAG_CHUNKED), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(project.Game()->GetInt(kGameCounter), 5) << c.what;
        } else {
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
            // Most bad endings follow a complete and valid document, so this shows that all chunks
            // are checked before the first value is stored.
            EXPECT_EQ(project.Game()->GetInt(kGameCounter), initial) << c.what << ": nothing is stored";
        }
    }
}

// ------------------------------------------------------------------ savegames and clipboard

TEST_F(XMLReaderTest, OlderXMLSavegameUpdatesRowsAndFillsSavegameTables)
{
    // A savegame holds changes to a loaded project, so the project comes first and its links are
    // set up as after a normal load.
    ASSERT_TRUE(Read(AllValues()));
    m_project->SetupParents();
    m_project->SortLinks();
    // Taken after the parents are set up, so that the comparison below shows the effect of the
    // savegame alone.
    const size_t linkRefs = m_project->GetLinkRefCount();
    g_updates = TUpdateCounts();

    // Item 40 is not in the project, and the root carries another project type and revision. The
    // elements for table 24 do not use the names registered for it here, yet its rows have to
    // arrive there.
    const std::string save = "<SaveGame version=\"184\" projectType=\"0\" revision=\"99\">"
                             "<Game GameCounter=\"77\"/>"
                             "<Items tableId=\"3\">"
                             "<Item id=\"2\" Int=\"555\"><MainLink id=\"9\" tableId=\"4\"/></Item>"
                             "<Item id=\"40\" Int=\"1\"><Point x=\"1\" y=\"1\"/></Item>"
                             "</Items>"
                             "<TextsSave tableId=\"24\">"
                             "<TextSave id=\"0\" name=\"said\" ActiveTextValue=\"12\"/>"
                             "<TextSave id=\"3\" ActiveTextValue=\"13\"/>"
                             "</TextsSave>"
                             "</SaveGame>";
    TLogCapture log;
    ASSERT_TRUE(ReadBytes(*m_project, save, eLoadingTypeLoad, 0, wxString(), true));
    EXPECT_TRUE(Messages(log).empty());
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 77);
    TGloamcrestObject* item = m_project->Row(kItems, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetInt(kInt), 555);
    EXPECT_EQ(item->GetString(kString), u"h\u00e9llo <x>") << "fields the savegame leaves out stay";
    EXPECT_EQ(item->GetLinkValue(kLink).GetId(), TObjId(9, kOthers));
    // The old link left the back-link index, the new one joined it.
    EXPECT_EQ(m_project->GetLinkRefCount(), linkRefs);
    std::vector<TLinkRef> sources;
    // The savegame has changed the index, so it is sorted again before it is searched.
    m_project->SortLinks();
    EXPECT_EQ(m_project->GetLinkSources(TObjId(9, kOthers), sources), 1);
    // A row the project does not have is passed over; savegame rows are created.
    EXPECT_EQ(m_project->Row(kItems, 40), nullptr);
    // Project tables take updates to rows they have, so item 40 adds nothing. Tables that exist in
    // savegames alone start empty and get their rows created.
    EXPECT_EQ(m_project->GetTable(kItems)->GetCount(), 1);
    TTable* texts = m_project->GetTable(kActiveTexts);
    ASSERT_EQ(texts->GetCount(), 2);
    ASSERT_NE(m_project->Row(kActiveTexts, 3), nullptr);
    EXPECT_EQ(m_project->Row(kActiveTexts, 0)->GetInt(kActiveTextValue), 12);
    EXPECT_EQ(m_project->Row(kActiveTexts, 0)->GetName(), "said");
    EXPECT_EQ(texts->GetNextNumber(), 4);
    // No update callbacks for savegame rows; project type and revision are the project's.
    EXPECT_EQ(g_updates.items + g_updates.game, 0);
    // The savegame's root says type 0 and revision 99; both are ignored.
    EXPECT_EQ(m_project->GetProjectType(), 1);
    EXPECT_EQ(m_project->GetRevision(), 7);
}

TEST_F(XMLReaderTest, SavegameWithTheProjectRootIsRefused)
{
    TLogCapture log;
    // The file is sound as a project. The root name the caller asks for is what refuses it, before
    // any row is touched.
    EXPECT_FALSE(ReadBytes(*m_project, AllValues(), eLoadingTypeLoad, 0, wxString(), true));
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{
                  "Error reading project file. Expected tag SaveGame but found GloamcrestAdventure"});
}

TEST_F(XMLReaderTest, OldVersionSavegamePreparesTemporaryBlocks)
{
    // The project is loaded at the current version, so the one definition recorded below comes
    // from the savegame.
    ASSERT_TRUE(Read(AllValues()));
    const std::string save = "<SaveGame version=\"150\"><Items tableId=\"3\">"
                             "<Item id=\"2\" OldString=\"from the save\"/></Items></SaveGame>";
    ASSERT_TRUE(ReadBytes(*m_project, save, eLoadingTypeLoad, 0, wxString(), true));
    EXPECT_EQ(m_project->m_defined, std::vector<int>{150});
    TDataGroup* data = m_project->Row(kItems, 2)->GetDataGroup();
    // Row 2 existed before the savegame was read and had no old field, so its temporary block was
    // added to a living object.
    ASSERT_TRUE(data->HasTempData());
    const TType* type = data->GetTypeGroup()->FindType(kOldString);
    ASSERT_NE(type, nullptr);
    void* value = data->GetValueAddress(*type);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(ValueAsString(value), "from the save");
    m_project->FreeTempData();
}

TEST_F(XMLReaderTest, ClipboardText)
{
    ASSERT_TRUE(
        Read("<GloamcrestAdventure version=\"184\"><Items tableId=\"3\"><Item id=\"1\" Int=\"1\"/></Items>"
             "</GloamcrestAdventure>"));
    // One reader serves the good paste and all failures below, so a failed paste must not spoil
    // the next one.
    TXMLProjectReader reader(m_project.get());
    EXPECT_TRUE(reader.ReadXMLClipboard(
        u"<GloamcrestAdventure version=\"184\"><Clipboard GameCounter=\"4\"/>"
        u"<Items tableId=\"3\"><Item id=\"5\" name=\"pasted \u00e4\" Int=\"2\"/></Items>"
        u"</GloamcrestAdventure>"));
    // The tables are not emptied first.
    ASSERT_NE(m_project->Row(kItems, 1), nullptr);
    ASSERT_NE(m_project->Row(kItems, 5), nullptr);
    EXPECT_EQ(m_project->Row(kItems, 5)->GetName(), TUTF8String(u"pasted \u00e4"));
    // The attributes of a Clipboard element go to the game object.
    EXPECT_EQ(m_project->Game()->GetInt(kGameCounter), 4);
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());

    struct TCase {
        const char16_t* text;
        std::string message;
    };
    // Clipboard messages carry the position but no excerpt of the text. The first text ends after
    // 20 characters, which is where the closing bracket is missed.
    const TCase failures[] = {
        {u"<GloamcrestAdventure", "Failed to read buffer from clipboard. Error: expected > Position: 20"},
        {u"just text", "Failed to read buffer from clipboard. Error: expected < Position: 0"},
        {u"<!-- nothing -->", "Failed to read buffer from clipboard. No element found."},
        {u"<Foo version=\"184\"/>",
         "Error reading project file. Expected tag GloamcrestAdventure but found Foo"},
    };
    for (const TCase& c : failures) {
        TLogCapture log;
        EXPECT_FALSE(reader.ReadXMLClipboard(c.text)) << c.message;
        EXPECT_EQ(Messages(log), std::vector<std::string>{c.message});
    }
}

// ------------------------------------------------------------------ damaged input

/// Empties the project for the next read, as a load does after and before one.
void ResetProject(TXMLTestProject& project)
{
    // Pending parent links are settled and temporary blocks freed before the types are defined
    // again, since those belong to the version read last. PrepareLoad then empties the tables.
    project.SetupParents();
    project.FreeTempData();
    // The read before may have left the fields of another data version in force.
    project.DefineTypes(kVersion);
    project.PrepareLoad();
    project.m_defined.clear();
}

TEST_F(XMLReaderTest, TruncatedFilesNeverCrash)
{
    const std::string text = AllValues();
    // Chunks of 512 bytes are scrambled one by one, so a cut can fall into a header, into a stream
    // or between two chunks.
    const std::string chunked = ChunkSequence(text, 512, u"pw");
    const size_t endTag = text.rfind('>');
    ASSERT_NE(endTag, std::string::npos);
    TLogCapture quiet(-1);
    int earlySuccesses = 0;
    for (size_t length = 0; length < std::max(text.size(), chunked.size()); ++length) {
        if (length < text.size()) {
            ResetProject(*m_project);
            // A prefix of length endTag stops just before the last bracket, so each length up to
            // it has to fail. One byte more completes the root, and what follows is trailing text
            // that may be missing.
            if (ReadBytes(*m_project, text.substr(0, length)) && length <= endTag)
                ++earlySuccesses;
        }
        // Chunk headers and the first bytes of each chunk matter most; the rest is sampled.
        if (length < chunked.size() && (length % 3 == 0 || length % 512 < 24)) {
            ResetProject(*m_project);
            // The result is not looked at. A cut at a chunk border can be a valid file, since the
            // end marker is optional; what matters is that the read returns.
            ReadBytes(*m_project, chunked.substr(0, length), eLoadingTypeLoad,
                      CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, u"pw");
        }
    }
    // A document cut anywhere before the end of its root end tag does not parse.
    EXPECT_EQ(earlySuccesses, 0);
    // After all the failed reads, the same project still has to load the whole text correctly, so
    // none of them left anything behind.
    ResetProject(*m_project);
    ASSERT_TRUE(ReadBytes(*m_project, text));
    ExpectAllValues(*m_project);
}

TEST_F(XMLReaderTest, DamagedBytesNeverCrash)
{
    // One byte changed at a time, every few bytes: most reads fail, none may crash.
    const std::string text = AllValues();
    TLogCapture quiet(-1);
    // A step of 3 alternates between even and odd positions, so both changes below are used in
    // turn.
    for (size_t at = 0; at < text.size(); at += 3) {
        std::string damaged = text;
        // At even positions the top bit is flipped, which turns an ASCII byte into one that is no
        // valid UTF-8 by itself. At odd positions the byte becomes another 7-bit value, for
        // example < (0x3C) becomes f (0x66).
        damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0x5A : 0x80));
        ResetProject(*m_project);
        // Some damage just alters a value and the read still succeeds, so neither result is an
        // error here.
        ReadBytes(*m_project, damaged);
    }
}

} // namespace

} // namespace testschema
