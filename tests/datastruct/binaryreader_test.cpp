// The binary project reader against files put together byte by byte from the
// format: every value kind, stored and compressed blocks, the loading types,
// savegames into existing rows, old data versions, and files that are cut,
// oversized or scrambled by random bit flips.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/ignoringhandler.h"
#include "baselib/file.h"
#include "baselib/log.h"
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

// ---------------------------------------------------------------------------
// Files by hand

/// The header nodes of a row: name, id, order, last modified.
void RowHeader(TBytes& b)
{
    // A row node's child count has to include these four, so the counts in this file are 4 plus
    // the number of fields. Records give the four values in the same order: name, number, order,
    // last modified.
    b.Node(12, 0).Node(13, 0).Node(14, 0).Node(55, 0);
}

/// The start of a file of one Things table with two fields per row, count records to follow.
TBytes TwoFieldThings(int first, int second, int count)
{
    TBytes b;
    // Every node states its child count before the children follow, so the 6 must match what is
    // appended next: four header nodes plus first and second. A wrong count would shift the rest
    // of the file.
    b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 6);
    RowHeader(b);
    b.Node(first, 0).Node(second, 0);
    // Project type, revision and data version stand between the tree and the first value. The type
    // and the revision are left at zero because the tests using this start do not look at them.
    b.I32(0).I32(0).I32(kVersion);
    b.U32(kBinaryTableMarker).I32(count);
    return b;
}

// Both the order of the field nodes in the tree and the order of the values in the records. The
// file carries no field ids beside the values, so EveryKindData must write its values in exactly
// this sequence; moving an entry here means moving the value in both records.
const std::vector<int> kThingFieldOrder = {
    kBool,    kInt,      kString,    kPath,  kFloat, kRectList, kSpriteList, kPointList, kStringList,
    kIntList, kPathList, kFloatList, kPoint, kRect,  kSprite,   kLink,       kLinkList,  kTextList};

// The tests for older data set version and withOld together: the version makes the reader define
// the older types, and withOld puts the matching nodes and values into the file. Version alone can
// be changed where the reader is expected to stop before the values.
struct TFileOptions {
    int version = kVersion;
    bool withOld = false; ///< the older version's fields are in the tree and the records
    // ExpectEveryKind compares the project with this type and the revision below, so a test that
    // changes either cannot use it.
    int projectType = 1;
    int revision = 7;
};

/// The tree and values of a project file with the game object and the Things, Loadings and
/// Others tables; Things holds a record with every value kind set and one with empty values.
std::vector<uint8_t> EveryKindData(const TFileOptions& options = {})
{
    TBytes b;
    // The 18 ordered fields, kDataOnly, and the old string when asked for: 19 or 20, which with
    // the header makes a row node of 23 or 24 children.
    const int thingFields = int(kThingFieldOrder.size()) + 1 + (options.withOld ? 1 : 0);
    // The root's seven children are the three valueless nodes here, the game object's node 116 and
    // the three tables.
    b.Node(100, 7).Node(53, 0).Node(54, 0).Node(17, 0);
    // The count includes node 12, which takes a place in the tree but has no value in the data.
    // The game object's values below therefore go straight from the integer to the string.
    b.Node(116, 5 + (options.withOld ? 1 : 0))
        .Node(kGameInt, 0)
        .Node(12, 0) // passed over: no value
        .Node(kGameString, 0)
        .Node(kGameLink, 0)
        .Node(kGamePath, 0);
    if (options.withOld)
        b.Node(kGameOld, 0);
    b.Node(kThingsXml, 1).Node(kThingRow, 4 + thingFields);
    RowHeader(b);
    for (int field : kThingFieldOrder)
        b.Node(field, 0);
    if (options.withOld)
        b.Node(kOldString, 0);
    // Comes after the optional old field on purpose: its value 11 is read correctly only if the
    // reader has consumed the old string in front of it with the right type.
    b.Node(kDataOnly, 0);
    b.Node(kLoadingsXml, 1).Node(kLoadingRow, 6);
    RowHeader(b);
    b.Node(kLoadInt, 0).Node(kLoadString, 0);
    b.Node(kOthersXml, 1).Node(kOtherRow, 5);
    RowHeader(b);
    b.Node(kOtherInt, 0);

    b.I32(options.projectType).I32(options.revision).I32(options.version);

    // Game object.
    b.I32(42).Str("hello").Link(5, kOthers, false, false).Str("a\\b.png");
    if (options.withOld)
        b.I32(777);

    // Things.
    b.U32(kBinaryTableMarker).I32(2);
    // Name, number 7, order 3, last modified 99. The number is higher than the second record's 2,
    // so the table's next number has to come from the highest number and not from the last one
    // read.
    b.Str("First").I32(7).I32(3).I32(99);
    b.U8(1).I32(-5).Str("text").Str("dir\\file.png").F32(1.5f);
    // Lists are a count followed by that many values without separators; a rectangle takes four
    // integers, so this list is 4 + 2 * 16 = 36 bytes.
    b.U32(2).I32(1).I32(2).I32(3).I32(4).I32(-1).I32(-2).I32(30).I32(40);
    // A sprite is path, pause, name, position, transparency and colour. Here the transparency is
    // 2, the alpha mode, so the colour 77 is read to keep the position right but not kept in the
    // sprite.
    b.U32(1).Str("list.png").I32(12).Str("ls").I32(5).I32(6).I32(2).I32(77);
    b.U32(2).I32(1).I32(2).I32(-3).I32(-4);
    b.U32(2).Str("a").Str("");
    b.U32(3).I32(1).I32(2).I32(3);
    b.U32(1).Str("p\\q");
    b.U32(1).F32(0.25f);
    b.I32(3).I32(4);
    b.I32(10).I32(20).I32(30).I32(40);
    // The pause does not fit 16 bits: 70000 - 65536 leaves 4464. Transparency 1 is the colour-key
    // mode, the one in which the colour is kept.
    b.Str("s.png").I32(70000).Str("spr").I32(10).I32(20).I32(1).I32(0xFF00FF);
    b.Link(-1, 255, false, false);
    // One parent link and one plain link in the same list, so that a load has to treat them
    // differently: the parent link waits for the parent set-up while the other goes into the link
    // index.
    b.U32(2).Link(0, kOthers, false, true).Link(5, kOthers, false, false);
    b.U32(1).Str("hi").Str("snd.ogg").I32(2);
    if (options.withOld)
        b.Str("old text");
    b.I32(11);

    // The second record has empty or zero values for most fields. Its last modified value has more
    // than 24 bits, and 0x1234567 is expected back as 0x234567.
    b.Str("").I32(2).I32(-1).I32(0x1234567);
    b.U8(0).I32(0).Str("").Str("").F32(0.0f);
    // One zero count for each list from kRectList to kFloatList, which stand next to each other in
    // kThingFieldOrder. A new list type among them needs this number raised.
    for (int list = 0; list < 7; ++list)
        b.U32(0);
    b.I32(0).I32(0);
    b.I32(0).I32(0).I32(0).I32(0);
    b.Str("").I32(-1).Str("").I32(0).I32(0).I32(0).I32(0);
    // An any link, which must stay apart from the empty link in the first record although neither
    // names an object.
    b.Link(-1, -1, true, false);
    b.U32(0);
    b.U32(0);
    if (options.withOld)
        b.Str("");
    b.I32(0);

    // Loadings.
    b.U32(kBinaryTableMarker).I32(1);
    b.Str("Load").I32(0).I32(0).I32(0).I32(9).Str("loading");

    // Others.
    b.U32(kBinaryTableMarker).I32(2);
    // The numbers 0 and 5 leave a gap, so looking rows up by number differs from looking them up
    // by position, and the next number is 6 although the table holds two rows.
    b.Str("o0").I32(0).I32(0).I32(0).I32(100);
    b.Str("o5").I32(5).I32(1).I32(0).I32(105);
    return b.Get();
}

/// Records what the progress receiver hears.
class TProgress : public TSignalSlot
{
  public:
    void Signal(int message, int first, int second) override { calls.push_back({message, first, second}); }
    std::vector<std::vector<int>> calls;
};

class BinaryReader : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The player mode outlives a test, so it is remembered here and put back in TearDown. The
        // call counter and the data block are shared in the same way and are cleared, or a preload
        // kept by an earlier test could serve a complete load in this one.
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(false);
        UpdateCalls() = 0;
        FreeBinaryData();
    }
    void TearDown() override
    {
        FreeBinaryData();
        SetPlayerMode(m_bPlayerMode);
    }

    /// Reads file bytes into project as the loading dispatch would.
    bool Load(TProject& project, const std::vector<uint8_t>& bytes, int loadingType, bool savegame = false,
              int* version = nullptr, TSignalSlot* progress = nullptr, EventHandler* target = nullptr)
    {
        // Every load writes the same path in the test's own directory, so a later load replaces
        // the file of the one before.
        const std::string path = m_dir / "project.krb";
        WriteFile(path, bytes);
        TKroFile file;
        if (!file.Open(wxString(path.c_str())))
            return false;
        // The magic is consumed here because the reader expects the file to stand behind it. The
        // flag then tells a savegame from a project file and must be set before the read.
        file.ReadMagic();
        file.SetFlag(savegame ? 1 : 0);
        return ReadBinaryProject(project, file, loadingType, progress, version, target);
    }
    bool Load(const std::vector<uint8_t>& bytes, int loadingType = eLoadingTypeLoad, bool savegame = false)
    {
        return Load(m_project, bytes, loadingType, savegame);
    }

    /// Puts bytes into the data block for the tree and value readers.
    static void SetData(const std::vector<uint8_t>& bytes)
    {
        // Fills the shared block the way a load would, so that ReadBinaryTree and ReadBinaryValue
        // can be called without a file. Position and failure flag are reset because an earlier
        // read in the same test may have moved or set them.
        TBinaryData& data = GetBinaryData();
        data.buffer.Reset(uint32_t(bytes.size()) + 1);
        data.buffer.Append(bytes.data(), uint32_t(bytes.size()));
        data.position = 0;
        data.failed = false;
    }

    bool m_bPlayerMode = false;
    TTempDir m_dir;
    // Must stay declared before m_project, which is constructed from it; members are built in
    // declaration order and destroyed in reverse.
    TSchema m_schema;
    TProject m_project{m_schema};
};

void ExpectEveryKind(TProject& project)
{
    // Checks a project against the values written by EveryKindData. The fatal assertions return
    // only from this helper, so a caller continues with its own checks after a missing row.
    TGloamcrestObject* game = project.Game();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetInt(kGameInt), 42);
    EXPECT_TRUE(game->GetStringUtf8(kGameString) == "hello");
    EXPECT_EQ(game->GetLinkValue(kGameLink).GetId(), TObjId(5, kOthers));
    EXPECT_EQ(game->GetLinkValue(kGameLink).GetField(), kGameLink);
    EXPECT_TRUE(game->GetStringUtf8(kGamePath) == "a\\b.png");
    // The file holds no id, order or name for the game object, so these are the project's own
    // values and show that the load left them alone.
    EXPECT_EQ(game->GetId(), TObjId(1, -1));
    EXPECT_EQ(game->GetOrder(), 1);
    EXPECT_EQ(game->GetLastModified(), 0);
    EXPECT_EQ(game->GetName().Length(), 0);
    EXPECT_EQ(project.GetProjectType(), 1);
    EXPECT_EQ(project.GetRevision(), 7);

    TGloamcrestObject* first = project.Row(kThings, 7);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetName() == "First");
    EXPECT_EQ(first->GetOrder(), 3);
    EXPECT_EQ(first->GetLastModified(), 99);
    EXPECT_TRUE(first->GetBool(kBool));
    EXPECT_EQ(first->GetInt(kInt), -5);
    const TUTF8String& text = first->GetStringUtf8(kString);
    EXPECT_TRUE(text == "text");
    // Four letters plus the terminating zero. An empty string is different: its length is 0 and
    // not 1, as the checks of names and list entries show.
    ASSERT_EQ(text.Length(), 5); // the terminating zero byte is kept and counted
    EXPECT_EQ(text.GetData()[4], 0);
    EXPECT_TRUE(first->GetStringUtf8(kPath) == "dir\\file.png"); // read as stored
    EXPECT_EQ(first->GetFloat(kFloat), 1.5f);

    std::vector<wxRect> rects;
    ASSERT_EQ(first->GetRects(kRectList, rects), 2);
    EXPECT_EQ(rects[0], wxRect(1, 2, 3, 4));
    EXPECT_EQ(rects[1], wxRect(-1, -2, 30, 40));

    std::vector<TSprite> sprites;
    ASSERT_EQ(first->GetSprites(kSpriteList, sprites), 1);
    EXPECT_TRUE(sprites[0].GetPathData() == "list.png");
    EXPECT_EQ(sprites[0].GetPause(), 12);
    EXPECT_TRUE(sprites[0].GetNameData() == "ls");
    EXPECT_EQ(sprites[0].GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(sprites[0].GetTransparency(), eTransparencyAlpha);
    EXPECT_EQ(sprites[0].GetTranspColor(), 0); // kept only in colour-key mode

    std::vector<wxPoint> points;
    ASSERT_EQ(first->GetPoints(kPointList, points), 2);
    EXPECT_EQ(points[1], wxPoint(-3, -4));
    std::vector<TUTF8String> strings;
    ASSERT_EQ(first->GetStrings(kStringList, strings), 2);
    EXPECT_TRUE(strings[0] == "a");
    EXPECT_EQ(strings[1].Length(), 0);
    std::vector<int32_t> ints;
    ASSERT_EQ(first->GetInts(kIntList, ints), 3);
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 2, 3}));
    std::vector<TUTF8String> paths;
    ASSERT_EQ(first->GetPaths(kPathList, paths), 1);
    EXPECT_TRUE(paths[0] == "p\\q");
    std::vector<float> floats;
    ASSERT_EQ(first->GetFloats(kFloatList, floats), 1);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(first->GetPoint(kPoint), wxPoint(3, 4));
    EXPECT_EQ(first->GetRect(kRect), wxRect(10, 20, 30, 40));

    const TSprite& sprite = first->GetSprite(kSprite);
    EXPECT_TRUE(sprite.GetPathData() == "s.png");
    EXPECT_EQ(sprite.GetPause(), static_cast<int16_t>(70000 & 0xFFFF)); // truncated to 16 bits
    EXPECT_TRUE(sprite.GetNameData() == "spr");
    EXPECT_EQ(sprite.GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(sprite.GetScale(), 100.0f);
    EXPECT_EQ(sprite.GetTransparency(), eTransparencyColorKey);
    EXPECT_EQ(sprite.GetTranspColor(), 0xFF00FF);

    // Number -1 with table 255: only the low byte of the table counts, so this is the empty link.
    EXPECT_TRUE(first->GetLinkValue(kLink).GetId().IsEmpty());
    EXPECT_EQ(first->GetLinkValue(kLink).GetField(), kLink);
    // Link lists are compared through the stored value itself, which shows each link's parent flag
    // and field as well as its target.
    const auto* links = static_cast<const TLinkList*>(first->GetValuePtr(kLinkList, eValueLinkList));
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->size(), 2u);
    EXPECT_EQ((*links)[0].GetId(), TObjId(0, kOthers));
    EXPECT_TRUE((*links)[0].IsParentLink());
    EXPECT_EQ((*links)[0].GetField(), kLinkList);
    EXPECT_EQ((*links)[1].GetId(), TObjId(5, kOthers));
    EXPECT_FALSE((*links)[1].IsParentLink());

    std::vector<TTextEntry> texts;
    ASSERT_EQ(first->GetTexts(kTextList, texts), 1);
    EXPECT_TRUE(texts[0].entryText == "hi");
    EXPECT_TRUE(texts[0].soundFile == "snd.ogg");
    EXPECT_EQ(texts[0].language, 2);
    EXPECT_EQ(first->GetInt(kDataOnly), 11);

    TGloamcrestObject* second = project.Row(kThings, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName().Length(), 0);
    EXPECT_EQ(second->GetOrder(), -1);
    EXPECT_EQ(second->GetLastModified(), 0x234567); // the low 24 bits
    EXPECT_EQ(second->GetStringUtf8(kString).Length(), 0);
    EXPECT_EQ(second->GetListCount(kTextList), 0);
    EXPECT_TRUE(second->GetLinkValue(kLink).IsAny());

    EXPECT_TRUE(project.Row(kLoadings, 0)->GetName() == "Load");
    EXPECT_EQ(project.Row(kLoadings, 0)->GetInt(kLoadInt), 9);
    EXPECT_EQ(project.Row(kOthers, 5)->GetInt(kOtherInt), 105);
    EXPECT_EQ(project.Row(kOthers, 5)->GetOrder(), 1);

    // Numbers continue after the highest number read.
    EXPECT_EQ(project.GetTable(kThings)->GetNextNumber(), 8);
    EXPECT_EQ(project.GetTable(kOthers)->GetNextNumber(), 6);
}

} // namespace

TEST_F(BinaryReader, StoredAndCompressedFilesLoadEveryValueKind)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        TSchema schema;
        TProject project(schema);
        // A value the load must reset; without it the check for -1 further down could pass on a
        // table nobody touched.
        project.GetTable(kThings)->SetVersionedId(33);
        UpdateCalls() = 0;
        int version = -1;
        TProgress progress;
        ASSERT_TRUE(Load(project, MakeFile(EveryKindData(), compressed, 5), eLoadingTypeLoad, false, &version,
                         &progress));
        EXPECT_EQ(version, kVersion);
        EXPECT_EQ(schema.defineCalls, 1); // a file of the current version keeps the schema
        EXPECT_EQ(progress.calls, (std::vector<std::vector<int>>{{kSignalLoadingProgress, 0, 12}}));
        ExpectEveryKind(project);
        // Game object and five rows of a project file go through the update callbacks.
        EXPECT_EQ(UpdateCalls(), 6);
        EXPECT_EQ(project.GetTable(kThings)->GetVersionedId(), -1);
        // Parent links wait for the parent set-up; the other set links are indexed.
        EXPECT_EQ(project.GetTempParentLinkRefCount(), 1u);
        // The links were appended in reading order and have to be sorted before GetLinkSources
        // looks for them.
        project.SortLinks();
        std::vector<TLinkRef> sources;
        // Others row 5 is the target of the game object's link and of the second list entry in
        // Things row 7. The empty link, the any link and the waiting parent link add nothing, so
        // these two are also the whole index.
        EXPECT_EQ(project.GetLinkSources(TObjId(5, kOthers), sources), 2);
        EXPECT_EQ(project.GetLinkRefCount(), 2u);
        // A load (not a preload) does not keep the data.
        EXPECT_FALSE(GetBinaryData().kept);
        EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr);
    }
}

TEST_F(BinaryReader, ProgressEventsGoToTheTarget)
{
    // Empties the queue first, so that the events counted below come from this load alone.
    TakeQueuedEvents();
    TIgnoringEventHandler target;
    ASSERT_TRUE(Load(m_project, MakeFile(EveryKindData(), false), eLoadingTypeLoad, false, nullptr, nullptr,
                     &target));
    std::vector<TPosted> posted;
    for (const TQueuedEvent& queued : TakeQueuedEvents()) {
        EXPECT_EQ(queued.m_pHandler, &target);
        const auto& progress = static_cast<const LoadSaveProgressEvent&>(*queued.m_pEvent);
        posted.push_back({progress.m_strText, progress.m_iTable, progress.m_uFlag});
    }
    ASSERT_EQ(posted.size(), 4u);
    // The first event carries table -1, and the following ones name the tables in the order the
    // file holds them.
    const int tables[] = {-1, kThings, kLoadings, kOthers};
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_TRUE(posted[i].text == u"ProgressLoad%s");
        EXPECT_EQ(posted[i].table, tables[i]);
        EXPECT_EQ(posted[i].flag, 1);
    }
}

TEST_F(BinaryReader, StoredLengthEqualToDataLengthIsNeverInflated)
{
    // A valid zlib stream declared with equal lengths is taken as the data block itself, whose
    // first "node id" (the zlib header bytes) is out of range.
    const std::vector<uint8_t> stream = Deflate(EveryKindData());
    TBytes file;
    // The file header by hand: magic, a 32-bit word, the data length at byte 8 and the stored
    // length at byte 12, both little-endian. Tests that forge lengths overwrite these bytes
    // directly.
    file.Raw({'Z', 'B', 'I', 'N'})
        .U32(0)
        .U32(uint32_t(stream.size()))
        .U32(uint32_t(stream.size()))
        .Raw(stream);
    TLogCapture log;
    EXPECT_FALSE(Load(file.Get()));
    EXPECT_TRUE(log.Contains("schema node"));
}

TEST_F(BinaryReader, CompressedDataLongerThanTheWindowLoadsTheSameValues)
{
    // Many rows and one string longer than the reader's inflation window: the window moves on and grows.
    constexpr int kRows = 20000;
    const std::string longText(300000, 'w');
    // The numbers 0 to 19999 go into name, number, order and text, and three times the number into
    // the integer. A window moved by a wrong amount therefore shows at the first row it affects
    // and not just in a total.
    TBytes b = TwoFieldThings(kInt, kString, kRows);
    for (int i = 0; i < kRows; ++i)
        b.Str("row " + std::to_string(i))
            .I32(i)
            .I32(i)
            .I32(0)
            .I32(i * 3)
            .Str(i == kRows / 2 ? longText : "text " + std::to_string(i));
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        TSchema schema;
        TProject project(schema);
        ASSERT_TRUE(Load(project, MakeFile(b.Get(), compressed), eLoadingTypeLoad));
        ASSERT_EQ(project.GetTable(kThings)->GetCount(), kRows);
        // Each row is asserted fatally, so the first wrong row stops the loop instead of reporting
        // thousands that follow from it.
        for (int i = 0; i < kRows; ++i) {
            const TGloamcrestObject* row = project.Row(kThings, i);
            ASSERT_NE(row, nullptr) << i;
            ASSERT_TRUE(row->GetName() == ("row " + std::to_string(i)).c_str()) << i;
            ASSERT_EQ(row->GetInt(kInt), i * 3) << i;
            const std::string text = i == kRows / 2 ? longText : "text " + std::to_string(i);
            ASSERT_TRUE(row->GetStringUtf8(kString) == text.c_str()) << i;
        }
        EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr);
    }
}

TEST_F(BinaryReader, BrokenStreamLeavesAnEmptyProjectAndTheWholeInflationsLogLine)
{
    // A load inflates its data as it reads; a stream found broken late (a wrong check value shows
    // only after the last byte) is refused as a preload, which inflates it whole first, refuses it.
    TFileOptions old;
    old.version = kOldVersion;
    old.withOld = true;
    const std::vector<uint8_t> data = EveryKindData();
    const std::vector<uint8_t> stream = Deflate(data);
    // Wraps a stream with a declared data length of the caller's choice, while the stored length
    // always agrees with the bytes present. The failure then comes from inflating and not from the
    // check of the file size.
    auto withLengths = [](const std::vector<uint8_t>& bytes, uint32_t dataLength) {
        TBytes file;
        file.Raw({'Z', 'B', 'I', 'N'}).U32(0).U32(dataLength).U32(uint32_t(bytes.size()));
        return file.Raw(bytes).Get();
    };
    // Counts from the end of the file, where the stream lies: 1 hits the last byte, part of the
    // check value, and half the stream's size hits its middle. The exclusive or with 0x55 always
    // changes the byte, so the damage cannot be lost by chance.
    auto flipped = [](std::vector<uint8_t> file, size_t fromEnd) {
        file[file.size() - fromEnd] ^= 0x55;
        return file;
    };
    const uint32_t length = uint32_t(data.size());
    // Random bytes hardly compress: their stream spans many of the pieces a load reads the file in.
    std::mt19937 random(3);
    // Filled from a fixed seed, so the stream and the place of the damage are the same in every
    // run. The content is no valid project; only the way the stream fails matters.
    std::vector<uint8_t> junk(100000);
    for (uint8_t& byte : junk)
        byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> junkStream = Deflate(junk);
    struct TCase {
        const char* what;
        std::vector<uint8_t> file;
        const char* line;
    };
    const std::vector<TCase> cases = {
        {"wrong check value", flipped(MakeFile(data, true), 1), "TMemoryBuffer::Deompress failed"},
        {"wrong check value, older version", flipped(MakeFile(EveryKindData(old), true), 1),
         "TMemoryBuffer::Deompress failed"},
        {"bad bytes inside", flipped(MakeFile(data, true), stream.size() / 2), "failed"},
        {"cut stream", withLengths(std::vector<uint8_t>(stream.begin(), stream.end() - 9), length),
         "TMemoryBuffer::Deompress failed"},
        {"more data than declared", withLengths(stream, length - 3), "TMemoryBuffer::Deompress failed"},
        {"less data than declared", withLengths(stream, length + 3), "inflates to"},
        {"bad bytes many pieces in", flipped(withLengths(junkStream, uint32_t(junk.size())), junkStream.size() / 3),
         "TMemoryBuffer::Deompress failed"},
        {"far more data than declared, many pieces left", withLengths(junkStream, uint32_t(junk.size() / 4)),
         "TMemoryBuffer::Deompress failed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The preload's log lines serve as the reference for the load's. Comparing the two lists
        // also catches an extra line that the load might write when the values already read stop
        // making sense.
        std::vector<std::string> wholeLines, streamLines;
        {
            TSchema schema;
            TProject project(schema);
            TLogCapture log(eLogError);
            EXPECT_FALSE(Load(project, c.file, eLoadingTypePreload));
            wholeLines = log.Texts();
        }
        TSchema schema;
        TProject project(schema);
        // Taken before the load so that the checks can tell an untouched project from one that was
        // filled and only partly put back. The version starts at -1 for the same reason.
        const int projectType = project.GetProjectType();
        const int revision = project.GetRevision();
        int version = -1;
        {
            TLogCapture log(eLogError);
            EXPECT_FALSE(Load(project, c.file, eLoadingTypeLoad, false, &version));
            streamLines = log.Texts();
        }
        ASSERT_EQ(wholeLines.size(), 1u);
        EXPECT_NE(wholeLines.front().find(c.line), std::string::npos) << wholeLines.front();
        EXPECT_EQ(streamLines, wholeLines);
        for (int table : {kThings, kOthers, kLoadings})
            EXPECT_EQ(project.GetTable(table)->GetCount(), 0) << table;
        // The file's value for this field is 42, so finding it would mean that values read before
        // the break were found stayed in the project.
        EXPECT_NE(project.Game()->GetInt(kGameInt), 42);
        EXPECT_EQ(project.GetLinkRefCount(), 0u);
        EXPECT_EQ(project.GetTempParentLinkRefCount(), 0u);
        EXPECT_EQ(project.GetProjectType(), projectType);
        EXPECT_EQ(project.GetRevision(), revision);
        EXPECT_EQ(version, -1) << "no version is reported";
        // Matters for the older-version case, where the reader may have switched the types before
        // it reached the bad check value.
        EXPECT_EQ(schema.lastDefined, kVersion) << "the project keeps its own layout";
        EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr);
        // The project takes the next load as if the broken one had never been.
        ASSERT_TRUE(Load(project, MakeFile(data, true), eLoadingTypeLoad));
        ExpectEveryKind(project);
    }
}

TEST_F(BinaryReader, TreeNodeBounds)
{
    struct TCase {
        int id;
        int children;
        bool accepted;
    };
    // Both limits from each side: id 838 is accepted and 839 refused, 0 accepted and -1 refused,
    // 999 children accepted and 1000 refused.
    const TCase cases[] = {{838, 0, true}, {839, 0, false}, {0, 0, true},
                           {-1, 0, false}, {17, 999, true}, {17, 1000, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", children " << c.children);
        TBytes b;
        b.Node(c.id, c.children);
        for (int i = 0; i < c.children; ++i)
            b.Node(17, 0);
        SetData(b.Get());
        TLogCapture log;
        TBinaryNode node;
        EXPECT_EQ(ReadBinaryTree(node), c.accepted);
        EXPECT_EQ(log.Contains("ReadBinaryProject: the schema"), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(node.id, c.id);
            EXPECT_EQ(node.children.size(), size_t(c.children));
            // The accepted tree has to use up the bytes exactly, since in a file the project type
            // is read from the place where the tree ends.
            EXPECT_EQ(GetBinaryData().position, b.Size());
        }
    }
}

TEST_F(BinaryReader, RootWith999ChildrenLoadsAndNodeIdPastTheLastFieldFails)
{
    TBytes wide;
    wide.Node(100, 999);
    for (int i = 0; i < 999; ++i)
        wide.Node(17, 0);
    wide.I32(0).I32(0).I32(kVersion);
    EXPECT_TRUE(Load(MakeFile(wide.Get(), false)));

    TBytes past;
    // The bad id lies below the game object's node and not at the root, so the limit has to be
    // checked on every level. The file is compressed, so the refusal also happens while data is
    // still being inflated.
    past.Node(100, 2).Node(116, 1).Node(839, 0).Node(17, 0).I32(0).I32(0).I32(kVersion).I32(0);
    TLogCapture log;
    EXPECT_FALSE(Load(MakeFile(past.Get(), true)));
    EXPECT_TRUE(log.Contains("id 839"));
}

TEST_F(BinaryReader, TreeDepthIsCapped)
{
    TBytes deep;
    // Each node has one child, which gives 40 nested levels and a leaf. The tree is well formed
    // and complete, so only the limit on depth can refuse it.
    for (int level = 0; level < 40; ++level)
        deep.Node(17, 1);
    deep.Node(17, 0);
    SetData(deep.Get());
    TLogCapture log;
    TBinaryNode node;
    EXPECT_FALSE(ReadBinaryTree(node));
    EXPECT_TRUE(log.Contains("deeper than"));
}

TEST_F(BinaryReader, EveryTruncationIsRefusedWithALogLine)
{
    const std::vector<uint8_t> data = EveryKindData();
    const std::vector<uint8_t> whole = MakeFile(data, false);
    // The file cut anywhere: its header claims more than it holds.
    for (size_t length = 0; length < whole.size(); ++length) {
        TSchema schema;
        TProject project(schema);
        TLogCapture log(eLogError);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        ASSERT_FALSE(Load(project, cut, eLoadingTypeLoad)) << "file length " << length;
        ASSERT_FALSE(log.Lines().empty()) << "file length " << length;
    }
    // The data block cut anywhere with a header that agrees: the values run out.
    for (size_t length = 0; length < data.size(); ++length) {
        TSchema schema;
        TProject project(schema);
        TLogCapture log(eLogError);
        const std::vector<uint8_t> cut(data.begin(), data.begin() + long(length));
        // Odd lengths are compressed and even ones stored, so both ways of reading meet running
        // out of values without doubling the loads. The header agrees with the cut data, so the
        // length checks cannot be what refuses it.
        ASSERT_FALSE(Load(project, MakeFile(cut, length % 2 == 1), eLoadingTypeLoad))
            << "data length " << length;
        ASSERT_FALSE(log.Lines().empty()) << "data length " << length;
    }
}

TEST_F(BinaryReader, OversizedCountsAndLengthsAreRefused)
{
    // The Things table of a file with one record whose first list has a forged count.
    auto thingFile = [](const std::function<void(TBytes&)>& values, int32_t objects = 1) {
        TBytes b;
        b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 5);
        RowHeader(b);
        b.Node(kRectList, 0);
        b.I32(0).I32(0).I32(kVersion);
        b.U32(kBinaryTableMarker).I32(objects);
        values(b);
        return b.Get();
    };
    struct TCase {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    // The forged list count is chosen for its size in bytes: 0x40000000 rectangles of 16 bytes are
    // 2^34, which is 0 in 32 bits. A check that multiplied in 32 bits would let it through.
    const std::vector<TCase> cases = {
        {"list count",
         MakeFile(thingFile([](TBytes& b) { b.Str("x").I32(1).I32(0).I32(0).U32(0x40000000); }), false),
         "does not fit"},
        {"object count", MakeFile(thingFile([](TBytes& b) { b.Str("x"); }, 0x7FFFFFFF), false), "objects"},
        {"negative object count", MakeFile(thingFile([](TBytes& b) { b.Str("x"); }, -1), false), "objects"},
        {"string length",
         MakeFile(thingFile([](TBytes& b) { b.U32(0xFFFFFFFF).Raw(std::vector<uint8_t>(16, 0)); }), false),
         "runs past"},
        {"stored length",
         [] {
             std::vector<uint8_t> file = MakeFile(EveryKindData(), false);
             // The stored length's four bytes, lowest first, become 0x7FFFFFFF, the largest signed
             // 32-bit value, so it cannot be refused merely as negative.
             file[12] = 0xFF, file[13] = 0xFF, file[14] = 0xFF, file[15] = 0x7F;
             return file;
         }(),
         "stored bytes"},
        {"data length",
         [] {
             std::vector<uint8_t> file = MakeFile(EveryKindData(), true);
             // The data length becomes 4294967295. One more than that wraps to 0 in 32 bits, so it
             // has to be refused before a size is computed from it.
             file[8] = 0xFF, file[9] = 0xFF, file[10] = 0xFF, file[11] = 0xFF;
             return file;
         }(),
         "data bytes"},
        {"inflated length",
         [] {
             // The stream inflates to one byte less than declared.
             const std::vector<uint8_t> data = EveryKindData();
             const std::vector<uint8_t> stream = Deflate(data);
             TBytes file;
             file.Raw({'Z', 'B', 'I', 'N'})
                 .U32(0)
                 .U32(uint32_t(data.size() + 1))
                 .U32(uint32_t(stream.size()));
             return file.Raw(stream).Get();
         }(),
         "inflates to"},
        {"children beyond the data",
         [] {
             TBytes b;
             // 999 children is within the limit for a node, so the refusal has to come from
             // comparing the count with the bytes left, of which there are none.
             b.Node(100, 999);
             return MakeFile(b.Get(), false);
         }(),
         "more children"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSchema schema;
        TProject project(schema);
        TLogCapture log(eLogError);
        EXPECT_FALSE(Load(project, c.file, eLoadingTypeLoad));
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(BinaryReader, ARefusedFilesLineNamesAMemberAsItsContainerHoldsItAndAFileNatively)
{
    std::vector<uint8_t> dataLength = MakeFile(EveryKindData(), true);
    dataLength[8] = dataLength[9] = dataLength[10] = dataLength[11] = 0xFF;
    std::vector<uint8_t> storedLength = MakeFile(EveryKindData(), false);
    storedLength[12] = storedLength[13] = storedLength[14] = 0xFF, storedLength[15] = 0x7F;
    const std::string native = m_dir / "project.krb";
    struct TCase {
        const char* what;
        // A reference, so the vectors above have to outlive the table of cases.
        const std::vector<uint8_t>& file;
        const char16_t* virtualPath;
        std::string line; ///< how the line starts
    };
    // The log names a member by the part of its virtual path before the first '#', with
    // backslashes: scenes/hall.krb#s#003#00002# becomes scenes\hall.krb. A file without a virtual
    // path is named by its path on disk, unchanged.
    const TCase cases[] = {
        {"a savegame's tables", dataLength, u"dwk_savedata.xml#g#-01#00000#",
         "ReadBinaryProject: dwk_savedata.xml declares 4294967295 data bytes for "},
        {"a savegame's tables", storedLength, u"dwk_savedata.xml#g#-01#00000#",
         "ReadBinaryProject: dwk_savedata.xml declares 2147483647 stored bytes but holds "},
        {"a scene's member", storedLength, u"scenes/hall.krb#s#003#00002#",
         "ReadBinaryProject: scenes\\hall.krb declares 2147483647 stored bytes but holds "},
        {"a plain file", dataLength, u"",
         "ReadBinaryProject: " + native + " declares 4294967295 data bytes for "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(native, c.file);
        TKroFile file;
        ASSERT_TRUE(file.Open(wxString(native.c_str())));
        file.ReadMagic();
        file.SetFlag(1);
        // The empty string stands for a plain file, whose virtual path is not set at all.
        if (*c.virtualPath)
            file.SetVirtualPath(c.virtualPath);
        TSchema schema;
        TProject project(schema);
        TLogCapture log(eLogError);
        EXPECT_FALSE(ReadBinaryProject(project, file, eLoadingTypeLoad, nullptr, nullptr, nullptr));
        const std::vector<std::string> lines = log.Texts();
        ASSERT_EQ(lines.size(), 1u);
        // Only the start is compared, because the rest of the line depends on the size of the
        // file.
        EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << lines[0];
    }
}

TEST_F(BinaryReader, MalformedSchemasAreRefused)
{
    struct TCase {
        const char* what;
        std::vector<uint8_t> data;
        const char* message;
    };
    auto header = [](TBytes& b) { b.I32(0).I32(0).I32(kVersion); };
    std::vector<TCase> cases;
    {
        TBytes b;
        // The child of the root has an id that belongs to no table in the schema; the row node
        // below it is valid, so the table is the only thing to object to.
        b.Node(100, 1).Node(300, 1).Node(kThingRow, 0);
        header(b);
        b.U32(kBinaryTableMarker).I32(0);
        cases.push_back({"unknown table", b.Get(), "names no table"});
    }
    {
        TBytes b;
        b.Node(100, 1).Node(kThingsXml, 0);
        header(b);
        cases.push_back({"table without row node", b.Get(), "no row node"});
    }
    {
        TBytes b;
        // kOtherInt is a valid field, but of the Others table. No record follows, so the refusal
        // has to come from the tree alone.
        b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 1).Node(kOtherInt, 0);
        header(b);
        b.U32(kBinaryTableMarker).I32(0);
        cases.push_back({"field of another table", b.Get(), "has no type"});
    }
    {
        TBytes b;
        b.Node(100, 1).Node(116, 1).Node(kInt, 0);
        header(b);
        cases.push_back({"game field of a table", b.Get(), "has no type"});
    }
    {
        TBytes b;
        b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 1).Node(kString, 0);
        header(b);
        // The declared length 3 covers exactly the three letters, leaving no zero byte at the end.
        // The length itself fits the data, so only the check of the last byte can fail.
        b.U32(kBinaryTableMarker).I32(1).Str("x").I32(0).I32(0).I32(0).U32(3).U8('a').U8('b').U8('c');
        cases.push_back({"string without terminator", b.Get(), "does not end with a zero byte"});
    }
    {
        TBytes b;
        // The row node has no children, yet each record still carries name, number, order and last
        // modified: these come first whatever the tree lists.
        b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 0);
        header(b);
        b.U32(kBinaryTableMarker).I32(2).Str("a").I32(4).I32(0).I32(0).Str("b").I32(4).I32(0).I32(0);
        cases.push_back({"object number twice", b.Get(), "cannot be created"});
    }
    {
        // The same number twice, once sign-extended and once as its low 24 bits only.
        TBytes b;
        b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 0);
        header(b);
        b.U32(kBinaryTableMarker).I32(2);
        // Numbers count by their low 24 bits with the sign extended: -8388607 is 0xFF800001, whose
        // low 24 bits are 0x800001, the number stored in the next record. The second row must
        // therefore collide with the first.
        b.Str("a").I32(-8388607).I32(0).I32(0);
        b.Str("b").I32(0x800001).I32(0).I32(0);
        cases.push_back({"negative object number twice", b.Get(), "object number -8388607 exists already"});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSchema schema;
        TProject project(schema);
        TLogCapture log;
        EXPECT_FALSE(Load(project, MakeFile(c.data, false), eLoadingTypeLoad));
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(BinaryReader, NegativeObjectNumbersLoadAndAreFoundByNumber)
{
    // Two encodings of one number: sign-extended, and the low 24 bits alone.
    for (const int32_t stored : {-8388607, 0x800001}) {
        SCOPED_TRACE(stored);
        TBytes b = TwoFieldThings(kInt, kLink, 3);
        // Row 0 links to the negative number before that row is read, and the last row links back
        // to row 0, so both directions of lookup are covered. The link always uses the
        // sign-extended form, even when the row is stored as 0x800001.
        b.Str("a").I32(0).I32(0).I32(0).I32(10).Link(-8388607, kThings, false, false);
        b.Str("b").I32(1).I32(1).I32(0).I32(11).Link(-1, -1, false, false);
        b.Str("c").I32(stored).I32(2).I32(0).I32(12).Link(0, kThings, false, false);

        TSchema schema;
        TProject project(schema);
        ASSERT_TRUE(Load(project, MakeFile(b.Get(), false), eLoadingTypeLoad));
        TGloamcrestObject* third = project.Row(kThings, -8388607);
        ASSERT_NE(third, nullptr);
        EXPECT_TRUE(third->GetName() == "c");
        EXPECT_EQ(third->GetInt(kInt), 12);
        EXPECT_EQ(third->GetLink(kLink), project.Row(kThings, 0));
        EXPECT_EQ(project.Row(kThings, 0)->GetLink(kLink), third);
        EXPECT_EQ(project.Row(kThings, 1)->GetInt(kInt), 11);
        // The highest number read is 1, so the next is 2; the negative number must not be taken as
        // the large positive 8388609.
        EXPECT_EQ(project.GetTable(kThings)->GetNextNumber(), 2);
    }
}

TEST_F(BinaryReader, AProjectFilesParentLinksWaitOneRecordPerFieldAndReachEveryChild)
{
    // A project file records each field holding parent links once; the set-up then walks the
    // field: every parent link of a list in order, a link field's unless it is an any link.
    TBytes b = TwoFieldThings(kLink, kLinkList, 5);
    // The holder's link field claims row 3 as its child. Its list names row 3 as well, but without
    // the parent flag, so the field recorded for that child must be kLink.
    b.Str("holder").I32(0).I32(0).I32(0).Link(3, kThings, false, true);
    b.U32(4)
        .Link(1, kThings, false, true)
        .Link(3, kThings, false, false)
        .Link(2, kThings, false, true)
        .Link(9, kThings, false, true); // no such row: passed over
    for (int row = 1; row <= 3; ++row)
        b.Str("child").I32(row).I32(row).I32(0).Link(-1, -1, false, false).U32(0);
    // Both the any and the parent flag are set. The any flag wins: this link is not recorded for
    // the set-up, and row 1 keeps the holder as its parent.
    b.Str("any").I32(4).I32(4).I32(0).Link(1, kThings, true, true).U32(0);

    TSchema schema;
    TProject project(schema);
    ASSERT_TRUE(Load(project, MakeFile(b.Get(), true), eLoadingTypeLoad));
    // Two records for three usable parent links, because the list counts once however many of its
    // entries are parent links.
    EXPECT_EQ(project.GetTempParentLinkRefCount(), 2u) << "the holder's two fields";
    project.SetupParents();
    EXPECT_EQ(project.GetTempParentLinkRefCount(), 0u);
    const TObjId holder(0, kThings);
    for (const auto& [row, field] : std::vector<std::pair<int, int>>{{1, kLinkList}, {2, kLinkList}, {3, kLink}}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(project.Row(kThings, row)->GetParentId(), holder);
        EXPECT_EQ(project.Row(kThings, row)->GetParentField(), field);
    }
    EXPECT_TRUE(project.Row(kThings, 0)->GetParentId().IsEmpty());
    EXPECT_TRUE(project.Row(kThings, 4)->GetParentId().IsEmpty());
}

TEST_F(BinaryReader, EmptyAndAnyLinksAndTheFieldOfLinks)
{
    struct TCase {
        int32_t number;
        int32_t table;
        bool any;
        bool parent;
        TObjId id;
    };
    // Only the low byte of the table counts, with its sign: 255 becomes -1 and 0x104 becomes 4.
    // The object number may be negative, and -1 with table -1 is the empty link.
    const TCase cases[] = {{-1, -1, false, false, TObjId()},
                           {-1, 255, false, false, TObjId()},
                           {-1, -1, true, false, TObjId()},
                           {0x123456, 4, false, true, TObjId(0x123456, 4)},
                           {-2, 0x104, false, false, TObjId(-2, 4)}};
    for (const TCase& c : cases) {
        TBytes b;
        b.Link(c.number, c.table, c.any, c.parent);
        SetData(b.Get());
        // Starts with another target and another field, so that anything the read forgets to
        // overwrite shows in the checks.
        TLink link(TObjId(3, 3), 9, false);
        ASSERT_TRUE(ReadBinaryValue(&link, eValueLink, kLink));
        EXPECT_EQ(link.GetId(), c.id);
        EXPECT_EQ(link.IsAny(), c.any);
        EXPECT_EQ(link.IsParentLink(), c.parent);
        EXPECT_EQ(link.GetField(), kLink);
        // A link takes ten bytes whatever its kind; empty and any links are not shortened.
        EXPECT_EQ(GetBinaryData().position, 10u);
    }
}

TEST_F(BinaryReader, ListsHoldExactlyTheValuesRead)
{
    TBytes b;
    b.U32(2).I32(5).I32(6);
    SetData(b.Get());
    // Longer than the list in the data, so that values which are merely overwritten or appended to
    // would leave a wrong length.
    TIntList list = {1, 2, 3, 4};
    ASSERT_TRUE(ReadBinaryValue(&list, eValueIntList, kIntList));
    EXPECT_EQ(list, (TIntList{5, 6}));

    // The unused code has no encoding: an assertion, and nothing is read.
    SetData(b.Get());
    TLogCapture log;
    int dummy = 0;
    // True although nothing was read: the position stays at 0 and the assertion in the log is the
    // only sign. Callers cannot tell this case by the result.
    EXPECT_TRUE(ReadBinaryValue(&dummy, 5, kIntList));
    EXPECT_EQ(GetBinaryData().position, 0u);
    EXPECT_TRUE(log.Contains("assert failed"));
}

TEST_F(BinaryReader, PreloadStoresTheGameAndLoadingsAndCompleteLoadTheRest)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        TSchema schema;
        TProject project(schema);
        const std::vector<uint8_t> data = EveryKindData();
        ASSERT_TRUE(Load(project, MakeFile(data, compressed), eLoadingTypePreload));
        EXPECT_EQ(project.Game()->GetInt(kGameInt), 42);
        EXPECT_EQ(project.GetTable(kLoadings)->GetCount(), 1);
        EXPECT_EQ(project.GetTable(kThings)->GetCount(), 0);
        EXPECT_EQ(project.GetTable(kOthers)->GetCount(), 0);
        // The other tables were read past to the end of the data, which stays for the complete load.
        EXPECT_TRUE(GetBinaryData().kept);
        EXPECT_EQ(GetBinaryData().position, data.size());
        EXPECT_EQ(GetBinaryData().buffer.GetLength(), data.size());
        EXPECT_EQ(project.GetTempParentLinkRefCount(), 0u);
        // The indexed link has to survive the complete load below without being added again, which
        // is why the count goes from 1 to 2 there.
        EXPECT_EQ(project.GetLinkRefCount(), 1u); // the game object's link

        // What the preload made stays as it is.
        project.Row(kLoadings, 0)->SetInt(kLoadInt, 1234, eWriteSilent);
        // Left unopened: everything the complete load needs is in the data block the preload kept.
        TKroFile unused; // the complete load does not read its file
        ASSERT_TRUE(ReadBinaryProject(project, unused, eLoadingTypeComplete, nullptr, nullptr, nullptr));
        EXPECT_EQ(project.Row(kLoadings, 0)->GetInt(kLoadInt), 1234);
        EXPECT_EQ(project.GetTable(kLoadings)->GetCount(), 1);
        EXPECT_EQ(project.GetTable(kThings)->GetCount(), 2);
        EXPECT_EQ(project.Row(kThings, 7)->GetInt(kInt), -5);
        EXPECT_EQ(project.GetTable(kOthers)->GetCount(), 2);
        EXPECT_EQ(project.GetLinkRefCount(), 2u); // the game object's link is not indexed twice
        EXPECT_FALSE(GetBinaryData().kept);
        EXPECT_EQ(GetBinaryData().buffer.GetData(), nullptr);
    }
}

TEST_F(BinaryReader, CompleteLoadWithoutKeptPreloadFails)
{
    TKroFile file;
    {
        TLogCapture log;
        EXPECT_FALSE(ReadBinaryProject(m_project, file, eLoadingTypeComplete, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("no preload kept"));
    }
    // A complete load needs the preload of the same project.
    TSchema schema;
    TProject other(schema);
    // This preload succeeds and its data is kept, but for another project. The next call therefore
    // shows that the reader checks whose data it holds and not only that there is some.
    ASSERT_TRUE(Load(other, MakeFile(EveryKindData(), false), eLoadingTypePreload));
    {
        TLogCapture log;
        EXPECT_FALSE(ReadBinaryProject(m_project, file, eLoadingTypeComplete, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("no preload kept"));
    }
    // A failed preload keeps nothing either.
    std::vector<uint8_t> broken = EveryKindData();
    // Cut in half with a header that agrees, so the preload fails inside the content. It also has
    // to drop the data kept by the earlier successful preload, or the last call here would succeed
    // with it.
    broken.resize(broken.size() / 2);
    EXPECT_FALSE(Load(other, MakeFile(broken, false), eLoadingTypePreload));
    EXPECT_FALSE(GetBinaryData().kept);
    TLogCapture log;
    EXPECT_FALSE(ReadBinaryProject(other, file, eLoadingTypeComplete, nullptr, nullptr, nullptr));
}

TEST_F(BinaryReader, SavegameReadsIntoExistingRowsAndCreatesMissingOnes)
{
    // Name and order differ from those in the savegame for row 7, to show that an existing row
    // keeps its own while its field values are replaced.
    TGloamcrestObject* kept = m_project.AddRow(kThings, 7, 50, "Kept");
    kept->SetInt(kInt, 1, eWriteSilent);
    // The row's link is in the back-link index; the savegame's value replaces it there.
    kept->AddLink(kLinkList, TObjId(0, kOthers), false);
    ASSERT_EQ(m_project.GetLinkRefCount(), 1u);

    TBytes b;
    b.Node(100, 2).Node(kThingsXml, 1).Node(kThingRow, 7);
    RowHeader(b);
    b.Node(kInt, 0).Node(kLinkList, 0).Node(kSaveOnly, 0);
    b.Node(kSavesXml, 1).Node(kSaveRow, 6);
    RowHeader(b);
    b.Node(kSaveInt, 0).Node(kSaveLink, 0);
    b.I32(0).I32(0).I32(kVersion);
    b.U32(kBinaryTableMarker).I32(2);
    // Written for a row that exists: name, order 1 and last modified 5 have to be read past, then
    // the integer 77, the new link list and the save-only value 3 are taken.
    b.Str("Renamed").I32(7).I32(1).I32(5).I32(77).U32(1).Link(5, kOthers, false, false).I32(3);
    b.Str("New").I32(9).I32(2).I32(6).I32(99).U32(0).I32(4);
    b.U32(kBinaryTableMarker).I32(1);
    // Links to the row that existed before the load, so the index has to join rows made by the
    // read with rows that were already there.
    b.Str("Save").I32(0).I32(0).I32(0).I32(8).Link(7, kThings, false, false);

    // As the loading dispatch does: what is indexed is sorted, what the read adds is sorted after it.
    m_project.SetSortedLinkCount(int(m_project.GetLinkRefCount()));
    ASSERT_TRUE(Load(MakeFile(b.Get(), false), eLoadingTypeLoad, true));
    m_project.SortLinks();
    // Compares pointers: the row must be the same object and not a new one with the same number,
    // as other code may hold on to it.
    EXPECT_EQ(m_project.Row(kThings, 7), kept);
    EXPECT_TRUE(kept->GetName() == "Kept");
    EXPECT_EQ(kept->GetOrder(), 50);
    EXPECT_EQ(kept->GetInt(kInt), 77);
    EXPECT_EQ(kept->GetInt(kSaveOnly), 3);
    TGloamcrestObject* created = m_project.Row(kThings, 9);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->GetName() == "New");
    EXPECT_EQ(created->GetOrder(), 2);
    EXPECT_EQ(created->GetLastModified(), 6);
    EXPECT_EQ(m_project.Row(kSaves, 0)->GetLink(kSaveLink), kept);
    EXPECT_EQ(UpdateCalls(), 0); // savegame rows are not passed to the update callbacks
    EXPECT_EQ(m_project.GetTable(kThings)->GetNextNumber(), 10);

    std::vector<TLinkRef> sources;
    // The old target has no sources any more. Left in the index, the entry would name a link the
    // row no longer holds; the two remaining entries are the row's new link and the save's link to
    // it.
    EXPECT_EQ(m_project.GetLinkSources(TObjId(0, kOthers), sources), 0);
    EXPECT_EQ(m_project.GetLinkSources(TObjId(5, kOthers), sources), 1);
    EXPECT_EQ(m_project.GetLinkSources(TObjId(7, kThings), sources), 1);
    EXPECT_EQ(m_project.GetLinkRefCount(), 2u);
}

TEST_F(BinaryReader, OlderDataVersionRedefinesTheSchemaBeforeValues)
{
    TFileOptions options;
    options.version = kOldVersion;
    options.withOld = true;
    int version = -1;
    // Compared as a difference, since the fixture has already defined the types when its project
    // was made.
    const int definesBefore = m_schema.defineCalls;
    ASSERT_TRUE(Load(m_project, MakeFile(EveryKindData(options), true), eLoadingTypeLoad, false, &version));
    EXPECT_EQ(version, kOldVersion);
    EXPECT_EQ(m_schema.defineCalls, definesBefore + 1);
    EXPECT_EQ(m_schema.lastDefined, kOldVersion);
    // The fields common to both versions must come out with the same values although the old ones
    // stand between them in the data.
    ExpectEveryKind(m_project);

    // The older fields' values wait in the temporary blocks for the migration.
    TDataGroup* game = m_project.Game()->GetDataGroup();
    // The old field has no place in the current layout, so its value is reached through
    // GetValueAddress with the type looked up in the schema as the older version defined it.
    ASSERT_TRUE(game->HasTempData());
    const void* old = game->GetValueAddress(*m_schema.game.FindType(kGameOld));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(old), 777);
    TDataGroup* first = m_project.Row(kThings, 7)->GetDataGroup();
    const void* text = first->GetValueAddress(*m_schema.things.FindType(kOldString));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(*static_cast<const TUTF8String*>(text) == "old text");

    // The types are still the older version's at this point. Once the temporary blocks are freed,
    // the schema goes back to the current version for the rest of the fixture.
    m_project.FreeTempData();
    m_project.DefineTypes(kVersion);
}

TEST_F(BinaryReader, NegativeDataVersionIsRefused)
{
    // No real file has one, and -1 tells the callers that no version was read.
    TFileOptions options;
    options.version = -7;
    for (const bool savegame : {false, true}) {
        // Zero and not -1, so that the check below can tell an untouched variable from one that
        // was set to "no version".
        int version = 0;
        const int definesBefore = m_schema.defineCalls;
        TLogCapture log;
        EXPECT_FALSE(
            Load(m_project, MakeFile(EveryKindData(options), true), eLoadingTypeLoad, savegame, &version));
        EXPECT_TRUE(log.Contains("ReadBinaryProject: the file version -7 is not valid"));
        EXPECT_EQ(version, 0);
        // The version has to be refused before the types are redefined for it, or the project
        // would be left with a layout no file asked for.
        EXPECT_EQ(m_schema.defineCalls, definesBefore);
        EXPECT_FALSE(m_project.Game()->GetDataGroup()->HasTempData());
    }
}

TEST_F(BinaryReader, PreloadOfAnOlderVersionFreesTheGameObjectsTemporaryBlock)
{
    TFileOptions options;
    options.version = kOldVersion;
    options.withOld = true;
    ASSERT_TRUE(Load(m_project, MakeFile(EveryKindData(options), false), eLoadingTypePreload));
    // The preload frees the block itself, while the values of the current fields stay. The
    // complete load that follows must therefore not count on it.
    EXPECT_FALSE(m_project.Game()->GetDataGroup()->HasTempData());
    EXPECT_EQ(m_project.Game()->GetInt(kGameInt), 42);
    TKroFile unused;
    ASSERT_TRUE(ReadBinaryProject(m_project, unused, eLoadingTypeComplete, nullptr, nullptr, nullptr));
    // This value stands behind the old string in the record, so 11 shows that the complete load
    // still reads by the older layout after the preload.
    EXPECT_EQ(m_project.Row(kThings, 7)->GetInt(kDataOnly), 11);
    m_project.FreeTempData();
    m_project.DefineTypes(kVersion);
}

TEST_F(BinaryReader, RandomBitFlipsAndCutsNeverCrash)
{
    const std::vector<uint8_t> data = EveryKindData();
    const std::vector<std::vector<uint8_t>> originals = {MakeFile(data, false), MakeFile(data, true)};
    // A fixed seed makes every run try the same files, so a failing round can be repeated.
    std::mt19937 random(20240611u);
    TLogCapture quiet(-1); // the refusals are tested elsewhere; here they would only fill the output
    int loaded = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        // Even rounds damage the stored file and odd ones the compressed file.
        std::vector<uint8_t> bytes = originals[round % 2];
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the data block; the magic stays so that the file is still taken as binary.
            const size_t at = 4 + random() % (bytes.size() - 4);
            bytes[at] ^= uint8_t(1u << (random() % 8));
        }
        if (random() % 4 == 0)
            bytes.resize(4 + random() % (bytes.size() - 4));
        TSchema schema;
        TProject project(schema);
        const int type = int(random() % 3) == 0 ? eLoadingTypePreload : eLoadingTypeLoad;
        const bool ok = Load(project, bytes, type, random() % 2 == 0);
        (ok ? loaded : refused)++;
        if (ok && type == eLoadingTypePreload) {
            TKroFile unused;
            // The result is ignored on purpose. A preload only reads past most tables, so damage
            // in them may come to light here, and either outcome is acceptable as long as the
            // process goes on.
            ReadBinaryProject(project, unused, eLoadingTypeComplete, nullptr, nullptr, nullptr);
        }
        // Drops what a preload may have kept, because the project it belongs to goes out of scope
        // at the end of the round.
        FreeBinaryData();
    }
    // Both outcomes occur: flips in values load, flips in structure are refused.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace binschema
