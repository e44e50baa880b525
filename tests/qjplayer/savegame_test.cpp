// Savegame files and the slots of menu scenes: their names, their members (the tables as the
// binary savegame image, the snapshot as WebP, upright, at the slot's size), reading the name and
// game file back, a failed save leaving the previous file as it was, the listing of savegame
// numbers, and a menu's slots paged, scrolled, selected, created, deleted and painted.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "baselib/membuffer.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlWriter.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/fakegamecontrol.h"
#include "support/filebytes.h"
#include "support/fixedfonts.h"
#include "support/logcapture.h"
#include "support/savegamefolder.h"
#include "support/screenrenderer.h"
#include "support/tempdir.h"

namespace
{

// Shared ground for the tests: a game with a name and a game file, a renderer that stands in for
// the screen, and a savegame folder inside a temporary directory. The renderer's empty flag
// decides whether a snapshot can be taken, and its draws list records what a scene paints.
class SavegameTest : public ::testing::Test
{
  protected:
    SavegameTest()
    {
        // The new game comes first because both values are set on its main object. The path mixes
        // both kinds of separator, which the read-back test relies on when it expects the bare
        // file name.
        m_game.NewGame();
        m_game.GetMainObject().SetString(XmlId::GameSaveGameName, u"By the door", 0);
        m_game.GetMainObject().SetPath(XmlId::GameComposedFile, u"games\\sample/sample.qjg", 0);
    }
    // Writes the game's tables as XML into a buffer and hands it to the slot under a member name
    // built from the slot's number, such as dwk_savedata7.xml. False comes from either step, so a
    // test can assert success or expect a failure.
    bool Save(TMSavegame& slot)
    {
        TXMLStringWriter writer;
        if (!m_game.WriteSavegame(writer))
            return false;
        return slot.Write(wxString::Format(u"dwk_savedata%d.xml", slot.GetNumber()), writer.GetBuffer());
    }
    std::vector<uint8_t> Bytes(const wxString& path) { return ReadFileBytes(path.ToUTF8()); }

    // Must stay declared before m_folder, whose initializer uses its path. Members are destroyed
    // in reverse, so the directory also outlives everything that refers to it.
    TTempDir m_dir;
    TSavegameFolderScope m_folder{m_dir.Path() / "Savegames", u"Sav3gam3Passw"};
    TGloamcrestGame m_game;
    TScreenRenderer m_renderer;
};

} // namespace

TEST_F(SavegameTest, FileNamesHaveTwoDigitsAtLeast)
{
    struct Case {
        bool bookmark;
        int number;
        const char16_t* name;
    };
    // The number is padded to two digits but not cut: 7 gives 07 and 123 keeps all three.
    // Bookmarks differ by their prefix and may start at 0.
    for (const Case c : {Case{false, 7, u"/savegame07.dat"}, Case{false, 123, u"/savegame123.dat"},
                         Case{true, 0, u"/bookmark00.dat"}}) {
        TMSavegame slot(c.bookmark, c.number, 20, 10, &m_game);
        EXPECT_EQ(slot.GetPath(), GetSavegameFolder() + c.name);
    }
}

TEST_F(SavegameTest, SavegameHoldsTheTablesAndAnUprightSnapshot)
{
    TMSavegame slot(false, 7, 20, 10, &m_game);
    ASSERT_TRUE(Save(slot));
    ASSERT_TRUE(slot.Exists());
    // The file has to be opened as a composed file with its password before its members can be
    // reached by path. MemberPath takes the slot's number and the member's index: 0 for the
    // tables, 1 for the snapshot.
    ASSERT_TRUE(InitSavegameComposedFile(slot.GetPath(), u"Sav3gam3Passw"));
    TMemoryFile member;
    ASSERT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(7, 0)));
    // Stops the test on a shorter member, since the next check reads four bytes straight from its
    // buffer.
    ASSERT_GE(member.GetSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.GetData()), 4), "ZBIN");

    TMemoryFile picture;
    ASSERT_TRUE(OpenMemoryFile(picture, TMSavegame::MemberPath(7, 1)));
    int width = 0, height = 0;
    // The decoder returns a buffer of three bytes a pixel that the caller owns, or null when the
    // data can't be decoded.
    uint8_t* rgb = WebPDecodeRGB(picture.GetData(), size_t(picture.GetSize()), &width, &height);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    // Offsets are (row * width + column) * 3, so row 1, column 10 starts at byte 90 and row 8 at
    // byte 510 of 600. The top must be mostly red and the bottom mostly blue; a flipped picture
    // would swap them. Limits of 200 and 60 are used instead of exact colours.
    const uint8_t* top = &rgb[(1 * 20 + 10) * 3];
    const uint8_t* bottom = &rgb[(8 * 20 + 10) * 3];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
    // The checks since the null test are EXPECTs, which don't leave the function, so the buffer is
    // released even when one fails.
    WebPFree(rgb);

    // Read back into a temporary game: the name and the game file without its folders.
    TMSavegame reader(false, 7, 20, 10, &m_game);
    // The reader is a slot object of its own, so what it reports comes from the file and not from
    // the slot that saved it.
    ASSERT_TRUE(reader.LoadInfo());
    EXPECT_EQ(reader.GetSaveName(), u"By the door");
    EXPECT_EQ(reader.GetGameFile(), u"sample.qjg");
}

TEST_F(SavegameTest, BookmarkHoldsOnlyTheTables)
{
    m_renderer.empty = true; // a bookmark needs no snapshot
    TMSavegame slot(true, 0, 20, 10, &m_game);
    ASSERT_TRUE(Save(slot));
    ASSERT_TRUE(InitSavegameComposedFile(slot.GetPath(), u"Sav3gam3Passw"));
    TMemoryFile member;
    EXPECT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(0, 0)));
    // Index 1 is where a savegame keeps its snapshot; a bookmark has no such member.
    EXPECT_FALSE(OpenMemoryFile(member, TMSavegame::MemberPath(0, 1)));
    EXPECT_TRUE(slot.Delete());
    EXPECT_FALSE(slot.Exists());
}

TEST_F(SavegameTest, FailedSavesLeaveThePreviousFile)
{
    TMSavegame slot(false, 3, 20, 10, &m_game);
    ASSERT_TRUE(Save(slot));
    const std::vector<uint8_t> before = Bytes(slot.GetPath());
    // Without this, two empty reads would compare equal below and prove nothing.
    ASSERT_FALSE(before.empty());
    // The changed name makes the tables differ from the first save, so a file that was replaced
    // after all would show in the byte comparison.
    m_game.GetMainObject().SetString(XmlId::GameSaveGameName, u"Later", 0);
    {
        TLogCapture log;
        m_renderer.empty = true;
        EXPECT_FALSE(Save(slot));
        EXPECT_TRUE(log.Contains("SaveGame: Saving snapshot failed"));
    }
    EXPECT_EQ(Bytes(slot.GetPath()), before);
    {
        // A folder in the file's place cannot be replaced.
        TLogCapture log;
        // The renderer delivers pictures again, so the save gets past the snapshot and fails at
        // the write.
        m_renderer.empty = false;
        TMSavegame blocked(false, 4, 20, 10, &m_game);
        std::filesystem::create_directories(blocked.GetPath().ToUTF8());
        EXPECT_FALSE(Save(blocked));
        // The message holds the path twice: once as the target and once inside the system's own
        // reason.
        const std::string path = DisplayPath(blocked.GetPath()).ToUTF8();
        EXPECT_TRUE(log.Contains("SaveGame: Write to disk failed: " + path + " (" + path +
                                 ": Is a directory). An earlier savegame there is kept."))
            << log.Texts().back();
        EXPECT_TRUE(std::filesystem::is_directory(blocked.GetPath().ToUTF8()));
    }
}

TEST_F(SavegameTest, ListsSavegameNumbersOnly)
{
    EXPECT_FALSE(AnySavegameExists());
    // Starts with a number in it to show that the listing replaces the vector's content instead of
    // adding to it.
    std::vector<int> numbers{99};
    ListSavegameNumbers(numbers);
    EXPECT_TRUE(numbers.empty());
    const auto folder = m_dir.Path() / "Savegames";
    std::filesystem::create_directories(folder);
    for (const char* name : {"savegame12.dat", "savegame12.bak", "savegameX.dat", "savegame.dat", "bookmark03.dat",
                             "savegame3.dat", "savegame4x.dat",
                             // Nine letters: not a number, and adding them up would overflow.
                             "savegamezzzzzzzzz.dat", "savegame\xef\xbf\xbd\xef\xbf\xbd.dat"})
        std::ofstream(folder / name) << "x";
    ListSavegameNumbers(numbers);
    // 12 appears twice because savegame12.dat and savegame12.bak both count: the extension doesn't
    // keep a file out and duplicates stay. Names with no digits, or with other characters among
    // them, are dropped, as is the bookmark. The numbers come in ascending order.
    EXPECT_EQ(numbers, (std::vector<int>{3, 12, 12}));
    EXPECT_TRUE(AnySavegameExists());
}

TEST_F(SavegameTest, GameControlAnswersAndDeletesNumberedSavegames)
{
    TFakeGameControl fake(&m_game);
    TGameControl& control = fake; // the game control's own answers, not the fake's
    // One signed number addresses both kinds of file: 5 means bookmark 5, while -3 means savegame
    // 2, which fits -n - 1. The offset leaves 0 free for a bookmark.
    EXPECT_FALSE(control.TGameControl::SavegameExists(5));
    m_renderer.empty = true;
    // A size of 0 x 0 and an empty renderer are enough here, as a bookmark takes no snapshot.
    TMSavegame bookmark(true, 5, 0, 0, &m_game);
    ASSERT_TRUE(Save(bookmark));
    EXPECT_TRUE(control.TGameControl::SavegameExists(5));
    EXPECT_FALSE(control.TGameControl::SavegameExists(-3)) << "bookmarks are not savegames";
    // The savegame below needs a snapshot, so the renderer must deliver one again.
    m_renderer.empty = false;
    TMSavegame savegame(false, 2, 20, 10, &m_game);
    ASSERT_TRUE(Save(savegame));
    EXPECT_TRUE(control.TGameControl::SavegameExists(-3));
    {
        TLogCapture log;
        // -4 stands for savegame 3, which was never saved; this answer is also written to the log.
        EXPECT_FALSE(control.TGameControl::SavegameExists(-4));
        EXPECT_TRUE(log.Contains("false"));
    }
    control.TGameControl::DeleteSavegame(5);
    EXPECT_FALSE(bookmark.Exists());
    // Deleting a bookmark that is already gone must be harmless and must not touch the savegame.
    control.TGameControl::DeleteSavegame(5);
    EXPECT_TRUE(savegame.Exists());
}

TEST(SavedPaths, PathsLeavingTheGameFolderAreRefused)
{
    struct Case {
        const char16_t* path;
        bool allowed;
    };
    // Two dots inside a name, as in a..b, are fine; as a step of their own they are refused, even
    // in maps/.., which would only lead back to the start. Backslashes count as separators too,
    // and a drive letter is refused without a slash after it. An empty path is allowed.
    for (const Case c : {Case{u"music/theme.ogg", true}, Case{u"", true}, Case{u"a..b/x.png", true},
                         Case{u"/etc/passwd", false}, Case{u"\\\\server\\x", false}, Case{u"C:x.png", false},
                         Case{u"../x.png", false}, Case{u"maps/..\\..\\x.png", false}, Case{u"maps/..", false}})
        EXPECT_EQ(IsSavedPathAllowed(c.path), c.allowed) << wxString(c.path).ToUTF8();
}

namespace
{

/// A menu scene with two savegame areas (20 x 10 at (5, 30) and (40, 30)), a savegame font and
/// a scroll step of 2, shown by a game control with fixed-width fonts.
class MenuSlotsTest : public SavegameTest
{
  protected:
    // The base class is built first, so m_game is complete when the control receives it.
    MenuSlotsTest() : m_control(&m_game, Parts())
    {
        m_menu = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        m_menu.SetBool(XmlId::SceneIsMenu, true, 0);
        m_menu.SetInt(XmlId::SceneSavegameScrollStep, 2, 0);
        m_menu.SetRects(XmlId::SceneSavegameAreas, {wxRect(5, 30, 20, 10), wxRect(40, 30, 20, 10)}, 0);
        m_font = m_game.CreateObject(eFonts, m_game.GetMainObject(), XmlId::GameFontLinks);
        m_menu.AddLink(XmlId::SceneSavegameFont, m_font, false);
        m_control.currentScene = m_menu;
    }
    // Runs before any member is destroyed, so the scene drops its objects while the control and
    // the game still exist.
    ~MenuSlotsTest() override { m_scene.ClearObjects(); }
    // Static, because it is called in the initializer list before m_control exists. The font
    // manager's ownership moves to the control with the parts.
    static TMasterControlParts Parts()
    {
        TMasterControlParts parts;
        parts.m_pFontManager = std::make_unique<TFixedWidthFonts>();
        return parts;
    }
    // The cast holds only because Parts() installed this very type as the font manager.
    TFixedWidthFonts& Fonts() { return static_cast<TFixedWidthFonts&>(*m_control.GetFontManager()); }
    /// Savegame files of the numbers, each named by its number.
    void SaveNumbers(const std::vector<int>& numbers)
    {
        for (int number : numbers) {
            m_game.GetMainObject().SetString(XmlId::GameSaveGameName, wxString::Format(u"Game %d", number), 0);
            TMSavegame slot(false, number, 20, 10, &m_game);
            // A failed ASSERT leaves only this helper, not the test that called it; the test goes
            // on with fewer files.
            ASSERT_TRUE(Save(slot));
        }
    }
    // Builds the scene from the menu's current attributes and the files on disk, so both must be
    // prepared before the call. Calling it again picks up files added since.
    void Enter()
    {
        m_scene.Assign(m_menu.GetPtr());
        m_scene.CreateObjects();
    }
    // One flag per slot, in slot order, telling which slots have their information active.
    std::vector<bool> ActiveSlots() const
    {
        std::vector<bool> active;
        for (const TMSavegame* slot : m_scene.GetSavegames())
            active.push_back(slot->IsInfoActive());
        return active;
    }

    TFakeGameControl m_control;
    TZorObjRef m_menu;
    TZorObjRef m_font;
    TGScene m_scene;
};

} // namespace

TEST_F(MenuSlotsTest, SlotsPageSoTheLastPageIsFullAndScrollByTheStep)
{
    SaveNumbers({0, 1, 2, 3, 4, 5});
    Enter();
    ASSERT_EQ(m_scene.GetSavegames().size(), 6u);
    // Six slots on two areas with a step of 2 open at slot 4, so slots 4 and 5 fill the page. Only
    // these two are active at first.
    EXPECT_EQ(m_scene.GetFirstSavegame(), 4);
    EXPECT_EQ(ActiveSlots(), (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(m_scene.GetSavegames()[4]->GetSaveName(), u"Game 4");

    struct Step {
        bool up;
        int first;
    };
    // Down to the slot count shows an empty page; one more step is refused; up stops at 0.
    for (const Step s : {Step{false, 6}, Step{false, 6}, Step{true, 4}, Step{true, 2}, Step{true, 0},
                         Step{true, 0}}) {
        m_scene.ScrollSavegames(s.up);
        EXPECT_EQ(m_scene.GetFirstSavegame(), s.first);
    }
    // Scrolling back to 0 has shown each page once, and slots stay active after they leave the
    // page.
    EXPECT_EQ(ActiveSlots(), std::vector<bool>(6, true));
}

// A scene's scroll step is an author's number: the ends of the int range page without
// overflowing, within 0 and the slot count.
TEST_F(MenuSlotsTest, ExtremeScrollStepsStayWithinTheSlots)
{
    SaveNumbers({0, 1, 2});
    struct TCase {
        int step;
        int entered;
        bool up;
        int scrolled;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // From 3, a step of kMax up would give a negative number and ends at 0. With a negative step
    // the directions swap: down ends at 0, and up stays at 3, although 3 - kMin doesn't fit an
    // int. kMin + 1 can be negated, but adding the result to 3 would still overflow.
    for (const TCase c : {TCase{kMax, 3, false, 3}, TCase{kMax, 3, true, 0}, TCase{kMin, 3, false, 0},
                          TCase{kMin, 3, true, 3}, TCase{kMin + 1, 3, true, 3}}) {
        m_scene.ClearObjects();
        m_menu.SetInt(XmlId::SceneSavegameScrollStep, c.step, 0);
        Enter();
        ASSERT_EQ(m_scene.GetSavegames().size(), 3u);
        EXPECT_EQ(m_scene.GetFirstSavegame(), c.entered) << c.step;
        m_scene.ScrollSavegames(c.up);
        EXPECT_EQ(m_scene.GetFirstSavegame(), c.scrolled) << c.step << (c.up ? " up" : " down");
    }
}

TEST_F(MenuSlotsTest, PaintDrawsThePicturesThenTheNamesInTheAreas)
{
    SaveNumbers({0, 7, 9});
    m_menu.SetInt(XmlId::SceneSavegameScrollStep, 0, 0); // no paging: slots 0 and 7 are shown
    Enter();
    ASSERT_EQ(m_scene.GetFirstSavegame(), 0);
    m_scene.Preload();
    m_scene.Paint();
    ASSERT_EQ(m_renderer.draws.size(), 2u) << "one thumbnail per area, the third slot hidden";
    EXPECT_EQ(m_renderer.draws[0].destination, (TFloatRect{5.0f, 30.0f, 20.0f, 10.0f}));
    EXPECT_EQ(m_renderer.draws[1].destination, (TFloatRect{40.0f, 30.0f, 20.0f, 10.0f}));
    // Names centred under the pictures: "Game 0" is 60 pixels wide, so 10 - 30 left of the area.
    ASSERT_EQ(Fonts().drawn.size(), 2u);
    EXPECT_EQ(Fonts().drawn[0].text, u"Game 0");
    // The area's middle is 5 + 10 = 15, and half the text's width takes it to -15. The height 39
    // is the area's last row, 30 + 10 - 1.
    EXPECT_EQ(Fonts().drawn[0].position, wxPoint(5 - 20, 39));
    EXPECT_EQ(Fonts().drawn[1].text, u"Game 7");
    EXPECT_EQ(Fonts().drawn[1].position, wxPoint(40 - 20, 39));
    EXPECT_TRUE(Fonts().drawn[1].font == m_font);
}

// A savegame area is an author's rectangle: a name centred under an area at an end of the int
// range stands at that end, as far as it can.
TEST_F(MenuSlotsTest, NamesUnderAreasAtTheEndsOfTheIntRangeStayAtTheEnds)
{
    SaveNumbers({0});
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The expected x is the middle less 30, held within the int range. An area at kMin, 20 wide,
    // would give kMin + 10 - 30, which is below the range, so the name stands at kMin. At kMax
    // half the width pushes it past the upper end, so it stands at kMax.
    struct TCase {
        wxRect area;
        wxPoint name;
    };
    // "Game 0" is 60 pixels wide: it starts 30 pixels left of the area's middle.
    for (const TCase c :
         {TCase{wxRect(5, 30, 20, 10), wxPoint(5 - 20, 39)},
          TCase{wxRect(kMin, kMin, kMin, kMin), wxPoint(kMin, wxRect(kMin, kMin, kMin, kMin).GetBottom())},
          TCase{wxRect(kMax, 30, kMax, 10), wxPoint(kMax, 39)},
          TCase{wxRect(kMin, 30, 20, 10), wxPoint(kMin, 39)}}) {
        m_scene.ClearObjects();
        m_menu.SetRects(XmlId::SceneSavegameAreas, {c.area}, 0);
        Enter();
        // The font records add up over paints; clearing them leaves just this case's name.
        Fonts().drawn.clear();
        m_scene.Paint();
        ASSERT_EQ(Fonts().drawn.size(), 1u) << c.area.x << "," << c.area.width;
        EXPECT_EQ(Fonts().drawn[0].position, c.name) << c.area.x << "," << c.area.width;
    }
}

TEST_F(MenuSlotsTest, SelectionCreatesTheNextSlotAndDeletingClearsIt)
{
    SaveNumbers({3});
    Enter();
    // The areas cover x from 5 to 24 and from 40 to 59, so 30 hits neither. With nothing selected,
    // even a request to create a slot returns null.
    m_scene.SelectSavegameAt(wxPoint(30, 35)); // between the areas
    EXPECT_EQ(m_scene.GetSelectedSavegame(), -1);
    EXPECT_EQ(m_scene.GetSavegameSlot(true), nullptr);
    m_scene.SelectSavegameAt(wxPoint(45, 35));
    // The second area stands for index 1, one past the only slot. It can be selected although no
    // slot is there yet, and a slot appears only when GetSavegameSlot is called with true.
    EXPECT_EQ(m_scene.GetSelectedSavegame(), 1);
    EXPECT_EQ(m_scene.GetSavegameAt(wxPoint(45, 35)), nullptr);
    EXPECT_EQ(m_scene.GetSavegameSlot(false), nullptr);
    TMSavegame* created = m_scene.GetSavegameSlot(true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetNumber(), 4) << "the last slot's number + 1";
    EXPECT_EQ(m_scene.GetSavegameAt(wxPoint(45, 35)), created);

    m_scene.DeleteSelectedSavegame();
    EXPECT_EQ(m_scene.GetSelectedSavegame(), -1);
    // With nothing selected this changes nothing: savegame 3 remains.
    m_scene.DeleteSelectedSavegame();
    ASSERT_EQ(m_scene.GetSavegames().size(), 1u);
    EXPECT_EQ(m_scene.GetSavegames()[0]->GetNumber(), 3);
}

TEST_F(MenuSlotsTest, ASlotWithoutItsFileDrawsNothingAndSaysNothing)
{
    SaveNumbers({3});
    Enter();
    m_scene.SelectSavegameAt(wxPoint(45, 35));
    TMSavegame* created = m_scene.GetSavegameSlot(true);
    ASSERT_NE(created, nullptr);
    ASSERT_FALSE(created->Exists());
    TLogCapture log;
    // The second pass shows that a picture already marked missing stays quiet and undrawn on later
    // paints as well.
    for (int pass = 0; pass < 2; ++pass) {
        m_renderer.draws.clear();
        m_scene.Paint();
        EXPECT_TRUE(created->IsPictureMissing());
        EXPECT_EQ(m_renderer.draws.size(), 1u) << "only the saved slot's picture";
    }
    EXPECT_EQ(log.Texts(), std::vector<std::string>{}) << "an empty slot is no error";
}

TEST_F(MenuSlotsTest, PictureOfASavegameWithoutPasswordIsStillShown)
{
    TContainerPasswords passwords = GetContainerPasswords();
    const wxString password = passwords.m_savegame;
    passwords.m_savegame = wxString();
    SetContainerPasswords(passwords);
    SaveNumbers({2});
    // The password is put back before the menu opens, so the menu meets a file that was saved
    // under a different setting.
    passwords.m_savegame = password;
    SetContainerPasswords(passwords);
    Enter();
    ASSERT_EQ(m_scene.GetSavegames().size(), 1u);
    EXPECT_TRUE(m_scene.GetSavegames()[0]->GetSaveName().empty()) << "its information is not read";
    m_scene.Paint();
    EXPECT_EQ(m_renderer.draws.size(), 1u);
    EXPECT_FALSE(m_scene.GetSavegames()[0]->IsPictureMissing());

    // A file that opens with neither password marks the picture missing and draws nothing.
    std::ofstream((m_dir.Path() / "Savegames" / "savegame05.dat").string()) << "no container";
    Enter();
    m_renderer.draws.clear();
    m_scene.Paint();
    ASSERT_EQ(m_scene.GetSavegames().size(), 2u);
    EXPECT_TRUE(m_scene.GetSavegames()[1]->IsPictureMissing());
    EXPECT_EQ(m_renderer.draws.size(), 1u);
}

TEST_F(MenuSlotsTest, ADamagedSavegameIsSaidOnceAMenuNamingTheFileAndTheFault)
{
    struct Case {
        eFileDamage damage;
        const char* fault; ///< the part of the one line that says what is wrong
    };
    const Case cases[] = {
        {eFileDamage::eCut, "Failed to initialize the composed file"},
        {eFileDamage::eZeroed, "is not a composed file."},
        {eFileDamage::eBitFlipped, "Invalid header."},
    };
    const std::string path = (m_dir.Path() / "Savegames" / "savegame00.dat").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The scene lets go of the previous case's slots, then a fresh save replaces the damaged
        // file, so each case starts from an intact one.
        m_scene.ClearObjects();
        SaveNumbers({0});
        DamageFile(path, c.damage);
        // Capturing starts after the save and the damage, so only lines from the menus are
        // counted.
        TLogCapture log(eLogWarning);
        // A menu opened twice: each says it once, however often it paints.
        for (int menu = 0; menu < 2; ++menu) {
            m_scene.ClearObjects();
            Enter();
            m_scene.Preload();
            for (int frame = 0; frame < 3; ++frame)
                m_scene.Paint();
            ASSERT_EQ(m_scene.GetSavegames().size(), 1u);
            EXPECT_TRUE(m_scene.GetSavegames()[0]->IsUnreadable());
            EXPECT_TRUE(m_scene.GetSavegames()[0]->IsPictureMissing());
        }
        const std::vector<std::string> lines = log.Texts();
        // Two menus give two lines: neither the preload, the three paints nor the separate reads
        // of information and picture add another.
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        for (const std::string& line : lines) {
            EXPECT_NE(line.find(path), std::string::npos) << line;
            EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        }
    }
}
