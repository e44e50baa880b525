// Migration steps 100 to 110: visibility and brightness defaults, buttons and dialog-part
// conditions, renumbered action-part commands with their moved arguments and links, font
// space widths, text separators and trailing blanks, cursor animations, item actions,
// dialog-part actions and labels, and pause units.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/migrationSteps100to110.h"
#include "qjtables/oldgame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

constexpr const char* kFixture = "migration/v99_steps100to110.xml";

void Run100To110(TOldGame& game)
{
    TMigrationContext ctx{game.Game(), game.Main(), game.Version()};
    MigrateSteps100To110(ctx);
}

TEST(MigrationValues, TrailingBlanks)
{
    struct TCase {
        const char16_t* text;
        const char16_t* expected;
    };
    const TCase cases[] = {
        {u"Hello  \n ", u"Hello"},
        {u" ", u" "},
        {u"   ", u" "},
        {u"\n\n", u"\n"},
        {u"", u""},
        {u"a", u"a"},
        {u"a b", u"a b"},
        {u" x ", u" x"},
        // Only blanks and line feeds count; a tab ends the run.
        {u"x\t \n", u"x\t"},
        {u"x\r\n", u"x\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TrimTrailingBlanks(c.text), wxString(c.expected)) << ToUTF8(c.text);
}

TEST(MigrationValues, PauseUnits)
{
    struct TCase {
        int milliseconds;
        int value;
        int unit;
    };
    const TCase cases[] = {
        {120000, 2, 2}, {60000, 1, 2}, {0, 0, 2},     {1500, 1500, 0},      {3000, 3, 1},
        {61000, 61, 1}, {7, 7, 0},     {-60000, -1, 2}, {INT_MIN, INT_MIN, 0}, {INT_MAX, INT_MAX, 0},
    };
    for (const TCase& c : cases) {
        int value = -99;
        int unit = -99;
        SplitPauseTime(c.milliseconds, value, unit);
        EXPECT_EQ(value, c.value) << c.milliseconds;
        EXPECT_EQ(unit, c.unit) << c.milliseconds;
    }
}

class Steps100To110Fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_game.Loaded());
        Run100To110(m_game);
    }

    TZorObjRef Part(int number) const { return m_game.Row(eActionParts, number); }

    TOldGame m_game{99, kFixture};
};

TEST_F(Steps100To110Fixture, VisibilityBrightnessAndFlags)
{
    EXPECT_EQ(m_game.Row(eCharacters, 1).GetInt(XmlId::CharacterVisibility), 100);
    EXPECT_EQ(m_game.Row(eCharacters, 1).GetInt(XmlId::CharacterDestVisibility), 100);
    for (int number : {1, 2}) {
        EXPECT_EQ(m_game.Row(eObjects, number).GetInt(XmlId::ObjectVisibility), 100);
        EXPECT_EQ(m_game.Row(eObjects, number).GetInt(XmlId::ObjectDestVisibility), 100);
    }
    EXPECT_EQ(m_game.Row(eScenes, 1).GetInt(XmlId::SceneBrightness), 100);
    EXPECT_TRUE(m_game.Row(eInterfaces, 1).GetBool(XmlId::InterfaceVisible));

    const TZorObjRef game = m_game.Main();
    EXPECT_EQ(game.GetInt(XmlId::GameSceneComposedFiles), 0);
    EXPECT_EQ(game.GetInt(XmlId::GameCharacterComposedFiles), 0);
    EXPECT_EQ(game.GetInt(XmlId::GameMovieComposedFiles), 0);
    EXPECT_TRUE(game.GetBool(XmlId::GameKeepCharacterSpritesDuringMenus));
    EXPECT_TRUE(game.GetBool(XmlId::GameAutoHideInterfacesInMenu));
    EXPECT_EQ(game.GetInt(XmlId::GameDisableInteractionDuringAnim), 0);
}

// The holding setting is part of project files from version 100 on.
TEST(Steps100To110, LeftMouseHolding)
{
    struct TCase {
        int version;
        int before;
        int after;
    };
    for (const TCase& c : {TCase{100, 3, 4}, TCase{100, 2, 2}, TCase{100, 4, 4}, TCase{101, 3, 3}}) {
        TOldGame game(c.version);
        game.Main().SetInt(XmlId::GameLeftMouseHolding, c.before, 2);
        Run100To110(game);
        EXPECT_EQ(game.Main().GetInt(XmlId::GameLeftMouseHolding), c.after) << c.version << " " << c.before;
    }
    TOldGame old(99);
    TLogCapture log(eLogAssert);
    Run100To110(old);
    EXPECT_FALSE(log.Contains("GameLeftMouseHolding"));
}

TEST_F(Steps100To110Fixture, ButtonsAndDialogPartConditions)
{
    const TZorObjRef button = m_game.Row(eButtons, 1);
    EXPECT_EQ(button.GetInt(XmlId::ButtonCommandType), 3);
    EXPECT_EQ(button.GetInt(XmlId::ButtonType), 5);
    EXPECT_TRUE(button.GetBool(XmlId::ButtonUseOnCurrentCharacter));

    EXPECT_FALSE(m_game.Row(eDialogParts, 1).GetBool(XmlId::DialogPartConditionNegate));
    EXPECT_TRUE(m_game.Row(eDialogParts, 2).GetBool(XmlId::DialogPartConditionNegate));
}

TEST_F(Steps100To110Fixture, ActionPartCommandsAndArguments)
{
    struct TCase {
        int number;
        int command;
        int i;
        int a;
        int a2;
    };
    // -1 for an argument the steps leave alone (not written in the fixture).
    const TCase cases[] = {
        {1, 59, 7, 3, -1},     // 11 became SET_SCENE_MUSIC, then I and A swapped
        {2, 31, 0, -1, -1},    // SEND_CHARACTER_TO_OBJECT walks
        {3, 31, 0, -1, -1},    // the older id of it
        {4, 31, 1, -1, -1},    // to the object's position
        {7, 139, 0, -1, -1},   // SET_CONDITION true, its flag inverted in step 109
        {8, 140, 1, -1, -1},   // IF_CONDITION false
        {9, 47, -1, -1, 0},    // SEND_CHARACTER_TO_POSITION walks
        {10, 47, -1, -1, 0},   // its older id
        {11, 47, -1, -1, 1},   // to the object's position
        {12, 19, 0, 4, 1},     // SHOW_HIDE_ANIMATION: show, arguments moved in step 106
        {14, 141, 0, -1, -1},  // HIDE_CURSOR from 41: I 1 in step 105, 0 in step 106
        {15, 142, 1, -1, -1},  // HIDE_INTERFACES from 44
        {16, 143, 0, 3, 4},    // EARTHQUAKE
        {17, 146, 1, 2, -1},   // LOAD_SAVE_GAME
        {18, 147, 2, 8, 9},    // SET_VOLUME
        {19, 23, 1, -1, -1},   // DISPLAY_TEXT from 101
        {20, 23, 0, -1, -1},   // DISPLAY_TEXT
        {21, 71, -1, -1, 1},   // DISPLAY_SPEAKER_TEXT from 102
        {22, 19, 1, 0, 0},     // SHOW_HIDE_ANIMATION: hide
        {23, 56, 3, 0, -1},    // SHOW_HIDE_INTERFACE
        {24, 112, 3, 1, 2},    // FADE_INTERFACE
        {25, 24, 2, 1, -1},    // PLAY_SOUND: I and A swapped
    };
    for (const TCase& c : cases) {
        const TZorObjRef part = Part(c.number);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartCommand), c.command) << NameOf(part);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), c.i) << NameOf(part);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt), c.a) << NameOf(part);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt2), c.a2) << NameOf(part);
    }
}

TEST_F(Steps100To110Fixture, PauseUnits)
{
    struct TCase {
        int number;
        int i;
        int a;
    };
    const TCase cases[] = {
        {13, 2, 2},       // the old pause command, 120000 ms: two minutes
        {26, 1500, 0},    // 1500 ms stays in milliseconds
        {27, 0, 2},       // 0 counts as whole minutes
        {28, 5000, 0},    // a pause for a linked object has no unit
        {29, 3, 1},       // three seconds
        {30, 3, 0},       // three milliseconds (the every-load minimum is not part of these steps)
    };
    for (const TCase& c : cases) {
        const TZorObjRef part = Part(c.number);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartCommand), 30) << NameOf(part);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), c.i) << NameOf(part);
        EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt), c.a) << NameOf(part);
    }
}

TEST_F(Steps100To110Fixture, LinksOfMovedArguments)
{
    const TZorObjRef hero = m_game.Row(eCharacters, 1);
    const TZorObjRef door = m_game.Row(eObjects, 1);
    struct TCase {
        int number;
        TZorObjRef link;
        TZorObjRef altLink;
    };
    const TCase cases[] = {
        {2, door, hero},         // exchanged
        {3, TZorObjRef(), hero}, // an empty link exchanged
        {4, door, hero},
        {5, TZorObjRef(), TZorObjRef()}, // REMOVE_ALL_ITEMS without alt link: both empty
        {6, door, TZorObjRef()},         // REMOVE_ALL_ITEMS: the alt link moves over
    };
    for (const TCase& c : cases) {
        const TZorObjRef part = Part(c.number);
        EXPECT_TRUE(part.GetLink(XmlId::ActionPartLink) == c.link) << NameOf(part);
        EXPECT_TRUE(part.GetLink(XmlId::ActionPartAltLink) == c.altLink) << NameOf(part);
    }
}

TEST(Steps100To110, PartOwningItsLinkKeepsItsLinks)
{
    TLogCapture log(eLogWarning);
    TOldGame game(99, kFixture);
    ASSERT_TRUE(game.Loaded());
    Run100To110(game);

    const TZorObjRef part = game.Row(eActionParts, 31);
    const TZorObjRef owned = game.Row(eAnimations, 3);
    ASSERT_FALSE(owned.IsEmpty());
    EXPECT_TRUE(part.GetLink(XmlId::ActionPartLink) == owned);
    EXPECT_TRUE(part.GetLinkValue(XmlId::ActionPartLink).IsParentLink());
    EXPECT_TRUE(part.GetLink(XmlId::ActionPartAltLink) == game.Row(eObjects, 1));
    // The command's other rewrites still happen.
    EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), 0);
    EXPECT_TRUE(log.Contains("action part 'owns its link' (id: 31, command 31) owns the object one of its links"));
}

TEST_F(Steps100To110Fixture, FontSpaceWidths)
{
    EXPECT_EQ(m_game.Row(eFonts, 1).GetInt(XmlId::FontSpaceWidth), 7);  // the rectangle of 'a'
    EXPECT_EQ(m_game.Row(eFonts, 2).GetInt(XmlId::FontSpaceWidth), 5);  // no 'a': the first rectangle
    EXPECT_EQ(m_game.Row(eFonts, 3).GetInt(XmlId::FontSpaceWidth), 10); // 'a' beyond the rectangles
}

TEST_F(Steps100To110Fixture, TextSeparatorsAndTrailingBlanks)
{
    EXPECT_EQ(m_game.Main().GetString(XmlId::GameAbout), wxString(u"Line one<br/>two<br/>"));
    const char16_t* expected[] = {u"Hello<br/>World", u" ", u" ", u"", u"abc"};
    for (int number = 1; number <= 5; ++number)
        EXPECT_EQ(m_game.Row(eTextLanguages, number).GetString(XmlId::TextLanguageText),
                  wxString(expected[number - 1]))
            << number;
}

TEST_F(Steps100To110Fixture, CursorAnimations)
{
    for (int number : {1, 2}) {
        const TZorObjRef animation = m_game.Row(eAnimations, number);
        EXPECT_EQ(animation.GetPoint(XmlId::AnimationCenter), wxPoint(4, 5)) << number;
        EXPECT_EQ(animation.GetInt(XmlId::AnimationNumberOfLoops), 0) << number;
        EXPECT_TRUE(animation.GetBool(XmlId::AnimationUseIndividualPause)) << number;
    }
    // An animation that no cursor shows is left alone.
    EXPECT_FALSE(m_game.Row(eAnimations, 3).GetBool(XmlId::AnimationUseIndividualPause));
}

TEST_F(Steps100To110Fixture, ItemActionsBecomeImmediate)
{
    EXPECT_EQ(m_game.Row(eActions, 1).GetInt(XmlId::ActionExecutionType), 17);
    EXPECT_EQ(m_game.Row(eActions, 2).GetInt(XmlId::ActionExecutionType), 20);
    EXPECT_EQ(m_game.Row(eActions, 3).GetInt(XmlId::ActionExecutionType), 4);
}

TEST_F(Steps100To110Fixture, ActionTextFontFromTheFirstCharactersInterface)
{
    EXPECT_TRUE(m_game.Main().GetLink(XmlId::GameActionTextFont) == m_game.Row(eFonts, 2));
}

TEST_F(Steps100To110Fixture, DialogPartActionsBecomeLinkedActions)
{
    const TZorObjRef owning = m_game.Row(eDialogParts, 1);
    const TZorObjRef owned = m_game.Row(eActions, 4);
    // The owned action survives and stays owned, now through the linked-action field.
    ASSERT_FALSE(owned.IsEmpty());
    EXPECT_TRUE(owning.GetLink(XmlId::DialogPartLinkedAction) == owned);
    EXPECT_TRUE(owning.GetLinkValue(XmlId::DialogPartLinkedAction).IsParentLink());
    EXPECT_TRUE(owning.GetLink(XmlId::DialogPartAction).IsEmpty());
    EXPECT_TRUE(owned.GetParent() == owning);
    EXPECT_EQ(owned.GetParentField(), XmlId::DialogPartLinkedAction);
    EXPECT_EQ(owned.GetInt(XmlId::ActionExecutionType), 5);

    const TZorObjRef sharing = m_game.Row(eDialogParts, 2);
    const TZorObjRef shared = m_game.Row(eActions, 5);
    EXPECT_TRUE(sharing.GetLink(XmlId::DialogPartLinkedAction) == shared);
    EXPECT_FALSE(sharing.GetLinkValue(XmlId::DialogPartLinkedAction).IsParentLink());
    EXPECT_TRUE(sharing.GetLink(XmlId::DialogPartAction).IsEmpty());
    EXPECT_EQ(shared.GetInt(XmlId::ActionExecutionType), 5);

    // The actions carry the names the parts had before step 108 renamed the parts.
    EXPECT_EQ(NameOf(owned), "Hello");
    EXPECT_EQ(NameOf(shared), "Bye");
}

TEST(Steps100To110, DialogPartActionThatIsNoActionIsReported)
{
    TLogCapture log(eLogWarning);
    TOldGame game(99, kFixture);
    ASSERT_TRUE(game.Loaded());
    Run100To110(game);
    const TZorObjRef broken = game.Row(eDialogParts, 3);
    EXPECT_TRUE(broken.GetLink(XmlId::DialogPartAction) == game.Row(eObjects, 1));
    EXPECT_TRUE(broken.GetLink(XmlId::DialogPartLinkedAction).IsEmpty());
    EXPECT_EQ(NameOf(game.Row(eObjects, 1)), "Door");
    EXPECT_TRUE(log.Contains("the action of dialog part 'Broken' (id: 3) is not an action"));
}

TEST_F(Steps100To110Fixture, DialogPartsAndTheirDialogsRenamedToOutlineLabels)
{
    // The texts still live in language rows at this point, so the labels hold the numbers only.
    EXPECT_EQ(NameOf(m_game.Row(eDialogParts, 1)), "1. ");
    EXPECT_EQ(NameOf(m_game.Row(eDialogParts, 2)), "2. ");
    EXPECT_EQ(NameOf(m_game.Row(eDialogParts, 4)), "1.1. ");
    EXPECT_EQ(NameOf(m_game.Row(eDialogs, 2)), "1. ");
    EXPECT_EQ(NameOf(m_game.Row(eDialogs, 1)), "Talk");
}

// Which steps run depends only on the file's version.
TEST(Steps100To110, OnlyTheStepsAboveTheVersionRun)
{
    struct TCase {
        int version;
        int conditionCommand; ///< step 101
        int quakeCommand;     ///< step 106
        int pauseInt;         ///< step 110
        int pauseUnit;
    };
    const TCase cases[] = {
        {99, 139, 143, 2, 1},
        {100, 139, 143, 2, 1},
        {105, 1, 143, 2, 1},
        {106, 1, 108, 2, 1},
        {109, 1, 108, 2, 1},
        {110, 1, 108, 2000, -1},
        {184, 1, 108, 2000, -1},
    };
    for (const TCase& c : cases) {
        TOldGame game(c.version);
        const TZorObjRef action = game.Create(eActions, game.Main(), XmlId::GameActions);
        const auto part = [&](int command, int i) {
            const TZorObjRef row = game.Create(eActionParts, action, XmlId::ActionActionParts);
            row.SetInt(XmlId::ActionPartCommand, command, 2);
            row.SetInt(XmlId::ActionPartInt, i, 2);
            return row;
        };
        const TZorObjRef condition = part(1, 0);
        const TZorObjRef quake = part(108, 0);
        const TZorObjRef pause = part(30, 2000);
        Run100To110(game);
        EXPECT_EQ(condition.GetInt(XmlId::ActionPartCommand), c.conditionCommand) << c.version;
        EXPECT_EQ(quake.GetInt(XmlId::ActionPartCommand), c.quakeCommand) << c.version;
        EXPECT_EQ(pause.GetInt(XmlId::ActionPartInt), c.pauseInt) << c.version;
        EXPECT_EQ(pause.GetInt(XmlId::ActionPartAltInt), c.pauseUnit) << c.version;
    }
}

// Rows built in memory with unset or dangling links: every step reads them as empty.
TEST(Steps100To110, UnsetAndDanglingLinksAreReadAsEmpty)
{
    TOldGame game(99);
    const TZorObjRef cursor = game.Create(eCursors, game.Main(), XmlId::GameCursors);
    cursor.SetPoint(XmlId::CursorHotspot, wxPoint(2, 3), 2);
    const TZorObjRef dialog = game.Create(eDialogs, TZorObjRef(), -1);
    const TZorObjRef part = game.Create(eDialogParts, dialog, XmlId::DialogDialogParts);
    // A link to a row that was deleted.
    TZorObjRef gone = game.Create(eActions, game.Main(), XmlId::GameActions);
    part.AddLink(XmlId::DialogPartAction, gone, false);
    gone.DeleteObject();
    const TZorObjRef action = game.Create(eActions, game.Main(), XmlId::GameActions);
    const TZorObjRef swap = game.Create(eActionParts, action, XmlId::ActionActionParts);
    swap.SetInt(XmlId::ActionPartCommand, 50, 2);
    TZorObjRef character = game.Create(eCharacters, game.Main(), XmlId::GameCharacterLinks);
    swap.AddLink(XmlId::ActionPartAltLink, character, false);
    character.DeleteObject();

    TLogCapture log(eLogError);
    Run100To110(game);
    EXPECT_TRUE(part.GetLink(XmlId::DialogPartLinkedAction).IsEmpty());
    EXPECT_TRUE(swap.GetLink(XmlId::ActionPartLink).IsEmpty());
    EXPECT_TRUE(game.Main().GetLink(XmlId::GameActionTextFont).IsEmpty());
    EXPECT_EQ(NameOf(part), "1. ");
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// Links to rows of tables a step does not expect are reported and read as unset.
TEST(Steps100To110, LinksToRowsOfOtherTablesAreReported)
{
    TOldGame game(99);
    const TZorObjRef main = game.Main();
    const TZorObjRef scene = game.Create(eScenes, main, XmlId::GameSceneLinks, "Hall");
    const TZorObjRef cursor = game.Create(eCursors, main, XmlId::GameCursors, "Pointer");
    cursor.AddLink(XmlId::CursorActiveAnimation, scene, false);
    main.AddLink(XmlId::GameFirstCharacter, scene, false);
    const TZorObjRef item = game.Create(eObjects, main, XmlId::GameItems, "Key");
    item.SetBool(XmlId::ObjectIsItem, true, 2);
    item.AddLink(XmlId::ObjectActions, scene, false);
    const TZorObjRef action = game.Create(eActions, item, XmlId::ObjectActions, "Use");
    action.SetInt(XmlId::ActionExecutionType, 6, 2);

    TLogCapture log(eLogAssert);
    Run100To110(game);
    EXPECT_TRUE(log.Contains("'Pointer' (id: 0) links 'Hall' (id: 0) in CursorActiveAnimation, which is not a row of "
                             "table Animations; the link is passed over."));
    EXPECT_TRUE(log.Contains("in GameFirstCharacter, which is not a row of table Characters"));
    EXPECT_TRUE(log.Contains("'Key' (id: 0) links 'Hall' (id: 0) in ObjectActions, which is not a row of table Actions"));
    EXPECT_FALSE(log.Contains("invalid field"));
    EXPECT_FALSE(log.Contains("assert failed"));
    EXPECT_EQ(action.GetInt(XmlId::ActionExecutionType), 17);
    EXPECT_STREQ(scene.GetName().c_str(), "Hall");
}

} // namespace
