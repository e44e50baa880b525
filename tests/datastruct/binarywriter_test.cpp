// The binary project writer: savegames into a buffered writer (stored as they
// are), projects into compressed files, the schema tree it writes, the rows it
// leaves out, and round trips through the binary reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ignoringhandler.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/xmlWriter.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/binaryProjectWriter.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

#include "binaryschema.h"

namespace binschema
{

namespace
{

/// Fills a project with rows in every table and a value of every kind.
void Fill(TProject& project)
{
    // The numbers and texts set here come back as expected values in the tests: 42 and "hello"
    // after either kind of round trip or search, 9 only from a savegame. A changed value here has
    // to be changed there too.
    TGloamcrestObject* game = project.Game();
    game->SetInt(kGameInt, 42, eWriteSilent);
    game->SetString(kGameString, u"hello", eWriteSilent);
    game->SetPath(kGamePath, u"a\\b\\c.png", eWriteSilent);
    game->SetInt(kGameSave, 9, eWriteSilent);

    project.AddRow(kOthers, 0, 0, "o0")->SetInt(kOtherInt, 100, eWriteSilent);
    project.AddRow(kOthers, 5, 1, "o5")->SetInt(kOtherInt, 105, eWriteSilent);
    // TObjId takes the row number first and the table second, the reverse of Row(table, number).
    // This link therefore means row 5 of kOthers, which the savegame test looks up as Row(kOthers,
    // 5).
    game->AddLink(kGameLink, TObjId(5, kOthers), false);

    TGloamcrestObject* first = project.AddRow(kThings, 7, 3, "First");
    first->SetLastModified(99);
    first->SetBool(kBool, true, eWriteSilent);
    first->SetInt(kInt, -5, eWriteSilent);
    first->SetString(kString, u"text \u00e9", eWriteSilent);
    first->SetPath(kPath, u"dir\\file.png", eWriteSilent);
    first->SetFloat(kFloat, 1.5f, eWriteSilent);
    first->SetRects(kRectList, {wxRect(1, 2, 3, 4), wxRect(-1, -2, 30, 40)}, eWriteSilent);
    // A list of two sprites, one with a negative pause and one left as constructed, so that the
    // round trip covers a negative number and an untouched element inside a list.
    TSprite listed(wxString(u"list.png"));
    listed.SetName(TUTF8String("ls"));
    listed.SetPosition(wxPoint(5, 6), -1.0f);
    listed.SetPause(-7);
    first->SetSprites(kSpriteList, {listed, TSprite()}, eWriteSilent);
    first->SetPoints(kPointList, {wxPoint(1, 2), wxPoint(-3, -4)}, eWriteSilent);
    first->SetStrings(kStringList, {TUTF8String("a"), TUTF8String()}, eWriteSilent);
    first->SetInts(kIntList, {1, 2, 3}, eWriteSilent);
    first->SetPathList(kPathList, {TUTF8String("p\\q")}, eWriteSilent);
    first->SetFloats(kFloatList, {0.25f, -8.0f}, eWriteSilent);
    first->SetPoint(kPoint, wxPoint(3, 4), eWriteSilent);
    first->SetRect(kRect, wxRect(10, 20, 30, 40), eWriteSilent);
    TSprite sprite(wxString(u"s.png"));
    sprite.SetName(TUTF8String("spr"));
    sprite.SetPosition(wxPoint(10, 20), -1.0f);
    sprite.SetColorKey(0xFF00FF);
    sprite.SetPause(300);
    first->SetSprite(kSprite, sprite, eWriteSilent);
    first->AddLink(kLink, TObjId(0, kOthers), false);
    // Makes row 0 of kOthers a child of this row: after reading, the child must name this row as
    // its parent and kLinkList as its parent field. The next line puts a plain link to row 5 into
    // the same field, so the list mixes both sorts of link.
    first->GetDataGroup()->AddChildLink(kLinkList, TObjId(0, kOthers), false);
    first->AddLink(kLinkList, TObjId(5, kOthers), false);
    first->SetTextList(kTextList, {TTextEntry{TUTF8String("hi"), TUTF8String("snd.ogg"), 2}}, eWriteSilent);
    // One field for each kind of file. A project read back must hold 11 and miss the 12, a
    // savegame the other way round; the missing one reads as -1.
    first->SetInt(kDataOnly, 11, eWriteSilent);
    first->SetInt(kSaveOnly, 12, eWriteSilent);

    // Row 2 is added after row 7 and sets little more than its stamp and a link to anything. Its
    // other fields keep the values they were created with, so comparing this row checks that unset
    // values survive the round trip as well.
    TGloamcrestObject* second = project.AddRow(kThings, 2, -1, "");
    second->SetLastModified(-2);
    second->SetAnyLink(kLink, false);

    // The last three tables differ in where they are written: kSaves goes into savegames, kDatas
    // into project files and kLoadings into both. Each kind of file therefore holds six of the
    // seven rows.
    TGloamcrestObject* save = project.AddRow(kSaves, 0, 4, "Save");
    save->SetInt(kSaveInt, 8, eWriteSilent);
    save->AddLink(kSaveLink, TObjId(7, kThings), false);
    project.AddRow(kDatas, 1, 0, "Data")->SetInt(kDataInt, 5, eWriteSilent);
    project.AddRow(kLoadings, 0, 0, "Load")->SetInt(kLoadInt, 9, eWriteSilent);
    project.SetProjectType(1);
    project.SetRevision(6);
}

/// The path's text with every backslash a forward slash, as the file holds it.
std::string ForwardSlashed(const TUTF8String& path)
{
    // GetData can give null, and a std::string must not be built from a null pointer, so that case
    // becomes the empty text.
    std::string text = path.GetData() ? path.GetData() : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

/// Both rows exist with the same name, order, stamp and values of the given fields.
void ExpectSameRow(const TProject& written, const TProject& read, int table, int number,
                   const std::vector<int>& fields)
{
    // Labels each failure below with the row it belongs to, since the callers compare several rows
    // in a test. The ASSERT lines below leave only this helper; the calling test goes on with its
    // next statement.
    SCOPED_TRACE(testing::Message() << "table " << table << ", row " << number);
    const TGloamcrestObject* a = written.Row(table, number);
    const TGloamcrestObject* b = read.Row(table, number);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->GetName() == b->GetName());
    EXPECT_EQ(a->GetOrder(), b->GetOrder());
    EXPECT_EQ(a->GetLastModified(), b->GetLastModified());
    for (int field : fields) {
        // The type comes from the written row and is used for both, because the raw addresses
        // carry no type of their own. Both rows must therefore belong to projects that define the
        // field alike.
        const int type = a->GetFieldType(field);
        const void* va = a->GetValuePtr(field, type);
        const void* vb = b->GetValuePtr(field, type);
        ASSERT_NE(va, nullptr) << field;
        ASSERT_NE(vb, nullptr) << field;
        if (type == eValueTextList) // text lists never compare equal as values
            EXPECT_TRUE(*static_cast<const TTextList*>(va) == *static_cast<const TTextList*>(vb)) << field;
        else if (type == eValuePath) // written with forward slashes, the row keeping its own
            EXPECT_EQ(ForwardSlashed(*static_cast<const TUTF8String*>(va)),
                      ForwardSlashed(*static_cast<const TUTF8String*>(vb)))
                << "field " << field;
        else
            EXPECT_EQ(EqualValues(type, va, vb), 0) << "field " << field;
    }
}

// The order counts: the schema tree test expects the fields of a row in exactly this sequence,
// followed by the one field that belongs to the kind of file. A field added to both kinds needs
// its place here.
const std::vector<int> kBothFields = {kBool,       kInt,       kString,     kPath,    kFloat,    kRectList,
                                      kSpriteList, kPointList, kStringList, kIntList, kPathList, kFloatList,
                                      kPoint,      kRect,      kSprite,     kLink,    kLinkList, kTextList};

// Gives each test a filled project and a clean start. Player mode and the binary data are global,
// so the fixture frees the data before and after the test and puts back the mode it found.
class BinaryWriter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(false);
        FreeBinaryData();
        Fill(m_project);
    }
    void TearDown() override
    {
        FreeBinaryData();
        SetPlayerMode(m_bPlayerMode);
    }

    /// The image of a savegame written into a string writer.
    std::vector<uint8_t> WriteSavegameImage(TProject& project)
    {
        TXMLStringWriter writer;
        writer.SetFlag(1);
        // The path stays empty because the output goes to the writer; the 1 before it selects a
        // savegame. EXPECT is used since gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(WriteBinary(project, wxString(), nullptr, 1, &writer));
        const TMemoryBuffer& buffer = writer.GetBufferConst();
        // The bytes are copied out because the buffer belongs to the local writer and ends with
        // it.
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    }

    // Takes the bytes through a real file, as a load does, and returns what the reader reported.
    // The project passed in should be a fresh one, so that whatever it holds afterwards came from
    // the bytes.
    bool Read(TProject& project, const std::vector<uint8_t>& bytes, bool savegame)
    {
        const std::string path = m_dir / "read.krb";
        WriteFile(path, bytes);
        TKroFile file;
        if (!file.Open(wxString(path.c_str())))
            return false;
        // The magic is read before the file is asked for its format and handed to the reader,
        // which continues from there.
        file.ReadMagic();
        EXPECT_TRUE(file.IsBinary());
        file.SetFlag(savegame ? 1 : 0);
        // The result is stored first, as parents are set up and links sorted even after a failed
        // read. The tests look at parent ids and links only after these two steps.
        const bool ok = ReadBinaryProject(project, file, eLoadingTypeLoad, nullptr, nullptr, nullptr);
        project.SetupParents();
        project.SortLinks();
        return ok;
    }

    /// The data block of a whole file, inflated when stored and data lengths differ.
    static std::vector<uint8_t> DataBlock(const std::vector<uint8_t>& file)
    {
        // The header starts with four letters, followed by 32-bit words: the row count at offset
        // 4, the length of the data at 8 and the length as stored at 12. The block itself begins
        // at kBinaryHeaderLength.
        const uint32_t dataLength = WordAt(file, 8);
        const uint32_t storedLength = WordAt(file, 12);
        if (dataLength == storedLength)
            return std::vector<uint8_t>(file.begin() + kBinaryHeaderLength, file.end());
        return Inflate(file.data() + kBinaryHeaderLength, storedLength, dataLength);
    }

    /// The schema tree at the start of a data block.
    static TBinaryNode Tree(const std::vector<uint8_t>& data)
    {
        // The tree reader takes its input from the global binary data, so the block is copied
        // there and the position and failure mark are set back as for a new read. Whatever the
        // global data held before is lost, and it is freed again at the end.
        TBinaryData& binary = GetBinaryData();
        binary.buffer.Reset(uint32_t(data.size()) + 1);
        binary.buffer.Append(data.data(), uint32_t(data.size()));
        binary.position = 0;
        binary.failed = false;
        TBinaryNode root;
        EXPECT_TRUE(ReadBinaryTree(root));
        FreeBinaryData();
        return root;
    }

    // Lists the direct children in their order, without going deeper, so one level of the tree can
    // be compared with a plain list of ids.
    static std::vector<int> Ids(const TBinaryNode& node)
    {
        std::vector<int> ids;
        for (const TBinaryNode& child : node.children)
            ids.push_back(child.id);
        return ids;
    }

    bool m_bPlayerMode = false;
    TTempDir m_dir;
    // The schema is declared before the project that is built on it: members are constructed in
    // this order and destroyed in reverse, so the schema outlives the project.
    TSchema m_schema;
    TProject m_project{m_schema};
};

} // namespace

TEST_F(BinaryWriter, SavegameGoesIntoTheWritersBufferUncompressedAndReadsBack)
{
    const std::vector<uint8_t> image = WriteSavegameImage(m_project);
    // Stops the test on a short image, before the header words are read from fixed offsets.
    ASSERT_GE(image.size(), kBinaryHeaderLength);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "ZBIN");
    // Stored as it is: the stored length is the data length, and the block follows the header.
    EXPECT_EQ(WordAt(image, 8), WordAt(image, 12));
    EXPECT_EQ(image.size(), kBinaryHeaderLength + WordAt(image, 8));
    // Rows of the tables a savegame holds: 2 Things, 2 Others, 1 Save and 1 Loading; not the project-only
    // table.
    EXPECT_EQ(WordAt(image, 4), 6u);
    EXPECT_FALSE(GetBinaryData().kept);
    EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr); // freed after the write

    // A second schema and project, so that nothing found after reading can stem from the project
    // that was written.
    TSchema schema;
    TProject read(schema);
    ASSERT_TRUE(Read(read, image, true));
    std::vector<int> fields = kBothFields;
    fields.push_back(kSaveOnly);
    ExpectSameRow(m_project, read, kThings, 7, fields);
    ExpectSameRow(m_project, read, kThings, 2, fields);
    ExpectSameRow(m_project, read, kOthers, 5, {kOtherInt});
    ExpectSameRow(m_project, read, kSaves, 0, {kSaveInt, kSaveLink});
    // Fill sets no kLoadString, so this also compares a string that was left unset.
    ExpectSameRow(m_project, read, kLoadings, 0, {kLoadInt, kLoadString});
    EXPECT_EQ(read.GetTable(kDatas)->GetCount(), 0);
    EXPECT_EQ(read.Row(kThings, 7)->GetInt(kDataOnly), -1); // project data only: not in a savegame

    TGloamcrestObject* game = read.Game();
    EXPECT_EQ(game->GetInt(kGameInt), 42);
    EXPECT_EQ(game->GetInt(kGameSave), 9);
    EXPECT_TRUE(game->GetStringUtf8(kGameString) == "hello");
    // Compares addresses: the link must lead to the row in the project read, not merely carry the
    // same number.
    EXPECT_EQ(game->GetLink(kGameLink), read.Row(kOthers, 5));
    EXPECT_EQ(read.GetProjectType(), 1);
    EXPECT_EQ(read.GetRevision(), 6);

    // Links resolve in the project read, the parent link found its child.
    TGloamcrestObject* first = read.Row(kThings, 7);
    EXPECT_EQ(first->GetLink(kLink), read.Row(kOthers, 0));
    EXPECT_TRUE(read.Row(kThings, 2)->GetLinkValue(kLink).IsAny());
    EXPECT_EQ(read.Row(kSaves, 0)->GetLink(kSaveLink), first);
    EXPECT_EQ(read.Row(kOthers, 0)->GetParentId(), first->GetId());
    EXPECT_EQ(read.Row(kOthers, 0)->GetParentField(), kLinkList);
    const TSprite& sprite = first->GetSprite(kSprite);
    // Fill sets only a colour key on this sprite. The transparency mode that follows from it has
    // to come back along with the colour.
    EXPECT_EQ(sprite.GetTransparency(), eTransparencyColorKey);
    EXPECT_EQ(sprite.GetTranspColor(), 0xFF00FF);
    EXPECT_EQ(sprite.GetPause(), 300);
    std::vector<TSprite> sprites;
    // The count is asserted first, so that the index below is valid.
    ASSERT_EQ(first->GetSprites(kSpriteList, sprites), 2);
    EXPECT_EQ(sprites[0].GetPause(), -7);
}

TEST_F(BinaryWriter, ProjectFileIsOneZlibStreamAndReadsBack)
{
    const std::string path = m_dir / "game.krb";
    // With a path and no writer the output goes to disk, and the 0 selects a project file.
    ASSERT_TRUE(WriteBinary(m_project, wxString(path.c_str()), nullptr, 0, nullptr));
    const std::vector<uint8_t> file = ReadWholeFile(path);
    ASSERT_GE(file.size(), kBinaryHeaderLength);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ZBIN");
    const uint32_t dataLength = WordAt(file, 8);
    const uint32_t storedLength = WordAt(file, 12);
    // Differing lengths are the sign that the block is compressed; DataBlock relies on the same
    // rule.
    EXPECT_NE(dataLength, storedLength);
    EXPECT_EQ(file.size(), kBinaryHeaderLength + storedLength);
    EXPECT_EQ(Inflate(file.data() + kBinaryHeaderLength, storedLength, dataLength).size(), dataLength);
    // 2 Things, 2 Others, 1 Data and 1 Loading; the savegame-only table is not in a project file.
    EXPECT_EQ(WordAt(file, 4), 6u);

    TSchema schema;
    TProject read(schema);
    ASSERT_TRUE(Read(read, file, false));
    std::vector<int> fields = kBothFields;
    fields.push_back(kDataOnly);
    ExpectSameRow(m_project, read, kThings, 7, fields);
    ExpectSameRow(m_project, read, kThings, 2, fields);
    ExpectSameRow(m_project, read, kDatas, 1, {kDataInt});
    ExpectSameRow(m_project, read, kLoadings, 0, {kLoadInt});
    EXPECT_EQ(read.GetTable(kSaves)->GetCount(), 0);
    EXPECT_EQ(read.Row(kThings, 7)->GetInt(kSaveOnly), -1);
    // Fill gave this field 9, but it belongs to savegames, so a project read back shows the -1 of
    // an unset number.
    EXPECT_EQ(read.Game()->GetInt(kGameSave), -1);
    EXPECT_EQ(read.Game()->GetInt(kGameInt), 42);
}

TEST_F(BinaryWriter, TreeListsTheSelectedFieldsOfTheTablesOfTheKind)
{
    for (uint8_t savegame : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(savegame ? "savegame" : "project");
        TXMLStringWriter writer;
        // Both kinds go into a string writer here. DataBlock then yields the plain data whether or
        // not the block was compressed.
        ASSERT_TRUE(WriteBinary(m_project, wxString(), nullptr, savegame, &writer));
        const TMemoryBuffer& buffer = writer.GetBufferConst();
        const TBinaryNode root =
            Tree(DataBlock(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength())));
        EXPECT_EQ(root.id, 100);
        // Tables in the order they were added, those of the other kind left out.
        const std::vector<int> tables =
            savegame ? std::vector<int>{kThingsXml, kOthersXml, kSavesXml, kLoadingsXml}
                     : std::vector<int>{kThingsXml, kOthersXml, kDatasXml, kLoadingsXml};
        // Four nodes come before the tables. The first three have no children and the fourth holds
        // the fields of the game object, so the tables start at index 4.
        std::vector<int> expected = {53, 54, 17, 116};
        expected.insert(expected.end(), tables.begin(), tables.end());
        EXPECT_EQ(Ids(root), expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(root.children[i].children.empty());
        std::vector<int> game = {kGameInt, kGameString, kGameLink, kGamePath};
        if (savegame)
            game.insert(game.end(), {kGameSave, kGameSaveLink});
        EXPECT_EQ(Ids(root.children[3]), game);

        const TBinaryNode& things = root.children[4];
        // Two rows of kThings are in the project, yet the table has one child: the tree describes
        // the shape of a row, not the rows themselves.
        ASSERT_EQ(things.children.size(), 1u);
        EXPECT_EQ(things.children[0].id, kThingRow);
        // Four ids stand before the row's own fields; then come the fields of both kinds and last
        // the one that belongs to this kind alone.
        std::vector<int> row = {12, 13, 14, 55};
        row.insert(row.end(), kBothFields.begin(), kBothFields.end());
        row.push_back(savegame ? kSaveOnly : kDataOnly);
        EXPECT_EQ(Ids(things.children[0]), row);
    }
}

TEST_F(BinaryWriter, RowsLeftOutOfSavingAreNotWrittenNorCounted)
{
    m_project.Row(kOthers, 0)->SetSkipSave(true);
    m_project.Row(kOthers, 5)->SetSkipSave(true);
    m_project.Row(kThings, 2)->SetSkipSave(true);
    const std::vector<uint8_t> image = WriteSavegameImage(m_project);
    // Six rows would go into the savegame; without the three marked ones there remain row 7 of
    // kThings, the save and the loading row.
    EXPECT_EQ(WordAt(image, 4), 3u);

    // The Others table is its marker and a count of 0.
    const std::vector<uint8_t> data = DataBlock(image);
    TBytes empty;
    // The second marker belongs to the table that follows. Finding marker, 0, marker in one piece
    // shows that no row data lies between the count and the next table.
    empty.U32(kBinaryTableMarker).U32(0).U32(kBinaryTableMarker);
    EXPECT_NE(std::search(data.begin(), data.end(), empty.Get().begin(), empty.Get().end()), data.end());

    TSchema schema;
    TProject read(schema);
    ASSERT_TRUE(Read(read, image, true));
    EXPECT_EQ(read.GetTable(kOthers)->GetCount(), 0);
    EXPECT_EQ(read.GetTable(kThings)->GetCount(), 1);
    EXPECT_NE(read.Row(kThings, 7), nullptr);
}

TEST_F(BinaryWriter, ObjectCountOfAProjectWithEmptyTablesIsZero)
{
    TSchema schema;
    TProject empty(schema);
    TXMLStringWriter writer;
    // A project with empty tables still has its game object, so the write succeeds; without a game
    // object it fails, as FailuresAreReported checks.
    ASSERT_TRUE(WriteBinary(empty, wxString(), nullptr, 0, &writer));
    const TMemoryBuffer& buffer = writer.GetBufferConst();
    // The first eight bytes are enough: the count is the word at offset 4.
    EXPECT_EQ(WordAt(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + 8), 4), 0u);
}

TEST_F(BinaryWriter, PathsAreWrittenWithForwardSlashesAndTheRowsKeepTheirOwn)
{
    // A savegame block is stored uncompressed, so the texts can be searched for directly in its
    // bytes.
    const std::vector<uint8_t> data = DataBlock(WriteSavegameImage(m_project));
    const std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("a/b/c.png"), std::string::npos);
    EXPECT_NE(text.find("dir/file.png"), std::string::npos);
    EXPECT_EQ(text.find("a\\b\\c.png"), std::string::npos);
    // Path lists and sprite paths are written as they stand.
    EXPECT_NE(text.find("p\\q"), std::string::npos);
    // The write changes nothing in the written game: a savegame is written from the game that
    // goes on.
    EXPECT_STREQ(m_project.Game()->GetStringUtf8(kGamePath).GetData(), "a\\b\\c.png");
    EXPECT_STREQ(m_project.Row(kThings, 7)->GetStringUtf8(kPath).GetData(), "dir\\file.png");

    TSchema schema;
    TProject read(schema);
    ASSERT_TRUE(Read(read, WriteSavegameImage(m_project), true));
    // The backslashes are not restored on reading, so a path can differ from the one written.
    // ExpectSameRow evens out the slashes for this reason.
    EXPECT_TRUE(read.Game()->GetStringUtf8(kGamePath) == "a/b/c.png");
}

TEST_F(BinaryWriter, ProgressEvents)
{
    // Empties the queue first, so that events left by something earlier do not count as events of
    // this write.
    TakeQueuedEvents();
    TIgnoringEventHandler target;
    TXMLStringWriter writer;
    const bool ok = WriteBinary(m_project, wxString(), &target, 1, &writer);
    std::vector<TPosted> posted;
    for (const TQueuedEvent& queued : TakeQueuedEvents()) {
        EXPECT_EQ(queued.m_pHandler, &target);
        // The cast is unchecked and relies on the write posting nothing but progress events.
        const auto& progress = static_cast<const LoadSaveProgressEvent&>(*queued.m_pEvent);
        posted.push_back({progress.m_strText, progress.m_iTable, progress.m_uFlag});
    }
    // Asserted only now, after the queue was taken, so a failed write leaves no events behind for
    // a later test.
    ASSERT_TRUE(ok);
    // Game; then each table, twice when it is written; then the closing event.
    const std::vector<int> tables = {-1,     kThings, kThings,   kOthers,   kOthers,  kSaves,
                                     kSaves, kDatas,  kLoadings, kLoadings, kLoadings};
    // Eleven events for this savegame: one for the game with table -1, two for each of the four
    // written tables, one for kDatas, which is passed over, and the closing one. The closing event
    // still carries the last table, hence kLoadings three times.
    ASSERT_EQ(posted.size(), tables.size());
    for (size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].table, tables[i]);
        const bool last = i + 1 == posted.size();
        EXPECT_TRUE(posted[i].text == (last ? u"Saving" : u"ProgressSave%s"));
        EXPECT_EQ(posted[i].flag, last ? 0 : 1);
    }
}

TEST_F(BinaryWriter, SchemaIsDefinedForTheCurrentVersionBeforeWriting)
{
    // Leaves the schema at an old version, so the check below can hold only if the write defines
    // it anew.
    m_schema.Define(kOldVersion);
    TXMLStringWriter writer;
    ASSERT_TRUE(WriteBinary(m_project, wxString(), nullptr, 0, &writer));
    EXPECT_EQ(m_schema.lastDefined, kVersion);
}

TEST_F(BinaryWriter, FailuresAreReported)
{
    {
        // Each block has its own log capture, so a message is matched against the failure that
        // caused it. Here the folders do not exist, so the file cannot be opened.
        TLogCapture log;
        EXPECT_FALSE(WriteBinary(m_project, wxString((m_dir / "missing/folder/game.krb").c_str()), nullptr, 0,
                                 nullptr));
        EXPECT_TRUE(log.Contains("can't open"));
        // The shared buffer must be released on this failing path too, not just after a successful
        // write.
        EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr);
    }
    {
        // A writer that does not keep its output in memory cannot take the image.
        TXMLFileWriter fileWriter(wxString((m_dir / "out.xml").c_str()));
        TLogCapture log;
        EXPECT_FALSE(WriteBinary(m_project, wxString(), nullptr, 1, &fileWriter));
        EXPECT_TRUE(log.Contains("keeps no buffer"));
    }
    {
        // A project without game object writes nothing.
        class TNoGame : public TGloamcrest
        {
          public:
            // Derives from the base class directly and defines no types, which leaves the project
            // without a game object.
            explicit TNoGame(TSchema& schema) : TGloamcrest(&schema.game, kVersion) {}
            void DefineTypes(int) override {}
        };
        TSchema schema;
        TLogCapture log;
        TNoGame project(schema);
        TXMLStringWriter writer;
        EXPECT_FALSE(WriteBinary(project, wxString(), nullptr, 1, &writer));
        EXPECT_TRUE(log.Contains("assert failed"));
    }
}

TEST_F(BinaryWriter, AWriteDropsTheDataAPreloadKept)
{
    TSchema schema;
    TProject loaded(schema);
    const std::string path = m_dir / "game.krb";
    ASSERT_TRUE(WriteBinary(m_project, wxString(path.c_str()), nullptr, 0, nullptr));
    TKroFile file;
    ASSERT_TRUE(file.Open(wxString(path.c_str())));
    file.ReadMagic();
    // A preload reads the file and keeps its data in the global binary data, from which a later
    // complete load takes the rows.
    ASSERT_TRUE(ReadBinaryProject(loaded, file, eLoadingTypePreload, nullptr, nullptr, nullptr));
    ASSERT_TRUE(GetBinaryData().kept);

    TLogCapture log;
    TXMLStringWriter writer;
    // Writing needs the same global buffer, so the kept data has to go. The write itself succeeds
    // and the loss is logged.
    EXPECT_TRUE(WriteBinary(m_project, wxString(), nullptr, 1, &writer));
    EXPECT_TRUE(log.Contains("dropped"));
    // With the kept data gone, completing the load must fail and leave the tables empty rather
    // than take the written savegame for the preloaded file.
    EXPECT_FALSE(ReadBinaryProject(loaded, file, eLoadingTypeComplete, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("no preload kept"));
    EXPECT_EQ(loaded.GetTable(kThings)->GetCount(), 0);
}

TEST_F(BinaryWriter, UnusedTypeCodeAppendsNothing)
{
    TBinaryData& binary = GetBinaryData();
    // WriteBinaryValue appends to the global buffer, which WriteBinary would otherwise have
    // prepared; here the test makes room itself. TearDown frees it.
    binary.buffer.Reset(64);
    int dummy = 0;
    TLogCapture log;
    // Code 5 stands for no kind of value. It is tried with and without an address, and in both
    // cases the length must stay 0.
    WriteBinaryValue(&dummy, 5);
    WriteBinaryValue(nullptr, 5);
    EXPECT_EQ(binary.buffer.GetLength(), 0u);
    EXPECT_TRUE(log.Contains("assert failed"));
    // A field without storage still takes its place: the empty value of its kind.
    WriteBinaryValue(nullptr, eValueTextList);
    EXPECT_EQ(binary.buffer.GetLength(), 4u);
}

} // namespace binschema
