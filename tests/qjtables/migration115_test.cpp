// Migration steps 115 to 173: the old-behaviour values of new fields, the rewritten action
// parts, point relations, frames and animations that are dropped, key codes, the text lists
// of step 167 and the mouse settings of step 171.

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/zorobjref.h"
#include "qjtables/migrationSteps111to173.h"
#include "qjtables/oldgame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

// Builds an action part holding the raw numbers of an old file, so that a test can compare them
// after the run. With an empty action reference the part has no owner, which
// IfCurrentObjectWarningWithoutOwner needs.
TZorObjRef ActionPart(TOldGame& game, const TZorObjRef& action, int command, int i, int a = 0, int a2 = 0)
{
    const TZorObjRef part = game.Create(eActionParts, action, XmlId::ActionActionParts);
    part.SetInt(XmlId::ActionPartCommand, command, 2);
    part.SetInt(XmlId::ActionPartInt, i, 2);
    part.SetInt(XmlId::ActionPartAltInt, a, 2);
    part.SetInt(XmlId::ActionPartAltInt2, a2, 2);
    return part;
}

/// An action of a scene object, to hold action parts.
TZorObjRef ObjectAction(TOldGame& game)
{
    // The names matter: the warning test further down expects 'Use' and 'Lamp' in the logged text.
    // The action hangs on an object and not on the game object, so it also serves as an action
    // that the key code conversion has to leave alone.
    const TZorObjRef scene = game.Create(eScenes, game.Main(), XmlId::GameSceneLinks, "Hall");
    const TZorObjRef object = game.Create(eObjects, scene, XmlId::SceneObjects, "Lamp");
    return game.Create(eActions, object, XmlId::ObjectActions, "Use");
}

// ---------------------------------------------------------------------------
// Value conversions

TEST(MigrationConversions, OldKeyCodes)
{
    // Function keys 282 to 293 move by one constant offset, while the four arrows need a value
    // each, since SDL2 numbers them in another order than 273 to 276. 281, 294 and 277 lie just
    // outside the two ranges and must come back unchanged. The last row shows that a code already
    // converted is not shifted a second time.
    const struct {
        int oldValue;
        int newValue;
    } cases[] = {
        {282, SDLK_F1},    {283, SDLK_F2},    {284, SDLK_F3}, {290, SDLK_F9},    {293, SDLK_F12},
        {273, SDLK_UP},    {274, SDLK_DOWN},  {275, SDLK_RIGHT}, {276, SDLK_LEFT}, {13, 13},
        {281, 281},        {294, 294},        {277, 277},     {0, 0},            {-1, -1},
        {SDLK_F2, SDLK_F2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOldKeyCode(c.oldValue), c.newValue) << c.oldValue;
    // Plain numbers check the conversion without relying on the SDL constants: 283 + 1073741600 is
    // 1073741883, which is 0x4000003B, the SDL2 code of F2.
    EXPECT_EQ(ConvertOldKeyCode(283), 283 + 1073741600);
    EXPECT_EQ(ConvertOldKeyCode(273), 0x40000052);
}

// The old test was stored in two numbers, i and a, and becomes one. For i of 0 or 1, an a from 1
// to 3 gives a + 1, so 0/2 becomes 3. Any other a is invalid for i = 0 but gives 0 for i = 1. For
// i = 2 it is the other way round: 1 to 3 are invalid and the rest give 1. Other values of i, such
// as 3, -1 and 7, pass through unchanged.
TEST(MigrationConversions, IfCurrentObjectTests)
{
    const struct {
        int i;
        int a;
        int expected;
        bool invalid;
    } cases[] = {
        {0, 1, 2, false}, {0, 2, 3, false}, {0, 3, 4, false}, {0, 0, -1, true},  {0, 4, -1, true},
        {1, 1, 2, false}, {1, 2, 3, false}, {1, 3, 4, false}, {1, 0, 0, false},  {1, -7, 0, false},
        {2, 1, -1, true}, {2, 2, -1, true}, {2, 3, -1, true}, {2, 0, 1, false},  {2, 9, 1, false},
        {3, 1, 3, false}, {-1, 2, -1, false}, {7, 0, 7, false},
    };
    for (const auto& c : cases) {
        // The flag starts with the opposite of the expected value, so the check fails unless the
        // function writes it in the valid case as well as in the invalid one.
        bool invalid = !c.invalid;
        EXPECT_EQ(ConvertIfCurrentObjectTest(c.i, c.a, invalid), c.expected) << c.i << "/" << c.a;
        EXPECT_EQ(invalid, c.invalid) << c.i << "/" << c.a;
    }
}

TEST(MigrationConversions, ShadowVisibilityAndTruncation)
{
    // Visibility is 100 minus translucency, so 30 gives 70. Both ends of the range 0 to 100 are
    // still converted, and a value outside it gives -1 and not a negative or oversized percentage.
    const int visibility[][2] = {{0, 100}, {30, 70}, {100, 0}, {101, -1}, {120, -1}, {-1, -1}};
    for (const auto& v : visibility)
        EXPECT_EQ(ShadowVisibilityFromTranslucency(v[0]), v[1]) << v[0];

    // Fractions are cut towards zero, so -2.7 gives -2 and not -3. Values beyond the int range
    // stop at its ends and NaN gives 0, because a plain cast of such floats is undefined in C++.
    // 2147483648.0f is one above INT_MAX, which a float cannot hold exactly, so it tests the upper
    // bound itself.
    const struct {
        float value;
        int expected;
    } floats[] = {{-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}, {0.0f, 0}, {100.0f, 100}, {1e20f, INT_MAX},
                  {-1e20f, INT_MIN}, {2147483648.0f, INT_MAX}, {-2147483648.0f, INT_MIN},
                  {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {NAN, 0}};
    for (const auto& f : floats)
        EXPECT_EQ(TruncateToInt(f.value), f.expected) << f.value;
}

// ---------------------------------------------------------------------------
// Values of the game object and of characters

TEST(Steps115To173, GameValuesOfAVersion100File)
{
    // A version 100 file lies below every step from 115 to 173, so the whole chain runs and the
    // values below are what is left after the last step.
    TOldGame game(100);
    const TZorObjRef main = game.Main();
    // The 7 and the false differ from the expected 40 and true, so the checks prove that the steps
    // overwrite values already in the file and do not merely fill in unset ones.
    main.SetInt(XmlId::GamePictureCacheSize, 7, 2);
    main.SetBool(XmlId::GameVideosEncrypted, false, 2);
    game.Run115To173();

    // Several of these values, such as 3 preload threads and the buffer sizes 16384 and 120000,
    // are also what newgame_test.cpp expects of a new project. The field name is printed on
    // failure because the loop gives no other hint which row was wrong.
    const struct {
        int field;
        int value;
    } ints[] = {
        {XmlId::GamePictureCacheSize, 40},       {XmlId::GameInterfaceComposedFiles, 0},
        {XmlId::GameGameComposedFiles, 0},       {XmlId::GameObjectTextOutput, 0},
        {XmlId::GamePreloadPicThreads, 3},       {XmlId::GamePreloadedPicBufferSize, 16384},
        {XmlId::GamePicBufferSize, 120000},      {XmlId::SpeakerSoundPanFactor, 8},
        {XmlId::GameLeftHoldBehaviour, 0},       {XmlId::GameMiddleClickBehaviour, 0},
        {XmlId::GameRightClickBehaviour, 0},
    };
    for (const auto& v : ints)
        EXPECT_EQ(main.GetInt(v.field), v.value) << ToUTF8(GetXMLName(v.field));
    EXPECT_TRUE(main.GetBool(XmlId::GameVideosEncrypted));
}

// A step runs only when its number is above the version of the file. For version 172 that leaves
// step 173, which sets the right click behaviour back to 0. The cache size and the pan factor
// belong to earlier steps, so 7 and 5 must survive.
TEST(Steps115To173, OnlyTheStepsAboveTheVersionRun)
{
    TOldGame game(172);
    const TZorObjRef main = game.Main();
    main.SetInt(XmlId::GamePictureCacheSize, 7, 2);
    main.SetInt(XmlId::SpeakerSoundPanFactor, 5, 2);
    main.SetInt(XmlId::GameRightClickBehaviour, 2, 2);
    game.Run115To173();
    EXPECT_EQ(main.GetInt(XmlId::GamePictureCacheSize), 7);
    EXPECT_EQ(main.GetInt(XmlId::SpeakerSoundPanFactor), 5);
    EXPECT_EQ(main.GetInt(XmlId::GameRightClickBehaviour), 0);
}

TEST(Steps115To173, CharacterTintAndActionDestination)
{
    // The rows sit on both sides of two bounds. The tint is replaced by -1 up to version 114 and
    // kept from 115 on; the destination is replaced by (-1, -1) up to version 148 and kept from
    // 149 on.
    const struct {
        int version;
        int tint;
        wxPoint destination;
    } cases[] = {{100, -1, {-1, -1}}, {114, -1, {-1, -1}}, {115, 5, {-1, -1}}, {148, 5, {-1, -1}}, {149, 5, {3, 4}}};
    for (const auto& c : cases) {
        TOldGame game(c.version);
        const TZorObjRef character = game.Create(eCharacters, game.Main(), XmlId::GameCharacterLinks);
        character.SetInt(XmlId::CharacterTint, 5, 2);
        character.SetPoint(XmlId::CharacterActionDestPosition, wxPoint(3, 4), 2);
        game.Run115To173();
        EXPECT_EQ(character.GetInt(XmlId::CharacterTint), c.tint) << c.version;
        EXPECT_EQ(character.GetPoint(XmlId::CharacterActionDestPosition), c.destination) << c.version;
    }
}

// ---------------------------------------------------------------------------
// Action parts

TEST(Steps115To173, IfSavegameExistsModes)
{
    // Two conversions follow each other here. Below version 122 a value other than 0 becomes 2,
    // and below 123 a positive value then goes up by one, so a 1 from version 100 ends as 3 while
    // a 1 from version 122 ends as 2. Zero and negative values are not raised, which is why -4
    // stays -4 from version 122, and INT_MAX stays so that it does not overflow. Command 24 shows
    // that other commands are left alone.
    const struct {
        int version;
        int command;
        int i;
        int expected;
    } cases[] = {
        {100, 123, 1, 3}, {100, 123, 0, 0}, {100, 123, -4, 3}, {121, 123, 7, 3},
        {122, 123, 1, 2}, {122, 123, 5, 6}, {122, 123, -4, -4}, {122, 123, INT_MAX, INT_MAX},
        {123, 123, 1, 1}, {100, 24, 1, 1},
    };
    for (const auto& c : cases) {
        TOldGame game(c.version);
        const TZorObjRef part = ActionPart(game, ObjectAction(game), c.command, c.i);
        game.Run115To173();
        EXPECT_EQ(part.GetInt(XmlId::ActionPartInt), c.expected) << c.version << "/" << c.i;
    }
}

// The two old numbers of a command 103 part are folded into the first and the second is cleared to
// 0. Setting 1/2 gives 3; 2/3 has no meaning in the new scheme, so it gives -1 and a warning. The
// command 104 part holds the same numbers as the invalid one and must keep its 3.
TEST(Steps115To173, IfCurrentObjectRewrittenWithWarningForInvalidSettings)
{
    TOldGame game(123);
    const TZorObjRef action = ObjectAction(game);
    const TZorObjRef valid = ActionPart(game, action, 103, 1, 2, 8);
    const TZorObjRef invalid = ActionPart(game, action, 103, 2, 3, 8);
    const TZorObjRef other = ActionPart(game, action, 104, 2, 3, 8);

    // The capture has to exist before the run, since the warning is logged during the migration.
    TLogCapture log;
    game.Run115To173();

    EXPECT_EQ(valid.GetInt(XmlId::ActionPartInt), 3);
    EXPECT_EQ(valid.GetInt(XmlId::ActionPartAltInt), 0);
    EXPECT_EQ(invalid.GetInt(XmlId::ActionPartInt), -1);
    EXPECT_EQ(invalid.GetInt(XmlId::ActionPartAltInt), 0);
    EXPECT_EQ(other.GetInt(XmlId::ActionPartAltInt), 3);
    // The whole message is compared, with the ids taken from the rows, because it is what leads a
    // user to the part that has to be set again by hand.
    const std::string expected = "IF_CURRENT_OBJECT action part (id: " + std::to_string(invalid.GetId().GetNumber()) +
                                 ") of action 'Use' (id: " + std::to_string(action.GetId().GetNumber()) +
                                 ") contains invalid settings. Action is stored in 'Lamp' (id " +
                                 std::to_string(action.GetParent().GetId().GetNumber()) +
                                 ", table: Object). Please correct this settings.";
    EXPECT_TRUE(log.Contains(expected)) << expected;
    // The closing bracket belongs to the searched text. Without it, an id such as 5 would also be
    // found inside the id 57 of another part.
    EXPECT_FALSE(log.Contains("action part (id: " + std::to_string(valid.GetId().GetNumber()) + ")"));
}

// A part without an action is still converted, and 0/0 is invalid, so the warning has to be built
// although there is neither an action nor an owner. The names and the table are then empty and the
// ids read -1.
TEST(Steps115To173, IfCurrentObjectWarningWithoutOwner)
{
    TOldGame game(123);
    const TZorObjRef loose = ActionPart(game, TZorObjRef(), 103, 0, 0);
    TLogCapture log;
    game.Run115To173();
    EXPECT_EQ(loose.GetInt(XmlId::ActionPartInt), -1);
    EXPECT_TRUE(log.Contains("of action '' (id: -1) contains invalid settings. Action is stored in '' (id -1, "
                             "table: ). Please correct this settings."));
}

// Only the value 2 of a command 66 part changes, to 3. A 1 stays in the same command, and command
// 67 keeps its 2.
TEST(Steps115To173, PlayVideoMode)
{
    TOldGame game(158);
    const TZorObjRef action = ObjectAction(game);
    const TZorObjRef two = ActionPart(game, action, 66, 0, 2);
    const TZorObjRef one = ActionPart(game, action, 66, 0, 1);
    const TZorObjRef otherCommand = ActionPart(game, action, 67, 0, 2);
    game.Run115To173();
    EXPECT_EQ(two.GetInt(XmlId::ActionPartAltInt), 3);
    EXPECT_EQ(one.GetInt(XmlId::ActionPartAltInt), 1);
    EXPECT_EQ(otherCommand.GetInt(XmlId::ActionPartAltInt), 2);
}

// ---------------------------------------------------------------------------
// Points, animations, frames and particles

TEST(Steps115To173, PointRelationsKeepEachPointOnce)
{
    TOldGame game(126);
    const TZorObjRef scene = game.Create(eScenes, game.Main(), XmlId::GameSceneLinks);
    const TZorObjRef waySystem = game.Create(eWaySystems, scene, XmlId::SceneWaySystems);
    std::vector<TZorObjRef> points;
    for (int i = 0; i < 4; ++i)
        points.push_back(game.Create(ePoints, waySystem, XmlId::WaySystemPoints));
    const TZorObjRef object = game.Create(eObjects, scene, XmlId::SceneObjects);
    // The list holds two points twice and a scene object, which is no point at all. Of the five
    // links, the first occurrence of each point must remain, in the old order.
    for (const TZorObjRef& target : {points[1], points[2], points[1], object, points[2]})
        points[0].AddLink(XmlId::PointRelations, target, false);
    // This list has nothing to remove. Its links run against the order in which the points were
    // created, so it would show if the step sorted or rebuilt a list differently.
    for (const TZorObjRef& target : {points[2], points[0]})
        points[3].AddLink(XmlId::PointRelations, target, false);

    game.Run115To173();

    // From 1, 2, 1, object, 2 the links 1 and 2 remain. The counts are asserted before the
    // elements are read, since indexing a list that is too short would be undefined.
    const TZorObjList cleaned = LinksOf(points[0], XmlId::PointRelations);
    ASSERT_EQ(points[0].GetListCount(XmlId::PointRelations), 2);
    EXPECT_EQ(TZorObjRef(cleaned[0]), points[1]);
    EXPECT_EQ(TZorObjRef(cleaned[1]), points[2]);
    const TZorObjList untouched = LinksOf(points[3], XmlId::PointRelations);
    ASSERT_EQ(untouched.size(), 2u);
    EXPECT_EQ(TZorObjRef(untouched[0]), points[2]);
    EXPECT_EQ(TZorObjRef(untouched[1]), points[0]);
}

// The animation of a game item takes over the name of its item, so "Unnamed" becomes "Key".
// newgame_test.cpp checks the same renaming by calling PrepareSave directly.
TEST(Steps115To173, PrepareSaveNamesItemAnimations)
{
    TOldGame game(128);
    const TZorObjRef item = game.Create(eObjects, game.Main(), XmlId::GameItems, "Key");
    const TZorObjRef animation = game.Create(eAnimations, item, XmlId::ObjectAnimation, "Unnamed");
    game.Run115To173();
    EXPECT_EQ(NameOf(animation), "Key");
}

// The name is compared exactly: another case in one letter or a space at the end makes it an
// ordinary animation, which must not be lost.
TEST(Steps115To173, TemporaryMirroredAnimationsAreDeleted)
{
    TOldGame game(130);
    const TZorObjRef character = game.Create(eCharacters, game.Main(), XmlId::GameCharacterLinks);
    const TZorObjRef outfit = game.Create(eOutfits, character, XmlId::CharacterOutfits);
    const TZorObjRef temporary =
        game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations, "<TempMirroredAnimation>");
    const TZorObjRef otherCase =
        game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations, "<tempMirroredAnimation>");
    const TZorObjRef longer =
        game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations, "<TempMirroredAnimation> ");
    game.Run115To173();
    // A reference held from before the run reads as empty once its row is deleted. The list of the
    // outfit must shrink too, from three links to two, so that no link to the deleted row is left.
    EXPECT_TRUE(temporary.IsEmpty());
    EXPECT_FALSE(otherCase.IsEmpty());
    EXPECT_FALSE(longer.IsEmpty());
    EXPECT_EQ(LinksOf(outfit, XmlId::OutfitWalkAnimations).size(), 2u);
}

// A frame is kept only if its index names one of the sprites of its animation. With two sprites
// the valid indexes are 0 and 1, so -1 and 2 go, one frame beyond each end.
TEST(Steps115To173, FramesBeyondTheSpritesAreDeleted)
{
    TOldGame game(134);
    // The animation has no parent, so the step cannot depend on reaching it through an object, a
    // character or the game object.
    const TZorObjRef animation = game.Create(eAnimations, TZorObjRef(), -1);
    animation.SetSprites(XmlId::AnimationSprites, {TSprite(u"a.png"), TSprite(u"b.png")}, 2);
    std::vector<TZorObjRef> frames;
    for (int index : {-1, 0, 1, 2}) {
        frames.push_back(game.Create(eAnimationFrames, animation, XmlId::AnimationPropertyFrames));
        frames.back().SetInt(XmlId::AnimationFrameIndex, index, 2);
    }
    game.Run115To173();
    EXPECT_TRUE(frames[0].IsEmpty());
    EXPECT_FALSE(frames[1].IsEmpty());
    EXPECT_FALSE(frames[2].IsEmpty());
    EXPECT_TRUE(frames[3].IsEmpty());
    EXPECT_EQ(animation.GetListCount(XmlId::AnimationPropertyFrames), 2);
}

// The float positions move to separate int fields. Both signs are tested because cutting and
// rounding differ: -2.7 gives -2 and not -3, and 3.9 gives 3 and not 4.
TEST(Steps115To173, ParticlePositionsTruncated)
{
    TOldGame game(151);
    const TZorObjRef container = game.Create(eParticleContainers, game.Main(), XmlId::GameParticleContainerLinks);
    const TZorObjRef particle = game.Create(eParticles, container, XmlId::ParticleContainerParticles);
    particle.SetFloat(XmlId::ParticleXPos, -2.7f, 2);
    particle.SetFloat(XmlId::ParticleYPos, 3.9f, 2);
    game.Run115To173();
    EXPECT_EQ(particle.GetInt(XmlId::ParticlePosX), -2);
    EXPECT_EQ(particle.GetInt(XmlId::ParticlePosY), 3);
}

TEST(Steps115To173, PreallocatedTexturesOnlyForVersions151To153)
{
    // The two counts are added up, 5 + 7 = 12, and replace the 99. Versions 150 and 154 lie just
    // outside the range and keep their 99, so the step must not treat the missing counts as zeros
    // and store a sum of 0.
    const struct {
        int version;
        int expected;
    } cases[] = {{150, 99}, {151, 12}, {152, 12}, {153, 12}, {154, 99}};
    for (const auto& c : cases) {
        TOldGame game(c.version);
        const TZorObjRef main = game.Main();
        main.SetInt(XmlId::GamePreallocatedTextures, 99, 2);
        // The two counts exist only in files of those versions.
        if (c.version >= 151 && c.version <= 153) {
            main.SetInt(XmlId::GamePreallocatedTextures4Bpt, 5, 2);
            main.SetInt(XmlId::GamePreallocatedTextures3Bpt, 7, 2);
        }
        game.Run115To173();
        EXPECT_EQ(main.GetInt(XmlId::GamePreallocatedTextures), c.expected) << c.version;
    }
}

// ---------------------------------------------------------------------------
// Outfits

TZorObjRef NewOutfit(TOldGame& game)
{
    // No field of the outfit is set here, so each test states for itself which old values it
    // starts from.
    const TZorObjRef character = game.Create(eCharacters, game.Main(), XmlId::GameCharacterLinks);
    return game.Create(eOutfits, character, XmlId::CharacterOutfits);
}

TEST(Steps115To173, OutfitModelValuesOfAVersion100File)
{
    TOldGame game(100);
    const TZorObjRef outfit = NewOutfit(game);
    game.Run115To173();

    // The test sets none of these fields before the run. The shadow visibility of 100 agrees with
    // the conversion of an old translucency of 0, since a version 100 file has no translucency to
    // read.
    const struct {
        int field;
        int value;
    } ints[] = {
        {XmlId::OutfitCameraHeight, 0},          {XmlId::OutfitCameraAngle, 0},
        {XmlId::OutfitLightColor, 0x99998E},     {XmlId::OutfitModelScaleFactor, 100},
        {XmlId::OutfitModelToonNuances, 3},      {XmlId::OutfitModelOutlineColor, 0},
        {XmlId::OutfitModelOutlineWidth, 20},    {XmlId::OutfitAmbientLightColor, 0x7F7F66},
        {XmlId::OutfitModelShadowVisibility, 100}, {XmlId::OutfitModelShadow, 2},
        {XmlId::OutfitModelAmbientOcclusion, 50}, {XmlId::OutfitRandomMinTime, 10000},
        {XmlId::OutfitRandomMaxTime, 30000},
    };
    for (const auto& v : ints)
        EXPECT_EQ(outfit.GetInt(v.field), v.value) << ToUTF8(GetXMLName(v.field));
    // Comparing floats exactly is fine here, because 1.0 has an exact representation and is stored
    // without any calculation.
    for (int field : {XmlId::OutfitLightPosX, XmlId::OutfitLightPosY, XmlId::OutfitLightPosZ})
        EXPECT_EQ(outfit.GetFloat(field), 1.0f) << ToUTF8(GetXMLName(field));
    EXPECT_FALSE(outfit.GetBool(XmlId::OutfitModelUseToonShading));
    EXPECT_FALSE(outfit.GetBool(XmlId::OutfitModelShowOutline));
    EXPECT_TRUE(outfit.GetBool(XmlId::OutfitSlideWalkAnimation));
}

// Version 162 is past the steps that fill in the camera and shadow values, so 44 and 12 stay. The
// random time must still read 10000, as it does for a version 100 file.
TEST(Steps115To173, OutfitModelValuesOfNewerFilesStay)
{
    TOldGame game(162);
    const TZorObjRef outfit = NewOutfit(game);
    outfit.SetInt(XmlId::OutfitCameraHeight, 44, 2);
    outfit.SetInt(XmlId::OutfitModelShadowVisibility, 12, 2);
    game.Run115To173();
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitCameraHeight), 44);
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitModelShadowVisibility), 12);
    EXPECT_EQ(outfit.GetInt(XmlId::OutfitRandomMinTime), 10000);
}

TEST(Steps115To173, ShadowVisibilityFromTheOldTranslucency)
{
    // Up to version 143 there is no translucency to read and it counts as 0, which gives 100. From
    // 144 to 159 the stored value is converted: 30 gives 70, while 120 and -5 lie outside 0 to 100
    // and give -1.
    const struct {
        int version;
        int translucency;
        int visibility;
    } cases[] = {{142, 0, 100}, {143, 0, 100}, {144, 30, 70}, {150, 30, 70},
                 {150, 120, -1}, {159, 0, 100}, {159, -5, -1}};
    for (const auto& c : cases) {
        TOldGame game(c.version);
        const TZorObjRef outfit = NewOutfit(game);
        // Before 144 the schema has no such field (its savegame range starts there).
        if (c.version >= 144)
            outfit.SetInt(XmlId::OutfitModelShadowTranslucency, c.translucency, 2);
        // The capture starts after the setup, so only messages of the migration itself are
        // examined.
        TLogCapture log;
        game.Run115To173();
        EXPECT_EQ(outfit.GetInt(XmlId::OutfitModelShadowVisibility), c.visibility) << c.version;
        EXPECT_EQ(outfit.GetInt(XmlId::OutfitModelShadow), 2);
        EXPECT_EQ(outfit.GetInt(XmlId::OutfitModelAmbientOcclusion), 50);
        // A step that read the translucency from a file older than 144 would still end with a
        // plausible visibility, and only the logged message would give it away.
        EXPECT_FALSE(log.Contains("invalid field")) << c.version;
    }
}

// ---------------------------------------------------------------------------
// Step 165, key codes

TEST(Steps115To173, KeyActionsGetSdl2KeyCodes)
{
    // Function and arrow keys change, while 13 and 32 have the same code in both numberings and
    // must stay.
    const struct {
        int oldValue;
        int newValue;
    } cases[] = {{283, SDLK_F2}, {13, 13}, {273, SDLK_UP}, {276, SDLK_LEFT}, {293, SDLK_F12}, {32, 32}};
    TOldGame game(164);
    std::vector<TZorObjRef> actions;
    for (const auto& c : cases) {
        actions.push_back(game.Create(eActions, game.Main(), XmlId::GameActions));
        actions.back().SetInt(XmlId::ActionExecutionType, c.oldValue, 2);
    }
    // An action of an object holds the same number 283, but its execution type is no key code.
    // Only the actions linked through GameActions may be converted; otherwise other actions would
    // change their meaning.
    const TZorObjRef sceneAction = ObjectAction(game);
    sceneAction.SetInt(XmlId::ActionExecutionType, 283, 2);

    game.Run115To173();

    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i].GetInt(XmlId::ActionExecutionType), cases[i].newValue) << cases[i].oldValue;
    EXPECT_EQ(sceneAction.GetInt(XmlId::ActionExecutionType), 283);
}

// 283 looks like an old F2, but the steps decide by the version of the file and not by the value.
// At version 165 the conversion counts as done.
TEST(Steps115To173, KeyCodesOfVersion165Stay)
{
    TOldGame game(165);
    const TZorObjRef action = game.Create(eActions, game.Main(), XmlId::GameActions);
    action.SetInt(XmlId::ActionExecutionType, 283, 2);
    game.Run115To173();
    EXPECT_EQ(action.GetInt(XmlId::ActionExecutionType), 283);
}

// ---------------------------------------------------------------------------
// Step 167, text lists

std::vector<TTextEntry> EntriesOf(const TZorObjRef& text)
{
    // Returns the list in stored order, so tests can check positions as well as contents.
    std::vector<TTextEntry> entries;
    text.GetTexts(XmlId::TextTextLanguages, entries);
    return entries;
}

// The language is the row number of a language and not a link, with -1 for none. The strings are
// compared by their characters, so a failure prints both texts.
void ExpectEntry(const TTextEntry& entry, const char* text, const char* sound, int language)
{
    EXPECT_STREQ(entry.entryText.c_str(), text);
    EXPECT_STREQ(entry.soundFile.c_str(), sound);
    EXPECT_EQ(entry.language, language);
}

TEST(Step167, LanguageRowsBecomeTextLists)
{
    TOldGame game(150, "migration/texts_v150.xml");
    // Stops the test if the fixture file could not be read, since the later checks would then only
    // report misleading follow-up failures.
    ASSERT_TRUE(game.Loaded());
    // The row count is checked first, so that the 0 after the run proves the table was emptied and
    // had not been empty from the start.
    ASSERT_EQ(game.Game().GetTableObjectCount(eTextLanguages), 4);

    game.Run115To173();

    const std::vector<TTextEntry> greeting = EntriesOf(game.Named(eTexts, u"Greeting"));
    ASSERT_EQ(greeting.size(), 2u);
    ExpectEntry(greeting[0], "Hello <b>you</b>", "hello.ogg", 1);
    // A row with a sound but neither a text nor a language still becomes an entry. Dropping it for
    // its empty text would lose the sound file.
    ExpectEntry(greeting[1], "", "hallo.ogg", -1);
    const std::vector<TTextEntry> farewell = EntriesOf(game.Named(eTexts, u"Farewell"));
    ASSERT_EQ(farewell.size(), 1u);
    ExpectEntry(farewell[0], "Goodbye", "", 2);
    EXPECT_EQ(game.Game().GetTableObjectCount(eTextLanguages), 0);
    // The languages themselves stay.
    EXPECT_EQ(game.Game().GetTableObjectCount(eLanguages), 2);
}

// Rows found through TextAll are put behind the entries already in the list, so a text that has
// both keeps its first entry in front and loses nothing.
TEST(Step167, EntriesAreAppendedAfterPresentOnes)
{
    TOldGame game(166);
    const TZorObjRef language = game.Create(eLanguages, game.Main(), XmlId::GameLanguages, "English");
    const TZorObjRef text = game.Create(eTexts, TZorObjRef(), -1, "Note");
    // The language is left at its default here, and the check below expects that default to be -1.
    TTextEntry present;
    present.entryText = TUTF8String("first");
    text.SetTextList(XmlId::TextTextLanguages, {present}, 2);
    const TZorObjRef row = game.Create(eTextLanguages, text, XmlId::TextAll);
    row.SetString(XmlId::TextLanguageText, wxString(u"second"), 2);
    row.AddLink(XmlId::TextLanguageLanguage, language, false);
    // A language link that names a row of another table gives no language.
    const TZorObjRef wrong = game.Create(eTextLanguages, text, XmlId::TextAll);
    wrong.SetString(XmlId::TextLanguageText, wxString(u"third"), 2);
    wrong.AddLink(XmlId::TextLanguageLanguage, text, false);

    game.Run115To173();

    const std::vector<TTextEntry> entries = EntriesOf(text);
    ASSERT_EQ(entries.size(), 3u);
    ExpectEntry(entries[0], "first", "", -1);
    // The link of the row has become the number of the language row it pointed to. The link itself
    // is gone together with the row.
    ExpectEntry(entries[1], "second", "", language.GetId().GetNumber());
    ExpectEntry(entries[2], "third", "", -1);
    EXPECT_TRUE(row.IsEmpty());
    // Emptying the table puts the game into a clearing state. It must have ended after the run, or
    // later deletions would still be treated as part of it.
    EXPECT_FALSE(game.Game().IsClearing());
}

TEST(Step167, TableIsEmptiedWithoutLookingUpLinksToItsRows)
{
    // In the editor every link is indexed; rows emptied as a whole leave the links to them alone.
    TOldGame game(166, false);
    // The row has no parent, so the link in TextAll added below is the only way from the text to
    // it.
    const TZorObjRef row = game.Create(eTextLanguages, TZorObjRef(), -1);
    row.SetString(XmlId::TextLanguageText, wxString(u"shared"), 2);
    const TZorObjRef text = game.Create(eTexts, TZorObjRef(), -1, "Note");
    text.AddLink(XmlId::TextAll, row, false);
    ASSERT_EQ(text.GetListCount(XmlId::TextAll), 1);

    game.Run115To173();

    EXPECT_EQ(game.Game().GetTableObjectCount(eTextLanguages), 0);
    // The count stays 1 although the row it points to is gone, which shows that the links were not
    // searched and removed one by one. The entry must have been copied before that, as the next
    // check confirms.
    EXPECT_EQ(text.GetListCount(XmlId::TextAll), 1);
    ASSERT_EQ(EntriesOf(text).size(), 1u);
    ExpectEntry(EntriesOf(text)[0], "shared", "", -1);
    EXPECT_FALSE(game.Game().IsClearing());
}

// ---------------------------------------------------------------------------
// Step 171

TEST(Step171, FontsAndSetCommandParts)
{
    TOldGame game(170);
    const TZorObjRef font = game.Create(eFonts, game.Main(), XmlId::GameFontLinks);
    // All three font values are set to fixed ones by the step, so the true given here must not
    // survive.
    font.SetBool(XmlId::FontTrueTypeFont, true, 2);
    const TZorObjRef action = ObjectAction(game);
    // Both parts hold a 2, but only the command 45 part is set back to 0. The command 46 part is
    // there to show that the step looks at the command.
    const TZorObjRef setCommand = ActionPart(game, action, 45, 2);
    const TZorObjRef other = ActionPart(game, action, 46, 2);
    game.Run115To173();
    EXPECT_FALSE(font.GetBool(XmlId::FontTrueTypeFont));
    EXPECT_EQ(font.GetFloat(XmlId::FontSize), 12.0f);
    EXPECT_EQ(font.GetFloat(XmlId::FontBorderSize), 2.0f);
    EXPECT_EQ(setCommand.GetInt(XmlId::ActionPartInt), 0);
    EXPECT_EQ(other.GetInt(XmlId::ActionPartInt), 2);
}

// Settings 3 and 4 keep the present action. 1 and 2 replace it with a new one that holds a single
// command 45 part, and 0 and 5 leave no action at all.
TEST(Step171, RightClickSettings)
{
    const struct {
        int setting;
        bool keepsOld;
        bool createsSetCommand;
    } cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {3, true, false}, {4, true, false},
                 {5, false, false}};
    for (const auto& c : cases) {
        TOldGame game(170);
        const TZorObjRef main = game.Main();
        main.SetInt(XmlId::GameRightMouseClick, c.setting, 2);
        const TZorObjRef old = game.Create(eActions, main, XmlId::GameRightClickAction, "OldRight");
        // The number is noted before the run, because the row may be deleted and is then looked up
        // by its number instead of through the old reference.
        const int oldNumber = old.GetId().GetNumber();

        game.Run115To173();

        const TZorObjRef now = main.GetLink(XmlId::GameRightClickAction);
        EXPECT_EQ(now == old, c.keepsOld) << c.setting;
        // A cleared parent link takes its action along.
        EXPECT_EQ(game.Row(eActions, oldNumber).IsEmpty(), !c.keepsOld) << c.setting;
        if (!c.createsSetCommand) {
            EXPECT_EQ(now.IsEmpty(), !c.keepsOld) << c.setting;
            continue;
        }
        ASSERT_FALSE(now.IsEmpty()) << c.setting;
        EXPECT_EQ(now.GetParent(), main);
        const TZorObjList parts = LinksOf(now, XmlId::ActionActionParts);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(TZorObjRef(parts[0]).GetInt(XmlId::ActionPartCommand), 45);
        // The new part holds the setting itself, so 2 must remain 2. The previous test shows an
        // existing command 45 part with a 2 being set to 0, so a new part must not go through that
        // rewrite as well.
        EXPECT_EQ(TZorObjRef(parts[0]).GetInt(XmlId::ActionPartInt), c.setting);
    }
}

// These four follow the same rule for 3 and 4 as the right click, but no replacement is created
// for them: with the value 1 the link is simply empty afterwards.
TEST(Step171, OtherMouseActionsKeptOnlyForSettings3And4)
{
    const struct {
        int setting;
        int action;
    } mice[] = {
        {XmlId::GameLeftMouseClick, XmlId::GameLeftClickAction},
        {XmlId::GameLeftMouseDblClick, XmlId::GameLeftDblClickAction},
        {XmlId::GameLeftMouseHold, XmlId::GameLeftHoldAction},
        {XmlId::GameLeftMouseHolding, XmlId::GameLeftHoldingAction},
    };
    for (const auto& mouse : mice) {
        for (int value : {1, 3, 4}) {
            TOldGame game(170);
            const TZorObjRef main = game.Main();
            main.SetInt(mouse.setting, value, 2);
            const TZorObjRef action = game.Create(eActions, main, mouse.action);
            game.Run115To173();
            const bool kept = value == 3 || value == 4;
            EXPECT_EQ(main.GetLink(mouse.action).IsEmpty(), !kept) << ToUTF8(GetXMLName(mouse.setting)) << value;
        }
    }
}

TEST(Step171, MouseSettingsMissingFromVersion99Files)
{
    // The schema has the four older mouse settings only from version 100 on; a version 99 file
    // reads as if they were unset, and nothing reads outside the schema.
    TOldGame game(99);
    const TZorObjRef main = game.Main();
    const TZorObjRef right = game.Create(eActions, main, XmlId::GameRightClickAction);
    // This setting can be read from a version 99 file, so its 3 keeps the left click action. The
    // right click setting is left unset and counts as one that keeps nothing, so its action goes.
    main.SetInt(XmlId::GameLeftMouseClick, 3, 2);
    const TZorObjRef left = game.Create(eActions, main, XmlId::GameLeftClickAction);
    TLogCapture log;
    game.Run115To173();
    EXPECT_TRUE(main.GetLink(XmlId::GameRightClickAction).IsEmpty());
    EXPECT_EQ(main.GetLink(XmlId::GameLeftClickAction), left);
    EXPECT_FALSE(log.Contains("invalid field"));
}

// Deleting the sprite must also clear the link of its object. A sprite that has a picture stays
// linked as it was.
TEST(Step171, ObjectSpritesWithoutPictureAreDeleted)
{
    TOldGame game(170);
    const TZorObjRef scene = game.Create(eScenes, game.Main(), XmlId::GameSceneLinks);
    const TZorObjRef bare = game.Create(eObjects, scene, XmlId::SceneObjects);
    const TZorObjRef pictured = game.Create(eObjects, scene, XmlId::SceneObjects);
    const TZorObjRef emptySprite = game.Create(eSprites, bare, XmlId::ObjectSprite);
    const TZorObjRef sprite = game.Create(eSprites, pictured, XmlId::ObjectSprite);
    sprite.SetSprite(XmlId::SpriteSprite, TSprite(u"lamp.png"), 2);
    // Taken before the run, because the row is expected to be gone afterwards and is looked up by
    // this number.
    const int emptyNumber = emptySprite.GetId().GetNumber();

    game.Run115To173();

    EXPECT_TRUE(game.Row(eSprites, emptyNumber).IsEmpty());
    EXPECT_TRUE(bare.GetLink(XmlId::ObjectSprite).IsEmpty());
    EXPECT_EQ(pictured.GetLink(XmlId::ObjectSprite), sprite);
}

// At version 170 the size would be set to 12 and the action dropped, as no setting asks to keep
// it. At 171 both must stay as they are.
TEST(Step171, NotRunForVersion171)
{
    TOldGame game(171);
    const TZorObjRef font = game.Create(eFonts, game.Main(), XmlId::GameFontLinks);
    font.SetFloat(XmlId::FontSize, 20.0f, 2);
    const TZorObjRef action = game.Create(eActions, game.Main(), XmlId::GameRightClickAction);
    game.Run115To173();
    EXPECT_EQ(font.GetFloat(XmlId::FontSize), 20.0f);
    EXPECT_EQ(game.Main().GetLink(XmlId::GameRightClickAction), action);
}

// ---------------------------------------------------------------------------
// Every step family on one project of each kind of row, at versions around the fields' bounds

TEST(Steps111To173, ReadOnlyWhatTheSchemaOfTheFileHas)
{
    // The versions lie on both sides of the points where fields come and go, for example 99 and
    // 100 for the mouse settings and 143 and 144 for the shadow translucency. A step that reads a
    // field outside its range logs a message for at least one of them.
    for (int version : {99, 100, 110, 113, 120, 141, 142, 143, 144, 151, 159, 164, 166, 170, 172}) {
        TOldGame game(version);
        const TZorObjRef main = game.Main();
        const TZorObjRef character = game.Create(eCharacters, main, XmlId::GameCharacterLinks, "Hero");
        const TZorObjRef outfit = game.Create(eOutfits, character, XmlId::CharacterOutfits);
        const TZorObjRef walk = game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations);
        walk.SetSprites(XmlId::AnimationSprites, {TSprite(u"w.png")}, 2);
        const TZorObjRef mirrored = game.Create(eAnimations, outfit, XmlId::OutfitWalkAnimations);
        mirrored.AddLink(XmlId::AnimationMirror, walk, false);
        const TZorObjRef own = game.Create(eInterfaces, character, XmlId::CharacterInterfaces, "Own");
        const TZorObjRef button = game.Create(eButtons, own, XmlId::InterfaceButtons);
        // The button names itself as its group, so a step that follows this link ends up at the
        // same row again.
        button.AddLink(XmlId::ButtonGroup, button, false);
        game.Create(eConditions, own, XmlId::InterfaceConditions);
        game.Create(eValues, own, XmlId::InterfaceValues);

        const TZorObjRef action = ObjectAction(game);
        const TZorObjRef object = action.GetParent();
        TSprite offset(u"o.png");
        offset.SetPosition(wxPoint(3, 4), 0.0f);
        const TZorObjRef animation = game.Create(eAnimations, object, XmlId::ObjectAnimation);
        animation.SetSprites(XmlId::AnimationSprites, {offset}, 2);
        animation.SetInt(XmlId::AnimationNumberOfLoops, 0, 2);
        game.Create(eSprites, object, XmlId::ObjectSprite);
        // One part for each of several commands that steps may rewrite. All of them link to a
        // button, so a step that expects another kind of row behind the link also meets this case.
        for (int command : {45, 56, 66, 90, 95, 103, 105, 112, 123})
            ActionPart(game, action, command, 1, 2, 3).AddLink(XmlId::ActionPartLink, button, false);

        const TZorObjRef container = game.Create(eParticleContainers, main, XmlId::GameParticleContainerLinks);
        game.Create(eParticles, container, XmlId::ParticleContainerParticles);
        game.Create(eFonts, main, XmlId::GameFontLinks);
        game.Create(eActions, main, XmlId::GameActions).SetInt(XmlId::ActionExecutionType, 283, 2);
        const TZorObjRef text = game.Create(eTexts, TZorObjRef(), -1);
        // Files from version 167 on keep their texts in lists, so language rows are added only for
        // older ones.
        if (version < 167)
            game.Create(eTextLanguages, text, XmlId::TextAll).SetString(XmlId::TextLanguageText, u"t", 2);

        TLogCapture log;
        // The two groups run in the order of their numbers, since the later steps build on what
        // the earlier ones leave behind.
        game.Run111To114();
        game.Run115To173();
        // Other messages are allowed, as a step may warn about settings it cannot convert. Only
        // failed asserts and messages about fields count as errors here.
        for (const std::string& line : log.Texts())
            EXPECT_TRUE(line.find("assert failed") == std::string::npos &&
                        line.find("field") == std::string::npos)
                << version << ": " << line;
    }
}

} // namespace
