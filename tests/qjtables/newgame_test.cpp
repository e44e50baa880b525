// A game project as the player constructs it: its tables, its new game object
// and the defaults of rows created at run time.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rows.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

// Copies the links into a vector of references, so tests can index them and compare them directly.
// Several tests rely on the order, for instance that the first interface class comes first.
std::vector<TZorObjRef> LinksByOrder(const TZorObjRef& row, int field)
{
    TZorObjList list;
    row.GetLinks(field, 1, list);
    return std::vector<TZorObjRef>(list.begin(), list.end());
}

// GoogleTest builds a new fixture for each test, so each one starts with a freshly constructed
// game and may change it without affecting the others.
class GameProject : public ::testing::Test {
protected:
    // Without a parent the row belongs to nothing and is linked from nowhere, which is enough for
    // tests that look only at the defaults of the row itself.
    TZorObjRef Create(int table, const TZorObjRef& parent = TZorObjRef(), int parentField = -1)
    {
        return m_game.CreateObject(table, parent, parentField);
    }
    TZorObjRef Game() const { return m_game.GetMainObject(); }

    TGloamcrestGame m_game;
};

TEST_F(GameProject, RegistersThe39TablesWithTheirNames)
{
    ASSERT_EQ(m_game.GetTableCount(), 39);
    // Each table is looked up from its index to its names and back again by all three names, so
    // two swapped entries or a name used twice would show up.
    for (const TTableInfo& info : kTables) {
        int xmlId = 0;
        EXPECT_EQ(m_game.GetTypeGroup(info.index, xmlId), GetTableTypeGroup(info.index));
        EXPECT_EQ(xmlId, info.pluralXmlId);
        EXPECT_EQ(m_game.GetTableIdByZorName(wxString(info.eName), false), info.index);
        EXPECT_EQ(m_game.GetTableIdByPluralName(GetXMLName(info.pluralXmlId), false), info.index);
        EXPECT_EQ(m_game.GetTableIdBySingularName(GetXMLName(info.singularXmlId), false), info.index);
    }
    // The loop compares the game only with kTables. These literal names also catch a mistake made
    // in kTables itself.
    EXPECT_STREQ(m_game.GetTableZorName(eScenes, false).c_str(), "eScenes");
    EXPECT_STREQ(m_game.GetTablePluralName(eEvents, false).c_str(), "Events");
    EXPECT_STREQ(m_game.GetTableSingularName(eActiveActions, false).c_str(), "ActiveAction");
    EXPECT_EQ(m_game.GetTablesInAddOrder().front(), m_game.GetTable(eLoadings));
    EXPECT_EQ(m_game.GetTablesInAddOrder().back(), m_game.GetTable(eEvents));
}

// XML names and type groups are shared by all games of the process. The fixture has already built
// one game, so a second one must find them present: the name count stays 839, no error is logged
// and both games return the same group for a table.
TEST_F(GameProject, SecondGameRegistersNothingAgain)
{
    TLogCapture log(eLogError);
    TGloamcrestGame second;
    EXPECT_EQ(GetXMLNameCount(), 839);
    EXPECT_FALSE(log.Contains("AddXMLName failed"));
    EXPECT_FALSE(log.Contains("already exists"));
    EXPECT_EQ(second.GetTable(eScenes)->GetTypeGroup(), m_game.GetTable(eScenes)->GetTypeGroup());
}

TEST_F(GameProject, NewGameHasItsLoadingLanguageAndInterfaceClasses)
{
    const TZorObjRef game = Game();
    EXPECT_EQ(m_game.GetTableObjectCount(eLoadings), 1);
    EXPECT_EQ(game.GetLink(XmlId::GameLoading).GetId().GetTable(), eLoadings);

    const auto languages = LinksByOrder(game, XmlId::GameLanguages);
    ASSERT_EQ(languages.size(), 1u);
    // The standard language must be the very row in the language list and not a second one that
    // only looks the same.
    EXPECT_TRUE(game.GetLink(XmlId::GameStandardLanguage) == languages[0]);

    const auto classes = LinksByOrder(game, XmlId::GameInterfaceClasses);
    // The order counts as well as the names, because a new interface is linked to the first class
    // of this list.
    const char16_t* expected[] = {u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface",
                                  u"Miscellaneous"};
    ASSERT_EQ(classes.size(), 5u);
    for (size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(classes[i].GetString(XmlId::InterfaceClassName), wxString(expected[i]));
}

TEST_F(GameProject, NewGameSettings)
{
    const TZorObjRef game = Game();
    // The buffer sizes, the thread count and the pan factor are the same numbers that
    // migration115_test.cpp expects for an upgraded version 100 file.
    EXPECT_EQ(game.GetPoint(XmlId::GameWindowResolution), wxPoint(640, 480));
    EXPECT_EQ(game.GetInt(XmlId::GamePicBufferSize), 120000);
    EXPECT_EQ(game.GetInt(XmlId::GamePreloadedPicBufferSize), 16384);
    EXPECT_EQ(game.GetInt(XmlId::GamePreloadPicThreads), 3);
    EXPECT_EQ(game.GetInt(XmlId::GameFadeDelay), 600);
    EXPECT_EQ(game.GetInt(XmlId::GameFadeEffect), 3);
    EXPECT_EQ(game.GetInt(XmlId::GameCommandBehaviour), 2);
    EXPECT_EQ(game.GetInt(XmlId::GameMovieComposedFiles), 2);
    EXPECT_EQ(game.GetInt(XmlId::GameTextAlignment), 2);
    EXPECT_TRUE(game.GetBool(XmlId::GameAutoHideInterfacesInMenu));
    EXPECT_TRUE(game.GetBool(XmlId::GameExecuteCalledActionImmediately));
    EXPECT_EQ(game.GetInt(XmlId::SpeakerSoundPanFactor), 8);
    // Fields the init callback leaves keep their type's initial value.
    EXPECT_FALSE(game.GetBool(XmlId::GameScrollTo));
    EXPECT_TRUE(game.GetLink(XmlId::GameFirstScene).IsEmpty());
    EXPECT_TRUE(game.GetLink(XmlId::GameObjectFont).IsEmpty());
    EXPECT_EQ(game.GetInt(XmlId::GameShaderExclude), -1);
    // Seeded from the seconds clock, which always reads 0: the generator's first number.
    EXPECT_EQ(game.GetString(XmlId::GameId), wxString(u"38"));
}

TEST_F(GameProject, NewSceneOwnsItsNameText)
{
    const TZorObjRef scene = Create(eScenes, Game(), XmlId::GameSceneLinks);
    const TZorObjRef name = scene.GetLink(XmlId::SceneName);
    EXPECT_EQ(name.GetId().GetTable(), eTexts);
    // The text belongs to the scene as its child and is not just linked from it.
    EXPECT_TRUE(name.GetParent() == scene);
    EXPECT_EQ(scene.GetInt(XmlId::SceneMusicVolume), 100);
    EXPECT_EQ(scene.GetInt(XmlId::SceneMusicBalance), 0);
    EXPECT_EQ(scene.GetInt(XmlId::SceneSavegameScrollStep), 1);
    EXPECT_FALSE(scene.GetBool(XmlId::SceneScrollOnEdges));
    // Savegame-only state comes from the update callback of a project read, not from here.
    EXPECT_EQ(scene.GetInt(XmlId::SceneBrightness), -1);
}

TEST_F(GameProject, NewObjectAndButton)
{
    // No parent is given, so the name text and the scroll factors must come from creating the row
    // and not from where it is placed.
    const TZorObjRef object = Create(eObjects);
    EXPECT_EQ(object.GetLink(XmlId::ObjectName).GetId().GetTable(), eTexts);
    EXPECT_EQ(object.GetInt(XmlId::ObjectScrollFactorX), 100);
    EXPECT_EQ(object.GetInt(XmlId::ObjectScrollFactorY), 100);

    // A button gets four rows of its own, two texts and two sprites, so code that reads these
    // links finds rows there from the start.
    const TZorObjRef button = Create(eButtons);
    EXPECT_EQ(button.GetLink(XmlId::ButtonName).GetId().GetTable(), eTexts);
    EXPECT_EQ(button.GetLink(XmlId::ButtonConjunction).GetId().GetTable(), eTexts);
    EXPECT_EQ(button.GetLink(XmlId::ButtonActiveSprite).GetId().GetTable(), eSprites);
    EXPECT_EQ(button.GetLink(XmlId::ButtonInactiveSprite).GetId().GetTable(), eSprites);
    EXPECT_EQ(button.GetInt(XmlId::ButtonType), 3);
    EXPECT_EQ(button.GetInt(XmlId::ButtonCommandType), 0);
    EXPECT_EQ(button.GetInt(XmlId::ButtonUse), 2);
    EXPECT_FALSE(button.GetBool(XmlId::ButtonDraggable));
}

TEST_F(GameProject, NewCharacterWearsItsOwnOutfit)
{
    const TZorObjRef character = Create(eCharacters, Game(), XmlId::GameCharacterLinks);
    const auto outfits = LinksByOrder(character, XmlId::CharacterOutfits);
    ASSERT_EQ(outfits.size(), 1u);
    // The current outfit has to be the one in the character's own list. A separate row would leave
    // the character wearing an outfit it does not own.
    EXPECT_TRUE(character.GetLink(XmlId::CharacterCurrentOutfit) == outfits[0]);
    EXPECT_EQ(character.GetLink(XmlId::CharacterName).GetId().GetTable(), eTexts);
    EXPECT_EQ(character.GetPoint(XmlId::CharacterActionDestPosition), wxPoint(-1, -1));
    EXPECT_TRUE(character.GetBool(XmlId::CharacterScale));
    EXPECT_EQ(character.GetInt(XmlId::CharacterScaleFactor), 100);
    EXPECT_EQ(character.GetInt(XmlId::CharacterDialogVerticalSpace), 10);
}

TEST_F(GameProject, NewOutfitHasFourWalkingAndFourStandingAnimations)
{
    const TZorObjRef outfit = Create(eOutfits);
    struct TExpected {
        int direction;
        const char* name;
    };
    // This is the order of creation, with the direction in degrees. It is not sorted by angle;
    // PrepareSave does that later, which moves "right" with its 0 to the front.
    const TExpected expected[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};
    for (int field : {XmlId::OutfitWalkAnimations, XmlId::OutfitStandingAnimations}) {
        const auto animations = LinksByOrder(outfit, field);
        ASSERT_EQ(animations.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(animations[i].GetInt(XmlId::AnimationDirection), expected[i].direction);
            EXPECT_EQ(NameOf(animations[i]), expected[i].name);
            EXPECT_EQ(animations[i].GetInt(XmlId::AnimationPause), 20);
        }
    }
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitCharacterSpeed), 350);
    EXPECT_TRUE(outfit.GetBool(XmlId::OutfitSlideWalkAnimation));
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitLightColor), 0x8E9999);
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitAmbientLightColor), 0x667F7F);
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitRandomMaxTime), 30000);
    EXPECT_TRUE(outfit.GetPath(XmlId::OutfitModel).empty());
}

// The field an action is linked through decides its name and type. Actions of a character and the
// click and start actions of the game are called "Action". An action of an object gets type 6 and
// one without a parent -1, and neither is called "Action".
TEST_F(GameProject, NewActionsAreNamedAndTypedByWhereTheyHang)
{
    const TZorObjRef character = Create(eCharacters);
    EXPECT_EQ(NameOf(Create(eActions, character, XmlId::CharacterActions)), "Action");
    EXPECT_EQ(NameOf(Create(eActions, Game(), XmlId::GameRightClickAction)), "Action");
    EXPECT_EQ(NameOf(Create(eActions, Game(), XmlId::GameStartAction)), "Action");

    const TZorObjRef objectAction = Create(eActions, Create(eObjects), XmlId::ObjectActions);
    EXPECT_EQ(objectAction.GetInt(XmlId::ActionExecutionType), 6);
    EXPECT_NE(NameOf(objectAction), "Action");

    const TZorObjRef loose = Create(eActions);
    EXPECT_EQ(loose.GetInt(XmlId::ActionExecutionType), -1);
    EXPECT_NE(NameOf(loose), "Action");
}

TEST_F(GameProject, NewRowsThatOwnTexts)
{
    const TZorObjRef part = Create(eDialogParts);
    EXPECT_EQ(part.GetInt(XmlId::DialogPartReturn), 0);
    // The three texts are created with the part, so each link already leads to a row of the text
    // table.
    for (int field : {XmlId::DialogPartText, XmlId::DialogPartAnswerText, XmlId::DialogPartAltText})
        EXPECT_EQ(part.GetLink(field).GetId().GetTable(), eTexts) << field;

    const TZorObjRef entry = Create(eCommentSetEntries);
    EXPECT_EQ(entry.GetLink(XmlId::CommentSetEntryText).GetId().GetTable(), eTexts);
    // Only the text is created with the entry. The command has to be chosen later, so its link
    // starts empty.
    EXPECT_TRUE(entry.GetLink(XmlId::CommentSetEntryCommand).IsEmpty());
}

TEST_F(GameProject, NewCursorOwnsTwoAnimations)
{
    const TZorObjRef cursor = Create(eCursors);
    const TZorObjRef active = cursor.GetLink(XmlId::CursorActiveAnimation);
    const TZorObjRef inactive = cursor.GetLink(XmlId::CursorInactiveAnimation);
    EXPECT_EQ(active.GetId().GetTable(), eAnimations);
    EXPECT_EQ(inactive.GetId().GetTable(), eAnimations);
    // Two separate rows are needed, since with a shared one a change to the active animation would
    // also change the inactive one.
    EXPECT_FALSE(active == inactive);
    EXPECT_EQ(GetTableTypeGroup(eCursors)->FindType(XmlId::CursorHotspot), nullptr);
}

TEST_F(GameProject, NewAreaActionAppliesToEveryCharacter)
{
    const TZorObjRef areaAction = Create(eAreaActions);
    // The link holds a special value that stands for any character and not the id of a row, so it
    // is read with GetLinkValue and not followed with GetLink.
    EXPECT_TRUE(areaAction.GetLinkValue(XmlId::AreaActionCharacter).IsAny());
    const TZorObjRef action = areaAction.GetLink(XmlId::AreaActionAction);
    EXPECT_EQ(action.GetId().GetTable(), eActions);
    EXPECT_EQ(action.GetInt(XmlId::ActionExecutionType), 29);
}

// The class is taken from the list of the game object at the moment of creation and not from the
// parent, so the interface made without a parent at the end depends on that list too.
TEST_F(GameProject, NewInterfaceBelongsToTheFirstInterfaceClass)
{
    const TZorObjRef interfaceRow = Create(eInterfaces, Game(), XmlId::GameInterfaces);
    const auto classes = LinksByOrder(Game(), XmlId::GameInterfaceClasses);
    ASSERT_FALSE(classes.empty());
    EXPECT_TRUE(interfaceRow.GetLink(XmlId::InterfaceInterfaceClass) == classes[0]);
    EXPECT_TRUE(interfaceRow.GetBool(XmlId::InterfaceVisible));
    EXPECT_EQ(interfaceRow.GetInt(XmlId::InterfaceDisplacement), 1);
    EXPECT_EQ(interfaceRow.GetInt(XmlId::InterfaceScrollStepSize), 1);

    // Without interface classes the link stays empty.
    Game().SetLinks(XmlId::GameInterfaceClasses, TZorObjList(), false);
    const TZorObjRef classless = Create(eInterfaces);
    EXPECT_TRUE(classless.GetLink(XmlId::InterfaceInterfaceClass).IsEmpty());
}

TEST_F(GameProject, NewActiveActionLinksTheActionItRuns)
{
    const TZorObjRef action = Create(eActions);
    // The running action is a row of its own that points back to its action through
    // ActionSavedObject. The game finds it again by the id of the action, as the last check shows.
    const TZorObjRef running = m_game.CreateActiveObject(eActiveActions, action);
    EXPECT_TRUE(running.GetLink(XmlId::ActionSavedObject) == action);
    EXPECT_EQ(running.GetInt(XmlId::ActionActionPartIndex), -1);
    EXPECT_EQ(running.GetInt(XmlId::ActionContinueWaitForEndIfElse), 0);
    EXPECT_TRUE(m_game.GetActiveObject(eActiveActions, action.GetId()) == running);
}

TEST_F(GameProject, RowsWithoutFieldsHaveOnlyANameAndAGroup)
{
    const TZorObjRef event = Create(eEvents);
    ASSERT_FALSE(event.IsEmpty());
    event.SetName(TUTF8String("started"));
    EXPECT_EQ(NameOf(event), "started");
    EXPECT_TRUE(GetTableTypeGroup(eEvents)->GetTypes().empty());
    TLogCapture log(eLogWarning);
    // Asking for a field that the table does not have gives -1 and a warning. The field used here
    // belongs to scenes, while events have none at all.
    EXPECT_EQ(event.GetFieldType(XmlId::SceneName), -1);
    EXPECT_TRUE(log.Contains("Tried to access invalid field."));
}

TEST_F(GameProject, PrepareSaveOrdersOutfitAnimationsByDirection)
{
    const TZorObjRef outfit = Create(eOutfits);
    struct TSetup {
        int direction;
        int order;
    };
    // Animations are sorted by direction first and by their old order second, then numbered from
    // 0. The two with direction 0 have the orders 7 and 1, so the third one created comes first,
    // the second one next, and the one with 90 last in spite of its lower order of 5.
    const TSetup setup[] = {{90, 5}, {0, 7}, {0, 1}};
    std::vector<TZorObjRef> animations;
    for (const TSetup& s : setup) {
        const TZorObjRef animation = Create(eAnimations, outfit, XmlId::OutfitTalkAnimations);
        animation.SetInt(XmlId::AnimationDirection, s.direction, 2);
        animation.GetPtr()->SetOrder(s.order);
        animations.push_back(animation);
    }
    EXPECT_TRUE(m_game.PrepareSave());
    EXPECT_EQ(animations[2].GetOrder(), 0);
    EXPECT_EQ(animations[1].GetOrder(), 1);
    EXPECT_EQ(animations[0].GetOrder(), 2);
    // The standing animations of a new outfit: 0 right, 90 back, 180 left, 270 front.
    const auto standing = LinksByOrder(outfit, XmlId::OutfitStandingAnimations);
    ASSERT_EQ(standing.size(), 4u);
    EXPECT_EQ(NameOf(standing[0]), "right");
    EXPECT_EQ(NameOf(standing[3]), "front");
}

TEST_F(GameProject, PrepareSaveNamesItemAnimationsAfterTheirItems)
{
    const TZorObjRef item = Create(eObjects, Game(), XmlId::GameItems);
    item.SetName(TUTF8String("key"));
    const TZorObjRef animation = Create(eAnimations, item, XmlId::ObjectAnimation);
    animation.SetName(TUTF8String("whatever"));
    // An object without an animation takes part as well, to show that saving neither fails on the
    // empty link nor creates an animation to rename.
    const TZorObjRef plain = Create(eObjects);
    EXPECT_TRUE(m_game.PrepareSave());
    EXPECT_EQ(NameOf(animation), "key");
    EXPECT_TRUE(plain.GetLink(XmlId::ObjectAnimation).IsEmpty());
}

// The three parts link to another action, to a text and to nothing. Only the linked row from the
// text table may be collected, and the part without a link is passed over.
TEST_F(GameProject, CollectActionTextsTakesOnlyTexts)
{
    const TZorObjRef action = Create(eActions);
    const TZorObjRef text = Create(eTexts);
    const TZorObjRef other = Create(eActions);
    const TZorObjRef first = Create(eActionParts, action, XmlId::ActionActionParts);
    first.AddLink(XmlId::ActionPartLink, other, false);
    const TZorObjRef second = Create(eActionParts, action, XmlId::ActionActionParts);
    second.AddLink(XmlId::ActionPartLink, text, false);
    Create(eActionParts, action, XmlId::ActionActionParts);

    TZorObjList texts;
    CollectActionTexts(texts, action);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(TZorObjRef(texts[0]) == text);
}

// Each dialog is visited once, otherwise the circle built below would never end. Each of the two
// parts gives three texts, and the action of the second part adds one more: 3 + 3 + 1 = 7.
TEST_F(GameProject, CollectDialogTextsFollowsDialogsOnce)
{
    const TZorObjRef first = Create(eDialogs);
    const TZorObjRef second = Create(eDialogs);
    const TZorObjRef partA = Create(eDialogParts, first, XmlId::DialogDialogParts);
    const TZorObjRef partB = Create(eDialogParts, second, XmlId::DialogDialogParts);
    // The dialogs lead to each other.
    partA.AddLink(XmlId::DialogPartNextDialog, second, false);
    partB.AddLink(XmlId::DialogPartNextDialog, first, false);
    const TZorObjRef action = Create(eActions);
    const TZorObjRef spoken = Create(eTexts);
    Create(eActionParts, action, XmlId::ActionActionParts).AddLink(XmlId::ActionPartLink, spoken, false);
    partB.AddLink(XmlId::DialogPartAction, action, false);

    TZorObjList texts;
    CollectDialogTexts(texts, first);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_TRUE(TZorObjRef(texts[0]) == partA.GetLink(XmlId::DialogPartText));
    EXPECT_TRUE(TZorObjRef(texts[1]) == partA.GetLink(XmlId::DialogPartAltText));
    EXPECT_TRUE(TZorObjRef(texts[2]) == partA.GetLink(XmlId::DialogPartAnswerText));
    EXPECT_TRUE(TZorObjRef(texts[3]) == partB.GetLink(XmlId::DialogPartText));
    // The text of the action comes last, after the three texts of the part that leads to it.
    EXPECT_TRUE(TZorObjRef(texts[6]) == spoken);
}

TEST_F(GameProject, CollectTranslatedTextNeedsOneNonEmptyLanguage)
{
    const TZorObjRef empty = Create(eTexts);
    const TZorObjRef translated = Create(eTexts);
    // The first entry stays empty on purpose: one language with a text is enough for the row to
    // count as translated, wherever it stands in the list.
    std::vector<TTextEntry> entries(2);
    entries[1].entryText = TUTF8String("Hallo");
    entries[1].language = 2;
    translated.SetTextList(XmlId::TextTextLanguages, entries, 2);

    TZorObjList texts;
    CollectTranslatedText(texts, empty);
    CollectTranslatedText(texts, translated);
    // A scene is not a text row and must be ignored, even though a new scene owns a text for its
    // name.
    CollectTranslatedText(texts, Create(eScenes));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(TZorObjRef(texts[0]) == translated);
}

} // namespace
