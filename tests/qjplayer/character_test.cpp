// Run-time characters on a test game: construction, the direction lookup with its hook, the
// walking speed and stall cap, scaling by way points, unreachable destinations, the field
// handler, tint and hit tests, action areas, following, random delays and teardown with
// running animations.

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qjplayer/inversematrixcases.h"

#include "baselib/random.h"
#include "graphicslib/picture.h"
#include "graphicslib/spine.h"
#include "mmedialib/soundfakes.h"
#include "platform/spine/skeleton.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/sceneActionArea.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/action.h"
#include "qjtables/rowWrappers.h"
#include "support/animationrows.h"
#include "support/fakemodelcache.h"
#include "support/recordingrenderer.h"
#include "support/spinefixtures.h"
#include "support/tempdir.h"

namespace
{

// A game control whose view can be set by a test: the width and scroll position decide where a
// character stands in the view and so the balance of its walking sound.
class TCharacterGameControl : public TFakeGameControl
{
  public:
    using TFakeGameControl::TFakeGameControl;
    int GetResolutionWidth() const override { return width; }
    wxPoint GetScrollPosition() const override { return scroll; }
    int width = 0;
    wxPoint scroll{0, 0};
};

// Answers each hook call with a fixed index and keeps the integers it was given. Returning true
// says the hook ran; the answer -1 it starts with leaves the choice to the built-in rule.
class TDirectionHookHost : public TRecordingScriptHost
{
  public:
    bool CallLuaHookForResult(const char*, const TZorObjRef&, const std::vector<int>& ints, eLuaHookResult,
                              int& result) override
    {
        lastInts = ints;
        result = answer;
        return true;
    }
    std::vector<int> lastInts;
    int answer = -1;
};

/// A character that is hit wherever the hit test gets to its picture test.
class TAlwaysContains : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    bool ContainsPoint(wxPoint) override { return true; }
};

class CharacterTest : public ActionGameTest
{
  protected:
    // Builds the smallest world a walk needs: a current scene, a current way system and an outfit
    // with a speed. The outfit has to exist before MakeRow, which links it into the new row.
    CharacterTest() : m_characters(&m_game)
    {
        m_scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        GameRow().AddLink(XmlId::GameCurrentScene, m_scene, false);
        m_way = m_game.CreateObject(eWaySystems, m_scene, XmlId::SceneWaySystems);
        // Walks stay within this square from (0, 0) to (1000, 1000); a destination such as (1500,
        // 500) is unreachable.
        m_way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
        m_scene.AddLink(XmlId::SceneCurrentWaySystem, m_way, false);
        m_outfit = MakeOutfit();
        // 300 pixels per second at full size, or 6 pixels in a 20 ms step. The distances the tests
        // expect are worked out from this number.
        m_outfit.SetInt(XmlId::OutfitCharacterSpeed, 300, 0);
        m_row = MakeRow("hero");
    }
    ~CharacterTest() override
    {
        // The characters go first, while the animations they refer to still exist. The hook and
        // the last unreachable destination are process-wide and are put back for the next test.
        m_objects.clear();
        DeleteAllAnimations();
        SetCharacterDirectionHook(wxString());
        SetLastUnreachableDestination(wxPoint(-1, -1));
    }

    /// An outfit without the directed animations a new outfit gets.
    TZorObjRef MakeOutfit()
    {
        TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        return outfit;
    }
    // The outfit is linked without notification, since no run-time character exists for the row
    // yet.
    TZorObjRef MakeRow(const char* name)
    {
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.AddLink(XmlId::CharacterCurrentOutfit, m_outfit, false);
        row.SetPoint(XmlId::CharacterActionDestPosition, wxPoint(-1, -1), 0);
        return row;
    }
    // Creates the run-time character and brings it up as far as a scene needs: loaded from its
    // row, placed facing 270 (down) and sized. The returned reference stays valid while m_objects
    // holds the object, even when the vector grows.
    THCharacter& Make(const TZorObjRef& row, const wxPoint& at = wxPoint(100, 500))
    {
        m_objects.push_back(std::make_unique<THCharacter>(row, m_scene));
        THCharacter& character = *m_objects.back();
        // The game control keeps a bare pointer. A test that destroys its characters early has to
        // empty this list first.
        m_characters.characters.push_back(&character);
        character.Reload();
        character.SetToScene(m_scene, at, 270);
        character.UpdateSize();
        return character;
    }
    /// An animation of the outfit's list in field with a direction.
    TZorObjRef AddOutfitAnimation(int field, int direction, int frames = 2)
    {
        TZorObjRef animation = m_game.CreateObject(eAnimations, m_outfit, field);
        animation.SetInt(XmlId::AnimationDirection, direction, 0);
        // The frames are held 100 ms each. A count of 0 makes an animation without pictures, as
        // the model and skeleton tests need.
        SetTestFrames(animation, frames, 100, 0);
        return animation;
    }
    // Adds to the outfit's list instead of replacing it. The position in the list is the index
    // that GetDirectionIndex returns.
    void SetWalkDirections(const std::vector<int>& directions)
    {
        for (int direction : directions)
            AddOutfitAnimation(XmlId::OutfitWalkAnimations, direction);
    }
    // The size is the percentage a character has at this point; the scaling runs in a line between
    // such points along y.
    TZorObjRef AddWayPoint(const wxPoint& position, int size)
    {
        TZorObjRef point = m_game.CreateObject(ePoints, m_way, XmlId::WaySystemPoints);
        point.SetPoint(XmlId::PointPosition, position, 0);
        point.SetInt(XmlId::PointSize, size, 0);
        return point;
    }

    /// The outfit does not slide its walk animation; the character, the current one, is sent to
    /// a door at (300, 500) facing 90 and plays 20 ms frames (the animations, then its walk
    /// step) until it stands, at most 100 frames. The distance of its first step.
    int WalkToTheDoorWithoutSliding(THCharacter& character)
    {
        m_outfit.SetBool(XmlId::OutfitSlideWalkAnimation, false, 0);
        TZorObjRef door = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
        door.SetPoint(XmlId::ObjectPosition, wxPoint(300, 500), 0);
        door.SetInt(XmlId::ObjectDirection, 90, 0);
        // The interaction at the end of a walk runs for the current character alone, so without
        // this line the list compared below would stay empty.
        m_characters.currentCharacter = character;
        // Cleared so that the comparison at the end sees this walk's interaction and no earlier
        // one.
        m_characters.actionText.executed.clear();
        const int start = character.GetPosition().x;
        // Linked with notification, which is what sets the character walking.
        character.AddLink(XmlId::CharacterDestinationObject, door, true);
        EXPECT_EQ(character.GetState(), kCharacterWalking);
        int firstStep = -1;
        // 200 pixels at 6 per step take 34 steps. The limit of 100 ends the loop for a walk that
        // never arrives, and the state check after it then fails.
        for (int i = 0; i < 100 && character.GetState() == kCharacterWalking; ++i) {
            m_clock.Advance(20);
            // The animations step first, because a walk that does not slide moves when its
            // animation has changed frame.
            UpdateRunningAnimations();
            character.WalkStep();
            if (i == 0)
                firstStep = character.GetPosition().x - start;
        }
        EXPECT_EQ(character.GetState(), kCharacterStanding);
        EXPECT_EQ(character.GetPosition(), wxPoint(300, 500));
        EXPECT_EQ(character.GetInt(XmlId::CharacterDirection), 90);
        // One entry means the interaction ran exactly once.
        EXPECT_EQ(m_characters.actionText.executed, std::vector<TZorObjRef>{door})
            << "the door's interaction ran";
        return firstStep;
    }

    // Declared before m_objects, so it is destroyed after the characters registered with it.
    TCharacterGameControl m_characters;
    TZorObjRef m_scene;
    TZorObjRef m_way;
    TZorObjRef m_outfit;
    TZorObjRef m_row;
    // Owns the characters; m_characters.characters points at the same objects without owning them.
    std::vector<std::unique_ptr<THCharacter>> m_objects;
};

TEST_F(CharacterTest, NewCharacterStandsWithoutAnimationAndKnowsItsScene)
{
    // Written before the construction, because the character takes its reach distance from the row
    // at that moment.
    m_row.SetInt(XmlId::CharacterFollowReachDistance, 70, 0);
    THCharacter character(m_row, m_scene);
    // The row stores 2 for standing and 3 for walking.
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterState), 2);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), 0);
    EXPECT_EQ(character.GetDirectionIndexValue(), -1);
    EXPECT_EQ(m_row.GetLink(XmlId::CharacterScene), m_scene);
    EXPECT_EQ(character.GetFollowReachDistance(), 70) << "copied at construction";
    EXPECT_FALSE(character.IsNoWalk());
    EXPECT_FALSE(character.IsSkipFinish());
}

// The last cases take directions anywhere in the int range, as scripts and projects may write.
TEST_F(CharacterTest, DirectionIndexTable)
{
    struct Case {
        std::vector<int> table;
        int animIndex;
        int angle;
        int expected;
    };
    // The nearest direction wins, counted around the circle: 350 is nearer to 0 than to 270. At
    // 45, halfway between 0 and 90, the earlier entry is kept, but 0 between 270 and 90 gives the
    // last one. Of two equal entries the one not shown now is taken: with two 90s at 1 and 2,
    // index 1 leads to 2 and index 2 to 1. An index outside the table, such as -4, does no harm.
    const std::vector<Case> cases{
        {{0, 90, 180, 270}, 0, 44, 0},      {{0, 90, 180, 270}, 0, 46, 1},   {{0, 90, 180, 270}, 0, 45, 0},
        {{0, 90, 180, 270}, 0, 350, 0},     {{0, 90, 180, 270}, 0, 300, 3},  {{90, 180, 270}, 0, 0, 2},
        {{90, 180, 270}, 0, 10, 0},         {{0, 90, 90, 180}, 1, 80, 2},    {{0, 90, 90, 180}, 2, 80, 1},
        {{0, 180, 270, 270}, 1, 300, 3},    {{0, 180, 270, 270}, 1, 250, 3}, {{0, 90, 180, 270}, -4, 91, 1},
        {{0, 90, 180, 270}, 0, INT_MIN, 3}, {{-90, -1}, 0, INT_MAX, 0},      {{INT_MIN, INT_MAX}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TZorObjRef outfit = MakeOutfit();
        for (int direction : c.table) {
            TZorObjRef animation = m_game.CreateObject(eAnimations, outfit, XmlId::OutfitWalkAnimations);
            animation.SetInt(XmlId::AnimationDirection, direction, 0);
        }
        TZorObjRef row = MakeRow("turner");
        // MakeRow has linked the fixture's outfit. It is unlinked first, so that the case's own
        // table is the one looked up.
        row.ClearLink(XmlId::CharacterCurrentOutfit, false);
        row.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
        // The current index must be in the row before the lookup, since it decides between entries
        // with equal directions.
        row.SetInt(XmlId::CharacterAnimIndex, c.animIndex, 0);
        THCharacter character(row, m_scene);
        character.Reload();
        EXPECT_EQ(character.GetDirectionIndex(c.angle, eWalkAnim), c.expected)
            << "angle " << c.angle << " index " << c.animIndex << " table size " << c.table.size();
    }
}

TEST_F(CharacterTest, HookResultIsTakenAsGivenAndAnOutOfRangeIndexShowsNothing)
{
    SetWalkDirections({0, 90, 180, 270});
    THCharacter& character = Make(m_row);
    TDirectionHookHost host;
    SetCharacterDirectionHook(u"pickDirection");
    // Past the end of the four walk animations. The lookup hands it on unchanged, and the display
    // has to cope with it.
    host.answer = 5;
    EXPECT_EQ(character.GetDirectionIndex(100, eWalkAnim), 5);
    // The hook is told the animation kind first and then the angle.
    EXPECT_EQ(host.lastInts, (std::vector<int>{eWalkAnim, 100}));
    // Whatever Make showed is stopped first, so that an animation found afterwards could only come
    // from ShowWalkAnimation.
    character.StopCharacterAnimation(0, false);
    character.ShowWalkAnimation();
    EXPECT_EQ(character.GetCurrentAnimation(), nullptr) << "index 5 of a table of 4 shows nothing";
    host.answer = -1;
    // The built-in rule picks 90 for an angle of 100, which is index 1.
    EXPECT_EQ(character.GetDirectionIndex(100, eWalkAnim), 1) << "-1 falls back to the built-in rule";
}

TEST_F(CharacterTest, WalkingStepFollowsSpeedSizeAndTheStallCap)
{
    m_row.SetBool(XmlId::CharacterScale, true, 0);
    m_row.SetInt(XmlId::CharacterScaleFactor, 50, 0);
    THCharacter& character = Make(m_row);
    character.UpdateSize();
    // No way point gives a size here, so the full 100 is multiplied by the factor: 100 x 50 / 100.
    ASSERT_EQ(m_row.GetFloat(XmlId::CharacterSize), 50.0f);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 500), 0);
    ASSERT_EQ(character.GetState(), kCharacterWalking);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterState), 3);
    // A step's length comes from the time since the last one, so the clock has to move before each
    // WalkStep.
    m_clock.Advance(20);
    character.WalkStep();
    EXPECT_EQ(character.GetPosition(), wxPoint(103, 500)) << "50 / 100 x 300 / 1000 x 20";
    // Two seconds at 150 pixels per second would be 300 pixels. Counting at most 500 ms gives 75,
    // so 103 becomes 178.
    m_clock.Advance(2000);
    character.WalkStep();
    EXPECT_EQ(character.GetPosition(), wxPoint(178, 500)) << "a stall moves 500 ms worth";
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterPosition), wxPoint(178, 500));
    // The remaining 722 pixels take ten steps of 75, the last one cut short at the destination.
    // The limit of 20 is there for a walk that never ends.
    for (int i = 0; i < 20 && character.GetState() == kCharacterWalking; ++i) {
        m_clock.Advance(500);
        character.WalkStep();
    }
    EXPECT_EQ(character.GetPosition(), wxPoint(900, 500));
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterState), 2);
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(900, 500));
}

TEST_F(CharacterTest, WayPointScalingWithFactor)
{
    AddWayPoint(wxPoint(500, 100), 50);
    AddWayPoint(wxPoint(500, 300), 100);
    m_row.SetBool(XmlId::CharacterScale, true, 0);
    m_row.SetInt(XmlId::CharacterScaleFactor, 80, 0);
    THCharacter& character = Make(m_row, wxPoint(400, 200));
    character.RebuildScaling(0);
    // y = 200 is halfway between the points at 100 and 300, so the size is halfway between 50 and
    // 100. 75 x 80 / 100 = 60.
    EXPECT_FLOAT_EQ(m_row.GetFloat(XmlId::CharacterSize), 60.0f);
    // Turning scaling off takes effect at once, without another RebuildScaling.
    m_row.SetBool(XmlId::CharacterScale, false, 0);
    EXPECT_FLOAT_EQ(m_row.GetFloat(XmlId::CharacterSize), 100.0f) << "the factor is not applied";
}

TEST_F(CharacterTest, AWalkWithoutAUsableStepStillArrivesAndSaysSoOnce)
{
    // Sizes along y: 20 at 400 and 60 at 600, so the line extended gives 0 at 300 and -20 at 200.
    AddWayPoint(wxPoint(900, 400), 20);
    AddWayPoint(wxPoint(900, 600), 60);
    struct TCase {
        const char* name;
        int y;
        bool scaled;
        int speed;
        float size;
    };
    // In each case speed times size is zero or negative, which would leave the character in place
    // or move it away from its destination.
    const TCase cases[] = {
        {"size scaled to zero", 300, true, 300, 0.0f},
        {"size scaled below zero", 200, true, 300, -20.0f},
        {"negative speed", 300, false, -300, 100.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_outfit.SetInt(XmlId::OutfitCharacterSpeed, c.speed, 0);
        TZorObjRef row = MakeRow(c.name);
        row.SetBool(XmlId::CharacterScale, c.scaled, 0);
        // A factor of 100 keeps the size exactly what the line through the way points gives.
        row.SetInt(XmlId::CharacterScaleFactor, 100, 0);
        THCharacter& character = Make(row, wxPoint(100, c.y));
        character.RebuildScaling(0);
        ASSERT_EQ(row.GetFloat(XmlId::CharacterSize), c.size);
        // Opened after the setup, so that the lines counted below belong to the walk.
        TLogCapture log(eLogWarning);
        row.SetPoint(XmlId::CharacterDestination, wxPoint(500, c.y), 0);
        ASSERT_EQ(character.GetState(), kCharacterWalking);
        int steps = 0;
        // The limit of 1000 is well above the 400 steps expected, so a walk that gets stuck fails
        // the checks instead of hanging the run.
        for (; steps < 1000 && character.GetState() == kCharacterWalking; ++steps) {
            m_clock.Advance(20);
            character.WalkStep();
        }
        EXPECT_EQ(character.GetState(), kCharacterStanding) << "at " << character.GetPosition().x << ","
                                                             << character.GetPosition().y;
        EXPECT_EQ(character.GetPosition(), wxPoint(500, c.y));
        EXPECT_EQ(row.GetInt(XmlId::CharacterState), 2);
        // From x = 100 to x = 500 at one pixel per step.
        EXPECT_EQ(steps, 400) << "the smallest step: one pixel per frame";
        // One warning for the whole walk, not one for each of its 400 steps.
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("Character '" + std::string(c.name) + "' (id: ")) << log.Lines().size();
    }
}

TEST_F(CharacterTest, UnreachableDestinationLeavesTheCharacterStanding)
{
    THCharacter& character = Make(m_row);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(1500, 500), 0);
    EXPECT_EQ(character.GetState(), kCharacterStanding);
    // The refused destination is replaced by the place where the character stands, so the row
    // never names a point it will not walk to. The refused point itself is kept for
    // GetLastUnreachableDestination.
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(100, 500));
    EXPECT_EQ(GetLastUnreachableDestination(), wxPoint(1500, 500));
}

TEST_F(CharacterTest, DestinationWithoutBorderSnapsToTheNearestWayPoint)
{
    // An empty border means that no area is walkable as such, and the way points are the places
    // left to go to.
    m_way.SetPoints(XmlId::WaySystemBorder, {}, 0);
    AddWayPoint(wxPoint(300, 300), -1);
    AddWayPoint(wxPoint(700, 300), -1);
    THCharacter& character = Make(m_row);
    EXPECT_FALSE(character.HasWayBorder());
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(650, 380), 0);
    // (650, 380) is about 94 from the point at (700, 300) and about 359 from the one at (300,
    // 300).
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(700, 300));
    EXPECT_EQ(character.GetState(), kCharacterWalking);
}

TEST_F(CharacterTest, StateWritesOnlyStop)
{
    BuildActionAreas(m_game);
    THCharacter& character = Make(m_row);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 500), 0);
    ASSERT_EQ(character.GetState(), kCharacterWalking);
    // Writing 3 during a walk must leave the walk as it is.
    m_row.SetInt(XmlId::CharacterState, 3, 0);
    EXPECT_EQ(character.GetState(), kCharacterWalking);
    // Writing 2 ends the walk at the current position, and the destination falls back to that
    // position too.
    m_row.SetInt(XmlId::CharacterState, 2, 0);
    EXPECT_EQ(character.GetState(), kCharacterStanding);
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(100, 500));
    m_row.SetInt(XmlId::CharacterState, 3, 0);
    EXPECT_EQ(character.GetState(), kCharacterStanding) << "writing 3 never starts a walk";
}

TEST_F(CharacterTest, TintFromTheRowUnlessTheTopByteIsSet)
{
    THCharacter& character = Make(m_row);
    struct Case {
        int32_t tint;
        int32_t expected;
    };
    // With a top byte of zero the value is used as it stands. With a top byte set, the character
    // draws with -1 instead.
    for (const Case& c : {Case{0x00FF0000, 0x00FF0000}, Case{static_cast<int32_t>(0xFF000000), -1}}) {
        m_row.SetInt(XmlId::CharacterTint, c.tint, 0);
        // The tint is taken over from the row during Render, so it is read after that.
        character.Render();
        EXPECT_EQ(character.GetTint(), c.expected);
    }
}

TEST_F(CharacterTest, CommandsThatApplyToObjectsNeverHitCharacters)
{
    // The picture test is forced to succeed, so the filter alone decides each result.
    TAlwaysContains character(m_row, m_scene);
    TZorObjRef command = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    command.SetBool(XmlId::ButtonUseOnCurrentCharacter, true, 0);
    GameRow().AddLink(XmlId::GameActiveCommand, command, false);
    // The filter a scene's hit test takes from the action text.
    auto filter = [&] { return MakeHitFilter(GameRow().GetLink(XmlId::GameActiveCommand), m_characters.currentCharacter); };
    struct Case {
        int use;
        bool hit;
    };
    // Two ordinary uses let the character be hit. The use meant for objects rules it out whatever
    // lies under the point.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{kButtonUseOnObjects, false}}) {
        command.SetInt(XmlId::ButtonUse, c.use, 0);
        EXPECT_EQ(character.HitTest(wxPoint(1, 1), filter()), c.hit) << "ButtonUse " << c.use;
    }
    // The use goes back to an ordinary one, so that the flag for the current character is the only
    // thing that can exclude the hit.
    command.SetInt(XmlId::ButtonUse, 0, 0);
    command.SetBool(XmlId::ButtonUseOnCurrentCharacter, false, 0);
    m_characters.currentCharacter = m_row;
    EXPECT_FALSE(character.HitTest(wxPoint(1, 1), filter())) << "the current character is excluded";
    // The filter is built anew at each call, so it sees the command gone.
    GameRow().ClearLink(XmlId::GameActiveCommand, false);
    EXPECT_FALSE(character.HitTest(wxPoint(1, 1), filter())) << "without a command no character is hit";
}

TEST_F(CharacterTest, SaveVisibilityTruncates)
{
    THCharacter& character = Make(m_row);
    // A fade to 0 over 1000 ms; after one millisecond 0.999 is left.
    character.SetVisibility(0, 1000);
    m_clock.Advance(1);
    character.Render();
    EXPECT_NEAR(character.GetVisibility(), 0.999f, 1e-6f);
    // 99.9 percent is stored as 99. Rounding would store 100 and make the character look fully
    // visible in the row.
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterVisibility), 99);
}

TEST_F(CharacterTest, ActionAreasAddEnterAndLeaveActionsOnce)
{
    // Entering adds 1 and leaving adds 100, so the sum shows how often each one ran: 101 is once
    // each, while a second entry would give 102 and a second exit 201.
    TZorObjRef enter = MakeAction("enter", {Add(1)});
    enter.SetInt(XmlId::ActionExecutionType, kExecutionTypeCharacterEntersArea, 0);
    TZorObjRef leave = MakeAction("leave", {Add(100)});
    leave.SetInt(XmlId::ActionExecutionType, kExecutionTypeCharacterLeavesArea, 0);
    TZorObjRef area = m_game.CreateObject(eActionAreas, m_scene, XmlId::SceneActionAreas);
    // The straight walk along y = 500 passes through this area from x = 300 to x = 500 and ends
    // well beyond it.
    area.SetPoints(XmlId::ActionAreaPolygon, {{300, 400}, {500, 400}, {500, 600}, {300, 600}}, 0);
    for (const TZorObjRef& action : {enter, leave}) {
        TZorObjRef areaAction = m_game.CreateObject(eAreaActions, area, XmlId::ActionAreaActions);
        areaAction.AddLink(XmlId::AreaActionAction, action, false);
    }
    // Built once the area and its actions are in the game, as the run-time areas are made from
    // those rows.
    BuildActionAreas(m_game);
    THCharacter& character = Make(m_row);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 500), 0);
    // 800 pixels at 30 per step of 100 ms take 27 steps; the limit is 60.
    for (int i = 0; i < 60 && character.GetState() == kCharacterWalking; ++i) {
        m_clock.Advance(100);
        character.WalkStep();
        // Runs the actions that the step has added; without it the counter would stay at 0.
        Frame();
    }
    EXPECT_EQ(character.GetPosition(), wxPoint(900, 500));
    EXPECT_EQ(Counter(), 101) << "entered once and left once";
    // The built areas are process-wide and refer to this test's game.
    ClearActionAreas();
}

TEST_F(CharacterTest, FollowerRetargetsAtMostOncePerSecond)
{
    TZorObjRef leaderRow = MakeRow("leader");
    THCharacter& leader = Make(leaderRow, wxPoint(800, 500));
    THCharacter& follower = Make(m_row, wxPoint(100, 500));
    m_row.SetInt(XmlId::CharacterFollowReachDistance, 100, 0);
    // Linked with notification, which starts the first walk to the leader at once. The 1000 ms
    // until the next new target count from here.
    m_row.AddLink(XmlId::CharacterFollowCharacter, leaderRow, true);
    EXPECT_EQ(follower.GetState(), kCharacterWalking);
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(800, 500));
    leader.SetToScene(m_scene, wxPoint(800, 200), -1);
    m_clock.Advance(500);
    follower.UpdateFollow();
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(800, 500)) << "not before 1000 ms";
    // The two advances add up to 1000 ms, the first moment at which the leader's new place is
    // taken over.
    m_clock.Advance(500);
    follower.UpdateFollow();
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(800, 200));
    // Only 10 ms after the last change of target, so the leader's next move is not followed yet.
    m_clock.Advance(10);
    leader.SetToScene(m_scene, wxPoint(700, 200), -1);
    follower.UpdateFollow();
    EXPECT_EQ(m_row.GetPoint(XmlId::CharacterDestination), wxPoint(800, 200));

    // (650, 220) is about 54 from the leader at (700, 200), inside the reach of 100.
    follower.SetToScene(m_scene, wxPoint(650, 220), -1);
    TZorObjRef greet = MakeAction("greet", {Add(1)});
    m_row.AddLink(XmlId::CharacterFollowAction, greet, false);
    EXPECT_EQ(m_row.GetFloat(XmlId::CharacterSize), 100.0f);
    EXPECT_EQ(leaderRow.GetFloat(XmlId::CharacterSize), 100.0f);
    EXPECT_EQ(follower.GetFollowReachDistance(), 100);
    follower.UpdateFollow();
    EXPECT_EQ(follower.GetState(), kCharacterStanding) << "within reach: (100 + 100) x 100 / 200";
    // The follow action has been started but not run; this frame runs it.
    Frame();
    EXPECT_EQ(Counter(), 1);
}

// A character a script made its own leader follows nobody: its walks go on to their end.
TEST_F(CharacterTest, ACharacterMadeItsOwnLeaderStillWalksToItsDestination)
{
    THCharacter& character = Make(m_row, wxPoint(100, 500));
    m_row.SetInt(XmlId::CharacterFollowReachDistance, 100, 0);
    // The distance to itself is 0 and so within any reach. Treated as an ordinary follower, the
    // character would be stopped at each UpdateFollow.
    m_row.AddLink(XmlId::CharacterFollowCharacter, m_row, true);
    EXPECT_EQ(character.GetState(), kCharacterStanding) << "no walk towards itself";
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(700, 500), 1);
    EXPECT_EQ(character.GetState(), kCharacterWalking);
    // 600 pixels at 30 per step take 20 steps. UpdateFollow runs after each one, because that is
    // the call that could cut the walk short.
    for (int i = 0; i < 100 && character.GetState() != kCharacterStanding; ++i) {
        m_clock.Advance(100);
        character.WalkStep();
        character.UpdateFollow();
    }
    EXPECT_EQ(character.GetPosition(), wxPoint(700, 500));
    EXPECT_EQ(character.GetState(), kCharacterStanding);
}

// A follower within reach that stands is left as a character that follows nobody: its standing
// animation steps through its frames, and its random animation starts once its delay is over.
// Only a follower on its way is stopped there.
TEST_F(CharacterTest, AFollowerStandingWithinReachKeepsItsIdleAndRandomAnimations)
{
    const TZorObjRef stand = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    stand.SetName(TUTF8String("stand"));
    const TZorObjRef fidget = AddOutfitAnimation(XmlId::OutfitRandomAnimations, -1);
    fidget.SetName(TUTF8String("fidget"));
    fidget.SetInt(XmlId::AnimationNumberOfLoops, 1, 0);
    // Equal limits turn the random delay into a fixed 500 ms, which makes the sequence of frames
    // below predictable.
    m_outfit.SetInt(XmlId::OutfitRandomMinTime, 500, 0);
    m_outfit.SetInt(XmlId::OutfitRandomMaxTime, 500, 0);
    // Both runs are held to the same frames and events, so the character that follows nobody is
    // the measure for the follower.
    for (const bool following : {false, true}) {
        SCOPED_TRACE(following ? "following" : "following nobody");
        // The leader wears an outfit of its own: its animations are not the follower's.
        TZorObjRef leaderRow = MakeRow("leader");
        leaderRow.ClearLink(XmlId::CharacterCurrentOutfit, false);
        leaderRow.AddLink(XmlId::CharacterCurrentOutfit, MakeOutfit(), false);
        Make(leaderRow, wxPoint(200, 500));
        TZorObjRef row = MakeRow("companion");
        // 50 pixels from the leader and so within the reach of 100 from the start. The walk begins
        // with the link and must end in the first frame.
        THCharacter& character = Make(row, wxPoint(150, 500));
        row.SetInt(XmlId::CharacterFollowReachDistance, 100, 0);
        if (following) {
            row.AddLink(XmlId::CharacterFollowCharacter, leaderRow, true);
            EXPECT_EQ(character.GetState(), kCharacterWalking);
        }
        // One UPDATE's share for the character, as the game control runs it.
        const auto frame = [&] {
            m_clock.Advance(20);
            character.CheckRandomAnimation();
            UpdateRunningAnimations();
            character.WalkStep();
            character.UpdateFollow();
        };
        frame();
        EXPECT_EQ(character.GetState(), kCharacterStanding) << "within reach the walk stops";
        EXPECT_EQ(character.GetCurrentAnimationDefinition(), stand);

        // The recorder and the handlers are set after the first frame, so the animation changes of
        // the short walk are not among the events.
        TObjectHookRecorder events;
        SetAnimationStartedHandler(u"onStarted");
        SetAnimationStoppedHandler(u"onStopped");
        // The frames shown, one entry per change: the animation's name and frame index.
        std::vector<std::string> shown;
        // 50 frames of 20 ms are one second: 500 ms of standing, 200 ms for the two frames of the
        // random animation, and the rest standing again.
        for (int i = 0; i < 50; ++i) {
            frame();
            const TGAnimation* animation = character.GetCurrentAnimation();
            ASSERT_NE(animation, nullptr);
            const std::string now = animation->GetDataObject().GetName().ToString().ToUTF8() + " " +
                                    std::to_string(animation->GetCurrentFrameIndex());
            // Repeats of the same frame are dropped, which leaves the order of frames without
            // their exact length.
            if (shown.empty() || shown.back() != now)
                shown.push_back(now);
        }
        // The standing animation plays on until the random delay of 500 ms is over; the random
        // animation plays once, then the standing animation again (the second run's end
        // depends on the frame the first run started in).
        shown.resize(std::min<size_t>(shown.size(), 10));
        EXPECT_EQ(shown, (std::vector<std::string>{"stand 0", "stand 1", "stand 0", "stand 1", "stand 0",
                                                   "stand 1", "fidget 0", "fidget 1", "stand 0", "stand 1"}));
        EXPECT_EQ(events.hooks, (std::vector<std::string>{"onStopped stand", "onStarted fidget",
                                                          "onStopped fidget", "onStarted stand"}));
        EXPECT_EQ(character.GetState(), kCharacterStanding);
        // The handlers are process-wide. They are taken off before the clean-up below stops
        // animations of its own.
        SetAnimationStartedHandler(wxString());
        SetAnimationStoppedHandler(wxString());
        // The bare pointers go first, then the characters, then the animations, so that the second
        // pass starts without the first one's companion and leader.
        m_characters.characters.clear();
        m_objects.clear();
        DeleteAllAnimations();
    }
}

// Without sliding, a walk animation moves the character by a frame's walk step when it changes
// frame; one that cannot change frame moves it by the elapsed time as a sliding one does, and
// the walk arrives and runs the interaction at its end.
TEST_F(CharacterTest, AWalkAnimationThatCannotChangeFrameSlidesAndArrives)
{
    struct Case {
        const char* name;
        int frames;
        int pause;
        int lastFrame; // of the running animation; 0 keeps all frames
        int firstStep; // pixels of the first 20 ms step: 300 px/s slide 6
    };
    // Three ways to be unable to change frame: a single frame, a pause of -1 that holds the frame,
    // and a range narrowed to one frame. Each of them slides 300 x 20 / 1000 = 6 pixels in the
    // first step. The fourth can change frame, but not within 20 ms of a 100 ms pause, so its
    // first step is 0.
    for (const Case& c :
         {Case{"one frame", 1, 100, 0, 6}, Case{"a frame that holds", 2, -1, 0, 6},
          Case{"a range of one frame", 3, 100, 1, 6}, Case{"two frames: at changes only", 2, 100, 0, 0}}) {
        SCOPED_TRACE(c.name);
        AddOutfitAnimation(XmlId::OutfitWalkAnimations, 90, c.frames)
            .SetInt(XmlId::AnimationPause, c.pause, 0);
        TZorObjRef row = MakeRow(c.name);
        THCharacter& character = Make(row);
        character.ShowWalkAnimation();
        ASSERT_NE(character.GetCurrentAnimation(), nullptr);
        // Set on the running animation, so it has to come after ShowWalkAnimation has created one.
        if (c.lastFrame > 0)
            character.GetCurrentAnimation()->SetInt(XmlId::AnimationLastFrame, c.lastFrame, 2);
        // The expected first step doubles as the marker: 0 stands for the one case whose frames do
        // change.
        EXPECT_EQ(character.GetCurrentAnimation()->CanChangeFrame(), c.firstStep == 0);
        EXPECT_EQ(WalkToTheDoorWithoutSliding(character), c.firstStep);
        m_characters.characters.clear();
        m_objects.clear();
        DeleteAllAnimations();
        // The outfit is shared by the cases. A walk animation left in it would be a second
        // candidate for the same direction.
        m_outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
    }
}

// A character whose outfit has no walk animation walks on showing its standing animation, whose
// frames do not pace the walk: it moves by the elapsed time from its first step on and arrives
// (a follower without walk animations, such as a model-only one, would otherwise stand still
// while its destination moves after its leader).
TEST_F(CharacterTest, AWalkWithoutAWalkAnimationMovesByTheTimeAndArrives)
{
    // The standing animation has two frames of 100 ms, so it can change frame. That must not be
    // mistaken for a walk animation that sets the pace.
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 90).SetInt(XmlId::AnimationPause, 100, 0);
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eStandingAnim);
    // 300 px/s: 6 pixels each 20 ms step, where the standing animation's frames change only every
    // 100 ms.
    EXPECT_EQ(WalkToTheDoorWithoutSliding(character), 6);
}

TEST_F(CharacterTest, RandomDelayRange)
{
    // Equal limits leave one possible delay, so each draw must give exactly 5000.
    m_outfit.SetInt(XmlId::OutfitRandomMinTime, 5000, 0);
    m_outfit.SetInt(XmlId::OutfitRandomMaxTime, 5000, 0);
    THCharacter& character = Make(m_row);
    for (int i = 0; i < 5; ++i) {
        character.ScheduleRandomAnimation();
        EXPECT_EQ(character.GetRandomDelay(), 5000);
    }
    // With both limits at 0 the default range applies, 10000 to 29999 ms. 200 draws make a value
    // outside it likely to show.
    m_outfit.SetInt(XmlId::OutfitRandomMinTime, 0, 0);
    m_outfit.SetInt(XmlId::OutfitRandomMaxTime, 0, 0);
    for (int i = 0; i < 200; ++i) {
        character.ScheduleRandomAnimation();
        EXPECT_GE(character.GetRandomDelay(), 10000);
        EXPECT_LE(character.GetRandomDelay(), 29999);
    }
    // Times at the end of the int range give delays that stop there.
    for (const int max : {INT_MAX, 1}) {
        // The second pass has a maximum of 1 below the minimum of INT_MAX. The minimum still
        // holds, and computing the range must not overflow.
        m_outfit.SetInt(XmlId::OutfitRandomMinTime, INT_MAX, 0);
        m_outfit.SetInt(XmlId::OutfitRandomMaxTime, max, 0);
        character.ScheduleRandomAnimation();
        EXPECT_EQ(character.GetRandomDelay(), INT_MAX) << "max " << max;
    }
}

TEST_F(CharacterTest, StandingAnimationChosenForTheDirectionAndWalkReplacesIt)
{
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 90);
    const TZorObjRef standDown = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    // Walk animations for right and left, so the walk to the right below has a fitting one at
    // index 0.
    SetWalkDirections({0, 180});
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), standDown);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eStandingAnim);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 500), 0);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eWalkAnim);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterDirection), 0);
    // The standing animation has to be stopped and not merely covered, or it would go on running
    // unseen.
    EXPECT_FALSE(IsAnimationActive(standDown));
}

TEST_F(CharacterTest, PlacingAStandingCharacterKeepsItStandingAtTheNewPoint)
{
    const TZorObjRef standRight = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 90);
    const TZorObjRef standDown = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    THCharacter& character = Make(m_row);
    // Reload showed the standing animation; the placement must not leave the character unseen.
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), standDown);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eStandingAnim);
    // The direction changes together with the place, so the other standing animation has to
    // appear, and at the new point instead of the old one.
    character.SetToScene(m_scene, wxPoint(300, 600), 90);
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), standRight);
    // The position is handed on to the animation's row, since the animation draws from there.
    EXPECT_EQ(standRight.GetPoint(XmlId::AnimationPosition), wxPoint(300, 600));
    EXPECT_FALSE(IsAnimationActive(standDown));
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eStandingAnim);
}

TEST_F(CharacterTest, DeletingACharacterLeavesNoAnimationPointingAtIt)
{
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    // The control's list is emptied before the character dies, so the update at the end cannot
    // reach it that way. What remains is the animations' own list of owners, which the loop
    // checks.
    m_characters.characters.clear();
    m_objects.clear();
    for (TGAnimation* animation : GetRunningAnimationList())
        EXPECT_TRUE(animation->GetOwners().empty());
    UpdateRunningAnimations(); // nothing may reach the deleted character
}

} // namespace

namespace
{

// Directions and positions are authors' numbers: differences of two of them overflowed int.
TEST_F(CharacterTest, DirectionsAndDistancesAtTheIntRangesEnds)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    SetWalkDirections({0, 90, 180, 270});
    // A turn whose start and end are as far apart as int allows, so a plain subtraction of its
    // directions from an angle would overflow.
    const TZorObjRef farTurn = AddOutfitAnimation(XmlId::OutfitTurnAnimations, kMin, 2);
    farTurn.SetInt(XmlId::AnimationEndDirection, kMax, 0);
    THCharacter& character = Make(m_row);
    // Below every direction the nearer end of the table is the last; above, the first.
    EXPECT_EQ(character.GetDirectionIndex(kMin, eWalkAnim), 3);
    EXPECT_EQ(character.GetDirectionIndex(kMax, eWalkAnim), 0);

    // A turn whose directions lie far away fits no turn.
    for (int angle : {0, kMax, kMin}) {
        // With no fitting turn animation TurnTo sets the direction at once, as the row shows, and
        // the turning state is never entered.
        character.TurnTo(angle);
        EXPECT_NE(character.GetState(), kCharacterTurning) << angle;
        EXPECT_EQ(m_row.GetInt(XmlId::CharacterDirection), angle);
    }

    // A leader at the far corner is out of any reach.
    TZorObjRef leaderRow = MakeRow("leader");
    Make(leaderRow);
    // The distance is about 3.0e9, which is still more than the largest reach of about 2.1e9. If
    // the difference wrapped, the leader could seem close by.
    leaderRow.SetPoint(XmlId::CharacterPosition, wxPoint(kMin, kMax), 0);
    m_row.SetInt(XmlId::CharacterFollowReachDistance, kMax, 0);
    m_row.AddLink(XmlId::CharacterFollowCharacter, leaderRow, false);
    TZorObjRef greet = MakeAction("greet", {Add(1)});
    m_row.AddLink(XmlId::CharacterFollowAction, greet, false);
    character.UpdateFollow();
    Frame();
    // The follow action runs when the leader is within reach, so a counter of 0 shows that it was
    // not.
    EXPECT_EQ(Counter(), 0);
}

TEST_F(CharacterTest, TurnAnimationPlaysBeforeTheWalk)
{
    SetWalkDirections({0, 90, 180, 270});
    // A turn that starts at 270, the direction Make gives, and ends at 10, close to the direction
    // of the walk to the right.
    const TZorObjRef turn = AddOutfitAnimation(XmlId::OutfitTurnAnimations, 270, 2);
    turn.SetInt(XmlId::AnimationEndDirection, 10, 0);
    THCharacter& character = Make(m_row);
    ASSERT_EQ(m_row.GetInt(XmlId::CharacterDirection), 270);
    // 20 down over 800 across is about 1.4 degrees off direction 0, so the turn's end at 10 is
    // still near enough.
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 520), 0);
    EXPECT_EQ(character.GetState(), kCharacterTurning);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterState), 2) << "turning is never written to the row";
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eTurnAnim);
    // Limited to one loop, since the walk waits for the end of the turn.
    EXPECT_EQ(turn.GetInt(XmlId::AnimationNumberOfLoops), 1);
    // Two frames of 100 ms end the turn after a few passes. WalkStep is not called: the end of the
    // animation alone has to start the walk.
    for (int i = 0; i < 10 && character.GetState() == kCharacterTurning; ++i) {
        m_clock.Advance(100);
        UpdateRunningAnimations();
    }
    EXPECT_EQ(character.GetState(), kCharacterWalking) << "the walk starts when the turn ends";
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eWalkAnim);

    // A turn from 60 does not fit the start direction 90... here 270 is 30 away from 240.
    character.StopWalking(true);
    character.SetToScene(m_scene, wxPoint(900, 520), 240);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(100, 520), 0);
    EXPECT_EQ(character.GetState(), kCharacterWalking) << "a start 30 degrees away plays no turn";
}

// The facing a walk starts from may be any number a script wrote: far from every turn
// animation's start, it plays none.
TEST_F(CharacterTest, WalkFromADirectionAtTheEndOfTheIntRangePlaysNoTurn)
{
    SetWalkDirections({0, 90, 180, 270});
    const TZorObjRef turn = AddOutfitAnimation(XmlId::OutfitTurnAnimations, 270, 2);
    turn.SetInt(XmlId::AnimationEndDirection, 10, 0);
    THCharacter& character = Make(m_row);
    for (int facing : {INT_MIN, INT_MAX}) {
        // Each pass starts from a standing character at the same place, as the walk of the pass
        // before is still under way.
        character.StopWalking(true);
        character.SetToScene(m_scene, wxPoint(100, 500), 270);
        // Written after SetToScene, which sets the direction to 270 itself.
        m_row.SetInt(XmlId::CharacterDirection, facing, 2);
        m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 520), 0);
        EXPECT_EQ(character.GetState(), kCharacterWalking) << "facing " << facing;
    }
}

// Either character may stand anywhere a script put it: the direction towards the other is
// taken from the difference of the positions without leaving the int range.
TEST_F(CharacterTest, TurningAnotherCharacterFarAwayTowardsThisOne)
{
    struct TCase {
        wxPoint here;
        wxPoint there;
        int direction;
    };
    // The direction is the one from the other character towards this one. In the first case the
    // other stands far to the left and looks right, 0. In the third it stands far above and looks
    // down, 270. In the first three the difference of the coordinates lies outside int, as 100 -
    // INT_MIN does; the last is an ordinary distance.
    const TCase cases[] = {
        {wxPoint(100, 500), wxPoint(INT_MIN, 500), 0},
        {wxPoint(-100, 500), wxPoint(INT_MAX, 500), 180},
        {wxPoint(100, 500), wxPoint(100, INT_MIN), 270},
        {wxPoint(100, 500), wxPoint(300, 500), 180},
    };
    THCharacter& character = Make(m_row);
    const TZorObjRef other = MakeRow("other");
    for (const TCase& c : cases) {
        character.SetToScene(m_scene, c.here, 270);
        // The other one is a row without a run-time character, so its new direction is read from
        // the row.
        other.SetPoint(XmlId::CharacterPosition, c.there, 2);
        character.TurnCharacterTowards(other);
        EXPECT_EQ(other.GetInt(XmlId::CharacterDirection), c.direction) << c.there.x << "," << c.there.y;
    }
}

TEST_F(CharacterTest, NotifiedDirectionChangesTheStandingAnimationOnlyWhenTheIndexChanges)
{
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 90);
    const TZorObjRef down = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    TGAnimation* shown = character.GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    // 260 is still nearest to 270. The pointer must stay the same, for a restarted animation would
    // jump back to its first frame.
    m_row.SetInt(XmlId::CharacterDirection, 260, 0);
    EXPECT_EQ(character.GetCurrentAnimation(), shown) << "the same index changes nothing";
    // 100 is nearest to 90, so the index changes and the standing animation is replaced without
    // leaving the standing state.
    m_row.SetInt(XmlId::CharacterDirection, 100, 0);
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    EXPECT_NE(character.GetCurrentAnimationDefinition(), down);
    EXPECT_EQ(m_row.GetInt(XmlId::CharacterAnimState), eStandingAnim);
}

TEST_F(CharacterTest, DirectControlChangesTheWalkAnimationAfterThreeEqualIndices)
{
    SetWalkDirections({0, 180});
    BuildActionAreas(m_game);
    THCharacter& character = Make(m_row);
    m_row.SetPoint(XmlId::CharacterDestination, wxPoint(900, 500), 0);
    // The animation for 0, kept for comparison with what is shown after the direction has changed.
    const TZorObjRef right = character.GetCurrentAnimationDefinition();
    ASSERT_FALSE(right.IsEmpty());
    character.SetDirectControl(true);
    // This write does not count as one of the three: two calls of ShowWalkAnimation after it still
    // show the old animation and the third one changes it. A direction held only briefly therefore
    // does not make the animation flicker.
    m_row.SetInt(XmlId::CharacterDirection, 180, 2);
    character.ShowWalkAnimation();
    character.ShowWalkAnimation();
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), right);
    character.ShowWalkAnimation();
    EXPECT_NE(character.GetCurrentAnimationDefinition(), right);
}

/// A character whose bounding rectangle is a 10 x 10 square at the origin, without picture.
class TSquareCharacter : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    void GetBoundingRect(wxRect& out) override { out = wxRect(0, 0, 10, 10); }
};

TEST_F(CharacterTest, HitTestMapsThePointThroughTheInverseMatrixOfNineValues)
{
    TSquareCharacter character(m_row, m_scene);
    // Id 1 selects invMatrix1 of the values set by scripts.
    m_row.SetInt(XmlId::CharacterMatrixId, 1, 0);
    struct Case {
        std::vector<float> inverse;
        wxPoint p;
        bool hit;
    };
    // The matrix moves a point by -100 in both directions, so (105, 105) becomes (5, 5), inside
    // the square, and (5, 5) becomes (-95, -95), outside it. With eight values the matrix is
    // incomplete and the point is taken as it is, which swaps the two results.
    const std::vector<Case> cases{
        {{1, 0, 0, 0, 1, 0, -100, -100, 1}, wxPoint(105, 105), true},
        {{1, 0, 0, 0, 1, 0, -100, -100, 1}, wxPoint(5, 5), false},
        {{1, 0, 0, 0, 1, 0, -100, -100}, wxPoint(5, 5), true},
        {{1, 0, 0, 0, 1, 0, -100, -100}, wxPoint(105, 105), false},
    };
    for (const Case& c : cases) {
        ScriptGraphicsValues().invMatrix1 = c.inverse;
        EXPECT_EQ(character.ContainsPoint(c.p), c.hit) << c.inverse.size() << " values at " << c.p.x;
    }
    m_row.SetInt(XmlId::CharacterMatrixId, 0, 0);
    ScriptGraphicsValues().invMatrix1 = cases[0].inverse;
    EXPECT_TRUE(character.ContainsPoint(wxPoint(5, 5))) << "matrix id 0 takes the point as it is";
    // The script values outlive the test, so the matrix is removed again.
    ScriptGraphicsValues().invMatrix1.clear();
}

/// A character whose bounding rectangle is the one pixel at a point, without picture.
class TPixelCharacter : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    void GetBoundingRect(wxRect& out) override { out = wxRect(pixel.x, pixel.y, 1, 1); }
    wxPoint pixel;
};

TEST_F(CharacterTest, HitTestSendsThePointWhereTheOtherHitTestsDo)
{
    TPixelCharacter character(m_row, m_scene);
    m_row.SetInt(XmlId::CharacterMatrixId, 1, 0);
    for (const TInverseMatrixCase& c : InverseMatrixCases()) {
        SCOPED_TRACE(c.name);
        ScriptGraphicsValues().invMatrix1 = c.matrix;
        // The rectangle is the single pixel where the matrix should send the point. With the
        // second check one pixel further on, an error of one pixel in the mapping fails.
        character.pixel = c.to;
        EXPECT_TRUE(character.ContainsPoint(c.from));
        character.pixel = c.to + wxPoint(1, 1);
        EXPECT_FALSE(character.ContainsPoint(c.from));
    }
    ScriptGraphicsValues().invMatrix1.clear();
}

TEST_F(CharacterTest, AModelCharacterIsBoundedAndHitByItsModel)
{
    // Cache and renderer are locals of this test and go before the fixture does, hence the early
    // clean-up at its end.
    TFakeModelCache cache;
    TRecordingRenderer renderer;
    m_outfit.SetPath(XmlId::OutfitModel, u"hero.mdl", 0);
    // No frames, so the outfit's model has to supply the picture.
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270, 0);
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    ASSERT_TRUE(character.GetCurrentAnimation()->HasModelAnimation());
    character.Render(); // the model draws into its picture, which becomes the current one
    ASSERT_NE(character.GetCurrentAnimation()->GetCurrentPicture(), nullptr);
    // Set on the model after the first Render. The values are relative to the picture's visible
    // rectangle, whose corner is added in the expected bounds.
    cache.last->bounds = wxRect(90, 400, 20, 100);
    cache.last->opaque = wxPoint(100, 450);
    const wxRect visible = character.GetCurrentAnimation()->GetCurrentPicture()->GetVisibleRect();
    wxRect bounds;
    character.GetBoundingRect(bounds);
    EXPECT_EQ(bounds, wxRect(visible.x + 90, visible.y + 400, 20, 100)) << "the model's screen bounds";
    // Both probes lie inside the bounds, so the different results below come from the model's own
    // test and not from the rectangle.
    ASSERT_TRUE(bounds.Contains(wxPoint(100, 450)) && bounds.Contains(wxPoint(101, 450)));
    EXPECT_TRUE(character.ContainsPoint(wxPoint(100, 450)));
    EXPECT_EQ(cache.last->askedRect, visible);
    EXPECT_FALSE(character.ContainsPoint(wxPoint(101, 450))) << "a point off the model";
    // The model animations go back to the cache while it is installed.
    m_characters.characters.clear();
    m_objects.clear();
    DeleteAllAnimations();
}

/// Characters whose outfit is a skeleton file: walk plays "lift", talk "turn".
class SpineCharacterTest : public CharacterTest
{
  protected:
    // Writes the skeleton file into the temporary directory and names it both in the outfit's
    // model files and in each animation. Both animations come from one file, which is what lets
    // them share a skeleton.
    SpineCharacterTest()
    {
        const wxString path = FromUTF8(m_dir / "hero.json");
        std::ofstream(m_dir / "hero.json", std::ios::binary) << spinefixture::kSlots;
        m_outfit.SetPathList(XmlId::OutfitModelFiles, {TUTF8String(path.ToUTF8().c_str())}, 0);
        m_walk = AddSpineAnimation(XmlId::OutfitWalkAnimations, path, u"lift");
        m_talk = AddSpineAnimation(XmlId::OutfitTalkAnimations, path, u"turn");
    }
    ~SpineCharacterTest() override
    {
        // Characters and animations go before the cache is cleared, as they use the skeletons in
        // it. The base class does its own clean-up later, which would be too late for that.
        m_objects.clear();
        DeleteAllAnimations();
        TSpineCache::Instance().Clear();
    }
    TZorObjRef AddSpineAnimation(int field, const wxString& file, const char16_t* name)
    {
        // No frames: what is shown comes from the skeleton file alone.
        TZorObjRef animation = AddOutfitAnimation(field, 270, 0);
        animation.SetPath(XmlId::AnimationModelFile, file, 0);
        animation.SetString(XmlId::AnimationModelName, name, 0);
        return animation;
    }

    TTempDir m_dir;
    TZorObjRef m_walk;
    TZorObjRef m_talk;
};

// A skeleton's frame index never steps: without sliding its walk moves by the elapsed time.
TEST_F(SpineCharacterTest, ASkeletonWalkWithoutSlidingArrives)
{
    THCharacter& character = Make(m_row);
    character.ShowWalkAnimation();
    ASSERT_TRUE(character.HasSpineAnimation());
    // The reason for the first step of 6 below: an animation that cannot change frame may not be
    // waited for.
    EXPECT_FALSE(character.GetCurrentAnimation()->CanChangeFrame());
    EXPECT_EQ(WalkToTheDoorWithoutSliding(character), 6) << "20 ms at 300 px/s";
}

TEST_F(SpineCharacterTest, ATalkLayersOnAWalkAndBecomesTheMainAnimationWhenTheWalkStops)
{
    THCharacter& character = Make(m_row);
    character.ShowWalkAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    ASSERT_TRUE(character.HasSpineAnimation());
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), m_walk);

    character.ShowTalkAnimation();
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), m_walk) << "the walk goes on";
    ASSERT_EQ(character.GetAttachedAnimations().size(), 1u);
    // The talk does not replace the walk, it is attached to it. Both definitions count as active.
    EXPECT_EQ(character.GetAttachedAnimations()[0]->GetDataObject(), m_talk) << "the talk is layered";
    EXPECT_TRUE(IsAnimationActive(m_walk));
    EXPECT_TRUE(IsAnimationActive(m_talk));

    // Drawn as one skeleton: the walk's track with the talk's on top, at the character's place.
    m_clock.Advance(500);
    character.Render();
    TGAnimation* walk = character.GetCurrentAnimation();
    const spine::TBone* root = walk->GetSpineAnimation()->GetSkeleton(walk->GetSpineSlot())->GetRootBone();
    // Both values are read from one bone of the walk's skeleton, one moved and the other turned,
    // so the two tracks have reached the same skeleton.
    EXPECT_FLOAT_EQ(root->y, 4.0f);
    EXPECT_FLOAT_EQ(root->rotation, 20.0f);
    wxRect bounds;
    character.GetBoundingRect(bounds);
    EXPECT_EQ(bounds, walk->GetSpineBounds());
    EXPECT_GT(bounds.width, 0) << "the skeleton's bounds at the character";

    // The talk has been a layer of the walk until now. With the walk gone it has to move up to the
    // main animation instead of ending too.
    character.StopWalkAnimation();
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), m_talk) << "the talk is the main animation now";
    EXPECT_TRUE(character.GetAttachedAnimations().empty());
    EXPECT_FALSE(IsAnimationActive(m_walk));
    EXPECT_TRUE(IsAnimationActive(m_talk));
    // One more update and draw, to show that nothing still refers to the walk that was stopped.
    UpdateRunningAnimations();
    character.Render();
}

TEST_F(SpineCharacterTest, AStartedAnimationThatShowsNothingLeavesTheWalkAndItsLayersAlone)
{
    const TZorObjRef standing = AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    THCharacter& character = Make(m_row);
    character.ShowWalkAnimation();
    ASSERT_TRUE(character.HasSpineAnimation());
    ASSERT_EQ(character.GetCurrentAnimationDefinition(), m_walk);
    // A half-made animation of another outfit of the hero: no frames, no model.
    const TZorObjRef other = m_game.CreateObject(eOutfits, m_row, XmlId::CharacterOutfits);
    // The other outfit is one of this character's own, so starting its animation concerns the
    // character even though the outfit is not worn.
    const TZorObjRef empty = m_game.CreateObject(eAnimations, other, XmlId::OutfitCharacterAnimations);

    EXPECT_EQ(StartAnimation(empty, false), nullptr);
    // A start that shows nothing must not leave its kind behind in the list, or the character
    // would wait for the end of something that never ran.
    EXPECT_EQ(character.GetAnimationKinds(), std::vector<int>{eWalkAnim});
    EXPECT_TRUE(character.GetAttachedAnimations().empty());
    EXPECT_EQ(character.GetInt(XmlId::CharacterAnimState), eWalkAnim);

    m_clock.Advance(500);
    UpdateRunningAnimations();
    character.Render();
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), m_walk) << "the walk plays on";
    EXPECT_TRUE(IsAnimationActive(m_walk));

    character.StopWalkAnimation();
    // Once the walk stops, the usual change to the standing animation takes place, so the failed
    // start has left no trace in it.
    EXPECT_EQ(character.GetCurrentAnimationDefinition(), standing) << "the idle animation follows";
    EXPECT_EQ(character.GetAnimationKinds(), std::vector<int>{eStandingAnim});
    EXPECT_FALSE(IsAnimationActive(m_walk));
}

TEST_F(SpineCharacterTest, AGestureOnAWalkAndTalkIsItsOwnLayerAndStoppingAKindEndsOnlyItsLayer)
{
    const TZorObjRef gesture = AddSpineAnimation(XmlId::OutfitCharacterAnimations,
                                                 FromUTF8(m_dir / "hero.json"), u"swap");
    THCharacter& character = Make(m_row);
    character.ShowWalkAnimation();
    character.ShowTalkAnimation();
    ASSERT_TRUE(character.HasSpineAnimation());
    // Compares the kinds being played, the main animation's first, with the layers attached to it.
    // The layers are in the order of their start and leave out the walk, so there is one kind more
    // than there are layers.
    const auto expectLayers = [&](const std::vector<int>& kinds, const std::vector<TZorObjRef>& attached) {
        EXPECT_EQ(character.GetAnimationKinds(), kinds);
        ASSERT_EQ(character.GetAttachedAnimations().size(), attached.size());
        for (size_t i = 0; i < attached.size(); ++i)
            EXPECT_EQ(character.GetAttachedAnimations()[i]->GetDataObject(), attached[i]) << "layer " << i;
        EXPECT_EQ(character.GetCurrentAnimationDefinition(), m_walk) << "the walk goes on underneath";
    };
    // What an action part's animation start does for a character not playing a gesture yet.
    ASSERT_NE(character.ShowCharacterAnimation(gesture, eCharacterAnim, false), nullptr);
    expectLayers({eWalkAnim, eTalkAnim, eCharacterAnim}, {m_talk, gesture});

    // The gesture ends on its own: its kind leaves with it, the talk keeps its own.
    HideAnimation(gesture);
    // The kinds and the layers have to shrink together; a kind that stayed would keep the
    // character in a gesture that is over.
    expectLayers({eWalkAnim, eTalkAnim}, {m_talk});
    EXPECT_TRUE(IsAnimationActive(m_talk));

    // The speech ends during a gesture: the talk's layer goes, the gesture plays on over the walk.
    ASSERT_NE(character.ShowCharacterAnimation(gesture, eCharacterAnim, false), nullptr);
    character.StopTalkAnimation();
    // The layer in the middle goes and the gesture moves up to its place without being restarted.
    expectLayers({eWalkAnim, eCharacterAnim}, {gesture});
    EXPECT_FALSE(IsAnimationActive(m_talk));
    EXPECT_TRUE(IsAnimationActive(gesture));
}

/// Records the matrix switch at every sprite draw.
class TSwitchRecordingRenderer : public TRecordingRenderer
{
  public:
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        // Noted before the base class draws. After Render the switch has been put back, so this is
        // the moment at which its value can be seen.
        switchAtDraw.push_back(GetApplyMatrix1());
        TRecordingRenderer::DrawSprite(sprite, draw);
    }
    std::vector<bool> switchAtDraw;
};

TEST_F(CharacterTest, MatrixIdZeroTurnsTheMatrixSwitchOffWhileTheCharacterDraws)
{
    TSwitchRecordingRenderer renderer;
    AddOutfitAnimation(XmlId::OutfitStandingAnimations, 270);
    THCharacter& character = Make(m_row);
    character.ShowIdleAnimation();
    ASSERT_NE(character.GetCurrentAnimation(), nullptr);
    // An 8 x 8 texture gives each frame a sprite. Without it nothing would be drawn and no switch
    // value recorded.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
    for (TPictureIO* frame : character.GetCurrentAnimation()->GetFrames())
        ASSERT_TRUE(frame->CreateTextureFromPixels(pixels.data(), 8, 8, 4));
    ASSERT_NE(character.GetCurrentAnimation()->GetCurrentPicture(), nullptr);
    // The switch is on at the start. Ids 1 and 2 leave it on while the character draws, and id 0
    // turns it off for that one draw.
    for (const int matrixId : {1, 0, 2}) {
        m_row.SetInt(XmlId::CharacterMatrixId, matrixId, 0);
        character.Render();
        EXPECT_TRUE(renderer.GetApplyMatrix1()) << "restored after drawing " << matrixId;
    }
    renderer.SetApplyMatrix1(false);
    m_row.SetInt(XmlId::CharacterMatrixId, 0, 0);
    character.Render();
    EXPECT_FALSE(renderer.GetApplyMatrix1()) << "restored to what it was";
    // One value for each of the four renders: id 1 on, id 0 off, id 2 on, and then off because the
    // switch had been turned off before.
    EXPECT_EQ(renderer.switchAtDraw, (std::vector<bool>{true, false, true, false}));
    // The frames' textures belong to the renderer, a local of this test, so they go before it
    // does.
    m_characters.characters.clear();
    m_objects.clear();
    DeleteAllAnimations();
}

TEST_F(CharacterTest, CharacterWithoutPictureIsNeverHit)
{
    THCharacter& character = Make(m_row, wxPoint(0, 0));
    // Even the point the character stands on is no hit, as there is no picture to be hit.
    EXPECT_FALSE(character.ContainsPoint(wxPoint(0, 0)));
}

} // namespace

namespace
{

TEST_F(CharacterTest, ArrivalAtADestinationObjectTakesItsDirectionAndRunsTheInteractionForTheCurrentCharacter)
{
    TZorObjRef door = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
    door.SetPoint(XmlId::ObjectPosition, wxPoint(300, 480), 0);
    // The character walks to the object's position plus its offset: (300, 480) + (0, 20) = (300,
    // 500).
    door.SetPoint(XmlId::ObjectOffset, wxPoint(0, 20), 0);
    door.SetInt(XmlId::ObjectDirection, 90, 0);
    for (bool current : {false, true}) {
        TZorObjRef row = MakeRow(current ? "current" : "other");
        THCharacter& character = Make(row);
        m_characters.currentCharacter = current ? row : TZorObjRef();
        m_characters.actionText.executed.clear();
        row.AddLink(XmlId::CharacterDestinationObject, door, true);
        EXPECT_EQ(row.GetPoint(XmlId::CharacterDestination), wxPoint(300, 500));
        // 200 pixels at 150 per step of 500 ms take two steps.
        for (int i = 0; i < 10 && character.GetState() == kCharacterWalking; ++i) {
            m_clock.Advance(500);
            character.WalkStep();
        }
        EXPECT_EQ(character.GetPosition(), wxPoint(300, 500));
        EXPECT_EQ(row.GetInt(XmlId::CharacterDirection), 90);
        // The link is cleared on arrival, so the interaction cannot run again for the same walk.
        EXPECT_TRUE(row.GetLink(XmlId::CharacterDestinationObject).IsEmpty());
        // Both characters arrive and turn, but the interaction belongs to the current one.
        EXPECT_EQ(m_characters.actionText.executed.size(), current ? 1u : 0u);
        if (current) {
            EXPECT_EQ(m_characters.actionText.executed[0], door);
        }
    }
}

TEST_F(CharacterTest, ADestinationObjectAtTheIntEndsStopsThePlaceAtTheEnd)
{
    // A game or a script may put the object and its offset anywhere: the place the character is
    // sent to stops at the int range's end rather than wrapping to the far side.
    struct TCase {
        wxPoint position;
        wxPoint offset;
        wxPoint destination;
    } cases[] = {
        {{INT_MAX, 480}, {1, 20}, {INT_MAX, 500}},
        {{INT_MIN, INT_MIN}, {-5, 3}, {INT_MIN, INT_MIN + 3}},
        {{300, INT_MAX}, {-10, INT_MAX}, {290, INT_MAX}},
        {{INT_MIN, 40}, {INT_MIN, INT_MIN}, {INT_MIN, INT_MIN + 40}},
    };
    // Each coordinate is limited by itself: INT_MAX + 1 stays INT_MAX while 480 + 20 is an
    // ordinary 500, and INT_MIN + 3 needs no limit at all.
    for (const TCase& c : cases) {
        TZorObjRef door = m_game.CreateObject(eObjects, m_scene, XmlId::SceneObjects);
        door.SetPoint(XmlId::ObjectPosition, c.position, 0);
        door.SetPoint(XmlId::ObjectOffset, c.offset, 0);
        TZorObjRef row = MakeRow("sent");
        Make(row);
        // Put back for each case, so that the point read below was recorded by this one.
        SetLastUnreachableDestination(wxPoint(-1, -1));
        row.AddLink(XmlId::CharacterDestinationObject, door, true);
        // Every such place lies outside the way system: the character stays and records it.
        EXPECT_EQ(GetLastUnreachableDestination(), c.destination)
            << c.position.x << "," << c.position.y << " + " << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(row.GetPoint(XmlId::CharacterDestination), wxPoint(100, 500));
    }
}

TEST_F(CharacterTest, WalkingSoundBalanceFollowsThePositionInTheView)
{
    TFakeSound sound;
    SetSoundInterface(&sound);
    m_characters.width = 400;
    m_characters.scroll = wxPoint(100, 0);
    m_row.SetPath(XmlId::CharacterWalkingSound, u"steps.ogg", 0);
    struct Case {
        int x;
        int width;
        float balance;
    };
    // The balance runs from -1 at the view's left edge to 1 at its right edge. With the view at
    // 100 and 400 wide, x = 300 is the middle and gives 0, while x = 900 lies past the right edge
    // and stays at 1. A width of 0 gives the middle instead of a division by zero.
    for (const Case& c : {Case{100, 400, -1.0f}, Case{300, 400, 0.0f}, Case{500, 400, 1.0f},
                          Case{900, 400, 1.0f}, Case{300, 0, 0.0f}}) {
        m_characters.width = c.width;
        THCharacter character(m_row, m_scene);
        character.Reload();
        character.SetToScene(m_scene, wxPoint(c.x, 500), 270);
        character.UpdateSize();
        const size_t before = sound.m_played.size();
        // Straight down, so that x, and with it the balance, does not change during the walk.
        m_row.SetPoint(XmlId::CharacterDestination, wxPoint(c.x, 800), 0);
        ASSERT_TRUE(character.IsWalkSoundPlaying());
        ASSERT_EQ(sound.m_played.size(), before + 1);
        EXPECT_TRUE(sound.m_played.back().m_bLoop);
        EXPECT_FLOAT_EQ(sound.Item(static_cast<int>(sound.Count()) - 1)->m_fBalance, c.balance) << c.x;
        // The sound is a loop and would play on, so stopping the walk has to end it.
        character.StopWalking(true);
        EXPECT_FALSE(character.IsWalkSoundPlaying());
    }
    // The fake sound is a local of this test; the process-wide interface must not keep pointing at
    // it.
    SetSoundInterface(nullptr);
}

TEST_F(CharacterTest, NewSpeedEmptiesTheWalkSteps)
{
    const TZorObjRef walk = AddOutfitAnimation(XmlId::OutfitWalkAnimations, 0);
    // Steps as an earlier walk would have left them. They fit the old speed, so a new one makes
    // them useless.
    walk.SetFloats(XmlId::AnimationWalkSteps, {5.0f, 6.0f}, 0);
    // The character is needed although it is not used: it listens to its outfit, and its reaction
    // empties the steps.
    THCharacter& character = Make(m_row);
    (void)character;
    m_outfit.SetInt(XmlId::OutfitCharacterSpeed, 120, 0);
    EXPECT_EQ(walk.GetListCount(XmlId::AnimationWalkSteps), 0);
}

// However its outfit changes (its field, an action part, a savegame load, a change after a
// load), the character listens to the outfit it wears and to no other: a new speed of the worn
// outfit empties its walk steps, one of an outfit worn before changes nothing, and none reaches
// the character once it is gone.
TEST_F(CharacterTest, TheCharacterListensToTheOutfitItWearsAfterEveryChange)
{
    // An outfit of the character with one walk animation that has walk steps.
    const auto outfitWithSteps = [this](const char* name) {
        // Made as one of the character's own outfits. Its standing animations are removed, which
        // leaves a single walk animation to look at.
        TZorObjRef outfit = m_game.CreateObject(eOutfits, m_row, XmlId::CharacterOutfits);
        outfit.SetName(TUTF8String(name));
        outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        TZorObjRef walk = m_game.CreateObject(eAnimations, outfit, XmlId::OutfitWalkAnimations);
        SetTestFrames(walk, 2, 100, 0);
        return outfit;
    };
    const auto walkOf = [](const TZorObjRef& outfit) {
        TZorObjList walks;
        outfit.GetLinks(XmlId::OutfitWalkAnimations, 0, walks);
        return walks.empty() ? TZorObjRef() : TZorObjRef(walks[0]);
    };
    // The notified way: writing the field tells the character at once.
    const auto byField = [this](THCharacter&, const TZorObjRef& outfit) {
        m_row.AddLink(XmlId::CharacterCurrentOutfit, outfit, true);
    };
    // The way a game's action does it, run on the test game.
    const auto byActionPart = [this](THCharacter&, const TZorObjRef& outfit) {
        Start(MakeAction("dress", {TPartSpec(ActionCommand::CHANGE_OUTFIT, 0, 0, 0, outfit)}));
    };
    // A load writes the row without notification, then brings the character up to it.
    const auto byLoad = [this](THCharacter& character, const TZorObjRef& outfit) {
        m_row.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
        character.Update();
    };
    using TChange = std::function<void(THCharacter&, const TZorObjRef&)>;
    struct TCase {
        const char* way;
        std::vector<TChange> changes; ///< each to a new outfit
    };
    // The cases with two changes matter most: a load that did not move the listening would show
    // only at the change after it.
    const TCase cases[] = {
        {"its field", {byField}},
        {"an action part", {byActionPart}},
        {"a savegame load", {byLoad}},
        {"its field after a load", {byLoad, byField}},
        {"an action part after a load", {byLoad, byActionPart}},
        {"two loads", {byLoad, byLoad}},
    };
    for (const TCase& c : cases) {
        std::vector<TZorObjRef> outfits{outfitWithSteps("first")};
        // The first outfit is in the row before the character exists, so Reload is what makes it
        // listen.
        m_row.AddLink(XmlId::CharacterCurrentOutfit, outfits[0], false);
        auto character = std::make_unique<THCharacter>(m_row, m_scene);
        m_characters.characters.push_back(character.get());
        character->Reload();
        for (const TChange& change : c.changes) {
            outfits.push_back(outfitWithSteps("next"));
            change(*character, outfits.back());
        }
        const TZorObjRef worn = outfits.back();
        EXPECT_TRUE(character->GetListenedOutfit() == worn) << c.way;
        for (const TZorObjRef& before : outfits) {
            // Refilled before each speed change, so that every outfit starts from two steps. They
            // stay 2 for an outfit worn before and drop to 0 for the worn one.
            walkOf(worn).SetFloats(XmlId::AnimationWalkSteps, {5.0f, 6.0f}, 0);
            before.SetInt(XmlId::OutfitCharacterSpeed, 200, 0);
            EXPECT_EQ(walkOf(worn).GetListCount(XmlId::AnimationWalkSteps), before == worn ? 0 : 2)
                << c.way << ": a new speed of the "
                << (before == worn ? "worn outfit" : "outfit worn before");
        }
        m_characters.characters.clear();
        // Destroyed here, while the outfits live on, to see whether one of them still calls it.
        character.reset();
        for (const TZorObjRef& outfit : outfits) {
            walkOf(outfit).SetFloats(XmlId::AnimationWalkSteps, {5.0f}, 0);
            // 100 differs from the speeds set before, so each outfit really changes. The single
            // step must survive, as there is no listener left to empty it.
            outfit.SetInt(XmlId::OutfitCharacterSpeed, 100, 0);
            EXPECT_EQ(walkOf(outfit).GetListCount(XmlId::AnimationWalkSteps), 1)
                << c.way << ": nothing listens";
        }
    }
}

} // namespace

namespace
{

// Stands in for an interface on the screen and keeps just the number of items it was last given.
class TFakeInterface : public TGInterface
{
  public:
    explicit TFakeInterface(const TZorObjRef& row) : TGInterface(row) {}
    void SetItems(const TZorObjList& items) override { shownItems = items.size(); }
    size_t shownItems = 0;
};

TEST_F(CharacterTest, InterfacesOfTheCurrentCharacterFollowTheRow)
{
    class TInterfaceControl : public TCharacterGameControl
    {
      public:
        using TCharacterGameControl::TCharacterGameControl;
        // The character finds the run-time object for a row by looking through this list.
        std::vector<TGInterface*> GetInterfaces() const override { return interfaces; }
        // This call and the next are noted by name, so their order can be checked.
        void RefreshShownInterfaces() override { calls.push_back("RefreshShownInterfaces"); }
        void UpdateInterfacePositions(bool, TGInterface*) override { calls.push_back("UpdateInterfacePositions"); }
        std::vector<TGInterface*> interfaces;
    };
    TInterfaceControl control(&m_game);
    TZorObjRef inventoryRow = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
    TZorObjRef verbsRow = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
    TZorObjRef unknownRow = m_game.CreateObject(eInterfaces, TZorObjRef(), -1);
    TFakeInterface inventory(inventoryRow);
    TFakeInterface verbs(verbsRow);
    control.interfaces = {&verbs, &inventory};
    THCharacter character(m_row, m_scene);
    // Link lists notify when written whole.
    auto setList = [&](int field, std::initializer_list<TZorObjRef> rows) {
        TZorObjList list;
        for (const TZorObjRef& row : rows)
            list.AddRef(row);
        m_row.SetLinks(field, list, true);
    };
    // The character is not the current one yet, so the written list must not change what it shows.
    setList(XmlId::CharacterInterfaces, {inventoryRow});
    EXPECT_TRUE(character.GetInterfaces().empty()) << "only the current character follows the list";
    control.currentCharacter = m_row;
    // The same field once the character is current. The second row has no object in the control's
    // list and is left out without disturbing the first.
    setList(XmlId::CharacterInterfaces, {inventoryRow, unknownRow});
    ASSERT_EQ(character.GetInterfaces().size(), 1u) << "an interface without run-time object is skipped";
    EXPECT_EQ(character.GetInterfaces()[0], &inventory);
    // The shown interfaces are refreshed before their positions are computed. There is one pair of
    // calls, so the write made before the character was current caused none.
    EXPECT_EQ(control.calls,
              (std::vector<std::string>{"RefreshShownInterfaces", "UpdateInterfacePositions"}));

    TZorObjRef key = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    // Items go to the interfaces of the character's own list. The verbs interface exists in the
    // control but is not in that list, and so it receives nothing.
    setList(XmlId::CharacterItems, {key});
    EXPECT_EQ(inventory.shownItems, 1u);
    EXPECT_EQ(verbs.shownItems, 0u);
}

} // namespace
