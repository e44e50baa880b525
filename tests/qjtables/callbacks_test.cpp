// Defaults that the init callbacks write into new rows and the start values
// that the update callbacks write after a project read, on rows made directly
// from the schema's type groups.

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "qjtables/action_part.h"
#include "qjtables/active_action.h"
#include "qjtables/active_animation.h"
#include "qjtables/active_text.h"
#include "qjtables/animation.h"
#include "qjtables/animation_frame.h"
#include "qjtables/button.h"
#include "qjtables/character.h"
#include "qjtables/condition.h"
#include "qjtables/dialog_part.h"
#include "qjtables/font.h"
#include "qjtables/game.h"
#include "qjtables/interface.h"
#include "qjtables/object.h"
#include "qjtables/particle.h"
#include "qjtables/particle_container.h"
#include "qjtables/scene.h"
#include "qjtables/schema.h"
#include "qjtables/script.h"
#include "qjtables/shader.h"

namespace {

// Lays out single rows straight from the schema's type groups, runs an init or update callback on
// each and reads the fields back through the typed getters. The fixture defines the schema types
// once, before the first project or row asks for a type group. Rows point at the fixture's project
// and are given up through Release when the test body ends. No project data is loaded, so what a
// test reads comes from the bare row, from a value the test set itself or from the callback it
// ran.
class TSchemaProject : public TGloamcrest {
public:
    // The type group is looked up while the fixture is being constructed. GoogleTest runs
    // SetUpTestSuite before it constructs the first fixture, so the game table's types exist by
    // then.
    TSchemaProject() : TGloamcrest(GetTableTypeGroup(eGame), kGameDataVersion) {}
    // Hands on to the same definition that SetUpTestSuite calls, so the project and the rows made
    // directly from type groups share one schema.
    void DefineTypes(int dataVersion) override { DefineSchemaTypes(dataVersion); }
};

// Rows are given up through Release, so the unique_ptr needs this in place of its default delete.
struct TRelease {
    void operator()(TGloamcrestObject* obj) const { obj->Release(); }
};
using TRow = std::unique_ptr<TGloamcrestObject, TRelease>;

class SchemaCallbacks : public ::testing::Test {
protected:
    // Must come before any GetTableTypeGroup call: both the project member's constructor and
    // MakeRow depend on the types defined here. Running it once per suite is enough, as the tests
    // only read the type groups.
    static void SetUpTestSuite() { DefineSchemaTypes(kGameDataVersion); }

    // A row of the table laid out by its group, without any callback run yet.
    TRow MakeRow(int table)
    {
        // Incremented before use, so the first row of a test gets 2 and the next 3. The same
        // number fills the first two constructor arguments, and no two rows of one test share it.
        const int number = ++m_iNextNumber;
        return TRow(new TGloamcrestObject(number, number, table, &m_project, GetTableTypeGroup(table)));
    }

    // Rows are handed this project's address. They are locals of the test bodies and so are
    // released before the fixture and its project go. A row kept as a fixture member would have to
    // be declared below this line, since members are destroyed in reverse order.
    TSchemaProject m_project;
    int m_iNextNumber = 1;
};

TEST_F(SchemaCallbacks, NewFontHasTheAlphabetButNoLetters)
{
    TRow font = MakeRow(eFonts);
    InitFont(font.get());
    EXPECT_EQ(font->GetString(XmlId::FontAlphabet),
              wxString(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    // 26 small letters, 26 capitals and 10 digits make 62. A new font knows its alphabet but has
    // an empty letter list.
    EXPECT_EQ(font->GetString(XmlId::FontAlphabet).size(), 62u);
    EXPECT_EQ(font->GetListCount(XmlId::FontLetters), 0);
    EXPECT_TRUE(font->GetString(XmlId::FontKerning).empty());
    EXPECT_EQ(font->GetInt(XmlId::FontLetterSpacing), -4);
    EXPECT_EQ(font->GetInt(XmlId::VerticalLetterSpacing), 3);
    EXPECT_EQ(font->GetInt(XmlId::FontSpaceWidth), 10);
    EXPECT_EQ(font->GetInt(XmlId::FontLineWidth), 100);
    EXPECT_FALSE(font->GetBool(XmlId::FontAutoLineBreak));
    EXPECT_FALSE(font->GetBool(XmlId::FontTrueTypeFont));
    // The float comparison allows for rounding in the last places, while the integer fields around
    // it must match exactly.
    EXPECT_FLOAT_EQ(font->GetFloat(XmlId::FontSize), 12.0f);
    EXPECT_EQ(font->GetInt(XmlId::FontColor), 0xFFFFFF);
    EXPECT_TRUE(font->GetBool(XmlId::FontBorder));
    EXPECT_EQ(font->GetInt(XmlId::FontBorderColor), 0);
    EXPECT_FLOAT_EQ(font->GetFloat(XmlId::FontBorderSize), 2.0f);
    EXPECT_TRUE(font->GetBool(XmlId::FontShadow));
    EXPECT_EQ(font->GetPoint(XmlId::FontShadowOffset), wxPoint(1, 1));
}

TEST_F(SchemaCallbacks, NewEmitterHasFullCurvesAndControlPoints)
{
    TRow particle = MakeRow(eParticles);
    InitParticle(particle.get());
    // Colour curves 0 and 3 and the tiles curve start flat at 0. The size curve starts flat at 1
    // and is therefore checked apart from them.
    for (int field :
         {XmlId::ParticleBlendColorCurve0, XmlId::ParticleBlendColorCurve3, XmlId::ParticleBlendTilesCurve}) {
        std::vector<float> curve;
        // The getter returns the number of values it filled in. A wrong length ends the test here,
        // and the field number in the message tells which curve it was.
        ASSERT_EQ(particle->GetFloats(field, curve), 100) << field;
        EXPECT_EQ(curve, std::vector<float>(100, 0.0f)) << field;
    }
    std::vector<float> sizes;
    ASSERT_EQ(particle->GetFloats(XmlId::ParticleBlendSizeCurve, sizes), 100);
    EXPECT_EQ(sizes, std::vector<float>(100, 1.0f));
    for (int field : {XmlId::ParticleColorControlPoints0, XmlId::ParticleColorControlPoints1,
                      XmlId::ParticleColorControlPoints2, XmlId::ParticleColorControlPoints3,
                      XmlId::ParticleSizeControlPoints, XmlId::ParticleBlendTilesControlPoints}) {
        std::vector<int32_t> points;
        // This has to be an ASSERT: front() and back() below are undefined on an empty vector.
        ASSERT_EQ(particle->GetInts(field, points), 100) << field;
        EXPECT_EQ(points.front(), 1);
        EXPECT_EQ(points.back(), 1);
        // With the first and last entries at 1, 98 zeros account for the rest of the 100 points.
        // The three checks together prove that nothing but the two ends is set.
        EXPECT_EQ(std::count(points.begin(), points.end(), 0), 98) << field;
    }
    EXPECT_EQ(particle->GetInt(XmlId::ParticleBlendMaxTile), -1);
    EXPECT_FLOAT_EQ(particle->GetFloat(XmlId::ParticleMinSize), 0.03f);
    EXPECT_FLOAT_EQ(particle->GetFloat(XmlId::ParticleMaxSize), 0.3f);
    EXPECT_FLOAT_EQ(particle->GetFloat(XmlId::ParticleForceBlend), 0.999f);
    EXPECT_EQ(particle->GetInt(XmlId::ParticleMaxParticles), 250);
    EXPECT_EQ(particle->GetInt(XmlId::ParticleMinColor), 0x7F7F7F);
    EXPECT_EQ(particle->GetInt(XmlId::ParticlePosX), 200);
    EXPECT_EQ(particle->GetInt(XmlId::ParticleEmitterSizeZ), 0);
    EXPECT_TRUE(particle->GetPath(XmlId::ParticleTexture).empty());
}

TEST_F(SchemaCallbacks, NewParticleContainerCamera)
{
    TRow container = MakeRow(eParticleContainers);
    InitParticleContainer(container.get());
    EXPECT_EQ(container->GetInt(XmlId::ParticleContainerLeadTime), 0);
    EXPECT_EQ(container->GetFloat(XmlId::ParticleContainerCameraZPosition), -3.0f);
    // Compared without tolerance, so the callback has to store the float nearest to two thirds. A
    // rounded constant such as 0.667f would fail here.
    EXPECT_EQ(container->GetFloat(XmlId::ParticleContainerCameraZoom), 2.0f / 3.0f);
}

TEST_F(SchemaCallbacks, NewShaderHasTheDefaultSources)
{
    TRow shader = MakeRow(eShaders);
    InitShader(shader.get());
    // The std::string takes its own copy of the characters at once, because the object returned by
    // the getter may be a temporary that ends with this statement.
    const std::string fragment = shader->GetStringUtf8(XmlId::ShaderFS).c_str();
    const std::string vertex = shader->GetStringUtf8(XmlId::ShaderVS).c_str();
    // The two sources belong together: both declare the varying uvVarying as vec2, and a program
    // whose stages disagreed about it would not link. The precision lines stand behind GL_ES
    // because GLSL ES gives floats in a fragment shader no default precision.
    EXPECT_EQ(fragment, "#ifdef GL_ES\nprecision lowp float;\nprecision lowp int;\n#endif\n"
                        "uniform vec4 color;\nuniform sampler2D texel;\nvarying vec2 uvVarying;\n"
                        "void main ()\n{\n  gl_FragColor = (texture2D (texel, uvVarying) * color);\n}\n");
    EXPECT_EQ(vertex,
              "#ifdef GL_ES\nprecision lowp float;\nprecision lowp int;\n#endif\n"
              "uniform mat4 mvp_mat;\nuniform sampler2D texel;\nattribute vec2 position;\n"
              "attribute vec2 uv;\nvarying vec2 uvVarying;\nvoid main ()\n{\n"
              "  gl_Position = mvp_mat * vec4(position.x,position.y,0.0,1.0);\n  uvVarying = uv;\n}\n");
    // The size and the line count show at a glance whether a change to the text lost or added
    // something. The 205 characters include 11 newlines, the last of them after the closing brace.
    EXPECT_EQ(fragment.size(), 205u);
    EXPECT_EQ(std::count(fragment.begin(), fragment.end(), '\n'), 11);
    EXPECT_EQ(vertex.size(), 275u);
    EXPECT_EQ(std::count(vertex.begin(), vertex.end(), '\n'), 14);
    EXPECT_TRUE(shader->GetString(XmlId::ShaderCompiled).empty());
}

TEST_F(SchemaCallbacks, ScalarDefaultsOfNewRows)
{
    // One integer default: the table to lay the row out for, the callback that fills it, and the
    // field with its expected value. The table and the callback must belong together, since the
    // callback writes that table's fields.
    struct TCase {
        int table;
        void (*init)(TGloamcrestObject*);
        int field;
        int expected;
    };
    const TCase cases[] = {
        {eActionParts, InitActionPart, XmlId::ActionPartCommand, 0},
        {eActionParts, InitActionPart, XmlId::ActionPartInt, 0},
        {eActionParts, InitActionPart, XmlId::ActionPartAltInt, 0},
        {eActionParts, InitActionPart, XmlId::ActionPartAltInt2, 0},
        {eConditions, InitCondition, XmlId::ConditionOperator, 0},
        {eAnimations, InitAnimation, XmlId::AnimationPause, 20},
        {eAnimations, InitAnimation, XmlId::AnimationNumberOfLoops, 1},
        {eAnimations, InitAnimation, XmlId::AnimationReplay, 0},
        {eAnimations, InitAnimation, XmlId::AnimationDirection, -1},
        {eAnimationFrames, InitAnimationFrame, XmlId::AnimationFrameSoundVolume, 100},
        {eAnimationFrames, InitAnimationFrame, XmlId::AnimationFrameSoundBalance, 0},
        {eScripts, InitScript, XmlId::ScriptType, 1},
        {eActiveActions, InitActiveAction, XmlId::ActionActionPartIndex, -1},
        {eActiveActions, InitActiveAction, XmlId::ActionContinueWaitForEndIfElse, 0},
        {eActiveActions, InitActiveAction, XmlId::ActionPauseTime, -1},
        {eActiveTexts, InitActiveText, XmlId::TextTimeToWait, -1},
        {eActiveAnimations, InitActiveAnimation, XmlId::AnimationCurrentSpriteIndex, -1},
        {eActiveAnimations, InitActiveAnimation, XmlId::FrameCount, 0},
        {eActiveAnimations, InitActiveAnimation, XmlId::AnimationWaitingTime, 0},
        {eActiveAnimations, InitActiveAnimation, XmlId::AnimationLoops, -1},
    };
    for (const TCase& c : cases) {
        // A fresh row for each case, even when several cases share a callback, so no case sees
        // what another one left behind.
        TRow row = MakeRow(c.table);
        c.init(row.get());
        // A failed EXPECT lets the loop go on, so the field number is what tells the failing case
        // from the others.
        EXPECT_EQ(row->GetInt(c.field), c.expected) << "field " << c.field;
    }
}

// Covers the defaults that are not integers: flags, points, links, paths, strings and floats have
// getters of their own and so do not fit the case table above.
TEST_F(SchemaCallbacks, FlagsAndPointsOfNewRows)
{
    TRow condition = MakeRow(eConditions);
    InitCondition(condition.get());
    EXPECT_TRUE(condition->GetBool(XmlId::ConditionIsVariable));
    EXPECT_FALSE(condition->GetBool(XmlId::ConditionValue));

    TRow animation = MakeRow(eAnimations);
    InitAnimation(animation.get());
    EXPECT_EQ(animation->GetPoint(XmlId::AnimationPosition), wxPoint(0, 0));

    TRow actionPart = MakeRow(eActionParts);
    InitActionPart(actionPart.get());
    // A new action part links nothing, so the getter gives a null pointer that callers have to
    // expect.
    EXPECT_EQ(actionPart->GetLink(XmlId::ActionPartLink), nullptr);
    EXPECT_TRUE(actionPart->GetPath(XmlId::ActionPartPath).empty());
    EXPECT_TRUE(actionPart->GetString(XmlId::ActionPartString).empty());

    TRow activeAction = MakeRow(eActiveActions);
    InitActiveAction(activeAction.get());
    EXPECT_FALSE(activeAction->GetBool(XmlId::ActionActionPartStarted));
    EXPECT_FALSE(activeAction->GetBool(XmlId::ActionTimerStarted));

    TRow activeAnimation = MakeRow(eActiveAnimations);
    InitActiveAnimation(activeAnimation.get());
    EXPECT_FLOAT_EQ(activeAnimation->GetFloat(XmlId::AnimationSize), -1.0f);
    EXPECT_FALSE(activeAnimation->GetBool(XmlId::AnimationActive));
    EXPECT_FALSE(activeAnimation->GetBool(XmlId::AnimationStartedByUser));

    TRow activeText = MakeRow(eActiveTexts);
    InitActiveText(activeText.get());
    EXPECT_FALSE(activeText->GetBool(XmlId::TextActive));
    EXPECT_TRUE(activeText->GetString(XmlId::TextCurrentText).empty());
    EXPECT_EQ(activeText->GetPoint(XmlId::TextPosition), wxPoint(0, 0));
}

TEST_F(SchemaCallbacks, RowsReadFromProjectDataGetTheirStartValues)
{
    // No init callback runs in this test. The rows are as bare as MakeRow leaves them, so the
    // update callbacks have to supply these values alone.
    TRow scene = MakeRow(eScenes);
    UpdateScene(scene.get());
    EXPECT_EQ(scene->GetInt(XmlId::SceneBrightness), 100);
    EXPECT_EQ(scene->GetInt(XmlId::SceneShaderSet), -1);
    // The init callback's values are not the update callback's business.
    EXPECT_EQ(scene->GetInt(XmlId::SceneMusicVolume), -1);

    TRow object = MakeRow(eObjects);
    UpdateObject(object.get());
    EXPECT_EQ(object->GetInt(XmlId::ObjectVisibility), 100);
    EXPECT_EQ(object->GetInt(XmlId::ObjectDestVisibility), 100);
    // The start values differ between tables: this time is -1 for an object, but the matching
    // fields of an interface and a character start at 0.
    EXPECT_EQ(object->GetInt(XmlId::ObjectTimeToDestVisibility), -1);
    EXPECT_EQ(object->GetPoint(XmlId::ObjectRotationCenter), wxPoint(-1, -1));
    EXPECT_FLOAT_EQ(object->GetFloat(XmlId::ObjectScaleY), 1.0f);
    EXPECT_EQ(object->GetInt(XmlId::ObjectMatrixId), 1);

    TRow button = MakeRow(eButtons);
    UpdateButton(button.get());
    EXPECT_EQ(button->GetInt(XmlId::ButtonShaderSet), -1);
    EXPECT_FLOAT_EQ(button->GetFloat(XmlId::ButtonScale), 1.0f);
    // Buttons and objects share the start value (-1, -1) for their rotation centre, a point with
    // negative coordinates rather than the origin.
    EXPECT_EQ(button->GetPoint(XmlId::ButtonRotationCenter), wxPoint(-1, -1));

    TRow interfaceRow = MakeRow(eInterfaces);
    UpdateInterface(interfaceRow.get());
    EXPECT_TRUE(interfaceRow->GetBool(XmlId::InterfaceVisible));
    EXPECT_EQ(interfaceRow->GetInt(XmlId::InterfaceVisibility), 100);
    EXPECT_EQ(interfaceRow->GetInt(XmlId::InterfaceTimeToDestVisibility), 0);
    EXPECT_EQ(interfaceRow->GetInt(XmlId::InterfaceItemsScrollPosition), 0);
    EXPECT_EQ(interfaceRow->GetInt(XmlId::InterfaceMatrixId), 1);

    TRow character = MakeRow(eCharacters);
    UpdateCharacter(character.get());
    EXPECT_TRUE(character->GetBool(XmlId::CharacterActive));
    EXPECT_EQ(character->GetInt(XmlId::CharacterVisibility), 100);
    EXPECT_EQ(character->GetInt(XmlId::CharacterDestVisibility), 100);
    EXPECT_EQ(character->GetInt(XmlId::CharacterTimeToDestVisibility), 0);
    EXPECT_EQ(character->GetInt(XmlId::CharacterDirection), 0);
    EXPECT_EQ(character->GetInt(XmlId::CharacterTint), -1);
    // A character's size starts at 100, while the scales of objects and buttons above start at 1.
    // The two must not be mixed up when a start value is changed.
    EXPECT_FLOAT_EQ(character->GetFloat(XmlId::CharacterSize), 100.0f);
    EXPECT_EQ(character->GetInt(XmlId::CharacterMatrixId), 1);
    EXPECT_EQ(character->GetInt(XmlId::CharacterShaderSet), -1);
    EXPECT_TRUE(character->GetBool(XmlId::CharacterLightmapActive));

    TRow dialogPart = MakeRow(eDialogParts);
    UpdateDialogPart(dialogPart.get());
    EXPECT_TRUE(dialogPart->GetBool(XmlId::DialogPartAvailable));
}

TEST_F(SchemaCallbacks, GameReadFromProjectDataDropsItsRunTimeState)
{
    TRow game = MakeRow(eGame);
    // The fields are first given values unlike the start values, so the checks below can pass only
    // if the callback overwrites them. The text speed, for one, goes from 50 back to 100.
    game->SetBool(XmlId::GameHideCursor, true, 2);
    game->SetBool(XmlId::GameQuake, true, 2);
    game->SetInt(XmlId::GameTextSpeed, 50, 2);
    // The untouched field reads -1 here, which makes the 0 expected after the update proof that
    // the callback wrote it.
    EXPECT_EQ(game->GetInt(XmlId::GameShaderExclude), -1);
    UpdateGameObject(game.get());
    EXPECT_EQ(game->GetInt(XmlId::GameTextSpeed), 100);
    EXPECT_FALSE(game->GetBool(XmlId::GameHideCursor));
    EXPECT_FALSE(game->GetBool(XmlId::GameHideInterfaces));
    EXPECT_FALSE(game->GetBool(XmlId::GameQuake));
    EXPECT_EQ(game->GetPoint(XmlId::GameVideoSubtitlePosition), wxPoint(-1, -1));
    EXPECT_EQ(game->GetInt(XmlId::GameShaderExclude), 0);
    EXPECT_EQ(game->GetInt(XmlId::GameTextOutput), 0);
    EXPECT_EQ(game->GetInt(XmlId::GameObjectTextOutput), 0);
}

} // namespace
