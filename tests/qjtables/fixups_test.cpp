// The every-load fix-ups of the migration: object positions on the way system, random values,
// scroll distances, mirrored animations, minimum pauses, the refusal of a game without first
// character, and the build rules and smooth scrolling of steps 180 and 183.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "qjtables/fixups.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/migration.h"
#include "qjtables/oldgame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "qjtables/rows.h"

namespace {

// Copies the rules into std::string in stored order, so that whole lists compare by content with
// EXPECT_EQ. A game without rules gives an empty list.
std::vector<std::string> Rules(const TZorObjRef& game)
{
    std::vector<TUTF8String> rules;
    game.GetStrings(XmlId::GameBuildRules, rules);
    std::vector<std::string> texts;
    for (const TUTF8String& rule : rules)
        texts.emplace_back(rule.c_str());
    return texts;
}

/// The v184 fixture loaded as the player loads it (preload, then the complete load).
class EveryLoadFixups : public ::testing::Test
{
  protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so the
    // working directory is put back after a half-finished load too.
    void SetUp() override
    {
        // Without the variable the path is relative, so the tests must then be started from the
        // folder that holds tests/data.
        const char* root = std::getenv("QJ_TEST_DATA");
        const std::filesystem::path path =
            std::filesystem::path(root ? root : "tests/data") / "migration" / "v184_fixups.xml";
        const wxString widePath = FromUTF8(path.string());
        // The capture starts before the load because the fix-ups write their warnings while
        // loading; AnimationMirroringItselfIsReported reads them afterwards.
        m_log = std::make_unique<TLogCapture>(eLogWarning);
        ASSERT_TRUE(m_game.LoadFile(widePath, u"", t_DATAGAME, eLoadingTypePreload, nullptr, nullptr, nullptr));
        // The flag true makes the load change into the file's folder. That is a change for the
        // whole process, which TearDown has to undo.
        ASSERT_TRUE(m_game.Load(widePath, u"", eLoadingTypeComplete, true, nullptr, nullptr));
    }
    void TearDown() override
    {
        // A later test in the same process would otherwise resolve its relative data path from the
        // fixture's folder.
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
    }

    // TObjId takes the row number first and the table second, the reverse of this helper's
    // parameters.
    TZorObjRef Row(int table, int number) const
    {
        TZorObjRef row;
        m_game.GetObject(TObjId(number, table), row, false);
        return row;
    }
    // Returns a fresh copy on each call, so sprites read before a change would not show it.
    // Indexing the result directly is fine within one expression.
    std::vector<TSprite> Sprites(int animation) const
    {
        std::vector<TSprite> sprites;
        Row(eAnimations, animation).GetSprites(XmlId::AnimationSprites, sprites);
        return sprites;
    }

    // Set while the fixture is constructed, so before SetUp loads anything and moves the working
    // directory.
    std::filesystem::path m_cwd = std::filesystem::current_path();
    TGloamcrestGame m_game;
    // Held by pointer so that capturing begins in SetUp and not with the fixture's construction.
    std::unique_ptr<TLogCapture> m_log;
};

// The position (-1, -1) stands for an object not placed yet. Only such an object is moved, and
// only if it is no item and its way system has a first point; object 2 at (7, 8) stays.
TEST_F(EveryLoadFixups, ObjectsStandOnTheFirstPointOfTheirWaySystem)
{
    EXPECT_EQ(Row(eObjects, 1).GetPoint(XmlId::ObjectPosition), wxPoint(30, 40)); // first in stored order
    EXPECT_EQ(Row(eObjects, 2).GetPoint(XmlId::ObjectPosition), wxPoint(7, 8));   // placed already
    EXPECT_EQ(Row(eObjects, 3).GetPoint(XmlId::ObjectPosition), wxPoint(-1, -1)); // an item is never moved
    EXPECT_EQ(Row(eObjects, 4).GetPoint(XmlId::ObjectPosition), wxPoint(-1, -1)); // a way system without points
}

// One exact number can be expected only where the draw has no choice;
// RandomValueWithReversedBoundsStaysInRange covers a real range. The distances 213 and 45 are
// those of a resolution of 1280 by 720.
TEST_F(EveryLoadFixups, RandomValuesAndScrollDistances)
{
    EXPECT_EQ(Row(eValues, 1).GetInt(XmlId::ValueInt), 5);
    EXPECT_EQ(Row(eValues, 2).GetInt(XmlId::ValueInt), 3);
    EXPECT_EQ(m_game.GetMainObject().GetInt(XmlId::GameHorizontalScrollDistance), 213);
    EXPECT_EQ(m_game.GetMainObject().GetInt(XmlId::GameVerticalScrollDistance), 45);
}

// The minimum is 15 milliseconds: animation 1 is stored with 10 and rises to 15, while 16 and 20
// are above it and stay. The unit counts for action parts, so 3 seconds is left alone.
TEST_F(EveryLoadFixups, MinimumPauses)
{
    EXPECT_EQ(Row(eAnimations, 1).GetInt(XmlId::AnimationPause), 15);
    EXPECT_EQ(Row(eAnimations, 5).GetInt(XmlId::AnimationPause), 16);
    EXPECT_EQ(Row(eActionParts, 1).GetInt(XmlId::ActionPartInt), 15); // 3 ms
    EXPECT_EQ(Row(eActionParts, 2).GetInt(XmlId::ActionPartInt), 3);  // 3 s
    EXPECT_EQ(Row(eActionParts, 3).GetInt(XmlId::ActionPartInt), 20);
    EXPECT_EQ(Row(eActionParts, 4).GetInt(XmlId::ActionPartInt), 3); // not a pause
}

// Animation 2 mirrors animation 1. It keeps its own name and direction but takes over loops, pause
// and sprites: its stored loop count of 1 becomes 4.
TEST_F(EveryLoadFixups, MirroringAnimationTakesTheMirroredValues)
{
    const TZorObjRef right = Row(eAnimations, 1);
    const TZorObjRef left = Row(eAnimations, 2);
    EXPECT_STREQ(left.GetName().c_str(), "left");
    EXPECT_EQ(left.GetInt(XmlId::AnimationDirection), 180);
    EXPECT_EQ(left.GetInt(XmlId::AnimationNumberOfLoops), 4);
    // This is the mirrored animation's pause after the minimum was applied, not the 10 it was
    // stored with.
    EXPECT_EQ(left.GetInt(XmlId::AnimationPause), 15);
    // The mirrored animation's own mirror link comes along: here none.
    EXPECT_TRUE(left.GetLink(XmlId::AnimationMirror).IsEmpty());
    const std::vector<TSprite> sprites = Sprites(2);
    // Stops the test before the indexing below if sprites are missing.
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_STREQ(sprites[0].GetPathData().c_str(), "walk1.png");
    EXPECT_TRUE(sprites[0].IsMirrored());
    EXPECT_TRUE(sprites[1].IsMirrored());
    // The mirrored flag belongs to the copies; setting it must not reach the sprites of the
    // animation they came from.
    for (const TSprite& sprite : Sprites(1))
        EXPECT_FALSE(sprite.IsMirrored());
    // Without frames of its own it shows the mirrored animation's frames, which stay owned there.
    const std::vector<TZorObjRef> frames = Links(left, XmlId::AnimationPropertyFrames);
    // The frame is linked, not copied or moved: it is the same row 1, its parent is still the
    // right animation, and that one still counts one frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0] == Row(eAnimationFrames, 1));
    EXPECT_TRUE(frames[0].GetParent() == right);
    EXPECT_EQ(Links(right, XmlId::AnimationPropertyFrames).size(), 1u);
}

// Frames are the exception to the takeover: an animation that has some keeps them, here row 2 with
// itself as parent. Its sprites are still marked as mirrored.
TEST_F(EveryLoadFixups, MirroringAnimationKeepsItsOwnFrames)
{
    const TZorObjRef own = Row(eAnimations, 4);
    EXPECT_STREQ(own.GetName().c_str(), "own frames");
    EXPECT_EQ(own.GetInt(XmlId::AnimationDirection), 270);
    const std::vector<TZorObjRef> frames = Links(own, XmlId::AnimationPropertyFrames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0] == Row(eAnimationFrames, 2));
    EXPECT_TRUE(frames[0].GetParent() == own);
    ASSERT_EQ(Sprites(4).size(), 2u);
    EXPECT_TRUE(Sprites(4)[1].IsMirrored());
}

// A self-mirror is a warning, not a reason to refuse the game. The link stays, and so do the pause
// of 50 and the single sprite, which is marked as mirrored all the same.
TEST_F(EveryLoadFixups, AnimationMirroringItselfIsReported)
{
    const TZorObjRef self = Row(eAnimations, 3);
    // The expected text takes the name path from the row itself, so this checks the wording and
    // the id but not how the path is formed.
    const std::string expected =
        "The animation '" + ToUTF8(self.GetNamePath(3)) + "' (id: 3) mirrors itself.";
    EXPECT_TRUE(m_log->Contains(expected)) << expected;
    EXPECT_TRUE(self.GetLink(XmlId::AnimationMirror) == self);
    EXPECT_EQ(self.GetInt(XmlId::AnimationPause), 50);
    // Taking over values from itself must neither double the sprite list nor empty it.
    ASSERT_EQ(Sprites(3).size(), 1u);
    EXPECT_TRUE(Sprites(3)[0].IsMirrored());
    EXPECT_STREQ(Sprites(3)[0].GetPathData().c_str(), "self.png");
}

// The distances are a sixth of the width and a sixteenth of the height, rounded down: 640 / 6
// gives 106 and 480 / 16 gives 30. If either side is zero or negative, both distances fall back to
// 100 and 30.
TEST(ScrollDistances, FromTheResolution)
{
    struct TCase {
        wxPoint resolution;
        wxPoint distances;
    };
    // The row 5 by 15 marks the border: both sides are positive, so the division counts and gives
    // 0 and 0, not the fallback.
    const TCase cases[] = {
        {{1280, 720}, {213, 45}}, {{0, 720}, {100, 30}}, {{640, 0}, {100, 30}},
        {{-6, 16}, {100, 30}},    {{5, 15}, {0, 0}},     {{640, 480}, {106, 30}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ScrollDistancesFor(c.resolution), c.distances) << c.resolution.x << "x" << c.resolution.y;
}

// The last argument of UpdateVersion is true for a savegame-type load. The same game, one scene
// and no first character, is refused with false and accepted with true.
TEST(FirstCharacter, RefusedOnlyInAProjectLoadWithScenes)
{
    TLogCapture log(eLogError);
    TGloamcrestGame game;
    game.CreateObject(eScenes, game.GetMainObject(), XmlId::GameSceneLinks);
    EXPECT_FALSE(UpdateVersion(game, kGameDataVersion, false));
    EXPECT_TRUE(log.Contains("The game must have one character activated as first character in the game settings"));
    // Without clearing, the message of the refused call would still be there and the check for an
    // empty log would fail.
    log.Clear();
    EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, true));
    EXPECT_TRUE(log.Lines().empty());

    const TZorObjRef hero = game.CreateObject(eCharacters, game.GetMainObject(), XmlId::GameCharacterLinks);
    game.GetMainObject().AddLink(XmlId::GameFirstCharacter, hero, false);
    EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, false));
}

// Version 170 lies below steps 180 and 183, so both would be due. The scene count of 2 would
// produce a rule if step 180 ran; the empty list shows that the refusal comes first.
TEST(FirstCharacter, RefusalSkipsTheLastSteps)
{
    TOldGame old(170);
    old.Create(eScenes, old.Main(), XmlId::GameSceneLinks);
    old.Main().SetInt(XmlId::GameSceneComposedFiles, 2, 2);
    TLogCapture log(eLogError);
    EXPECT_FALSE(UpdateVersion(old.Game(), 170, false));
    EXPECT_TRUE(Rules(old.Main()).empty());
    EXPECT_FALSE(old.Main().GetBool(XmlId::GameSmoothScrolling));
}

// The count picks the form of a rule: above 1 the path gets a numbered extension, exactly 1 leaves
// it plain, and 0 or less gives no rule. The rule for the game itself comes in each case.
TEST(BuildRules, OneRulePerKindByItsCount)
{
    struct TCase {
        int countField;
        int pathField;
        int count;
        std::vector<std::string> rules;
    };
    const std::string main = "\\eGame;<Main.zor>";
    // Two movie files give "data\films.qm<3c>;copy", one gives "data\films;copy". The count itself
    // does not appear in the rule, so 9 interface files give the same pattern as 2 would.
    const TCase cases[] = {
        {XmlId::GameMovieComposedFiles, XmlId::GameMovieComposedFile, 2,
         {"\\eActionParts(QActionPartCommand=66);data\\films.qm<3c>;copy", main}},
        {XmlId::GameMovieComposedFiles, XmlId::GameMovieComposedFile, 1,
         {"\\eActionParts(QActionPartCommand=66);data\\films;copy", main}},
        {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile, 3, {"\\eScenes;data\\films.qj<3i>", main}},
        {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile, 1, {"\\eScenes;data\\films", main}},
        {XmlId::GameCharacterComposedFiles, XmlId::GameCharacterComposedFile, 2,
         {"\\eCharacters;data\\films.qc<3i>", main}},
        {XmlId::GameInterfaceComposedFiles, XmlId::GameInterfaceComposedFile, 9,
         {"\\eInterfaces;data\\films.qc<3i>", main}},
        {XmlId::GameGameComposedFiles, XmlId::GameGameComposedFile, 2, {"\\eObjects;data\\films.qi<3i>", main}},
        {XmlId::GameGameComposedFiles, XmlId::GameGameComposedFile, 1, {"\\eObjects;data\\films", main}},
        {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile, 0, {main}},
        {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile, -3, {main}},
    };
    for (const TCase& c : cases) {
        // A new game for each case keeps the counts and paths of the case before out of the
        // result.
        TGloamcrestGame game;
        // From here to the end of the loop body this name hides the string of the same name, which
        // the table above has already used.
        const TZorObjRef main = game.GetMainObject();
        // Sets the counts of the five kinds to zero so that only the kind under test can add a
        // rule. It must come before the case's own count is written, or it would wipe it.
        for (int field : {XmlId::GameMovieComposedFiles, XmlId::GameSceneComposedFiles,
                          XmlId::GameCharacterComposedFiles, XmlId::GameInterfaceComposedFiles,
                          XmlId::GameGameComposedFiles})
            main.SetInt(field, 0, 2);
        main.SetInt(c.countField, c.count, 2);
        // Written with a forward slash on purpose: the rules must come out with backslashes.
        main.SetPath(c.pathField, u"data/films", 2);
        std::vector<std::string> rules;
        for (const TUTF8String& rule : BuildRulesFromComposedFiles(main))
            rules.emplace_back(rule.c_str());
        // The field's XML name and the count tell which case failed.
        EXPECT_EQ(rules, c.rules) << ToUTF8(GetXMLName(c.countField)) << " " << c.count;
    }
}

// The fields are filled in the reverse of the expected order, so the order of the result can come
// only from BuildRulesFromComposedFiles. A count of 1 keeps the paths plain.
TEST(BuildRules, AllKindsInTheirOrder)
{
    TGloamcrestGame game;
    const TZorObjRef main = game.GetMainObject();
    const int fields[][2] = {
        {XmlId::GameGameComposedFiles, XmlId::GameGameComposedFile},
        {XmlId::GameInterfaceComposedFiles, XmlId::GameInterfaceComposedFile},
        {XmlId::GameCharacterComposedFiles, XmlId::GameCharacterComposedFile},
        {XmlId::GameSceneComposedFiles, XmlId::GameSceneComposedFile},
        {XmlId::GameMovieComposedFiles, XmlId::GameMovieComposedFile},
    };
    for (const auto& field : fields) {
        main.SetInt(field[0], 1, 2);
        main.SetPath(field[1], u"p", 2);
    }
    std::vector<std::string> rules;
    for (const TUTF8String& rule : BuildRulesFromComposedFiles(main))
        rules.emplace_back(rule.c_str());
    const std::vector<std::string> expected = {
        "\\eActionParts(QActionPartCommand=66);p;copy", "\\eScenes;p", "\\eCharacters;p", "\\eInterfaces;p",
        "\\eObjects;p", "\\eGame;<Main.zor>"};
    EXPECT_EQ(rules, expected);
}

// Version 179 is below both steps, so it gets the rules of 180 and the smooth scrolling of 183.
// The other four counts are zero, which leaves the scene rule and the game rule.
TEST(BuildRules, Version179GetsRulesAndSmoothScrolling)
{
    TOldGame old(179);
    const TZorObjRef main = old.Main();
    for (int field : {XmlId::GameMovieComposedFiles, XmlId::GameCharacterComposedFiles,
                      XmlId::GameInterfaceComposedFiles, XmlId::GameGameComposedFiles})
        main.SetInt(field, 0, 2);
    main.SetInt(XmlId::GameSceneComposedFiles, 3, 2);
    main.SetPath(XmlId::GameSceneComposedFile, u"data/scenes/hall", 2);
    // Starts from false so that the final true must come from the migration.
    main.SetBool(XmlId::GameSmoothScrolling, false, 2);
    EXPECT_TRUE(UpdateVersion(old.Game(), 179, false));
    const std::vector<std::string> expected = {"\\eScenes;data\\scenes\\hall.qj<3i>", "\\eGame;<Main.zor>"};
    EXPECT_EQ(Rules(main), expected);
    EXPECT_TRUE(main.GetBool(XmlId::GameSmoothScrolling));
}

// Version 182 lies between the two steps: past 180, so the stored rule stays, and below 183, so
// smooth scrolling is switched on.
TEST(BuildRules, Version180KeepsItsRulesAndGetsSmoothScrolling)
{
    TOldGame old(182);
    const TZorObjRef main = old.Main();
    // Would give a scene rule if step 180 ran, and so makes a wrong run visible.
    main.SetInt(XmlId::GameSceneComposedFiles, 3, 2);
    main.SetStrings(XmlId::GameBuildRules, {TUTF8String("\\eScenes;mine")}, 2);
    main.SetBool(XmlId::GameSmoothScrolling, false, 2);
    EXPECT_TRUE(UpdateVersion(old.Game(), 182, false));
    EXPECT_EQ(Rules(main), std::vector<std::string>{"\\eScenes;mine"});
    EXPECT_TRUE(main.GetBool(XmlId::GameSmoothScrolling));
}

// The counterpart of RefusalSkipsTheLastSteps: a scene without a first character does not stop a
// load of savegame type, so the last steps are reached.
TEST(BuildRules, SavegameTypeLoadStillGetsThem)
{
    TOldGame old(150);
    old.Create(eScenes, old.Main(), XmlId::GameSceneLinks);
    EXPECT_TRUE(UpdateVersion(old.Game(), 150, true));
    EXPECT_EQ(Rules(old.Main()), std::vector<std::string>{"\\eGame;<Main.zor>"});
    EXPECT_TRUE(old.Main().GetBool(XmlId::GameSmoothScrolling));
}

// Rows built in memory with links the fix-ups do not expect.
TEST(EveryLoadFixupsInMemory, UnexpectedLinksAreReportedOrPassedOver)
{
    TGloamcrestGame game;
    const TZorObjRef main = game.GetMainObject();
    const TZorObjRef hero = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    // A project load with scenes is refused without this link, and the fix-ups under test would
    // not be reached.
    main.AddLink(XmlId::GameFirstCharacter, hero, false);
    const TZorObjRef scene = game.CreateObject(eScenes, main, XmlId::GameSceneLinks);
    const TZorObjRef ways = game.CreateObject(eWaySystems, scene, XmlId::SceneWaySystems);
    scene.AddLink(XmlId::SceneCurrentWaySystem, ways, false);
    // A way system whose first point is a character.
    ways.AddLink(XmlId::WaySystemPoints, hero, false);
    const TZorObjRef object = game.CreateObject(eObjects, scene, XmlId::SceneObjects);
    // With no item flag and the position (-1, -1) the object is a candidate for moving, so only
    // the wrong first point can hold it back.
    object.SetBool(XmlId::ObjectIsItem, false, 2);
    object.SetPoint(XmlId::ObjectPosition, wxPoint(-1, -1), 2);
    // An object that hangs below the game, not a scene.
    const TZorObjRef loose = game.CreateObject(eObjects, main, XmlId::GameItems);
    loose.SetBool(XmlId::ObjectIsItem, false, 2);
    loose.SetPoint(XmlId::ObjectPosition, wxPoint(-1, -1), 2);
    // A scene whose current way system is a point.
    const TZorObjRef other = game.CreateObject(eScenes, main, XmlId::GameSceneLinks);
    const TZorObjRef point = game.CreateObject(ePoints, TZorObjRef(), -1);
    other.AddLink(XmlId::SceneCurrentWaySystem, point, false);
    const TZorObjRef stranded = game.CreateObject(eObjects, other, XmlId::SceneObjects);
    stranded.SetBool(XmlId::ObjectIsItem, false, 2);
    stranded.SetPoint(XmlId::ObjectPosition, wxPoint(-1, -1), 2);
    // An animation that mirrors a scene.
    const TZorObjRef animation = game.CreateObject(eAnimations, object, XmlId::ObjectAnimations);
    animation.AddLink(XmlId::AnimationMirror, scene, false);
    // Lies above the minimum of 15, so a different value afterwards could come only from the
    // mirroring.
    animation.SetInt(XmlId::AnimationPause, 40, 2);

    // Created after the rows, so that it holds messages of the migration and none from building
    // them.
    TLogCapture log(eLogWarning);
    EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, false));
    EXPECT_EQ(object.GetPoint(XmlId::ObjectPosition), wxPoint(-1, -1));
    EXPECT_EQ(loose.GetPoint(XmlId::ObjectPosition), wxPoint(-1, -1));
    EXPECT_EQ(animation.GetInt(XmlId::AnimationPause), 40);
    EXPECT_TRUE(log.Contains("starts with a row that is not a point"));
    EXPECT_TRUE(log.Contains("mirrors a row that is not an animation"));
    EXPECT_EQ(stranded.GetPoint(XmlId::ObjectPosition), wxPoint(-1, -1));
    EXPECT_TRUE(log.Contains("in SceneCurrentWaySystem, which is not a row of table WaySystems"));
    // The table of a linked row must be tested before its fields are read; reading a field the row
    // does not have would leave this message.
    EXPECT_FALSE(log.Contains("invalid field"));
}

// With the bounds reversed, 9 down to 2, the value becomes the minimum 9. With 1 and 3 both ends
// are allowed results.
TEST(EveryLoadFixupsInMemory, RandomValueWithReversedBoundsStaysInRange)
{
    TGloamcrestGame game;
    const TZorObjRef main = game.GetMainObject();
    const TZorObjRef hero = game.CreateObject(eCharacters, main, XmlId::GameCharacterLinks);
    const TZorObjRef value = game.CreateObject(eValues, hero, XmlId::CharacterValues);
    value.SetBool(XmlId::ValueRandom, true, 2);
    value.SetInt(XmlId::ValueRandomMin, 9, 2);
    value.SetInt(XmlId::ValueRandomMax, 2, 2);
    EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, false));
    EXPECT_EQ(value.GetInt(XmlId::ValueInt), 9);

    value.SetInt(XmlId::ValueRandomMin, 1, 2);
    value.SetInt(XmlId::ValueRandomMax, 3, 2);
    // Each pass runs the fix-ups again on the same row and draws again; twenty passes make a
    // result outside the bounds likely to show.
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(UpdateVersion(game, kGameDataVersion, false));
        const int drawn = value.GetInt(XmlId::ValueInt);
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 3);
    }
}

} // namespace
