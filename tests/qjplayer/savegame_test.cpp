// Savegame files: their names, their members (the tables as the binary savegame image, the
// snapshot as WebP, upright, at the slot's size), reading the name and game file back, a
// failed save leaving the previous file as it was, and the listing of savegame numbers.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <filesystem>
#include <fstream>

#include "baselib/membuffer.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlWriter.h"
#include "qjplayer/savegame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"
#include "support/fakegamecontrol.h"
#include "support/filebytes.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

/// A renderer whose screen picture is 40 x 20: red upper half, blue lower half, stored as
/// the capture stores it (lowest row first, 3 bytes per pixel).
class TScreenRenderer : public TRecordingRenderer
{
  public:
    TScreenRenderer()
    {
        for (int row = 0; row < 20; ++row)
            for (int x = 0; x < 40; ++x) {
                uint8_t* p = &m_pixels[(size_t(row) * 40 + size_t(x)) * 3];
                const bool upper = row >= 10; // stored row 19 is the top of the screen
                p[0] = upper ? 255 : 0;
                p[2] = upper ? 0 : 255;
            }
        m_screen.SetData(m_pixels.data(), 40, 20, false, true, true);
    }
    ~TScreenRenderer() override { m_screen.SetData(nullptr, 0, 0, false, true, true); }
    TPictureMEM* GetScreenPicture() override { return empty ? nullptr : &m_screen; }
    bool empty = false;

  private:
    std::vector<uint8_t> m_pixels = std::vector<uint8_t>(40 * 20 * 3, 0);
    TPictureMEM m_screen;
};

class SavegameTest : public ::testing::Test
{
  protected:
    SavegameTest()
    {
        SetSavegameFolder(wxString((m_dir.Path() / "Savegames").string().c_str()));
        m_previous = GetContainerPasswords();
        TContainerPasswords passwords = m_previous;
        passwords.m_savegame = u"Sav3gam3Passw";
        SetContainerPasswords(passwords);
        m_game.NewGame();
        m_game.GetMainObject().SetString(XmlId::GameSaveGameName, u"By the door", 0);
        m_game.GetMainObject().SetPath(XmlId::GameComposedFile, u"games\\sample/sample.qjg", 0);
    }
    ~SavegameTest() override
    {
        SetContainerPasswords(m_previous);
        SetSavegameFolder(wxString());
        ResetContainerRegistry();
    }
    bool Save(TMSavegame& slot)
    {
        TXMLStringWriter writer;
        if (!m_game.WriteSavegame(writer))
            return false;
        return slot.Write(wxString::Format(u"dwk_savedata%d.xml", slot.GetNumber()), writer.GetBuffer());
    }
    std::vector<uint8_t> Bytes(const wxString& path) { return ReadFileBytes(path.ToUTF8()); }

    TTempDir m_dir;
    TContainerPasswords m_previous;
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
    ASSERT_TRUE(InitSavegameComposedFile(slot.GetPath(), u"Sav3gam3Passw"));
    TMemoryFile member;
    ASSERT_TRUE(OpenMemoryFile(member, TMSavegame::MemberPath(7, 0)));
    ASSERT_GE(member.GetSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.GetData()), 4), "ZBIN");

    TMemoryFile picture;
    ASSERT_TRUE(OpenMemoryFile(picture, TMSavegame::MemberPath(7, 1)));
    int width = 0, height = 0;
    uint8_t* rgb = WebPDecodeRGB(picture.GetData(), size_t(picture.GetSize()), &width, &height);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    const uint8_t* top = &rgb[(1 * 20 + 10) * 3];
    const uint8_t* bottom = &rgb[(8 * 20 + 10) * 3];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
    WebPFree(rgb);

    // Read back into a temporary game: the name and the game file without its folders.
    TMSavegame reader(false, 7, 20, 10, &m_game);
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
    EXPECT_FALSE(OpenMemoryFile(member, TMSavegame::MemberPath(0, 1)));
    EXPECT_TRUE(slot.Delete());
    EXPECT_FALSE(slot.Exists());
}

TEST_F(SavegameTest, FailedSavesLeaveThePreviousFile)
{
    TMSavegame slot(false, 3, 20, 10, &m_game);
    ASSERT_TRUE(Save(slot));
    const std::vector<uint8_t> before = Bytes(slot.GetPath());
    ASSERT_FALSE(before.empty());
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
        m_renderer.empty = false;
        TMSavegame blocked(false, 4, 20, 10, &m_game);
        std::filesystem::create_directories(blocked.GetPath().ToUTF8());
        EXPECT_FALSE(Save(blocked));
        EXPECT_TRUE(log.Contains("SaveGame: Write to disk failed"));
        EXPECT_TRUE(std::filesystem::is_directory(blocked.GetPath().ToUTF8()));
    }
}

TEST_F(SavegameTest, ListsSavegameNumbersOnly)
{
    EXPECT_FALSE(AnySavegameExists());
    std::vector<int> numbers{99};
    ListSavegameNumbers(numbers);
    EXPECT_TRUE(numbers.empty());
    const auto folder = m_dir.Path() / "Savegames";
    std::filesystem::create_directories(folder);
    for (const char* name : {"savegame12.dat", "savegame12.bak", "savegameX.dat", "savegame.dat", "bookmark03.dat",
                             "savegame3.dat", "savegame4x.dat"})
        std::ofstream(folder / name) << "x";
    ListSavegameNumbers(numbers);
    EXPECT_EQ(numbers, (std::vector<int>{3, 12, 12}));
    EXPECT_TRUE(AnySavegameExists());
}

TEST_F(SavegameTest, GameControlAnswersAndDeletesNumberedSavegames)
{
    TFakeGameControl fake(&m_game);
    TGameControl& control = fake; // the game control's own answers, not the fake's
    EXPECT_FALSE(control.TGameControl::SavegameExists(5));
    m_renderer.empty = true;
    TMSavegame bookmark(true, 5, 0, 0, &m_game);
    ASSERT_TRUE(Save(bookmark));
    EXPECT_TRUE(control.TGameControl::SavegameExists(5));
    EXPECT_FALSE(control.TGameControl::SavegameExists(-3)) << "bookmarks are not savegames";
    m_renderer.empty = false;
    TMSavegame savegame(false, 2, 20, 10, &m_game);
    ASSERT_TRUE(Save(savegame));
    EXPECT_TRUE(control.TGameControl::SavegameExists(-3));
    {
        TLogCapture log;
        EXPECT_FALSE(control.TGameControl::SavegameExists(-4));
        EXPECT_TRUE(log.Contains("false"));
    }
    control.TGameControl::DeleteSavegame(5);
    EXPECT_FALSE(bookmark.Exists());
    control.TGameControl::DeleteSavegame(5);
    EXPECT_TRUE(savegame.Exists());
}

TEST(SavedPaths, PathsLeavingTheGameFolderAreRefused)
{
    struct Case {
        const char16_t* path;
        bool allowed;
    };
    for (const Case c : {Case{u"music/theme.ogg", true}, Case{u"", true}, Case{u"a..b/x.png", true},
                         Case{u"/etc/passwd", false}, Case{u"\\\\server\\x", false}, Case{u"C:x.png", false},
                         Case{u"../x.png", false}, Case{u"maps/..\\..\\x.png", false}, Case{u"maps/..", false}})
        EXPECT_EQ(IsSavedPathAllowed(c.path), c.allowed) << wxString(c.path).ToUTF8();
}
