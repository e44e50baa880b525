// Loading and saving a whole project: preload, complete and savegame loads
// through the project's loading entry, the steps that follow a read, XML and
// binary project files with their temporary and backup files, failed saves,
// savegames written into a buffer and stored in a savegame container.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ignoringhandler.h"
#include "baselib/composedfile.h"
#include "baselib/guievent.h"
#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/datagrp.h"
#include "datastruct/events.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/xmlProjectReader.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

#include "binaryschema.h"

namespace binschema
{

namespace
{

/// Names for every id the schema uses, registered after the generic ones; the gaps get filler names.
void RegisterNames()
{
    // The registry is global, so names left by another test go first, and the base names have to
    // be in place before the schema's.
    ResetXMLNameRegistry();
    RegisterBaseXMLNames();
    const std::vector<std::pair<int, const char16_t*>> names = {
        {100, u"GloamcrestAdventure"}, {kThingsXml, u"Things"}, {kOthersXml, u"Others"},
        {kLoadingsXml, u"Loadings"},   {kSavesXml, u"Saves"},   {kDatasXml, u"Datas"},
        {kGameXmlId, u"Game"},         {kThingRow, u"Thing"},   {kOtherRow, u"Other"},
        {kLoadingRow, u"Loading"},     {kSaveRow, u"Save"},     {kDataRow, u"Data"},
    };
    // Walks the list in step with the ids, so the list must stay sorted by ascending id. An entry
    // out of order would be passed over, and its id and the ones after it would get filler names.
    size_t next = 0;
    for (int id = 100; id < kLookupTableSize; ++id) {
        if (next < names.size() && names[next].first == id)
            ASSERT_TRUE(AddXMLName(names[next++].second, id));
        else
            ASSERT_TRUE(AddXMLName(wxString::Format(u"Field%d", id), id));
    }
}

/// A project with rows in every table, parent links from the game object to the loading row and
/// from a thing to an other row, and links of both kinds.
void FillEveryTable(TProject& project)
{
    // The values chosen here are repeated as literals in ExpectFilled and in the savegame tests,
    // so a change has to be made in both places.
    TGloamcrestObject* game = project.Game();
    game->SetInt(kGameInt, 42, eWriteSilent);
    game->SetString(kGameString, u"hello", eWriteSilent);
    // A savegame field of the game object, which project files leave out.
    game->SetInt(kGameSave, 9, eWriteSilent);
    TGloamcrestObject* loading = project.AddRow(kLoadings, 0, 0, "Load");
    loading->SetInt(kLoadInt, 9, eWriteSilent);
    loading->SetString(kLoadString, u"screen", eWriteSilent);
    // A parent relation has two sides, so the child link here is matched by SetParentId on the
    // row. In a file the parent is recovered from the link, which is why loading needs a setup
    // step afterwards.
    game->GetDataGroup()->AddChildLink(kGameLink, loading->GetId(), false);
    loading->SetParentId(game->GetId(), kGameLink);

    // Row number 0 is a valid id, and the tests make sure that it is not mistaken for an empty
    // link.
    TGloamcrestObject* o0 = project.AddRow(kOthers, 0, 0, "o0");
    o0->SetInt(kOtherInt, 100, eWriteSilent);
    project.AddRow(kOthers, 5, 1, "o5")->SetInt(kOtherInt, 105, eWriteSilent);

    TGloamcrestObject* first = project.AddRow(kThings, 7, 3, "First");
    first->SetLastModified(99);
    first->SetInt(kInt, -5, eWriteSilent);
    // Holds a letter outside ASCII and the characters that XML must escape, so that encoding and
    // escaping are both tested by the round trip.
    first->SetString(kString, u"text \u00e9 <&>", eWriteSilent);
    first->SetPoint(kPoint, wxPoint(3, 4), eWriteSilent);
    first->SetInts(kIntList, {1, 2, 3}, eWriteSilent);
    // This link and the one added to kLinkList below both point at row 5 of the other table, and
    // they are the two sources that ExpectFilled counts. The child link to o0 is a parent link and
    // is not counted.
    first->AddLink(kLink, TObjId(5, kOthers), false);
    first->GetDataGroup()->AddChildLink(kLinkList, o0->GetId(), false);
    first->AddLink(kLinkList, TObjId(5, kOthers), false);
    o0->SetParentId(first->GetId(), kLinkList);
    // kDataOnly is written to project files and kSaveOnly is not, so the pair shows which fields
    // each kind of file carries.
    first->SetInt(kDataOnly, 11, eWriteSilent);
    first->SetInt(kSaveOnly, 12, eWriteSilent);
    project.AddRow(kThings, 2, 1, "Second")->SetInt(kInt, 3, eWriteSilent);

    TGloamcrestObject* save = project.AddRow(kSaves, 0, 4, "Save");
    save->SetInt(kSaveInt, 8, eWriteSilent);
    // Links from a savegame table into a project table, so reading a savegame has to resolve it
    // against the rows of the running project.
    save->AddLink(kSaveLink, first->GetId(), false);
    project.AddRow(kDatas, 1, 0, "Data")->SetInt(kDataInt, 5, eWriteSilent);
    project.SetProjectType(1);
    project.SetRevision(6);
}

/// The values FillEveryTable stores in the project-file tables, parents and back-links set up.
void ExpectFilled(const TProject& project)
{
    // Leaves out the savegame values, since project files do not carry them. A failed ASSERT
    // returns from this helper only, and the calling test goes on.
    const TGloamcrestObject* game = project.Game();
    EXPECT_EQ(game->GetInt(kGameInt), 42);
    EXPECT_EQ(game->GetString(kGameString), u"hello");
    EXPECT_EQ(project.GetProjectType(), 1);
    EXPECT_EQ(project.GetRevision(), 6);

    const TGloamcrestObject* first = project.Row(kThings, 7);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetName() == "First");
    EXPECT_EQ(first->GetOrder(), 3);
    EXPECT_EQ(first->GetLastModified(), 99);
    EXPECT_EQ(first->GetInt(kInt), -5);
    EXPECT_EQ(first->GetString(kString), u"text \u00e9 <&>");
    EXPECT_EQ(first->GetPoint(kPoint), wxPoint(3, 4));
    std::vector<int32_t> ints;
    EXPECT_EQ(first->GetInts(kIntList, ints), 3);
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 2, 3}));
    // Compares pointers: the link must resolve to the row held by this very project, not just
    // carry the right id.
    EXPECT_EQ(first->GetLink(kLink), project.Row(kOthers, 5));
    EXPECT_EQ(first->GetInt(kDataOnly), 11);
    ASSERT_NE(project.Row(kThings, 2), nullptr);
    EXPECT_EQ(project.Row(kThings, 2)->GetInt(kInt), 3);
    ASSERT_NE(project.Row(kOthers, 0), nullptr);
    EXPECT_EQ(project.Row(kOthers, 0)->GetInt(kOtherInt), 100);
    ASSERT_NE(project.Row(kDatas, 1), nullptr);
    EXPECT_EQ(project.Row(kDatas, 1)->GetInt(kDataInt), 5);
    ASSERT_NE(project.Row(kLoadings, 0), nullptr);
    EXPECT_EQ(project.Row(kLoadings, 0)->GetString(kLoadString), u"screen");

    // Parents come from the parent links read; the back-link index is sorted as a whole.
    EXPECT_EQ(project.Row(kOthers, 0)->GetParentId(), TObjId(7, kThings));
    EXPECT_EQ(project.Row(kOthers, 0)->GetParentField(), kLinkList);
    EXPECT_EQ(project.Row(kLoadings, 0)->GetParentId(), game->GetId());
    EXPECT_EQ(project.Row(kLoadings, 0)->GetParentField(), kGameLink);
    // Parent links found while reading are collected first and resolved afterwards; none may be
    // left over once loading is done.
    EXPECT_EQ(project.GetTempParentLinkRefCount(), 0u);
    // Here -1 stands for an index sorted completely. After a preload the count is 0 instead,
    // because the sorting step has not run.
    EXPECT_EQ(project.GetSortedLinkCount(), -1);
    std::vector<TLinkRef> sources;
    EXPECT_EQ(project.GetLinkSources(TObjId(5, kOthers), sources), 2);
    EXPECT_EQ(project.GetLinkSources(TObjId(0, kOthers), sources), 0) << "parent links are not indexed";
}

// Binary mode keeps line ends as they are, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

/// A project whose save preparation can be refused.
class TRefusingProject : public TProject
{
  public:
    using TProject::TProject;
    // Stands in for a project that vetoes a save, controlled by the flag below, which allows
    // saving unless a test turns it off.
    bool PrepareSave() override { return m_bAllow; }
    bool m_bAllow = true;
};

// Serves as an address for progress events. The test takes them out of the queue itself, so none
// has to be handled here.
class TLoadSaveTarget : public TIgnoringEventHandler
{
};

// Loading and saving touch process-wide state: the working folder, the player mode, the name
// registry, data kept from a preload, queued events and registered containers. The fixture puts
// these in a known state and undoes them, so that the tests do not depend on their order.
class LoadSaveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Saved because writing an XML project file moves the working folder to the file's folder.
        m_previousCwd = std::filesystem::current_path();
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(false);
        RegisterNames();
        // Data kept by an earlier preload would let a complete load succeed where
        // CompleteLoadWithoutAKeptPreloadFails expects it to fail.
        TXMLProjectReader::DiscardKeptDocument();
        FreeBinaryData();
        FillEveryTable(m_project);
    }
    void TearDown() override
    {
        // Leaves the test's folder while m_dir still exists, since the fixture's members are
        // destroyed after TearDown.
        std::filesystem::current_path(m_previousCwd);
        // XmlOrderSwitchWritesTablesInTheFixedOrder turns this switch on and relies on it being
        // turned off here.
        SetXMLTableOrder(false);
        // Queued events keep a pointer to their handler, which may be a local of the finished
        // test, so they are thrown away.
        TakeQueuedEvents();
        TXMLProjectReader::DiscardKeptDocument();
        FreeBinaryData();
        ResetContainerRegistry();
        SetPlayerMode(m_bPlayerMode);
        ResetXMLNameRegistry();
    }

    wxString Path(const std::string& name) const { return FromUTF8(m_dir / name); }

    std::filesystem::path m_previousCwd;
    bool m_bPlayerMode = false;
    TTempDir m_dir;
    // Has to precede the project, which is built on it and must be destroyed first.
    TSchema m_schema;
    TRefusingProject m_project{m_schema};
};

// ------------------------------------------------------------------ loading

TEST_F(LoadSaveTest, FullLoadOfXmlAndBinaryFilesSetsUpParentsAndBackLinks)
{
    // The same expectations hold for both formats, and the extension alone selects which one is
    // written.
    for (const char* name : {"game.kro", "game.krb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        const std::string bytes = ReadText(m_dir / name);
        EXPECT_EQ(bytes.substr(0, 4), std::string(name) == "game.krb" ? "ZBIN" : "<?xm");

        // A schema and project of its own, so that what is found afterwards can only have come
        // from the file.
        TSchema schema;
        TProject project(schema);
        // What a full load finds in the tables goes first.
        project.AddRow(kThings, 30, 0, "stale");
        // Starts at a value no file here has, to prove that the load fills it in.
        int version = -1;
        // The timing lines are logged at info level, which has to be requested for the capture to
        // see them.
        TLogCapture log(eLogInfo);
        ASSERT_TRUE(project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypeLoad, &version, nullptr,
                                     nullptr));
        EXPECT_EQ(version, kVersion);
        EXPECT_EQ(project.Row(kThings, 30), nullptr);
        ExpectFilled(project);
        EXPECT_EQ(project.Row(kSaves, 0), nullptr) << "savegame tables are not in project files";
        EXPECT_EQ(project.GetFileName(), Path(name));
        EXPECT_EQ(project.GetLastFileName(), Path(name));
        // One line each for reading the data, setting up parents and sorting the links. They show
        // that all three steps ran; their order is not checked.
        for (const char* line : {"Serialization finished. Needed time: ",
                                 "SetupParents finished. Needed time: ", "SortLinks finished. Needed time: "})
            EXPECT_TRUE(log.Contains(line)) << line;
    }
}

// A project file loaded into a project that ran before (a game replaced in the running player)
// keeps no link of the game object's run-time state: its ids name the played game's rows, which
// the new game numbers anew. The run-time settings carry over.
TEST_F(LoadSaveTest, AProjectFileLoadedOverAPlayedGameKeepsNoLinkOfItsSavegameFields)
{
    for (const char* name : {"game.kro", "game.krb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        // Set after the file is written, so the run-time state differs from what the file can
        // supply.
        m_project.Game()->SetInt(kGameSave, 9, eWriteSilent);
        // The file holds 42 for this field, so reading 42 after the load proves that the file's
        // value replaced the played one.
        m_project.Game()->SetInt(kGameInt, 5, eWriteSilent);
        m_project.Game()->AddLink(kGameSaveLink, TObjId(5, kOthers), false);
        ASSERT_TRUE(m_project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypeLoad, nullptr, nullptr,
                                       nullptr));
        EXPECT_TRUE(m_project.Game()->GetLinkValue(kGameSaveLink).GetId().IsEmpty());
        EXPECT_EQ(m_project.Game()->GetInt(kGameSave), 9) << "a run-time setting carries over";
        EXPECT_EQ(m_project.Game()->GetInt(kGameInt), 42) << "the project's own fields come from the file";
    }
}

TEST_F(LoadSaveTest, PreloadKeepsTheLoadingScreenAndTheCompleteLoadAddsTheRest)
{
    for (const char* name : {"game.kro", "game.krb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        TSchema schema;
        TProject project(schema);
        // Must be gone already after the preload, because the complete load that follows does not
        // empty the tables.
        project.AddRow(kThings, 30, 0, "stale");
        ASSERT_TRUE(project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypePreload, nullptr,
                                     nullptr, nullptr));
        // Emptied first; only the game object and the Loadings table are read.
        EXPECT_EQ(project.Game()->GetInt(kGameInt), 42);
        TGloamcrestObject* loading = project.Row(kLoadings, 0);
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->GetString(kLoadString), u"screen");
        EXPECT_EQ(project.GetTable(kThings)->GetCount(), 0);
        EXPECT_EQ(project.GetTable(kOthers)->GetCount(), 0);
        // No parent setup after a preload: the parent read stays pending.
        EXPECT_TRUE(loading->GetParentId().IsEmpty());
        // The parent link read from the game object waits here until the complete load resolves
        // it.
        EXPECT_GT(project.GetTempParentLinkRefCount(), 0u);
        EXPECT_EQ(project.GetSortedLinkCount(), 0) << "what the read appends stays unsorted";

        // The file holds 9. Finding 1234 after the complete load proves that the preloaded row was
        // neither read again nor replaced.
        loading->SetInt(kLoadInt, 1234, eWriteSilent);
        // Continues from what the preload kept in memory, so the two calls belong together and in
        // this order.
        ASSERT_TRUE(project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypeComplete, nullptr,
                                     nullptr, nullptr));
        // The complete load does not empty the tables: the preload's rows stay as they are.
        EXPECT_EQ(project.Row(kLoadings, 0), loading);
        EXPECT_EQ(loading->GetInt(kLoadInt), 1234);
        EXPECT_EQ(project.GetTable(kLoadings)->GetCount(), 1);
        EXPECT_EQ(project.Row(kThings, 30), nullptr);
        // Parents and back-links are set up only in this second stage, and they must cover the
        // links the preload had already read.
        ExpectFilled(project);
    }
}

TEST_F(LoadSaveTest, CompleteLoadWithoutAKeptPreloadFails)
{
    for (const char* name : {"game.kro", "game.krb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        TSchema schema;
        TProject project(schema);
        TLogCapture log;
        // The file itself is fine. The load fails because a complete load needs the data kept by a
        // preload, and none was made here.
        EXPECT_FALSE(project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypeComplete, nullptr,
                                      nullptr, nullptr));
        EXPECT_TRUE(log.Contains("Failed to load kro file game")) << "the name without folder and extension";
        EXPECT_EQ(project.GetTable(kThings)->GetCount(), 0);
    }
}

TEST_F(LoadSaveTest, OlderDataVersionIsKeptInTemporaryBlocksUntilFreed)
{
    // An old project in which Field601 is kInt, known to both versions, and Field619 is
    // kOldString, which the test reads through the old layout.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<GloamcrestAdventure projectType=\"0\" revision=\"0\" version=\"160\">\r\n"
        "<Game Field640=\"5\"/>\r\n"
        "<Things newId=\"4\" versionedId=\"-1\" tableId=\"3\">\r\n"
        "<Thing name=\"Old\" id=\"3\" order=\"0\" Field619=\"old text\" Field601=\"8\"/>\r\n"
        "</Things>\r\n"
        "</GloamcrestAdventure>\r\n";
    // Builds the same project in binary form, so that both readers can be held to the same
    // results.
    TBytes b;
    // The second number of a node counts its children: the root has one table, the table one row
    // type, and the row type six fields, which follow in the next line with no children.
    b.Node(100, 1).Node(kThingsXml, 1).Node(kThingRow, 6);
    b.Node(12, 0).Node(13, 0).Node(14, 0).Node(55, 0).Node(kInt, 0).Node(kOldString, 0);
    // The root's values in the order type, revision and version, as in the XML root element.
    b.I32(0).I32(0).I32(kOldVersion);
    b.U32(kBinaryTableMarker).I32(1);
    // The row's values come in the order in which its six field nodes were declared, so Str("Old")
    // belongs to node 12 and I32(8) to kInt. Reordering one side without the other would shift the
    // values between fields.
    b.Str("Old").I32(3).I32(0).I32(0).I32(8).Str("old text");

    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<TCase> cases = {
        {"old.kro", std::vector<uint8_t>(xml.begin(), xml.end())},
        {"old.krb", MakeFile(b.Get(), true)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_dir / c.name, c.bytes);
        // Needs its own schema, because loading defines it for the old version and would disturb
        // the one the fixture's project uses.
        TSchema schema;
        TProject project(schema);
        int version = -1;
        ASSERT_TRUE(project.LoadFile(Path(c.name), wxString(), t_DATAGAME, eLoadingTypeLoad, &version,
                                     nullptr, nullptr));
        EXPECT_EQ(version, kOldVersion);
        EXPECT_EQ(schema.lastDefined, kOldVersion) << "the schema was defined for the file's version";
        TGloamcrestObject* row = project.Row(kThings, 3);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetInt(kInt), 8);
        ASSERT_TRUE(row->GetDataGroup()->HasTempData());
        // Fetches the address through the old field description and reads the stored value
        // directly, since it sits in the temporary block until a migration picks it up.
        const void* text = row->GetDataGroup()->GetValueAddress(*schema.things.FindType(kOldString));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(*static_cast<const TUTF8String*>(text) == "old text");
        EXPECT_TRUE(project.Game()->GetDataGroup()->HasTempData());

        // The schema's migration reads them, then they go.
        project.FreeTempData();
        // After freeing, neither the row nor the game object may hold a temporary block, since the
        // game object is not part of a table and could be missed.
        EXPECT_FALSE(row->GetDataGroup()->HasTempData());
        EXPECT_FALSE(project.Game()->GetDataGroup()->HasTempData());
        // Loading left the schema defined for version 160, so the current types are defined again
        // once the temporary blocks are gone.
        project.DefineTypes(kVersion);
    }
}

TEST_F(LoadSaveTest, LoadFailures)
{
    // Ends in the middle of a start tag, so opening the file works and parsing fails.
    WriteText(m_dir / "broken.kro", "<?xml version=\"1.0\"?><GloamcrestAdventure version=\"184\"><Things");
    {
        // Each block has a capture of its own, so that a message from one failure cannot satisfy
        // the check of the next.
        TLogCapture log;
        EXPECT_FALSE(m_project.LoadFile(Path("missing.kro"), wxString(), t_DATAGAME, eLoadingTypeLoad,
                                        nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("could not be opened")) << "the opener says why";
        EXPECT_FALSE(log.Contains("Failed to load kro file"));
    }
    {
        TLogCapture log;
        EXPECT_FALSE(m_project.LoadFile(Path("broken.kro"), wxString(), t_DATAGAME, eLoadingTypeLoad, nullptr,
                                        nullptr, nullptr));
        EXPECT_TRUE(log.Contains("Failed to load kro file broken"));
        // A failed read must not leave pending parent links, which a later load would otherwise
        // try to resolve.
        EXPECT_EQ(m_project.GetTempParentLinkRefCount(), 0u);
    }
    {
        // A savegame is always read whole.
        TLogCapture log;
        // Turned down for the combination of arguments: savegames accept eLoadingTypeLoad alone,
        // and the violated condition is logged.
        EXPECT_FALSE(m_project.LoadFile(Path("broken.kro"), wxString(), t_SAVEGAME, eLoadingTypePreload,
                                        nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("gameType != t_SAVEGAME || loadingType == eLoadingTypeLoad"));
        // 7 is neither of the two game types, so the call fails whatever the file contains.
        EXPECT_FALSE(m_project.LoadFile(Path("broken.kro"), wxString(), 7, eLoadingTypeLoad, nullptr, nullptr,
                                        nullptr));
        EXPECT_TRUE(log.Contains("gameType == t_DATAGAME || gameType == t_SAVEGAME"));
    }
}

// ------------------------------------------------------------------ savegames

TEST_F(LoadSaveTest, SavegameIsBinaryAndReadsBackFromASavegameContainer)
{
    // The savegame is produced in memory and not in a file of its own, so that it can be packed
    // into a container.
    TXMLStringWriter writer;
    ASSERT_TRUE(m_project.WriteSavegame(writer));
    EXPECT_EQ(writer.GetFlag(), 1);
    TMemoryBuffer& image = writer.GetBuffer();
    // Makes sure that four bytes exist before they are read from the raw buffer below.
    ASSERT_GE(image.GetLength(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetData()), 4), "ZBIN");

    // The game control's way: the image becomes a member of a savegame container.
    const wxString password = u"secret";
    const wxString container = Path("savegame01.dat");
    TComposedFile builder;
    builder.PrepareBuild(0, eComposedSavegame, true);
    wxString member;
    // Receives the name under which the container holds the image; the load below opens the
    // savegame by that name.
    ASSERT_TRUE(builder.AddBuffer(image, u"savegame.dat", member, 0));
    ASSERT_TRUE(builder.Write(container, password, nullptr, nullptr));
    // Registers the container, so that the member name can be opened like a file. It needs the
    // password the container was written with, and TearDown clears the registry again.
    ASSERT_TRUE(InitSavegameComposedFile(container, password));

    // The game goes on after the save.
    TGloamcrestObject* first = m_project.Row(kThings, 7);
    // From here on the state is moved away from the saved one, so each value found restored later
    // must have come from the savegame.
    first->SetInt(kInt, 1000, eWriteSilent);
    first->SetInt(kSaveOnly, 0, eWriteSilent);
    first->ClearLink(kLink, false);
    m_project.Row(kDatas, 1)->SetInt(kDataInt, 77, eWriteSilent);
    // Exists only since the save, so it must vanish when the savegame table is emptied before
    // reading.
    m_project.AddRow(kSaves, 3, 0, "Later");
    // The row also exists in the savegame, and its name must go back from Changed to Save.
    m_project.Row(kSaves, 0)->SetName(TUTF8String("Changed"));
    m_project.Game()->SetInt(kGameSave, 0, eWriteSilent);

    ASSERT_TRUE(
        m_project.LoadFile(member, password, t_SAVEGAME, eLoadingTypeLoad, nullptr, nullptr, nullptr));
    // The savegame-only table was emptied and read again, with names, numbers, orders and links.
    EXPECT_EQ(m_project.GetTable(kSaves)->GetCount(), 1);
    EXPECT_EQ(m_project.Row(kSaves, 3), nullptr);
    TGloamcrestObject* save = m_project.Row(kSaves, 0);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->GetName() == "Save");
    EXPECT_EQ(save->GetOrder(), 4);
    EXPECT_EQ(save->GetInt(kSaveInt), 8);
    // Comparing with the pointer taken before the load shows that the link resolves to the row the
    // project already had.
    EXPECT_EQ(save->GetLink(kSaveLink), first);
    // The other rows are read into the rows the project has.
    EXPECT_EQ(m_project.Row(kThings, 7), first);
    EXPECT_EQ(first->GetInt(kInt), -5);
    // The savegame holds 12 for this field, which project files do not contain. It was set to 0
    // after the save.
    EXPECT_EQ(first->GetInt(kSaveOnly), 12);
    EXPECT_EQ(first->GetLink(kLink), m_project.Row(kOthers, 5));
    EXPECT_EQ(first->GetString(kString), u"text \u00e9 <&>");
    EXPECT_EQ(m_project.Game()->GetInt(kGameSave), 9);
    // Project-data tables are not in savegames.
    EXPECT_EQ(m_project.Row(kDatas, 1)->GetInt(kDataInt), 77);
    std::vector<TLinkRef> sources;
    // The one source is the link from the save row. The link from row 7 to its child is a parent
    // link and is not in this index.
    EXPECT_EQ(m_project.GetLinkSources(first->GetId(), sources), 1);
    EXPECT_EQ(m_project.GetSortedLinkCount(), -1);
}

TEST_F(LoadSaveTest, XmlSavegameStillReads)
{
    TXMLStringWriter writer;
    // The same flag that WriteSavegame leaves set on its writer. It has to be set before the
    // objects are written, as it makes the root element SaveGame.
    writer.SetFlag(1);
    ASSERT_TRUE(m_project.WriteObjects(writer, nullptr, true));
    // Closes the document; the buffer is read only after this has succeeded.
    ASSERT_TRUE(writer.Finish());
    const TMemoryBuffer& text = writer.GetBufferConst();
    const std::string xml(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
    EXPECT_NE(xml.find("<SaveGame version=\"184\">"), std::string::npos) << xml;
    // The blank after the name keeps the search from matching a longer element name that starts
    // the same way.
    EXPECT_NE(xml.find("<Saves "), std::string::npos);
    EXPECT_EQ(xml.find("<Datas "), std::string::npos) << "project-data tables stay out of savegames";
    WriteText(m_dir / "save.xml", xml);

    // This value and the next are moved away from the saved ones, so that -5 and 8 can only come
    // from reading the text.
    m_project.Row(kThings, 7)->SetInt(kInt, 1000, eWriteSilent);
    m_project.Row(kSaves, 0)->SetInt(kSaveInt, 0, eWriteSilent);
    ASSERT_TRUE(m_project.LoadFile(Path("save.xml"), wxString(), t_SAVEGAME, eLoadingTypeLoad, nullptr,
                                   nullptr, nullptr));
    EXPECT_EQ(m_project.Row(kThings, 7)->GetInt(kInt), -5);
    EXPECT_EQ(m_project.Row(kSaves, 0)->GetInt(kSaveInt), 8);
    EXPECT_EQ(m_project.Row(kSaves, 0)->GetLink(kSaveLink), m_project.Row(kThings, 7));
}

TEST_F(LoadSaveTest, ClearSavegameTablesEmptiesOnlySavegameOnlyTables)
{
    // Things rows appear in savegames too, but the table belongs to the project, so the call
    // leaves both rows alone.
    m_project.ClearSavegameTable(kThings);
    EXPECT_EQ(m_project.GetTable(kThings)->GetCount(), 2);
    m_project.ClearSavegameTable(kSaves);
    EXPECT_EQ(m_project.GetTable(kSaves)->GetCount(), 0);
    // Gives the call for all tables something to remove, since the single call above has already
    // emptied the table.
    m_project.AddRow(kSaves, 1, 0, "again");
    m_project.ClearSavegameTables();
    EXPECT_EQ(m_project.GetTable(kSaves)->GetCount(), 0);
    EXPECT_EQ(m_project.GetTable(kDatas)->GetCount(), 1);
    TLogCapture log;
    // No table has this index. The call must log the assertion and return without touching memory
    // outside the list of tables.
    m_project.ClearSavegameTable(40);
    EXPECT_TRUE(log.Contains("assert failed: false"));
}

// ------------------------------------------------------------------ saving

TEST_F(LoadSaveTest, SecondSaveGoesThroughTheTemporaryFileAndKeepsTheBackup)
{
    for (const char* name : {"game.kro", "game.krb"}) {
        SCOPED_TRACE(name);
        const std::string target = m_dir / name;
        // Both suffixes are appended to the full name, extension included, as in game.kro.tmp.
        const std::string temporary = target + ".tmp";
        const std::string backup = target + ".bak";

        m_project.SetModified(true);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        EXPECT_TRUE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(temporary));
        EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing to back up the first time";
        const std::string firstBytes = ReadText(target);

        // Changed before each save, so that the three versions differ and the backup can be traced
        // to the save it came from.
        m_project.Game()->SetInt(kGameInt, 43, eWriteSilent);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        EXPECT_FALSE(std::filesystem::exists(temporary));
        // The backup is the previous file byte for byte, not a fresh export of the old state.
        EXPECT_EQ(ReadText(backup), firstBytes);
        const std::string secondBytes = ReadText(target);
        EXPECT_NE(secondBytes, firstBytes);

        // A third save replaces the old backup.
        m_project.Game()->SetInt(kGameInt, 44, eWriteSilent);
        ASSERT_TRUE(m_project.SaveFile(Path(name), nullptr));
        // Must equal the second version; finding the first would mean that the old backup blocked
        // the replacement.
        EXPECT_EQ(ReadText(backup), secondBytes);
        EXPECT_FALSE(std::filesystem::exists(temporary));

        TSchema schema;
        TProject project(schema);
        ASSERT_TRUE(project.LoadFile(Path(name), wxString(), t_DATAGAME, eLoadingTypeLoad, nullptr, nullptr,
                                     nullptr));
        EXPECT_EQ(project.Game()->GetInt(kGameInt), 44);
        // Puts back the value from the setup, so that the second format starts from the same
        // state.
        m_project.Game()->SetInt(kGameInt, 42, eWriteSilent);
    }
}

TEST_F(LoadSaveTest, XmlSaveRecordsTheFileClearsModifiedAndMovesTheWorkingFolder)
{
    m_project.SetModified(true);
    // The doubled slash is deliberate: the file must still be written, and the recorded name must
    // come out normalised.
    ASSERT_TRUE(m_project.SaveFile(FromUTF8(m_dir.Path().string() + "//game.kro"), nullptr));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "game.kro"));
    EXPECT_FALSE(m_project.IsModified());
    EXPECT_EQ(m_project.GetFileName(), NormalizedPath(Path("game.kro"))) << "normalised";
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, in which case the plain paths would differ.
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
              std::filesystem::canonical(m_dir.Path()));

    // The binary form records nothing and leaves modified set.
    m_project.SetModified(true);
    ASSERT_TRUE(m_project.SaveFile(Path("game.krb"), nullptr));
    EXPECT_TRUE(m_project.IsModified());
    // Still names the XML file saved before, so a binary export does not change which file the
    // project belongs to.
    EXPECT_EQ(m_project.GetFileName(), NormalizedPath(Path("game.kro")));
}

TEST_F(LoadSaveTest, OnlyTheExactExtensionKrbIsBinary)
{
    struct TCase {
        const char* name;
        const char* magic;
    };
    // The comparison is by case and whole extension: KRB and krbx both give XML, as does a name
    // with no extension.
    for (const TCase& c : {TCase{"a.krb", "ZBIN"}, TCase{"b.KRB", "<?xm"}, TCase{"c.kro", "<?xm"},
                           TCase{"d.krbx", "<?xm"}, TCase{"noext", "<?xm"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_project.SaveFile(Path(c.name), nullptr));
        EXPECT_EQ(ReadText(m_dir / c.name).substr(0, 4), c.magic);
    }
    // A name without extension also saves a second time through its temporary file.
    ASSERT_TRUE(m_project.SaveFile(Path("noext"), nullptr));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "noext.bak"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "noext.tmp"));
}

TEST_F(LoadSaveTest, FailedSaveLeavesTheOldFileUntouched)
{
    struct TCase {
        const char* what;
        const char* name;
        /// Makes the temporary file impossible (a folder) or unwritable (a full device).
        bool fullDevice;
        // The message tells the failures apart: opening and writing report differently, and the
        // XML and binary writers have their own texts.
        const char* message;
    };
    const std::vector<TCase> cases = {
        {"temporary name is a folder", "game.kro", false, "failed to open file '"},
        {"writes fail", "game.kro", true, "failed to write file '"},
        {"binary, temporary name is a folder", "game.krb", false, "can't open"},
        {"binary, writes fail", "game.krb", true, "WriteBinary: writing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The device is missing on some systems, and the two cases that need it are then skipped.
        if (c.fullDevice && !std::filesystem::exists("/dev/full"))
            continue;
        TTempDir dir;
        const std::string target = dir / c.name;
        const std::string temporary = target + ".tmp";
        // The first save must succeed, because the temporary file comes into play only when a
        // target already exists.
        ASSERT_TRUE(m_project.SaveFile(FromUTF8(target), nullptr));
        const std::string before = ReadText(target);
        ASSERT_FALSE(before.empty());
        // Opening through the link to /dev/full works but writing to it fails for lack of space,
        // while a folder under the temporary name already makes opening fail. The two branches
        // thus reach different error paths.
        if (c.fullDevice)
            std::filesystem::create_symlink("/dev/full", temporary);
        else
            std::filesystem::create_directory(temporary);

        // Changes the contents, so that an old file that was overwritten after all would be
        // noticed in the comparison.
        m_project.Game()->SetInt(kGameInt, 7, eWriteSilent);
        m_project.SetModified(true);
        TLogCapture log;
        EXPECT_FALSE(m_project.SaveFile(FromUTF8(target), nullptr));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(ReadText(target), before) << "byte for byte";
        // The old file may be turned into a backup only after the temporary file is complete, so a
        // failed write must leave none.
        EXPECT_FALSE(std::filesystem::exists(target + ".bak"));
        // The flag has to survive, since the change exists only in memory.
        EXPECT_TRUE(m_project.IsModified());
        m_project.Game()->SetInt(kGameInt, 42, eWriteSilent);
    }
}

TEST_F(LoadSaveTest, RefusedSavePreparationWritesNothing)
{
    ASSERT_TRUE(m_project.SaveFile(Path("game.kro"), nullptr));
    const std::string before = ReadText(m_dir / "game.kro");
    // From now on PrepareSave returns false, which must stop the XML save before the temporary
    // file is created.
    m_project.m_bAllow = false;
    m_project.Game()->SetInt(kGameInt, 7, eWriteSilent);
    EXPECT_FALSE(m_project.SaveFile(Path("game.kro"), nullptr));
    EXPECT_EQ(ReadText(m_dir / "game.kro"), before);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game.kro.tmp"));
    // Writing to a string asks for the same permission and answers a refusal with an empty text.
    EXPECT_TRUE(m_project.WriteToString().empty());
    // The binary form does not ask.
    EXPECT_TRUE(m_project.SaveFile(Path("game.krb"), nullptr));
}

TEST_F(LoadSaveTest, WriteToStringIsTheProjectFileText)
{
    const wxString text = m_project.WriteToString();
    const std::string xml = ToUTF8(text);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the declaration.
    EXPECT_EQ(xml.rfind(kXMLDeclaration, 0), 0u);
    EXPECT_NE(xml.find("<GloamcrestAdventure projectType=\"1\" revision=\"6\" version=\"184\">"),
              std::string::npos)
        << xml;
    const size_t game = xml.find("<Game ");
    // The next free number is 8 because the highest row number in use is 7; row 2 has no influence
    // although it was added later.
    const size_t things = xml.find("<Things newId=\"8\" versionedId=\"-1\" tableId=\"3\">");
    const size_t loadings = xml.find("<Loadings ");
    ASSERT_NE(game, std::string::npos);
    ASSERT_NE(things, std::string::npos);
    ASSERT_NE(loadings, std::string::npos);
    EXPECT_LT(game, things);
    EXPECT_LT(things, loadings) << "tables in the order they were added";
    EXPECT_EQ(xml.find("<Saves "), std::string::npos) << "savegame tables stay out of project files";
    // 620 is the id of kDataOnly, which holds 11. Its neighbour 621 is kSaveOnly and must not
    // appear.
    EXPECT_NE(xml.find("Field620=\"11\""), std::string::npos) << "project-data fields";
    EXPECT_EQ(xml.find("Field621="), std::string::npos) << "savegame-only fields stay out";
    // The closing tag has 22 characters and the line end adds 2, which makes the 24 compared here.
    EXPECT_EQ(xml.substr(xml.size() - 24), "</GloamcrestAdventure>\r\n");

    // The text reads back as a project.
    WriteText(m_dir / "text.kro", xml);
    TSchema schema;
    TProject project(schema);
    ASSERT_TRUE(project.LoadFile(Path("text.kro"), wxString(), t_DATAGAME, eLoadingTypeLoad, nullptr, nullptr,
                                 nullptr));
    ExpectFilled(project);
}

TEST_F(LoadSaveTest, SaveProgressEvents)
{
    // Discards whatever the setup may have queued, so that the count below covers this save alone.
    TakeQueuedEvents();
    TLoadSaveTarget target;
    ASSERT_TRUE(m_project.SaveFile(Path("game.kro"), &target));
    const std::vector<TQueuedEvent> posted = TakeQueuedEvents();
    // One event for the start of the save and one for each of the six tables listed below.
    ASSERT_EQ(posted.size(), 7u);
    std::vector<const LoadSaveProgressEvent*> events;
    for (const TQueuedEvent& queued : posted) {
        EXPECT_EQ(queued.m_pHandler, &target);
        ASSERT_EQ(queued.m_pEvent->GetType(), kEventLoadSaveProgress);
        // The pointers stay owned by the queued events, so posted has to live as long as this
        // vector is used.
        events.push_back(static_cast<const LoadSaveProgressEvent*>(queued.m_pEvent.get()));
    }
    EXPECT_EQ(events[0]->m_strText, u"ProgressSave");
    EXPECT_EQ(events[0]->m_uFlag, 0);
    // The game object comes first and the tables follow in the order they were added. The savegame
    // table is reported as well, although a project file does not contain it.
    const std::vector<int> tables = {kGameTable, kThings, kOthers, kSaves, kDatas, kLoadings};
    for (size_t i = 0; i < tables.size(); ++i) {
        // The text keeps its placeholder, and the table travels beside it as an index, so the
        // receiver can fill in the name.
        EXPECT_EQ(events[i + 1]->m_strText, u"ProgressSave%s");
        EXPECT_EQ(events[i + 1]->m_iTable, tables[i]);
        EXPECT_EQ(events[i + 1]->m_uFlag, 1);
    }
    ASSERT_TRUE(m_project.SaveFile(Path("game.kro"), nullptr));
    EXPECT_TRUE(TakeQueuedEvents().empty()) << "nothing without a target";
}

// ------------------------------------------------------------------ XML table order

/// The schema's tables added out of index order, and one beyond the fixed write order.
class TShuffledProject : public TGloamcrest
{
  public:
    explicit TShuffledProject(TSchema& schema) : TGloamcrest(&schema.game, kVersion), m_schema(schema)
    {
        // Leaves room for index 40, which AddLateTable uses.
        SetTableCount(41);
        // The order of these three calls is the point: Loadings, Others, Things is the reverse of
        // the fixed write order, so the two orders cannot be confused.
        AddTable(kLoadingsXml, kLoadings, u"eLoadings", u"Loading", u"Loadings", &schema.loadings, -1, true);
        AddTable(kOthersXml, kOthers, u"eOthers", u"Other", u"Others", &schema.others, -1, false);
        AddTable(kThingsXml, kThings, u"eThings", u"Thing", u"Things", &schema.things, -1, false);
        CreateMainObject();
    }
    void DefineTypes(int dataVersion) override { m_schema.Define(dataVersion); }
    // Reuses the element name and fields of the data table under index 40, which has no place in
    // the fixed order. It is kept out of the constructor so that the first comparisons run without
    // it.
    void AddLateTable() { AddTable(kDatasXml, 40, u"eLate", u"Late", u"Lates", &m_schema.datas, -1, false); }

  private:
    TSchema& m_schema;
};

// Returns one offset for each name, in the order asked for. A missing element gives npos, which is
// larger than a real offset.
std::vector<size_t> Positions(const std::string& xml, const std::vector<std::string>& elements)
{
    std::vector<size_t> positions;
    for (const std::string& element : elements)
        positions.push_back(xml.find("<" + element + " "));
    return positions;
}

TEST_F(LoadSaveTest, XmlOrderSwitchWritesTablesInTheFixedOrder)
{
    TSchema schema;
    TShuffledProject project(schema);
    const std::vector<std::string> tables = {"Things", "Others", "Loadings"};

    // The offsets are indexed by the list above, so at[2] is Loadings, the table added first, and
    // at[0] is Things, added last.
    std::vector<size_t> at = Positions(ToUTF8(project.WriteToString()), tables);
    EXPECT_TRUE(at[2] < at[1] && at[1] < at[0]) << "switch off: the order of adding";

    // A process-wide switch, not a property of the project. It stays on until TearDown turns it
    // off.
    SetXMLTableOrder(true);
    at = Positions(ToUTF8(project.WriteToString()), tables);
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2]) << "switch on: the fixed order";
    EXPECT_TRUE(schema.things.IsShuffled());

    // A table outside the fixed order is asserted and sorts first.
    project.AddLateTable();
    // Created after the earlier writes, so the assertion it catches stems from the late table.
    TLogCapture log;
    const std::string xml = ToUTF8(project.WriteToString());
    EXPECT_TRUE(log.Contains("newPosT1 != -1 && newPosT2 != -1"));
    // Its position is looked up as -1, which compares lower than that of a listed table, so it is
    // written before Things and is not lost.
    EXPECT_LT(xml.find("<Datas "), xml.find("<Things "));
}

} // namespace

} // namespace binschema
