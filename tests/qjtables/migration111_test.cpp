// Migration steps 111 to 114: standing animations built from the walk animations' standing
// sprites, the last frame's offset turned into a MOVE_ANIMATION part, the replay mode and
// centres of animations, and interface classes with character interfaces moved into the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "baselib/sprite.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/migrationSteps111to173.h"
#include "qjtables/oldgame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

// The position stays at the origin unless a caller gives one. A last frame at the origin has no
// offset to carry over, so coordinates matter only to the tests of the last frame's offset.
TSprite Picture(const char16_t* path, int x = 0, int y = 0)
{
    TSprite sprite{wxString(path)};
    sprite.SetPosition(wxPoint(x, y), 0.0f);
    return sprite;
}

// Returns a std::string so that EXPECT_EQ compares the characters; two plain char pointers would
// be compared by address.
std::string PathOf(const TSprite& sprite)
{
    return sprite.GetPathData().c_str();
}

// ---------------------------------------------------------------------------
// Step 111, outfits

class Step111Outfits : public ::testing::Test
{
  protected:
    // Builds the chain of owners a walk animation needs: the game's main row, a character, its
    // outfit. The tests then add walk animations to m_outfit, run the steps and read the outfit's
    // lists again.
    Step111Outfits()
    {
        const TZorObjRef character = m_game.Create(eCharacters, m_game.Main(), XmlId::GameCharacterLinks, "Hero");
        m_outfit = m_game.Create(eOutfits, character, XmlId::CharacterOutfits, "Casual");
    }

    /// A walk animation of the outfit; standing may be null; with frames it has one sprite.
    TZorObjRef Walk(const char* name, int direction, const char16_t* standing, bool withFrames = true)
    {
        const TZorObjRef walk = m_game.Create(eAnimations, m_outfit, XmlId::OutfitWalkAnimations, name);
        // The direction is the key of the step: a standing animation takes it over, also as its
        // order, and an outfit that already has a standing animation in that direction gets no
        // second one.
        walk.SetInt(XmlId::AnimationDirection, direction, 2);
        // Differs from (0, 0), so a standing animation whose centre was not taken over from the
        // walk animation shows up.
        walk.SetPoint(XmlId::AnimationCenter, wxPoint(4, 5), 2);
        // With null the field is left unset, which is how a test says that the walk animation has
        // no standing picture to convert.
        if (standing)
            walk.SetSprite(XmlId::AnimationStandingSprite, Picture(standing), 2);
        // One frame is enough to keep a walk animation without a mirror from being deleted as
        // empty. Its picture differs from the standing ones, so a mix-up of the two is seen.
        if (withFrames)
            walk.SetSprites(XmlId::AnimationSprites, {Picture(u"walk.png")}, 2);
        return walk;
    }

    // Searches the outfit's standing animations for the direction and returns the first match, or
    // an empty reference if there is none. A second animation in the same direction would stay
    // unnoticed here, so the tests check StandingCount() as well.
    TZorObjRef Standing(int direction) const
    {
        for (TGloamcrestObject* object : LinksOf(m_outfit, XmlId::OutfitStandingAnimations)) {
            const TZorObjRef standing(object);
            if (standing.GetInt(XmlId::AnimationDirection) == direction)
                return standing;
        }
        return TZorObjRef();
    }

    size_t StandingCount() const { return LinksOf(m_outfit, XmlId::OutfitStandingAnimations).size(); }

    // Version 110 makes step 111 the first to run. Being declared before m_outfit, the game is
    // constructed first and destroyed last, so the row reference does not outlive it.
    TOldGame m_game{110};
    TZorObjRef m_outfit;
};

// Two of the three walk animations have a standing sprite. WalkLeft has neither a sprite nor a
// mirror, so it adds nothing and the count is 2, not 3.
TEST_F(Step111Outfits, StandingSpritesBecomeStandingAnimations)
{
    Walk("WalkRight", 0, u"stand_right.png");
    Walk("WalkUp", 90, u"stand_up.png");
    Walk("WalkLeft", 180, nullptr);

    // Steps 112 to 114 run in the same call, so the checks below see the state after all four
    // steps, not the one right after step 111.
    m_game.Run111To114();

    ASSERT_EQ(StandingCount(), 2u);
    const struct {
        int direction;
        const char* name;
        const char* picture;
    } expected[] = {{0, "WalkRight", "stand_right.png"}, {90, "WalkUp", "stand_up.png"}};
    for (const auto& e : expected) {
        const TZorObjRef standing = Standing(e.direction);
        ASSERT_FALSE(standing.IsEmpty()) << e.direction;
        // The order equals the direction: the animation for 90 gets order 90, so the list sorts by
        // direction whatever the order in which the rows were made.
        EXPECT_EQ(standing.GetOrder(), e.direction);
        EXPECT_EQ(NameOf(standing), e.name);
        std::vector<TSprite> sprites;
        // The return value is the number of sprites. The fatal check on it also protects the
        // access to sprites[0] below.
        ASSERT_EQ(standing.GetSprites(XmlId::AnimationSprites, sprites), 1);
        EXPECT_EQ(PathOf(sprites[0]), e.picture);
        // The centre copied by step 111 has to survive step 113 too, which clears the centres of
        // animations that belong to neither an outfit nor a cursor.
        EXPECT_EQ(standing.GetPoint(XmlId::AnimationCenter), wxPoint(4, 5));
        // Zero loops means endless, so the single standing picture stays up.
        EXPECT_EQ(standing.GetInt(XmlId::AnimationNumberOfLoops), 0);
        EXPECT_TRUE(standing.GetLink(XmlId::AnimationMirror).IsEmpty());
    }
}

// Direction 0 is already taken when the walk animation with the same direction comes up. The count
// of 1 shows that no row was added, and the comparison with present that the old row was not
// replaced by a new one.
TEST_F(Step111Outfits, ExistingStandingDirectionIsKept)
{
    const TZorObjRef present =
        m_game.Create(eAnimations, m_outfit, XmlId::OutfitStandingAnimations, "StandRightOld");
    present.SetInt(XmlId::AnimationDirection, 0, 2);
    Walk("WalkRight", 0, u"stand_right.png");

    m_game.Run111To114();

    ASSERT_EQ(StandingCount(), 1u);
    EXPECT_EQ(Standing(0), present);
}

// Needs two passes: standing animations are first made from sprites, then the mirrored ones are
// linked to them. WalkLeft has no sprite at all, so its standing animation can only come from the
// second pass.
TEST_F(Step111Outfits, MirroredWalkGetsMirroredStanding)
{
    const TZorObjRef right = Walk("WalkRight", 0, u"stand_right.png");
    const TZorObjRef left = Walk("WalkLeft", 180, nullptr, false);
    left.AddLink(XmlId::AnimationMirror, right, false);

    m_game.Run111To114();

    ASSERT_EQ(StandingCount(), 2u);
    const TZorObjRef standingRight = Standing(0);
    const TZorObjRef standingLeft = Standing(180);
    ASSERT_FALSE(standingLeft.IsEmpty());
    // The link goes to the standing animation of the mirrored walk, not to the walk animation
    // itself. WalkLeft mirrors WalkRight, so the row for 180 mirrors the row for 0.
    EXPECT_EQ(standingLeft.GetLink(XmlId::AnimationMirror), standingRight);
    EXPECT_EQ(standingLeft.GetOrder(), 180);
    EXPECT_EQ(NameOf(standingLeft), "WalkLeft");
    // The mirror link takes the place of pictures, so the list of sprites stays empty.
    EXPECT_EQ(standingLeft.GetListCount(XmlId::AnimationSprites), 0);
    // A mirrored walk animation needs no frames of its own and stays.
    EXPECT_FALSE(left.IsEmpty());
}

// Combines both rules: the walk animation is mirrored, but its direction 180 is already present.
// The 2 rows are the new one for direction 0 and the old one for 180.
TEST_F(Step111Outfits, MirroredWalkWithStandingPresentCreatesNothing)
{
    const TZorObjRef right = Walk("WalkRight", 0, u"stand_right.png");
    const TZorObjRef left = Walk("WalkLeft", 180, nullptr);
    left.AddLink(XmlId::AnimationMirror, right, false);
    const TZorObjRef present = m_game.Create(eAnimations, m_outfit, XmlId::OutfitStandingAnimations, "StandLeft");
    present.SetInt(XmlId::AnimationDirection, 180, 2);

    m_game.Run111To114();

    ASSERT_EQ(StandingCount(), 2u);
    EXPECT_EQ(Standing(180), present);
}

// Both walk animations have a standing sprite, yet the mirror link alone keeps them out of the
// first pass. The second pass then finds no standing animation to link to, on either side.
TEST_F(Step111Outfits, MirrorWithoutCandidateReportsAssertion)
{
    // Each mirrors the other, so the first pass makes no standing animation to mirror.
    const TZorObjRef right = Walk("WalkRight", 0, u"stand_right.png");
    const TZorObjRef left = Walk("WalkLeft", 180, u"stand_left.png");
    right.AddLink(XmlId::AnimationMirror, left, false);
    left.AddLink(XmlId::AnimationMirror, right, false);

    // Has to exist before the run, since it collects what is logged while it lives.
    TLogCapture log;
    m_game.Run111To114();

    // The failed assertion is logged and the run goes on, but no standing animation without a
    // mirror target is left behind.
    EXPECT_EQ(StandingCount(), 0u);
    // The text holds the condition as written in the migration step, variable name included, so
    // renaming that variable breaks this check.
    EXPECT_TRUE(log.Contains("assert failed: !mirroredStandingAnim.IsEmpty()"));
}

// The three rows cover the rule for deletion: right has frames and stays, empty has neither frames
// nor a mirror and goes, mirrored has no frames but stays because of its mirror.
TEST_F(Step111Outfits, EmptyWalkAnimationsWithoutMirrorAreDeleted)
{
    const TZorObjRef right = Walk("WalkRight", 0, nullptr);
    const TZorObjRef empty = Walk("Empty", 90, nullptr, false);
    const TZorObjRef mirrored = Walk("Mirrored", 180, nullptr, false);
    mirrored.AddLink(XmlId::AnimationMirror, right, false);
    // Read while the row still exists; after the run the number is what is left to look it up by.
    const int emptyNumber = empty.GetId().GetNumber();

    m_game.Run111To114();

    EXPECT_TRUE(m_game.Row(eAnimations, emptyNumber).IsEmpty());
    const TZorObjList walks = LinksOf(m_outfit, XmlId::OutfitWalkAnimations);
    // The deleted row has to leave the outfit's list as well, and the two that stay keep their
    // places in it.
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(TZorObjRef(walks[0]), right);
    EXPECT_EQ(TZorObjRef(walks[1]), mirrored);
}

// ---------------------------------------------------------------------------
// Step 111, the last frame's offset

enum eOwnerKind { eSceneObject, eButton, eItem, eOutfit };

// One row of the table below. The position serves twice: it is set on the last frame, and its x
// and y are expected again as arguments of the new part if expectMove is true.
struct TLastFrameCase {
    const char* label;
    eOwnerKind owner;
    int loops;
    bool resetPosition;
    wxPoint lastPosition;
    bool expectMove;
};

// The fixture holds no game; each case builds its own in the test body, because the owner of the
// animation differs from case to case.
class Step111LastFrame : public ::testing::TestWithParam<TLastFrameCase>
{
};

// Makes the rows from the game's main row down to the animation and returns the animation. What
// the kinds differ in is the place of the animation in the tree of rows, which decides whether
// step 111 carries the offset over.
TZorObjRef AnimationOwnedBy(TOldGame& game, eOwnerKind kind)
{
    const TZorObjRef main = game.Main();
    switch (kind) {
    case eSceneObject: {
        const TZorObjRef scene = game.Create(eScenes, main, XmlId::GameSceneLinks, "Hall");
        const TZorObjRef object = game.Create(eObjects, scene, XmlId::SceneObjects, "Lamp");
        return game.Create(eAnimations, object, XmlId::ObjectAnimation, "Flicker");
    }
    case eButton: {
        // The interface belongs to the game and not to a character. Step 114 replaces characters'
        // interfaces by copies and deletes the originals with their buttons, and the tests go on
        // using this very animation after the run.
        const TZorObjRef interfaceRow = game.Create(eInterfaces, main, XmlId::GameInterfaces, "Bar");
        const TZorObjRef button = game.Create(eButtons, interfaceRow, XmlId::InterfaceButtons, "Look");
        return game.Create(eAnimations, button, XmlId::ButtonAnimation, "Glow");
    }
    case eItem: {
        // An item is a row of the same table as a scene object and holds its animation in the same
        // field. The two can be told apart only by where the object itself hangs: in the game's
        // items or in a scene.
        const TZorObjRef item = game.Create(eObjects, main, XmlId::GameItems, "Key");
        return game.Create(eAnimations, item, XmlId::ObjectAnimation, "Spin");
    }
    case eOutfit: {
        const TZorObjRef character = game.Create(eCharacters, main, XmlId::GameCharacterLinks, "Hero");
        const TZorObjRef outfit = game.Create(eOutfits, character, XmlId::CharacterOutfits, "Casual");
        // A talk animation, so the conversion and deletion of walk animations in the same step do
        // not touch it.
        return game.Create(eAnimations, outfit, XmlId::OutfitTalkAnimations, "Talk");
    }
    }
    // Each of the four kinds returns above, so this is reached only with a value outside the
    // enumeration.
    return TZorObjRef();
}

/// An endless animation owned as kind says whose last of two frames sits at (5, -3).
TZorObjRef AnimationMovedAtItsEnd(TOldGame& game, eOwnerKind kind)
{
    const TZorObjRef animation = AnimationOwnedBy(game, kind);
    animation.SetInt(XmlId::AnimationNumberOfLoops, 0, 2);
    // With two frames the last index is 1. Its offset (5, -3), the endless loop and a position
    // that is not reset are what makes step 111 add a part.
    animation.SetSprites(XmlId::AnimationSprites, {Picture(u"a.png"), Picture(u"b.png", 5, -3)}, 2);
    return animation;
}

TEST_P(Step111LastFrame, MoveAnimationPartOnlyWhereTheOffsetApplied)
{
    const TLastFrameCase& c = GetParam();
    TOldGame game(110);
    const TZorObjRef animation = AnimationOwnedBy(game, c.owner);
    animation.SetInt(XmlId::AnimationNumberOfLoops, c.loops, 2);
    animation.SetBool(XmlId::AnimationResetPosition, c.resetPosition, 2);
    // The first two frames have offsets of their own, (1, 1) and (2, 2), so taking the offset from
    // a wrong frame would give wrong arguments. They also show that frames before the last do not
    // bring about a part.
    animation.SetSprites(XmlId::AnimationSprites,
                         {Picture(u"a.png", 1, 1), Picture(u"b.png", 2, 2),
                          Picture(u"c.png", c.lastPosition.x, c.lastPosition.y)},
                         2);

    game.Run111To114();

    const TZorObjList frames = LinksOf(animation, XmlId::AnimationPropertyFrames);
    if (!c.expectMove) {
        // Not even an empty frame row may be left behind where there is no offset to carry over.
        EXPECT_TRUE(frames.empty());
        return;
    }
    ASSERT_EQ(frames.size(), 1u);
    const TZorObjRef frame(frames[0]);
    // Frames count from 0, so the last of the three has index 2.
    EXPECT_EQ(frame.GetInt(XmlId::AnimationFrameIndex), 2);
    const TZorObjRef action = frame.GetLink(XmlId::AnimationFrameAction);
    // With true the parts come sorted by their order, as the case "out of list order" further down
    // relies on.
    const TZorObjList parts = LinksOf(action, XmlId::ActionActionParts, true);
    ASSERT_EQ(parts.size(), 1u);
    const TZorObjRef part(parts[0]);
    // Command 152 is the new MOVE_ANIMATION part. Its int takes x and its first alternative int
    // takes y, so (5, -3) arrives as 5 and -3; the last argument is 1 whatever the offset.
    EXPECT_EQ(part.GetInt(XmlId::ActionPartCommand), 152);
    EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), c.lastPosition.x);
    EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt), c.lastPosition.y);
    EXPECT_EQ(part.GetInt(XmlId::ActionPartAltInt2), 1);
}

// The fields are filled by position, in the order of TLastFrameCase. OnlyX shows that one
// coordinate other than 0 is enough. AtOrigin, PlaysOnce, Item and Outfit each differ from the
// SceneObject row in a single setting, so a failure points to the rule that broke.
const TLastFrameCase kLastFrameCases[] = {
    {"SceneObject", eSceneObject, 0, false, {5, -3}, true},
    {"Button", eButton, 3, false, {5, -3}, true},
    {"AtOrigin", eSceneObject, 0, false, {0, 0}, false},
    {"OnlyX", eSceneObject, 0, false, {7, 0}, true},
    {"PlaysOnce", eSceneObject, 1, false, {5, -3}, false},
    {"ResetsPosition", eButton, 0, true, {5, -3}, false},
    {"Item", eItem, 0, false, {5, -3}, false},
    {"Outfit", eOutfit, 0, false, {5, -3}, false},
};

// The label becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, so new labels must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, Step111LastFrame, ::testing::ValuesIn(kLastFrameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Step111LastFrameRows, ExistingFrameRowAndActionAreReusedAndPartGoesFirst)
{
    TOldGame game(110);
    const TZorObjRef animation = AnimationMovedAtItsEnd(game, eSceneObject);
    // A row for index 0 listed first: the step has to find the last frame's row by its index, not
    // by taking the first row it meets.
    const TZorObjRef otherFrame = game.Create(eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
    otherFrame.SetInt(XmlId::AnimationFrameIndex, 0, 2);
    const TZorObjRef lastFrame = game.Create(eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
    lastFrame.SetInt(XmlId::AnimationFrameIndex, 1, 2);
    const TZorObjRef action = game.Create(eActions, lastFrame, XmlId::AnimationFrameAction, "Clank");
    const TZorObjRef first = game.Create(eActionParts, action, XmlId::ActionActionParts);
    // The commands 24 and 23 only tell the two parts apart from each other and from the new one.
    first.SetInt(XmlId::ActionPartCommand, 24, 2);
    const TZorObjRef second = game.Create(eActionParts, action, XmlId::ActionActionParts);
    second.SetInt(XmlId::ActionPartCommand, 23, 2);

    game.Run111To114();

    // Still two rows: the one with index 1 was used again and no second row was made for it.
    EXPECT_EQ(LinksOf(animation, XmlId::AnimationPropertyFrames).size(), 2u);
    EXPECT_EQ(lastFrame.GetLink(XmlId::AnimationFrameAction), action);
    const TZorObjList parts = LinksOf(action, XmlId::ActionActionParts, true);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(TZorObjRef(parts[0]).GetInt(XmlId::ActionPartCommand), 152);
    EXPECT_EQ(TZorObjRef(parts[1]), first);
    EXPECT_EQ(TZorObjRef(parts[2]), second);
}

// The new part goes before the parts already there whatever their orders: equal ones, ones out
// of list order, ones at the lowest order there is. The others keep their order among
// themselves and nothing is logged.
TEST(Step111LastFrameRows, ThePartGoesFirstWhateverTheOrdersOfTheOthers)
{
    constexpr int kLowest = -0x800000;
    struct TCase {
        const char* label;
        int firstOrder;  // of the part with command 24, listed first
        int secondOrder; // of the part with command 23
        const char* expected;
    };
    // The last three cases leave little or no room below. With both parts at kLowest no order in
    // front of them exists, so the new part can come first only if they are moved up, and they
    // must not change places while that happens.
    const TCase cases[] = {
        {"apart", 1, 2, "152 24 23"},
        {"equal", 5, 5, "152 24 23"},
        {"out of list order", 7, 3, "152 23 24"},
        {"one at the lowest order", kLowest, 4, "152 24 23"},
        {"equal at the lowest order", kLowest, kLowest, "152 24 23"},
        {"equal next to the lowest", kLowest + 1, kLowest + 1, "152 24 23"},
    };
    for (const TCase& c : cases) {
        TOldGame game(110);
        const TZorObjRef animation = AnimationMovedAtItsEnd(game, eSceneObject);
        const TZorObjRef frame = game.Create(eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
        frame.SetInt(XmlId::AnimationFrameIndex, 1, 2);
        const TZorObjRef action = game.Create(eActions, frame, XmlId::AnimationFrameAction, "Clank");
        // The pair with command 24 comes first and so is listed first. For {7, 3} the orders then
        // contradict the list, and the sorted result is 23 before 24.
        for (const auto& [command, order] : {std::pair{24, c.firstOrder}, std::pair{23, c.secondOrder}}) {
            const TZorObjRef part = game.Create(eActionParts, action, XmlId::ActionActionParts);
            part.SetInt(XmlId::ActionPartCommand, command, 2);
            part.GetPtr()->SetOrder(order);
        }

        // Captures from the level of errors up and must be there before the run, so an order out
        // of range that gets reported would fail the case.
        TLogCapture log(eLogError);
        game.Run111To114();

        // Collects the commands into one string such as "152 23 24", so that a failure shows the
        // whole sequence at once.
        std::string commands;
        std::vector<int> orders;
        for (TGloamcrestObject* object : LinksOf(action, XmlId::ActionActionParts, true)) {
            commands += (commands.empty() ? "" : " ") +
                        std::to_string(TZorObjRef(object).GetInt(XmlId::ActionPartCommand));
            orders.push_back(object->GetOrder());
        }
        EXPECT_EQ(commands, c.expected) << c.label;
        ASSERT_EQ(orders.size(), 3u) << c.label;
        // Strictly less, because with equal orders the new part would be first only through its
        // place in the list. The other two may share an order, as they did before the run, hence
        // the weaker check after this one.
        EXPECT_LT(orders[0], orders[1]) << c.label << ": the new part comes first by its order alone";
        EXPECT_LE(orders[1], orders[2]) << c.label;
        EXPECT_EQ(log.Texts(), std::vector<std::string>{}) << c.label;
    }
}

// A frame row exists for index 0 only, so one is added for index 1 after it. The old row gets no
// action, which shows that the part was not hung on the wrong frame.
TEST(Step111LastFrameRows, FrameRowIsCreatedForTheLastIndex)
{
    TOldGame game(110);
    const TZorObjRef animation = AnimationMovedAtItsEnd(game, eButton);
    const TZorObjRef otherFrame = game.Create(eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
    otherFrame.SetInt(XmlId::AnimationFrameIndex, 0, 2);

    game.Run111To114();

    const TZorObjList frames = LinksOf(animation, XmlId::AnimationPropertyFrames);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(TZorObjRef(frames[1]).GetInt(XmlId::AnimationFrameIndex), 1);
    EXPECT_TRUE(otherFrame.GetLink(XmlId::AnimationFrameAction).IsEmpty());
}

TEST(Step111Game, UnknownActionTextModeBecomesNone)
{
    // Each pair is the value before and the value expected after: 0, 1 and 2 are kept, whatever is
    // above or below that range becomes 0.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {17, 0}};
    for (const auto& c : cases) {
        TOldGame game(110);
        game.Main().SetInt(XmlId::GameDrawActionText, c[0], 2);
        game.Run111To114();
        EXPECT_EQ(game.Main().GetInt(XmlId::GameDrawActionText), c[1]) << c[0];
    }
}

// The value 5 lies outside 0 to 2, so step 111 would turn it into 0. That it stays shows that the
// version of the game decides which steps run.
TEST(Step111Game, NotRunForVersion111)
{
    TOldGame game(111);
    game.Main().SetInt(XmlId::GameDrawActionText, 5, 2);
    game.Run111To114();
    EXPECT_EQ(game.Main().GetInt(XmlId::GameDrawActionText), 5);
}

// ---------------------------------------------------------------------------
// Steps 112 and 113

TEST(Step112, ReplayModeFromTheOldFlags)
{
    const struct {
        bool random;
        bool opposite;
        // The random flag wins: with both flags set the result is 2, the same as for random alone.
        int replay;
    } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 2}};
    // Starts at version 111, so step 112 is the first to run.
    TOldGame game(111);
    std::vector<TZorObjRef> animations;
    for (const auto& c : cases) {
        const TZorObjRef animation = game.Create(eAnimations, TZorObjRef(), -1);
        animation.SetBool(XmlId::AnimationRandomOrder, c.random, 2);
        animation.SetBool(XmlId::AnimationOppositeDirection, c.opposite, 2);
        // No case expects 9, so even the result 0 has to be written by the step and cannot be a
        // value that was there all along.
        animation.SetInt(XmlId::AnimationReplay, 9, 2);
        animations.push_back(animation);
    }
    game.Run111To114();
    // The animations were added in the order of the cases, so one index serves both.
    for (size_t i = 0; i < animations.size(); ++i)
        EXPECT_EQ(animations[i].GetInt(XmlId::AnimationReplay), cases[i].replay) << i;
}

// All four animations start with the same centre, so the owner alone makes the difference. The
// orphan shows that an animation without an owner is cleared like that of an item.
TEST(Step113, CentresKeptOnlyForOutfitsAndCursors)
{
    TOldGame game(112);
    const TZorObjRef main = game.Main();
    const TZorObjRef character = game.Create(eCharacters, main, XmlId::GameCharacterLinks);
    const TZorObjRef outfit = game.Create(eOutfits, character, XmlId::CharacterOutfits);
    const TZorObjRef cursor = game.Create(eCursors, main, XmlId::GameCursors);
    const TZorObjRef item = game.Create(eObjects, main, XmlId::GameItems);
    const TZorObjRef ofOutfit = game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations);
    const TZorObjRef ofCursor = game.Create(eAnimations, cursor, XmlId::CursorActiveAnimation);
    const TZorObjRef ofItem = game.Create(eAnimations, item, XmlId::ObjectAnimation);
    const TZorObjRef orphan = game.Create(eAnimations, TZorObjRef(), -1);
    for (const TZorObjRef& animation : {ofOutfit, ofCursor, ofItem, orphan})
        animation.SetPoint(XmlId::AnimationCenter, wxPoint(12, 34), 2);

    game.Run111To114();

    EXPECT_EQ(ofOutfit.GetPoint(XmlId::AnimationCenter), wxPoint(12, 34));
    EXPECT_EQ(ofCursor.GetPoint(XmlId::AnimationCenter), wxPoint(12, 34));
    EXPECT_EQ(ofItem.GetPoint(XmlId::AnimationCenter), wxPoint(0, 0));
    EXPECT_EQ(orphan.GetPoint(XmlId::AnimationCenter), wxPoint(0, 0));
}

// ---------------------------------------------------------------------------
// Step 114, read from a project file of version 110

class Step114 : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can rely
    // on a loaded file and five classes. The members take places 0, 1 and 4 of the list;
    // FiveClassesInOrder checks which classes stand there.
    void SetUp() override
    {
        ASSERT_TRUE(m_game.Loaded());
        m_game.Run111To114();
        const TZorObjList classes = LinksOf(m_game.Main(), XmlId::GameInterfaceClasses);
        ASSERT_EQ(classes.size(), 5u);
        m_main = TZorObjRef(classes[0]);
        m_inventory = TZorObjRef(classes[1]);
        m_miscellaneous = TZorObjRef(classes[4]);
    }

    // Looks an interface up by name, since a copy keeps the name of its original but is a row with
    // another number.
    TZorObjRef Interface(const char16_t* name) const { return m_game.Named(eInterfaces, name); }
    std::vector<TZorObjRef> Parts(const TZorObjRef& interfaceRow, int field) const
    {
        std::vector<TZorObjRef> parts;
        for (TGloamcrestObject* object : LinksOf(interfaceRow, field, true))
            parts.emplace_back(object);
        return parts;
    }

    // The rows come from the file with fixed numbers, and the tests reach those the steps leave in
    // place through Row() with that number.
    TOldGame m_game{110, "migration/interfaces_v110.xml"};
    TZorObjRef m_main;
    TZorObjRef m_inventory;
    TZorObjRef m_miscellaneous;
};

TEST_F(Step114, FiveClassesInOrder)
{
    const char* names[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface", "Miscellaneous"};
    const TZorObjList classes = LinksOf(m_game.Main(), XmlId::GameInterfaceClasses);
    for (size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(ToUTF8(TZorObjRef(classes[i]).GetString(XmlId::InterfaceClassName)), names[i]);
}

TEST_F(Step114, CharacterInterfacesMoveIntoTheGameWithClassesByPosition)
{
    // Hero's own interfaces, listed out of order, and the shared one after them.
    const struct {
        // Each name must now belong to a row owned by the game, while the number the original had
        // in the file no longer finds a row.
        const char16_t* name;
        int originalNumber;
    } own[] = {{u"HeroMain", 1}, {u"HeroInventory", 2}, {u"HeroExtra", 3}, {u"HeroFourth", 4}, {u"SidekickMain", 5}};
    for (const auto& o : own) {
        EXPECT_TRUE(m_game.Row(eInterfaces, o.originalNumber).IsEmpty()) << ToUTF8(o.name);
        const TZorObjRef copy = Interface(o.name);
        ASSERT_FALSE(copy.IsEmpty()) << ToUTF8(o.name);
        EXPECT_EQ(copy.GetParent(), m_game.Main()) << ToUTF8(o.name);
        EXPECT_EQ(copy.GetParentField(), XmlId::GameInterfaces) << ToUTF8(o.name);
    }
    // The five copies, the shared interface and one that no character lists.
    EXPECT_EQ(m_game.Game().GetTableObjectCount(eInterfaces), 7);

    const TZorObjRef shared = Interface(u"Shared");
    const TZorObjRef hero = m_game.Named(eCharacters, u"Hero");
    // The copies stand in the order of the originals, with the shared interface still last. It is
    // not copied, so the list names the same row as before.
    const std::vector<TZorObjRef> expectedHero = {Interface(u"HeroMain"), Interface(u"HeroInventory"),
                                                  Interface(u"HeroExtra"), Interface(u"HeroFourth"), shared};
    const TZorObjList heroList = LinksOf(hero, XmlId::CharacterInterfaces);
    ASSERT_EQ(heroList.size(), expectedHero.size());
    for (size_t i = 0; i < heroList.size(); ++i)
        EXPECT_EQ(TZorObjRef(heroList[i]), expectedHero[i]) << i;

    // The place in the character's list gives the class: first the main interface, second the
    // inventory, third and later the miscellaneous class. The secondary and options classes are
    // not given out by place.
    EXPECT_EQ(Interface(u"HeroMain").GetLink(XmlId::InterfaceInterfaceClass), m_main);
    EXPECT_EQ(Interface(u"HeroInventory").GetLink(XmlId::InterfaceInterfaceClass), m_inventory);
    EXPECT_EQ(Interface(u"HeroExtra").GetLink(XmlId::InterfaceInterfaceClass), m_miscellaneous);
    EXPECT_EQ(Interface(u"HeroFourth").GetLink(XmlId::InterfaceInterfaceClass), m_miscellaneous);
    // The counter starts again for the next character, whose list ends the shared interface's
    // classes: second there, it is the inventory.
    EXPECT_EQ(Interface(u"SidekickMain").GetLink(XmlId::InterfaceInterfaceClass), m_main);
    EXPECT_EQ(shared.GetLink(XmlId::InterfaceInterfaceClass), m_inventory);
}

// An interface one character owns and another lists: whichever of the two comes first in the
// table makes the copy, and both lists name the copy afterwards.
TEST(Step114Listed, AnInterfaceOwnedByOneCharacterAndListedByAnotherStaysInBothLists)
{
    // Characters are handled in the order of the table. The two rounds swap that order, so the
    // copy is made once from the owner's list and once from the other character's.
    for (const bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst ? "the owner first" : "the other first");
        TOldGame game(110);
        const auto character = [&game](const char* name) {
            return game.Create(eCharacters, game.Main(), XmlId::GameCharacterLinks, name);
        };
        const TZorObjRef first = character(ownerFirst ? "Owner" : "Other");
        const TZorObjRef second = character(ownerFirst ? "Other" : "Owner");
        const TZorObjRef owner = ownerFirst ? first : second;
        const TZorObjRef other = ownerFirst ? second : first;
        game.Create(eInterfaces, owner, XmlId::CharacterInterfaces, "OwnMain");
        const TZorObjRef listed = game.Create(eInterfaces, owner, XmlId::CharacterInterfaces, "Listed");
        game.Create(eInterfaces, other, XmlId::CharacterInterfaces, "OtherMain");
        // Adds a link to an interface that already belongs to the owner, so the same row stands in
        // both lists when the steps start.
        other.AddLink(XmlId::CharacterInterfaces, listed, false);
        game.Create(eInterfaces, other, XmlId::CharacterInterfaces, "OtherLast");

        game.Run111To114();

        // The names a character's list gives, sorted; each entry an interface of the game.
        const auto names = [&game](const TZorObjRef& row) {
            std::vector<std::string> found;
            for (TGloamcrestObject* object : LinksOf(row, XmlId::CharacterInterfaces)) {
                const TZorObjRef entry(object);
                // An entry that still named a character's original instead of the copy would fail
                // here.
                EXPECT_EQ(entry.GetParent(), game.Main()) << NameOf(entry);
                found.push_back(NameOf(entry));
            }
            // Sorted because this test is about which interfaces a list holds; their order is
            // checked in the tests that read the project file.
            std::sort(found.begin(), found.end());
            return found;
        };
        EXPECT_EQ(names(owner), (std::vector<std::string>{"Listed", "OwnMain"}));
        EXPECT_EQ(names(other), (std::vector<std::string>{"Listed", "OtherLast", "OtherMain"}));
        // Four names, four rows: OwnMain, Listed, OtherMain and OtherLast. A second copy of
        // Listed, made for the second character, would give five.
        EXPECT_EQ(game.Game().GetTableObjectCount(eInterfaces), 4) << "one copy each, the originals gone";
    }
}

// The place is counted over the old list, repeats included, while the new list names each
// interface once. So A, met at places 1 and 2, keeps the main class, and B counts as third
// although it ends up second.
TEST(Step114Repeats, AnOwnInterfaceListedTwiceCountsBothTimes)
{
    TOldGame game{110, "migration/interfaces_twice_v110.xml"};
    ASSERT_TRUE(game.Loaded());
    game.Run111To114();
    const TZorObjList classes = LinksOf(game.Main(), XmlId::GameInterfaceClasses);
    ASSERT_EQ(classes.size(), 5u);

    const TZorObjRef a = game.Named(eInterfaces, u"A");
    const TZorObjRef b = game.Named(eInterfaces, u"B");
    ASSERT_FALSE(a.IsEmpty());
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_EQ(a.GetParent(), game.Main());
    EXPECT_EQ(b.GetParent(), game.Main());
    EXPECT_EQ(a.GetLink(XmlId::InterfaceInterfaceClass), TZorObjRef(classes[0]));
    // B is third in the list: the miscellaneous class, not the inventory.
    EXPECT_EQ(b.GetLink(XmlId::InterfaceInterfaceClass), TZorObjRef(classes[4]));

    // The repeat is dropped from the new list; the originals are gone.
    const TZorObjList list = LinksOf(game.Named(eCharacters, u"Hero"), XmlId::CharacterInterfaces);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(TZorObjRef(list[0]), a);
    EXPECT_EQ(TZorObjRef(list[1]), b);
    EXPECT_EQ(game.Game().GetTableObjectCount(eInterfaces), 2);
}

// The parts of an interface are rows of their own, so copying has to make new buttons, conditions
// and values too, and deleting has to remove the old ones from their tables.
TEST_F(Step114, PartsAreCopiedAndOriginalsDeleted)
{
    const TZorObjRef heroMain = Interface(u"HeroMain");
    const std::vector<TZorObjRef> buttons = Parts(heroMain, XmlId::InterfaceButtons);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(NameOf(buttons[0]), "Walk");
    EXPECT_EQ(NameOf(buttons[1]), "Look");
    EXPECT_EQ(Parts(heroMain, XmlId::InterfaceConditions).size(), 1u);
    EXPECT_EQ(Parts(heroMain, XmlId::InterfaceValues).size(), 1u);
    // The numbers are those of the originals in the file; the copies found above have other ones.
    for (int number : {1, 2})
        EXPECT_TRUE(m_game.Row(eButtons, number).IsEmpty()) << number;
    EXPECT_TRUE(m_game.Row(eConditions, 1).IsEmpty());
    EXPECT_TRUE(m_game.Row(eValues, 1).IsEmpty());
}

TEST_F(Step114, ReferencesFollowTheCopies)
{
    const TZorObjRef heroMain = Interface(u"HeroMain");
    const std::vector<TZorObjRef> buttons = Parts(heroMain, XmlId::InterfaceButtons);
    const std::vector<TZorObjRef> conditions = Parts(heroMain, XmlId::InterfaceConditions);
    const std::vector<TZorObjRef> values = Parts(heroMain, XmlId::InterfaceValues);
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_EQ(conditions.size(), 1u);
    ASSERT_EQ(values.size(), 1u);
    const TZorObjRef walk = buttons[0];
    const TZorObjRef look = buttons[1];

    // SET_CHARACTER_INTERFACE keeps its (redirected) interface; the character link goes.
    const TZorObjRef setInterface = m_game.Row(eActionParts, 1);
    EXPECT_EQ(setInterface.GetLink(XmlId::ActionPartLink), heroMain);
    EXPECT_TRUE(setInterface.GetLinkValue(XmlId::ActionPartAltLink).GetId().IsEmpty());
    EXPECT_EQ(setInterface.GetInt(XmlId::ActionPartInt), 0);

    // Links from outside the copied interfaces have to follow as well: from an action part, from
    // the command of an action and from the standard command of the shared interface, which itself
    // was not copied.
    EXPECT_EQ(m_game.Row(eActionParts, 5).GetLink(XmlId::ActionPartLink), look);
    EXPECT_EQ(m_game.Row(eActions, 1).GetLink(XmlId::ActionCommand), walk);
    EXPECT_EQ(Interface(u"Shared").GetLink(XmlId::InterfaceStandardCommand), look);

    const TZorObjRef conditionPart = m_game.Row(eActionParts, 6);
    EXPECT_EQ(conditionPart.GetLink(XmlId::ActionPartLink), conditions[0]);
    // Both links of one part are redirected, each to a row of another table: the condition here
    // above, the value here.
    EXPECT_EQ(conditionPart.GetLink(XmlId::ActionPartAltLink), values[0]);
    EXPECT_EQ(m_game.Named(eObjects, u"Lamp").GetLink(XmlId::ObjectCondition), conditions[0]);

    const TZorObjRef sharedButton = m_game.Named(eButtons, u"SharedButton");
    EXPECT_EQ(sharedButton.GetLink(XmlId::ButtonCondition), conditions[0]);
    // The group is rebuilt by order: SharedButton and Walk (order 0), then Look (order 1).
    const TZorObjList group = LinksOf(sharedButton, XmlId::ButtonGroup);
    // The button group mixes a button that stayed, SharedButton, with two that were copied, so the
    // new group must hold the old row of the one and the new rows of the others.
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(TZorObjRef(group[0]), sharedButton);
    EXPECT_EQ(TZorObjRef(group[1]), walk);
    EXPECT_EQ(TZorObjRef(group[2]), look);

    // A command that does not name buttons is not redirected: its button went with the original.
    EXPECT_TRUE(m_game.Row(eActionParts, 7).GetLink(XmlId::ActionPartLink).IsEmpty());
}

TEST_F(Step114, InterfacePartsNameClasses)
{
    // SHOW_HIDE_INTERFACE of HeroInventory: its copy's class; arguments shift down.
    const TZorObjRef showInventory = m_game.Row(eActionParts, 2);
    // The link now names a class instead of an interface. HeroInventory was second in its
    // character's list, so its copy has the inventory class and the part points there.
    EXPECT_EQ(showInventory.GetLink(XmlId::ActionPartLink), m_inventory);
    EXPECT_EQ(showInventory.GetInt(XmlId::ActionPartInt), 6);
    EXPECT_EQ(showInventory.GetInt(XmlId::ActionPartAltInt), 0);
    EXPECT_EQ(showInventory.GetInt(XmlId::ActionPartAltInt2), 0);

    // Without a link the old int chose the character's interface by position.
    const TZorObjRef byPosition = m_game.Row(eActionParts, 3);
    EXPECT_EQ(byPosition.GetLink(XmlId::ActionPartLink), m_inventory);
    // The old int gave the place, and the shift then writes the next argument over it, so the
    // class has to be chosen before the arguments move.
    EXPECT_EQ(byPosition.GetInt(XmlId::ActionPartInt), 1);
    EXPECT_EQ(byPosition.GetInt(XmlId::ActionPartAltInt), 0);

    // FADE_INTERFACE keeps the fade time in its second argument.
    const TZorObjRef fade = m_game.Row(eActionParts, 4);
    EXPECT_EQ(fade.GetLink(XmlId::ActionPartLink), m_inventory);
    EXPECT_EQ(fade.GetInt(XmlId::ActionPartInt), 500);
    EXPECT_EQ(fade.GetInt(XmlId::ActionPartAltInt), 1);
    EXPECT_EQ(fade.GetInt(XmlId::ActionPartAltInt2), 0);

    // An interface without class, and an unknown position, give the miscellaneous class.
    const TZorObjRef classless = m_game.Row(eActionParts, 8);
    EXPECT_EQ(classless.GetLink(XmlId::ActionPartLink), m_miscellaneous);
    const TZorObjRef otherPosition = m_game.Row(eActionParts, 9);
    EXPECT_EQ(otherPosition.GetLink(XmlId::ActionPartLink), m_miscellaneous);
}

} // namespace
