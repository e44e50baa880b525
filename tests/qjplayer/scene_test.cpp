// Scenes and scene objects on a test game: the draw order of static objects, moving objects and
// characters, the hit test from the front with the active command's filter, object lookups,
// brightness tints and write-backs, the particle steps of a paint and the object conditions.

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qjplayer/inversematrixcases.h"

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/objectManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/condition.h"
#include "support/animationrows.h"
#include "support/logcapture.h"
#include "support/recordingcursor.h"
#include "support/recordingrenderer.h"
#include "support/pngimage.h"
#include "support/tempdir.h"

namespace
{

/// A scene whose character list the test fills.
class TTestScene : public TGScene
{
  public:
    // The scene keeps plain pointers and owns none of the characters, so they must stay alive
    // while it can still reach them. The new list has no effect on drawing, hit tests or lookups
    // until UpdateDrawOrder merges it into the draw list, which is why the tests call the two
    // together.
    void SetCharacters(const std::vector<TGCharacter*>& characters) { m_characters = characters; }
};

// A fake game control with a real action text behind its hit filter: a hit test of the scene asks
// this control, which reads the active command from the game row. Character lookups go through a
// list that the test fills by hand.
class TSceneGameControl : public TFakeGameControl
{
  public:
    /// Scenes take the hit filter of the running game's action text.
    explicit TSceneGameControl(TGloamcrestGame* game, TMasterControlParts parts = {})
        : TFakeGameControl(game, std::move(parts))
    {
        // The filter is worked out at each hit test and not stored, so a test can change the
        // active command's fields or link and see the effect in the next HitTest. The lambda holds
        // this, so the control must stay where it was constructed.
        actionText.hitFilter = [this] { return m_tracker.GetHitFilter(); };
    }
    // A linear search that compares each character with the row. A character that the test made
    // but did not put into the list is not found, and the result is then null.
    TGCharacter* FindCharacter(const TZorObjRef& row) override
    {
        for (TGCharacter* character : characters)
            if (*character == row)
                return character;
        return nullptr;
    }
    // Not owned. Whoever adds a character has to take it out, or clear the list, before the
    // character is destroyed, since lookups dereference every entry.
    std::vector<TGCharacter*> characters;

  private:
    TGActionText m_tracker{*this};
};

// Fixture with one scene row under the game's main object and one scene object, both made the
// current scene before a test starts. The object is not bound to the row yet: a test first adds
// its rows, then calls Enter, then adds characters and rebuilds the draw order.
class SceneTest : public ActionGameTest
{
  protected:
    SceneTest() : m_sceneControl(&m_game)
    {
        // The current scene is known in three places here: as a link on the game row, as a row in
        // the control and as an object in its scene control. All three are set, because the code
        // under test may ask any of them, for instance for the tint of an object on the current
        // scene.
        m_sceneRow = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        GameRow().AddLink(XmlId::GameCurrentScene, m_sceneRow, false);
        m_sceneControl.currentScene = m_sceneRow;
        m_sceneControl.sceneControl.currentScene = &m_scene;
        m_outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        // The outfit's animation lists start empty, so a character made with it has no walking or
        // standing picture unless a test adds an animation row to the outfit.
        m_outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        m_outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
    }
    ~SceneTest() override
    {
        // The scene goes first because its draw list points at the characters, then the
        // characters, and the running animations last. All of it happens while the game control,
        // which is destroyed later as a member, still exists.
        m_scene.ClearObjects();
        m_characters.clear();
        DeleteAllAnimations();
    }

    /// A SceneObjects row with a square border at x and its sort line at centre.
    TZorObjRef AddObject(const char* name, int centre, int x = 0)
    {
        // The row is linked under the scene row but no object is made from it here. Rows added
        // after Enter have no scene object until the scene's objects are created again. With the
        // default x the border covers 0 to 100 on both axes.
        TZorObjRef row = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
        row.SetName(TUTF8String(name));
        row.SetInt(XmlId::ObjectCenter, centre, 0);
        row.SetPoints(XmlId::ObjectPolygon, {{x, 0}, {x + 100, 0}, {x + 100, 100}, {x, 100}}, 0);
        return row;
    }
    /// A character standing at y on this scene, with a 1000 x 1000 hit rectangle.
    TGCharacter* AddCharacter(const char* name, int y)
    {
        // Makes the row, the character and its registration with the game control, but does not
        // put the character on the scene's list. The y given here is its sort value, the
        // counterpart of an object's ObjectCenter: y 300 sorts level with an object whose centre
        // is 300.
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.AddLink(XmlId::CharacterCurrentOutfit, m_outfit, false);
        // Ownership lies in a vector of unique pointers, so the plain pointers handed out stay
        // valid when the vector grows.
        m_characters.push_back(std::make_unique<THCharacter>(row, m_sceneRow));
        TGCharacter* character = m_characters.back().get();
        character->SetPosition(50, y);
        m_sceneControl.characters.push_back(character);
        return character;
    }
    /// The names of the draw list, back to front.
    std::vector<std::string> DrawNames() const
    {
        std::vector<std::string> names;
        for (const TManagedObject* item : m_scene.GetDrawList())
            names.push_back(item->GetName().ToUTF8());
        return names;
    }
    void Enter()
    {
        // Assign has to come first: the objects are made from the rows linked to the scene row
        // that the scene is bound to. Characters are not part of this step and come in through
        // SetCharacters.
        m_scene.Assign(m_sceneRow.GetPtr());
        m_scene.CreateObjects();
    }
    /// A light map of 4 x 2 pixels that tell where they lie: red 10 times the pixel's index (row by
    /// row), green 100 plus it, blue 250.
    static TRGBImage CountingLightMap()
    {
        // The pixel at column 1, row 1 has index 4 * 1 + 1 = 5 and so the colour 50, 105, 250. The
        // largest index, 7, gives 70 and 107, so no channel leaves the byte range and each colour
        // names one pixel.
        TRGBImage light{4, 2, {}};
        for (int i = 0; i < 8; ++i)
            light.pixels.insert(light.pixels.end(),
                                {static_cast<uint8_t>(10 * i), static_cast<uint8_t>(100 + i), 250});
        return light;
    }
    /// Writes back.png and light.png into dir, gives the row that background and the brightness,
    /// and binds the scene to the row with its background measured and its brightness applied.
    void BindLitScene(THScene& scene, const TTempDir& dir, const TRGBImage& back, const TRGBImage& light,
                      int brightness)
    {
        // A failed assertion here ends this function and not the calling test, so callers check
        // what they need afterwards. The files are written under dir but named relatively on the
        // row, so the caller must already work in that folder.
        ASSERT_TRUE(WritePngRGB(dir / "back.png", back));
        ASSERT_TRUE(WritePngRGB(dir / "light.png", light));
        m_sceneRow.SetSprite(XmlId::SceneSprite, TSprite(u"back.png"), 0);
        m_sceneRow.SetInt(XmlId::SceneBrightness, brightness, 0);
        // Sprite and brightness are on the row before the scene is attached, and the scene is told
        // to take them up by the calls below. The light map is left to the caller, who writes its
        // path after the attachment so that the scene hears the change and loads it.
        scene.Attach(m_sceneRow);
        scene.GetBackground().Assign(m_sceneRow.GetSprite(XmlId::SceneSprite));
        // Measuring the background matters for the light map: scene points are scaled by the ratio
        // of the light map's size to the background's size.
        scene.GetBackground().EnsureSize();
        scene.ApplyBrightness();
    }

    // Declared before the characters and the scene, and therefore destroyed after them.
    TSceneGameControl m_sceneControl;
    TZorObjRef m_sceneRow;
    TZorObjRef m_outfit;
    std::vector<std::unique_ptr<THCharacter>> m_characters;
    TTestScene m_scene;
};

} // namespace

TEST_F(SceneTest, FirstObjectRowIsPaintedOnTopAmongStatics)
{
    // Three objects with the same sort value 10, so that nothing but the row order decides. The
    // draw list runs back to front, so the first row stands last in it and is painted over the
    // others.
    AddObject("first", 10);
    AddObject("second", 10);
    AddObject("third", 10);
    Enter();
    EXPECT_EQ(DrawNames(), (std::vector<std::string>{"third", "second", "first"}));
    // Creating the objects also reaches the game control, whose fake notes the call by name.
    EXPECT_NE(std::find(m_sceneControl.calls.begin(), m_sceneControl.calls.end(), "ResetCurrentObjects"),
              m_sceneControl.calls.end());
}

TEST_F(SceneTest, StaticObjectWithTheCharactersSortValueIsPaintedOverIt)
{
    // Static rows are taken in reverse, giving back 100 and pillar 300, and the characters by
    // their y, giving dog 200 and hero 300. The merge yields back, dog, hero, pillar: at the tie
    // of 300 the character goes first and the object covers it.
    AddObject("pillar", 300);
    AddObject("back", 100);
    Enter();
    TGCharacter* hero = AddCharacter("hero", 300);
    TGCharacter* dog = AddCharacter("dog", 200);
    m_scene.SetCharacters({hero, dog});
    m_scene.UpdateDrawOrder();
    EXPECT_EQ(DrawNames(), (std::vector<std::string>{"back", "dog", "hero", "pillar"}));
    // A character that left the scene is no longer found.
    EXPECT_EQ(m_scene.FindObject(*hero), hero);
    // FindObject answers from the draw list, so the hero disappears from the lookups with the
    // rebuilt order although the character itself still exists. An empty row finds nothing.
    m_scene.SetCharacters({dog});
    m_scene.UpdateDrawOrder();
    EXPECT_EQ(m_scene.FindObject(*hero), nullptr);
    EXPECT_EQ(m_scene.FindObject(*dog), dog);
    EXPECT_EQ(m_scene.FindObject(TZorObjRef()), nullptr);
}

TEST_F(SceneTest, ObjectWithAMovingAnimationSortsAmongCharacters)
{
    // The bird has an animation from the start, but its kind of sorting depends on the animation's
    // move flag. Without it the static list is wall 50, bird 250, and merging dog 200 and hero 300
    // gives wall, dog, bird, hero.
    TZorObjRef bird = AddObject("bird", 250);
    AddObject("wall", 50);
    TZorObjRef flight = m_game.CreateObject(eAnimations, bird, XmlId::ObjectAnimations);
    SetTestFrames(flight, 2, 100, 0);
    bird.AddLink(XmlId::ObjectAnimation, flight, false);
    Enter();
    TGCharacter* hero = AddCharacter("hero", 300);
    TGCharacter* dog = AddCharacter("dog", 200);
    m_scene.SetCharacters({hero, dog});
    m_scene.UpdateDrawOrder();
    // Not moving: the bird keeps its static place (merged by its value, ahead of equal movers).
    EXPECT_EQ(DrawNames(), (std::vector<std::string>{"wall", "dog", "bird", "hero"}));
    // The flag and the new centre are read at the next UpdateDrawOrder; the objects need not be
    // created again. As a mover with 400 the bird sorts with dog 200 and hero 300 and comes last,
    // in front of everything.
    flight.SetBool(XmlId::AnimationMove, true, 0);
    bird.SetInt(XmlId::ObjectCenter, 400, 0);
    m_scene.UpdateDrawOrder();
    EXPECT_EQ(DrawNames(), (std::vector<std::string>{"wall", "dog", "hero", "bird"}));
    bird.SetInt(XmlId::ObjectCenter, 10, 0);
    m_scene.UpdateDrawOrder();
    // A mover may come before a static object with a greater value only by its own value.
    EXPECT_EQ(DrawNames(), (std::vector<std::string>{"bird", "wall", "dog", "hero"}));
}

TEST_F(SceneTest, HitTestFromTheFrontWithTheCommandsFilter)
{
    // The first object covers x 0 to 100 and the second 50 to 150. At x 60 both contain the point
    // and the first row answers although its centre 10 is the smaller one; at x 120 just the
    // second does.
    AddObject("under", 10, 0);
    AddObject("over", 20, 50);
    Enter();
    TGCharacter* hero = AddCharacter("hero", 500);
    m_scene.SetCharacters({hero});
    m_scene.UpdateDrawOrder();
    // The first row lies on top where both overlap, whatever their sort values.
    const TManagedObject* hit = m_scene.HitTest(wxPoint(60, 10));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName(), u"under");
    hit = m_scene.HitTest(wxPoint(120, 10));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName(), u"over");
    // No object reaches this point, and without an active command characters are not asked, so the
    // hero on the list does not answer either.
    EXPECT_EQ(m_scene.HitTest(wxPoint(500, 500)), nullptr);
    // The scroll position moves the screen point into the scene.
    m_scene.SetScrollRect(wxRect(0, 0, 2000, 2000), 2000, 2000);
    // Scroll area and view size are needed before the position, which is otherwise clamped to an
    // empty area. With the scroll at 100, screen x 10 is scene x 110 and lies in the second
    // object, while screen x 60 is scene x 160, past its end at 150.
    m_scene.SetViewSize(100, 100);
    m_scene.SetScrollPosition(wxPoint(100, 0));
    hit = m_scene.HitTest(wxPoint(10, 10));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName(), u"over");
    EXPECT_EQ(m_scene.HitTest(wxPoint(60, 10)), nullptr);
    m_scene.SetScrollPosition(wxPoint(0, 0));
    // A command for characters only: objects are never hit.
    TZorObjRef command = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    command.SetInt(XmlId::ButtonUse, 1, 0);
    GameRow().AddLink(XmlId::GameActiveCommand, command, false);
    EXPECT_EQ(m_scene.HitTest(wxPoint(10, 10)), nullptr);
    // An invisible scene hits nothing.
    command.SetInt(XmlId::ButtonUse, 2, 0);
    // With use 2 objects answer again at this very point. That makes the null after
    // SetVisible(false) the work of the visibility and not of the command left active above.
    EXPECT_NE(m_scene.HitTest(wxPoint(10, 10)), nullptr);
    m_scene.SetVisible(false);
    EXPECT_EQ(m_scene.HitTest(wxPoint(10, 10)), nullptr);
}

namespace
{

/// A character whose picture covers scene x and y 0 to 200 while it is active.
class TSceneBoxCharacter : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    // A fixed box stands in for the picture test, so a character without any animation can be hit.
    // The activity check is part of it, because a test switches a character off and expects it to
    // stop answering.
    bool ContainsPoint(wxPoint p) override { return IsActive() && wxRect(0, 0, 200, 200).Contains(p); }
};

} // namespace

TEST_F(SceneTest, TheActiveCommandDecidesWhetherObjectsOrCharactersAnswerAndSkipsTheCurrentCharacter)
{
    // One object and two characters all cover the point 50, 50. Which one answers depends on the
    // command alone, so the result names the filter that was used.
    AddObject("stone", 10, 0);
    Enter();
    // Makes a box character, registers its plain pointer with the control and hands the ownership
    // to the caller. The y decides the depth: 600 for the guard puts it in front of the hero at
    // 500.
    auto box = [&](const char* name, int y) {
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        auto character = std::make_unique<TSceneBoxCharacter>(row, m_sceneRow);
        character->SetPosition(50, y);
        m_sceneControl.characters.push_back(character.get());
        return character;
    };
    const std::unique_ptr<TSceneBoxCharacter> heroBox = box("hero", 500), guardBox = box("guard", 600);
    TGCharacter* hero = heroBox.get();
    TGCharacter* guard = guardBox.get();
    m_scene.SetCharacters({hero, guard});
    m_scene.UpdateDrawOrder();
    // The guard is both the frontmost character and the current one. If the current character were
    // not skipped it would hide the hero in every case that lets characters answer.
    m_sceneControl.currentCharacter = *guard;
    TZorObjRef command = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    struct TCase {
        bool command;
        // As the table shows, 0 lets objects and characters answer, 1 characters alone and 2
        // objects alone.
        int use;
        // Whether the command may be used on the current character. When false, that character is
        // left out of the hit test and what stands behind it gets its turn.
        bool onCurrentCharacter;
        const char* hit; // the guard stands in front of the hero, both in front of the stone
    };
    // Without a command just objects answer, hence the stone. With use 0 and the current character
    // left out, the guard is skipped and the hero behind it is hit; with the current character
    // allowed the guard is. With use 2 both characters are passed by.
    const TCase cases[] = {
        {false, 0, false, "stone"}, {true, 0, false, "hero"}, {true, 0, true, "guard"},
        {true, 1, false, "hero"},   {true, 1, true, "guard"}, {true, 2, false, "stone"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.command << " use " << c.use << " on current "
                                          << c.onCurrentCharacter);
        // The link from the case before is removed first, so that the cases without a command
        // really have none and no second link piles up. The field writes on the command row are
        // harmless there because nothing refers to it.
        GameRow().ClearLink(XmlId::GameActiveCommand, false);
        command.SetInt(XmlId::ButtonUse, c.use, 0);
        command.SetBool(XmlId::ButtonUseOnCurrentCharacter, c.onCurrentCharacter, 0);
        if (c.command)
            GameRow().AddLink(XmlId::GameActiveCommand, command, false);
        const TManagedObject* hit = m_scene.HitTest(wxPoint(50, 50));
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->GetName().ToUTF8(), c.hit);
    }
    // Characters only, the guard current and the hero gone from the point: nothing answers.
    command.SetInt(XmlId::ButtonUse, 1, 0);
    command.SetBool(XmlId::ButtonUseOnCurrentCharacter, false, 0);
    GameRow().AddLink(XmlId::GameActiveCommand, command, false);
    // An inactive hero no longer contains the point, the guard is excluded as the current
    // character and objects are not allowed, so each of the three candidates drops out for a
    // different reason.
    hero->SetActive(false);
    EXPECT_EQ(m_scene.HitTest(wxPoint(50, 50)), nullptr);
}

TEST_F(SceneTest, ACharactersTransparentCornerLeavesTheClickToWhatLiesBehindEvenWhenThePointerShowsItsFrame)
{
    // The chain under test runs from the file through the colour key to a hit mask on the frame's
    // sprite, then to the character's ContainsPoint and at last to the scene's hit test, which
    // goes on to the stone when the moth says no.
    TTempDir dir;
    TRecordingRenderer renderer;
    // The moth's 40 x 40 frame: key-coloured (transparent) in its top left quarter.
    TRGBImage frame{40, 40, std::vector<uint8_t>(40 * 40 * 3, 90)};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The index is row times width plus column, times three bytes per pixel. The two loops
            // stop at 20 of 40, so just the top left quarter gets the key colour and the rest
            // keeps the grey 90.
            uint8_t* rgb = &frame.pixels[static_cast<size_t>((y * 40 + x) * 3)];
            rgb[0] = 255;
            rgb[1] = 0;
            rgb[2] = 255;
        }
    ASSERT_TRUE(WritePngRGB(dir / "moth.png", frame));
    TSprite sprite(FromUTF8(dir / "moth.png"));
    // The key names red 255, green 0 and blue 255, the colour written into the quarter above.
    // Pixels of that colour are transparent, and the hit mask leaves them out.
    sprite.SetTransparency(eTransparencyColorKey, 0x00FF00FF);
    // The mouse pointer shows the same file first, without a hit mask.
    TPictureIO pointer(sprite, false);
    // Waiting here makes sure that the pointer's picture of the file is loaded before the moth
    // asks for the same file. The moth must then still get a mask of its own.
    ASSERT_TRUE(pointer.WaitForPreload(false));

    // The animation is added to the outfit before the character is made, and its direction 270 is
    // the one SetToScene gives the moth below, so the idle animation finds it.
    TZorObjRef standing = m_game.CreateObject(eAnimations, m_outfit, XmlId::OutfitStandingAnimations);
    standing.SetInt(XmlId::AnimationDirection, 270, 0);
    standing.SetSprites(XmlId::AnimationSprites, {sprite}, 0);
    AddObject("stone", 10, 0);
    Enter();
    TGCharacter* moth = AddCharacter("moth", 30);
    moth->Reload();
    moth->SetToScene(m_sceneRow, wxPoint(30, 30), 270);
    moth->UpdateSize();
    // Rendering needs a current paint control, here the scene itself. It is a global pointer and
    // is taken back at the end of the test.
    TPaintControl::SetCurrent(&m_scene);
    // The idle animation must be shown and rendered once before the bounds are read: without a
    // current frame there is neither a size nor a mask to test a point against.
    moth->ShowIdleAnimation();
    moth->Render();
    m_scene.SetCharacters({moth});
    m_scene.UpdateDrawOrder();
    TZorObjRef command = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    command.SetInt(XmlId::ButtonUse, 0, 0); // objects and characters
    GameRow().AddLink(XmlId::GameActiveCommand, command, false);

    wxRect bounds;
    // The frame has to appear unscaled at 40 x 40, since the two probe points below are offsets in
    // frame pixels.
    moth->GetBoundingRect(bounds);
    ASSERT_EQ(bounds.width, 40);
    ASSERT_EQ(bounds.height, 40);
    const wxRect stone(0, 0, 100, 100);
    // A precondition for the stone's answer: if the moth reached beyond the 100 x 100 border, a
    // miss on its corner could fall on no object at all.
    ASSERT_TRUE(stone.Contains(bounds.GetPosition()) && stone.Contains(wxPoint(bounds.GetRight(), bounds.GetBottom())))
        << "the moth stands before the stone";
    // Offset 5, 5 lies in the transparent quarter of 20 x 20 pixels and offset 30, 30 in the
    // opaque rest.
    const wxPoint corner(bounds.x + 5, bounds.y + 5);
    const wxPoint body(bounds.x + 30, bounds.y + 30);
    TPictureIO* shown = moth->GetCurrentAnimation() ? moth->GetCurrentAnimation()->GetCurrentPicture() : nullptr;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetSprite(), nullptr);
    // The mask is checked by itself before the hit tests, so that a failure tells a missing mask
    // apart from a wrong lookup in it.
    EXPECT_NE(shown->GetSprite()->GetHitMask(), nullptr) << "the frame's sprite carries its mask";
    EXPECT_FALSE(moth->ContainsPoint(corner));
    const TManagedObject* hit = m_scene.HitTest(corner);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName(), u"stone") << "the transparent corner is the stone's";
    hit = m_scene.HitTest(body);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName(), u"moth");
    EXPECT_EQ(pointer.GetSprite()->GetHitMask(), nullptr) << "the pointer's picture is left as it was";
    GameRow().ClearLink(XmlId::GameActiveCommand, false);
    TPaintControl::SetCurrent(nullptr);
    // The renderer is a local of this test and is gone before the fixture's destructor runs. The
    // scene's list, the characters and the animations with their pictures are therefore released
    // here, while it still exists, in the same order as in the destructor.
    m_scene.SetCharacters({});
    m_scene.ClearObjects();
    m_characters.clear();
    DeleteAllAnimations();
}

// The filter is applied inside each object's own HitTest and not just in the scene's loop, so a
// caller that asks an object directly gets the same answer.
TEST_F(SceneTest, ManagedObjectsHeedTheHitFilterThemselves)
{
    TZorObjRef row = AddObject("stone", 10, 0);
    Enter();
    TSceneBoxCharacter heroBox(m_game.CreateObject(eCharacters, TZorObjRef(), -1), m_sceneRow);
    TGCharacter* hero = &heroBox;
    TManagedObject* stone = m_scene.FindObject(row);
    ASSERT_NE(stone, nullptr);
    const wxPoint inside(50, 50);
    // A new filter allows objects, allows no characters and excludes nobody, which matches the
    // case of no active command.
    THitFilter filter;
    EXPECT_TRUE(stone->HitTest(inside, filter));
    EXPECT_FALSE(hero->HitTest(inside, filter)) << "characters are not allowed";
    filter.m_bObjects = false;
    filter.m_bCharacters = true;
    EXPECT_FALSE(stone->HitTest(inside, filter));
    EXPECT_TRUE(hero->HitTest(inside, filter));
    // The exclusion is compared by row: the hero's own row shuts it out, while the row of a
    // different character leaves it reachable.
    filter.m_excludedCharacter = *hero;
    EXPECT_FALSE(hero->HitTest(inside, filter));
    filter.m_excludedCharacter = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    EXPECT_TRUE(hero->HitTest(inside, filter)) << "another character's exclusion";
    EXPECT_FALSE(hero->HitTest(wxPoint(5000, 5000), filter));
}

TEST_F(SceneTest, PreparingShowsItsLoadingTextOnlyWhileItRuns)
{
    AddObject("Door", 50);
    Enter();
    // The listener records each text as it is set, which is the one way to see a text that is
    // replaced again before Preload returns.
    std::vector<std::u16string> heard;
    TPaintControl::SetLoadingText(u"Loading");
    TPaintControl::SetLoadingTextListener([&heard](const wxString& text) { heard.push_back(text); });

    m_scene.Preload();
    // Two texts are heard: the one for the preparation and then the earlier one put back. The
    // former text is thus kept during the call and restored, not cleared.
    EXPECT_EQ(heard, (std::vector<std::u16string>{u"Preparing Scene", u"Loading"}));
    EXPECT_EQ(TPaintControl::GetLoadingText(), u"Loading");

    // A hidden scene prepares nothing and leaves the text alone.
    heard.clear();
    m_scene.SetVisible(false);
    m_scene.Preload();
    EXPECT_TRUE(heard.empty());

    // The listener refers to a local vector, so it is removed before that vector goes away, and
    // before the text is reset so that the reset is not recorded.
    TPaintControl::SetLoadingTextListener({});
    TPaintControl::SetLoadingText(u"");
}

// A brightness the scene's row brings along is any number (a scene made at run time has -1);
// its tint wraps as a byte, and products beyond the int range stop at its ends.
TEST_F(SceneTest, EnteringTakesAnyBrightness)
{
    // The tint is the value divided by 100, times 255, cut to a whole number and then to its low
    // byte. For -1 that is -2.55, cut to -2, whose low byte is 0xFE; for 50 it is 127.5, cut to
    // 0x7F. The ends of the int range leave 0xFF and 0x00.
    struct TCase {
        int stored;
        uint32_t colour;
    };
    for (const TCase c : {TCase{std::numeric_limits<int>::max(), 0xFFFFFFFFu}, TCase{-1, 0xFFFEFEFEu},
                          TCase{std::numeric_limits<int>::min(), 0xFF000000u}, TCase{50, 0xFF7F7F7Fu}}) {
        // The row is written while the scene does not yet deal with the new value, so nothing
        // clamps it to 0 to 100 on the way. That is how values out of range reach the scene at
        // all.
        m_sceneRow.SetInt(XmlId::SceneBrightness, c.stored, 0);
        m_scene.Assign(m_sceneRow.GetPtr());
        m_scene.Setup();
        // Without a light map the light colour is the brightness grey, so the scene's answer and
        // the bare conversion function must agree for the same stored value.
        EXPECT_EQ(m_scene.GetLightColor(TZorObjRef(), wxPoint(0, 0)), c.colour) << c.stored;
        EXPECT_EQ(static_cast<uint32_t>(BrightnessTint(m_scene.GetBrightness())), c.colour) << c.stored;
    }
}

TEST_F(SceneTest, BrightnessTintsAndWriteBack)
{
    // Full brightness is -1, which is the bit pattern 0xFFFFFFFF: opaque white, no tint. The alpha
    // byte stays 0xFF at each brightness, also at 0, and a half is cut from 127.5 to 0x7F and not
    // rounded up.
    EXPECT_EQ(BrightnessTint(1.0f), -1);
    EXPECT_EQ(static_cast<uint32_t>(BrightnessTint(0.5f)), 0xFF7F7F7Fu);
    EXPECT_EQ(static_cast<uint32_t>(BrightnessTint(0.0f)), 0xFF000000u);

    THScene scene;
    scene.Attach(m_sceneRow);
    // An attached scene handles the field change at once: 150 is stored back as 100 and -5 as 0,
    // and the scene takes the clamped value. A later read of the row therefore gives what the
    // scene really uses.
    m_sceneRow.SetInt(XmlId::SceneBrightness, 150, 0);
    EXPECT_EQ(m_sceneRow.GetInt(XmlId::SceneBrightness), 100);
    EXPECT_EQ(scene.GetBrightness(), 1.0f);
    m_sceneRow.SetInt(XmlId::SceneBrightness, -5, 0);
    EXPECT_EQ(m_sceneRow.GetInt(XmlId::SceneBrightness), 0);
    EXPECT_EQ(scene.GetBrightness(), 0.0f);
    m_sceneRow.SetInt(XmlId::SceneBrightness, 50, 0);
    EXPECT_EQ(scene.GetBrightness(), 0.5f);
    // After the detachment a write no longer reaches the scene. It keeps 0.5 although the row now
    // says 70.
    scene.Detach();
    m_sceneRow.SetInt(XmlId::SceneBrightness, 70, 0);
    EXPECT_EQ(scene.GetBrightness(), 0.5f);

    // An object on the current scene takes the scene's tint when drawn.
    m_sceneRow.SetInt(XmlId::SceneBrightness, 50, 0);
    AddObject("lamp", 0);
    Enter();
    // The fixture's Enter binds the row and creates the objects but does not apply the brightness,
    // so this is a step of its own. The lamp then finds the tint through the control's current
    // scene while it renders.
    m_scene.ApplyBrightness();
    m_scene.GetDrawList()[0]->Render();
    EXPECT_EQ(static_cast<uint32_t>(m_scene.GetDrawList()[0]->GetTint()), 0xFF7F7F7Fu);
}

/// Works in a folder of its own, so that the scene's relative picture paths resolve there.
class TWorkingFolder
{
  public:
    // The old folder is read in the initialiser, before the change in the body. The current folder
    // belongs to the whole process, so it must be put back for the tests that follow.
    explicit TWorkingFolder(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Tests declare the temporary folder first and this guard second, so the guard is destroyed
    // first and the process has left the folder before it is removed.
    ~TWorkingFolder() { std::filesystem::current_path(m_previous); }
    // A copy would put the folder back a second time, at a moment when another one may be current.
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

  private:
    std::filesystem::path m_previous;
};

TEST_F(SceneTest, LightMapLargerThanTheBackgroundTakesItsEdgeForPointsAtTheIntEnds)
{
    TTempDir dir;
    TWorkingFolder folder(dir.Path());
    // Background 2 x 1, light map 4 x 2: a scene point maps to twice its coordinates, so a place
    // a game or script puts at the int range's end lies past it before the edge is taken.
    THScene scene;
    // With a brightness of 100 the pixel's colour comes through unscaled, so the red channel
    // divided by ten is the index of the pixel that was read.
    BindLitScene(scene, dir, TRGBImage{2, 1, std::vector<uint8_t>(2 * 1 * 3, 200)}, CountingLightMap(), 100);
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"light.png", 0);
    ASSERT_NE(scene.GetLightMap().GetData(), nullptr);
    struct Case {
        wxPoint point;
        int pixel; // index into the light map, row by row
    };
    // A large positive x ends in column 3 and a large negative y in row 0, which is index 3. The
    // opposite corner is column 0 of row 1, index 4. The point 1, 0 is an ordinary one: doubled it
    // is column 2 of row 0.
    for (const Case& c : {Case{{INT_MAX, INT_MIN}, 3}, Case{{INT_MIN, INT_MAX}, 4}, Case{{1, 0}, 2}}) {
        EXPECT_EQ(scene.GetLightColor(TZorObjRef(), c.point) & 0xFFu, static_cast<uint32_t>(10 * c.pixel))
            << c.point.x << "," << c.point.y;
    }
}

TEST_F(SceneTest, LightMapColoursScaleToTheBackgroundAndRefuseOutsidePaths)
{
    TTempDir dir;
    TWorkingFolder folder(dir.Path());
    // Background 8 x 4, light map 4 x 2: scene points map to half coordinates.
    TRGBImage back{8, 4, std::vector<uint8_t>(8 * 4 * 3, 200)};
    // The folder exists, so the path that goes through it and back with two dots would name the
    // real light map. Its refusal below thus comes from the form of the path and not from a
    // missing file.
    std::filesystem::create_directory(dir.Path() / "up");
    THScene scene;
    BindLitScene(scene, dir, back, CountingLightMap(), 50);
    // Without a light map: the brightness grey, opaque.
    EXPECT_EQ(scene.GetLightColor(TZorObjRef(), wxPoint(3, 3)), 0xFF7F7F7Fu);

    // The path is written while the scene is attached, so the light map is loaded by the field
    // change itself and is there in the next statement.
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"light.png", 0);
    ASSERT_NE(scene.GetLightMap().GetData(), nullptr);
    struct Case {
        wxPoint point;
        int pixel; // index into the light map, row by row
    };
    // The point 6, 2 halves to column 3, row 1, index 7; 1, 1 is cut to 0, 0; and 2, 3 becomes
    // column 1, row 1, index 5. Points outside are held at the nearest edge: 100, -5 reads index 3
    // and -1, 9 index 4.
    for (const Case& c : {Case{{6, 2}, 7}, Case{{1, 1}, 0}, Case{{2, 3}, 5}, Case{{100, -5}, 3}, Case{{-1, 9}, 4}}) {
        // The brightness of 50 halves each channel and cuts the rest: green 107 of pixel 7 becomes
        // 53 and blue 250 becomes 125. Red lies in the lowest byte, and the highest byte stays 0,
        // unlike in the grey without a light map.
        const auto r = static_cast<uint32_t>(10 * c.pixel / 2), g = static_cast<uint32_t>((100 + c.pixel) / 2);
        EXPECT_EQ(scene.GetLightColor(TZorObjRef(), c.point), r | g << 8 | 125u << 16) << c.point.x << "," << c.point.y;
    }

    // The current scene's light map tints a character that asks for it.
    m_sceneControl.sceneControl.currentScene = &scene;
    // The colour of the pixel with index 7 at half brightness: 70, 107 and 250 become 35, 53 and
    // 125.
    const uint32_t seventh = 35u | 53u << 8 | 125u << 16;
    int32_t colour = 0;
    EXPECT_TRUE(m_sceneControl.GetLightmapColour(wxPoint(6, 2), colour));
    EXPECT_EQ(static_cast<uint32_t>(colour), seventh);
    // The hero stands at 50, 2, to the right of the 8 pixel wide background. Its x is held at the
    // last column and y 2 is row 1, so it takes the same pixel 7 as the point 6, 2.
    TGCharacter* hero = AddCharacter("hero", 2);
    hero->SetBool(XmlId::CharacterLightmapActive, true, 0);
    // Its own tint is opaque black, so the light map's colour in the result cannot have come from
    // this field.
    hero->SetInt(XmlId::CharacterTint, static_cast<int32_t>(0xFF000000), 0);
    hero->Render();
    EXPECT_EQ(static_cast<uint32_t>(hero->GetTint()), seventh);

    // Paths from outside the game's folders are refused with a log line and leave no light map.
    for (const char16_t* path : {u"/etc/passwd", u"..\\light.png", u"up/../light.png", u"C:\\light.png"}) {
        TLogCapture log(eLogError);
        // The valid light map is loaded again in each round. The null after the refused path then
        // shows that the earlier map was dropped, not that none had been there.
        m_sceneRow.SetPath(XmlId::SceneLightMap, u"light.png", 0);
        ASSERT_NE(scene.GetLightMap().GetData(), nullptr);
        m_sceneRow.SetPath(XmlId::SceneLightMap, path, 0);
        EXPECT_EQ(scene.GetLightMap().GetData(), nullptr) << TUTF8String(path).c_str();
        EXPECT_TRUE(log.Contains("Light map")) << TUTF8String(path).c_str();
        // With the map gone the scene falls back to the plain grey of its brightness, as before
        // any light map was set.
        EXPECT_EQ(scene.GetLightColor(TZorObjRef(), wxPoint(6, 2)), 0xFF7F7F7Fu);
    }
    // A name that merely contains two dots is fine; a missing file leaves none.
    std::filesystem::copy_file(dir / "light.png", dir / "a..b.png");
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"a..b.png", 0);
    EXPECT_NE(scene.GetLightMap().GetData(), nullptr);
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"missing.png", 0);
    EXPECT_EQ(scene.GetLightMap().GetData(), nullptr);

    // Leaving the scene unloads it.
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"light.png", 0);
    ASSERT_NE(scene.GetLightMap().GetData(), nullptr);
    scene.Leave();
    EXPECT_EQ(scene.GetLightMap().GetData(), nullptr);
    EXPECT_FALSE(m_sceneControl.GetLightmapColour(wxPoint(6, 2), colour));
    // The scene on the stack is about to go away, so the control's pointer is turned back to the
    // fixture's scene first and the row is let go after it.
    m_sceneControl.sceneControl.currentScene = &m_scene;
    scene.Detach();
}

/// Answers light-map hooks with fixed numbers and records what it was given.
class TLightHookHost : public TRecordingScriptHost
{
  public:
    // The prepared results are handed out on a failing call as well. A caller that took the
    // numbers without looking at the return value would be caught by a wrong colour.
    bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object, const std::vector<double>& numbers,
                               size_t count, std::vector<double>& results) override
    {
        calls.push_back(std::string(name) + " " + object.GetName().ToString().ToUTF8());
        given = numbers;
        requested = count;
        results = answer;
        return !fail;
    }
    std::vector<std::string> calls;
    std::vector<double> given;
    size_t requested = 0;
    std::vector<double> answer;
    bool fail = false;
};

TEST_F(SceneTest, TheScriptsLightMapFunctionAdjustsTheCharactersColour)
{
    TTempDir dir;
    TWorkingFolder folder(dir.Path());
    TRGBImage back{2, 2, std::vector<uint8_t>(2 * 2 * 3, 200)};
    TRGBImage light{2, 2, {}};
    // The channels 51, 102 and 255 are exactly 0.2, 0.4 and 1.0 of 255, which makes the numbers
    // given to the script easy to check.
    for (int i = 0; i < 4; ++i)
        light.pixels.insert(light.pixels.end(), {51, 102, 255});
    THScene scene;
    BindLitScene(scene, dir, back, light, 100);
    m_sceneRow.SetPath(XmlId::SceneLightMap, u"light.png", 0);
    ASSERT_NE(scene.GetLightMap().GetData(), nullptr);
    TGCharacter* hero = AddCharacter("hero", 1);
    const uint32_t pixel = 51u | 102u << 8 | 255u << 16;

    TLightHookHost host;
    EXPECT_EQ(scene.GetLightColor(*hero, wxPoint(1, 1)), pixel) << "no function named";
    EXPECT_TRUE(host.calls.empty());
    // The function's name is a script value that the scene reads for each colour. Before it was
    // set, the same call above returned the pixel as it is and asked the host nothing.
    ScriptGraphicsValues().lightmapCallback = "shade";
    struct Case {
        std::vector<double> answer;
        bool fail;
        uint32_t colour;
    };
    const double nan = std::nan("");
    // Each result is multiplied by 255 and cut: 0.5 gives 127 and 0.999 gives 254. Values below 0
    // end at 0, values above 1 at 255 and a NaN at 0. Fewer than three results or a failed call
    // leave the pixel's colour as it was.
    const Case cases[] = {
        {{0.5, 1.0, 0.0}, false, 127u | 255u << 8},            // byte 3 stays 0
        {{0.1, 0.2, 0.3}, false, 25u | 51u << 8 | 76u << 16},  // truncated
        // Past 0..1 each channel stays at its end instead of wrapping round.
        {{1.2, 1.0, -0.1}, false, 255u | 255u << 8},
        {{2.0, -1.0, 0.1}, false, 255u | 25u << 16},
        {{nan, 1e300, -1e300}, false, 0u | 255u << 8},
        {{-0.001, 1.001, 0.999}, false, 255u << 8 | 254u << 16},
        {{0.5, 0.5}, false, pixel},                            // too few results
        {{0.5, 0.5, 0.5}, true, pixel},                        // a failed call
    };
    for (const Case& c : cases) {
        host.answer = c.answer;
        host.fail = c.fail;
        EXPECT_EQ(scene.GetLightColor(*hero, wxPoint(1, 1)), c.colour) << c.answer[0];
    }
    // The name is shared by the whole scripting state, so it is cleared as soon as it is no longer
    // needed and the scenes of other tests do not ask for a function.
    ScriptGraphicsValues().lightmapCallback.clear();
    EXPECT_EQ(host.calls.back(), "shade hero");
    EXPECT_EQ(host.requested, 3u);
    ASSERT_EQ(host.given.size(), 3u);
    EXPECT_DOUBLE_EQ(host.given[0], 0.2);
    EXPECT_DOUBLE_EQ(host.given[1], 0.4);
    EXPECT_DOUBLE_EQ(host.given[2], 1.0);
    // The character's own tint asks with itself.
    m_sceneControl.sceneControl.currentScene = &scene;
    ScriptGraphicsValues().lightmapCallback = "shade";
    // Blue alone is answered, so the expected tint is 255 in the third byte and 0 elsewhere, which
    // neither the pixel's colour nor the hero's own black would give.
    host.answer = {0.0, 0.0, 1.0};
    host.fail = false;
    hero->SetBool(XmlId::CharacterLightmapActive, true, 0);
    hero->SetInt(XmlId::CharacterTint, static_cast<int32_t>(0xFF000000), 0);
    hero->Render();
    ScriptGraphicsValues().lightmapCallback.clear();
    EXPECT_EQ(static_cast<uint32_t>(hero->GetTint()), 255u << 16);
    EXPECT_EQ(host.calls.back(), "shade hero");
    // The order is the same as for any scene on the stack: the control stops pointing at it, then
    // it is detached, and then it may be destroyed.
    m_sceneControl.sceneControl.currentScene = &m_scene;
    scene.Detach();
}

TEST_F(SceneTest, ParticleStepsOfTwentyFiveMilliseconds)
{
    struct Case {
        int elapsed;
        int steps;
        int kept;
    };
    // With 60 ms there are two steps and 10 ms stay on the clock. With exactly 50 ms there is one
    // step and 25 ms remain, and 100 ms give three, so a second or later step needs more than 25
    // ms left, while the first is taken at 25.
    for (const Case& c : {Case{60, 2, 10}, Case{50, 1, 25}, Case{24, 0, 24}, Case{25, 1, 0}, Case{100, 3, 25}}) {
        TParticleSystem system;
        auto emitter = std::make_unique<TParticleEmitter>();
        emitter->m_iShape = eParticleShapePoint;
        // One particle for each step and room for 100, so the particle count after the call is the
        // number of steps taken.
        emitter->m_fParticlesPerStep = 1.0f;
        emitter->Allocate(100, eParticleTiles);
        system.m_emitters.push_back(std::move(emitter));
        // The watch starts before the manual clock is advanced and so reads exactly the elapsed
        // time of the case. StepParticleSystem leaves the unused part on it for the next frame.
        TStopWatch clock;
        m_clock.Advance(c.elapsed);
        StepParticleSystem(system, clock);
        EXPECT_EQ(system.m_emitters[0]->m_iCount, c.steps) << c.elapsed;
        EXPECT_EQ(clock.Time(), c.kept) << c.elapsed;
    }
}

TEST_F(SceneTest, ObjectConditionsSwitchObjectsAndCyclesAreLoggedOnce)
{
    TZorObjRef row = AddObject("door", 0);
    TZorObjRef open = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    open.SetName(TUTF8String("open"));
    open.SetBool(XmlId::ConditionIsVariable, true, 0);
    TZorObjRef loop = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    loop.SetName(TUTF8String("loop"));
    TZorObjRef back = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    back.SetName(TUTF8String("back"));
    loop.SetBool(XmlId::ConditionIsVariable, false, 0);
    back.SetBool(XmlId::ConditionIsVariable, false, 0);
    // The loop condition rests on the plain variable and on a second combined condition, which
    // refers back to the first one. The variable comes first, so it is reached before the cycle
    // closes.
    loop.AddLink(XmlId::ConditionCondition1, open, false);
    loop.AddLink(XmlId::ConditionCondition2, back, false);
    back.AddLink(XmlId::ConditionCondition1, loop, false);
    row.AddLink(XmlId::ObjectCondition, open, false);
    {
        // The object takes up its condition when it is constructed. The block ends its life before
        // the cyclic part starts, so that later changes of the variable reach the gate alone.
        THObject door(row);
        EXPECT_FALSE(door.IsActive());
        // Nothing calls the object here: a change of the variable's value reaches it through the
        // condition it listens to. The negate flag on the row is heard in the same way, and with
        // it the object is active while the variable is false.
        TSCondition(open).SetValue(true);
        EXPECT_TRUE(door.IsActive());
        row.SetBool(XmlId::ObjectConditionNegate, true, 0);
        TSCondition(open).SetValue(false);
        EXPECT_TRUE(door.IsActive());
    }
    TZorObjRef cyclic = AddObject("gate", 0);
    cyclic.AddLink(XmlId::ObjectCondition, loop, false);
    // Capturing starts before the object is made, since the construction already evaluates the
    // condition and meets the cycle.
    TLogCapture log;
    THObject gate(cyclic);
    // Counts the captured lines that begin with the given text. Calling it before and after a
    // change shows whether new lines came in between.
    const auto count = [&log](const char* start) {
        int n = 0;
        for (const auto& line : log.Texts())
            if (line.rfind(start, 0) == 0)
                ++n;
        return n;
    };
    EXPECT_EQ(count("Condition 'loop'"), 1);
    // The message spells out the way round the cycle, each condition with its name and id, and
    // ends where it began.
    const std::string loopId = "'loop' (id: " + std::to_string(loop.GetId().GetNumber()) + ")";
    const std::string backId = "'back' (id: " + std::to_string(back.GetId().GetNumber()) + ")";
    EXPECT_TRUE(log.Contains(loopId + " - " + backId + " - " + loopId));
    // The variable condition reached before the cycle is still listened to: a change of it
    // evaluates the object's condition again.
    const int evaluations = count("Tried to evaluate");
    // Writing the opposite of the present value makes sure that this is a real change, whatever
    // value the steps above left behind.
    TSCondition(open).SetValue(!TSCondition(open).Evaluate());
    EXPECT_GT(count("Tried to evaluate"), evaluations);
    // The second evaluation runs into the same cycle but does not report it again.
    EXPECT_EQ(count("Condition 'loop'"), 1);
}

// Combined conditions chained far deeper than any game needs, and chains of shared pairs (each
// level's operands both the level below): the object listens to each variable condition once,
// above the depth where the evaluation stops, and says the bound once.
TEST_F(SceneTest, ObjectConditionsNestedDeepOrSharedAreListenedToOnce)
{
    // Builds one combined condition on top of the given operands. An empty second operand is left
    // unlinked, which makes a level with one operand; the operator 1 is the "or" used for the
    // switch.
    const auto combined = [this](const TZorObjRef& first, const TZorObjRef& second, int op) {
        TZorObjRef condition = m_game.CreateObject(eConditions, TZorObjRef(), -1);
        condition.SetName(TUTF8String("level"));
        condition.SetBool(XmlId::ConditionIsVariable, false, 0);
        condition.SetInt(XmlId::ConditionOperator, op, 0);
        condition.AddLink(XmlId::ConditionCondition1, first, false);
        if (!second.IsEmpty())
            condition.AddLink(XmlId::ConditionCondition2, second, false);
        return condition;
    };
    struct TCase {
        const char* shape;
        int levels;
        bool shared;   ///< both operands of a level are the level below
        int boundLine; ///< lines that say the depth bound
    };
    // Forty shared levels have 2 to the power of 40 ways from the top to the variable, about a
    // million million. Visiting each way would never finish, so these cases hold just if a
    // condition is handled once however often it is reached. The chain of 60000 tests depth
    // instead of width.
    const TCase cases[] = {
        {"shared pairs 16 deep", 16, true, 0},
        {"a chain 60000 deep", 60000, false, 1},
        {"shared pairs 40 deep", 40, true, 0},
    };
    for (const TCase& c : cases) {
        TZorObjRef variable = m_game.CreateObject(eConditions, TZorObjRef(), -1);
        variable.SetName(TUTF8String("switch"));
        variable.SetBool(XmlId::ConditionIsVariable, true, 0);
        TZorObjRef top;
        // In the shared form both operands of a level are the level below, so one variable carries
        // the whole tower and its value decides the result at the top.
        if (c.shared) {
            top = variable;
            for (int i = 0; i < c.levels; ++i)
                top = combined(top, top, 0);
        } else {
            // The switch joins a few levels below the top by "or"; the bottom leaf lies past the
            // depth bound, where the evaluation counts the chain as false.
            TZorObjRef leaf = m_game.CreateObject(eConditions, TZorObjRef(), -1);
            leaf.SetName(TUTF8String("leaf"));
            leaf.SetBool(XmlId::ConditionIsVariable, true, 0);
            top = leaf;
            // The switch is joined at index 59995 of 0 to 59999, with four more levels above it.
            // It is thus well within the depth bound, while the leaf at the bottom is nearly sixty
            // thousand levels down.
            for (int i = 0; i < c.levels; ++i)
                top = combined(top, i == c.levels - 5 ? variable : TZorObjRef(), i == c.levels - 5 ? 1 : 0);
        }
        TZorObjRef row = AddObject(c.shape, 0);
        row.AddLink(XmlId::ObjectCondition, top, false);
        // The capture is set up before the object exists, because the note about the depth bound
        // may come from its construction.
        TLogCapture log(eLogWarning);
        THObject object(row);
        // Exactly one condition is listened to: the switch. In the chain the leaf beyond the bound
        // is not on the list, and in the shared towers the variable is there once and not once for
        // each way to it.
        ASSERT_EQ(object.GetListenedConditions().size(), 1u) << c.shape;
        EXPECT_TRUE(TZorObjRef(object.GetListenedConditions()[0]) == variable) << c.shape;
        EXPECT_FALSE(object.IsActive()) << c.shape;
        // Both directions are checked, on and off again, since a listener that was registered but
        // lost after the first change would pass with one.
        TSCondition(variable).SetValue(true);
        EXPECT_TRUE(object.IsActive()) << c.shape << ": the switch reaches the object";
        TSCondition(variable).SetValue(false);
        EXPECT_FALSE(object.IsActive()) << c.shape;
        int bound = 0, refCounts = 0;
        for (const auto& line : log.Texts()) {
            // Adding the comparison as 0 or 1 counts the matching lines. The bound must be
            // reported once over the construction and both switches together, not again at each
            // evaluation.
            bound += line.find("nests its conditions more than 1000 deep") != std::string::npos;
            refCounts += line.find("RefCount") != std::string::npos;
        }
        EXPECT_EQ(bound, c.boundLine) << c.shape;
        EXPECT_EQ(refCounts, 0) << c.shape;
    }
}

TEST_F(SceneTest, NegatedObjectWithoutConditionIsInactive)
{
    // A missing condition counts as fulfilled, and the negate flag turns that round, so the object
    // is inactive from the start.
    TZorObjRef row = AddObject("ghost", 0);
    row.SetBool(XmlId::ObjectConditionNegate, true, 0);
    THObject ghost(row);
    EXPECT_FALSE(ghost.IsActive());
    // The point lies within the border and the default filter allows objects, so the miss is due
    // to the inactivity.
    EXPECT_FALSE(ghost.HitTest(wxPoint(10, 10), THitFilter()));
}

TEST_F(SceneTest, ScrollFactorsAreStoredBackAndMoveTheHitArea)
{
    TZorObjRef row = AddObject("cloud", 0);
    row.SetInt(XmlId::ObjectScrollFactorX, 50, 0);
    row.SetInt(XmlId::ObjectScrollFactorY, 50, 0);
    Enter();
    m_scene.SetScrollRect(wxRect(0, 0, 2000, 2000), 2000, 2000);
    m_scene.SetViewSize(100, 100);
    m_scene.SetScrollPosition(wxPoint(100, 0));
    // Half the scroll: the object's area lies at scene x 50..150, screen x -50..50.
    EXPECT_NE(m_scene.HitTest(wxPoint(20, 10)), nullptr);
    EXPECT_EQ(m_scene.HitTest(wxPoint(60, 10)), nullptr);
    // A negative factor is stored back as 0, in the way the scene does it for its brightness.
    row.SetInt(XmlId::ObjectScrollFactorX, -20, 0);
    EXPECT_EQ(row.GetInt(XmlId::ObjectScrollFactorX), 0);
}

// The running animation of an object takes the object's factors on both axes at every change,
// also when they come back to 100/100: it is drawn where the object's picture is.
TEST_F(SceneTest, AnObjectsAnimationIsDrawnByTheFactorsOfEveryChange)
{
    struct TCase {
        wxPoint start;              ///< the factors when the object is made
        std::vector<wxPoint> steps; ///< written one field at a time, x first
    };
    const TCase cases[] = {
        {{50, 50}, {{100, 100}}},
        {{100, 50}, {{100, 100}}},
        {{50, 100}, {{100, 100}}},
        {{100, 100}, {{30, 70}}},
        {{30, 70}, {{100, 70}, {100, 100}, {0, 200}}},
    };
    // The two axes have different scrolls, so a factor applied to the wrong axis gives a different
    // position.
    const wxPoint scroll(80, 100);
    m_scene.SetScrollRect(wxRect(0, 0, 2000, 2000), 2000, 2000);
    m_scene.SetViewSize(100, 100);
    TPaintControl::SetCurrent(&m_scene);
    for (const TCase& c : cases) {
        TZorObjRef row = AddObject("lamp", 0);
        TZorObjRef flicker = m_game.CreateObject(eAnimations, row, XmlId::ObjectAnimations);
        SetTestFrames(flicker, 2, 100, 0);
        row.AddLink(XmlId::ObjectAnimation, flicker, false);
        // The starting factors are on the row before the object is made, so they are taken at
        // construction and the steps below are changes to a living object.
        row.SetInt(XmlId::ObjectScrollFactorX, c.start.x, 0);
        row.SetInt(XmlId::ObjectScrollFactorY, c.start.y, 0);
        THObject lamp(row);
        m_scene.SetScrollPosition(scroll);
        for (const wxPoint& factors : c.steps) {
            // Two separate writes, so the object passes through a mixed state with the new x and
            // the old y. The check after both makes sure that the second write did not bring back
            // or lose the first.
            row.SetInt(XmlId::ObjectScrollFactorX, factors.x, 0);
            row.SetInt(XmlId::ObjectScrollFactorY, factors.y, 0);
            // Animation and frame are fetched anew after each change and not kept across it.
            TGAnimation* animation = lamp.GetCurrentAnimation();
            ASSERT_NE(animation, nullptr);
            TPictureIO* frame = animation->GetCurrentPicture();
            ASSERT_NE(frame, nullptr);
            wxRect source;
            TFloatRect drawn;
            frame->GetDrawRects(source, drawn);
            // A factor f moves the picture by f percent of the scroll.
            const wxPoint at = frame->GetPosition();
            // With the scroll 80, 100 the factors 30 and 70 move the frame 24 to the left and 70
            // up, and 0 and 200 move it by 0 and 200. The expected value is taken from the frame's
            // own position, so it does not depend on where the test frames lie.
            EXPECT_FLOAT_EQ(drawn.x, float(at.x) - float(factors.x * scroll.x) / 100.0f)
                << "from " << c.start.x << "/" << c.start.y << " to " << factors.x << "/" << factors.y;
            EXPECT_FLOAT_EQ(drawn.y, float(at.y) - float(factors.y * scroll.y) / 100.0f)
                << "from " << c.start.x << "/" << c.start.y << " to " << factors.x << "/" << factors.y;
        }
    }
    TPaintControl::SetCurrent(nullptr);
}

// A game file's factor at the ends of the int range times the scroll leaves the int range: the
// hit area's shift saturates, so that the object lies far off the view in the factor's direction.
TEST_F(SceneTest, ScrollFactorsAtTheIntEndsSaturateTheHitArea)
{
    struct TCase {
        int factor;
        wxPoint scroll;
        wxPoint probe;
        bool hit;
    };
    // INT_MAX percent of 100 is INT_MAX itself, and of -101 it lies past the negative end of the
    // range; in both cases the object is far from the probe. With a scroll of 0 the factor has
    // nothing to multiply and the object stays at its border of 0 to 100.
    const TCase cases[] = {
        {INT_MAX, {100, 0}, {20, 10}, false},
        {INT_MAX, {-101, 0}, {20, 10}, false},
        {INT_MAX, {0, 0}, {20, 10}, true},
        // A factor of 0 holds the object on the screen.
        {0, {100, 0}, {20, 10}, true},
    };
    TZorObjRef row = AddObject("far", 0);
    Enter();
    // The scroll area begins at -2000, so that the negative position of the second case is kept
    // and not clamped to 0.
    m_scene.SetScrollRect(wxRect(-2000, 0, 4000, 2000), 4000, 2000);
    m_scene.SetViewSize(100, 100);
    for (const TCase& c : cases) {
        row.SetInt(XmlId::ObjectScrollFactorX, c.factor, 0);
        m_scene.SetScrollPosition(c.scroll);
        EXPECT_EQ(m_scene.HitTest(c.probe) != nullptr, c.hit)
            << "factor " << c.factor << " scroll " << c.scroll.x << " at " << c.probe.x;
    }
}

// The snoop picture moves by the same factors: at the ends of the int range its shift saturates
// too, on both axes, and the picture stands far off the view instead of wrapping round.
TEST_F(SceneTest, ScrollFactorsAtTheIntEndsSaturateTheSnoopPicture)
{
    struct TCase {
        wxPoint factors;
        wxPoint scroll;
        wxPoint drawn;
    };
    const wxPoint at(30, 40);
    // The drawn place is the position plus the scroll, minus the factor's percentage of the
    // scroll. For x in the first case that is 30 + 100 - INT_MAX. With 300 the product is three
    // times the range and the result stops at INT_MIN; with -101 it stops at INT_MAX.
    const TCase cases[] = {
        {{INT_MAX, INT_MAX}, {100, 0}, {130 - INT_MAX, 40}},
        {{INT_MAX, INT_MAX}, {-101, 300}, {INT_MAX, INT_MIN}},
        {{INT_MAX, INT_MAX}, {300, -101}, {INT_MIN, INT_MAX}},
        {{INT_MAX, INT_MAX}, {0, 0}, at},
        // A factor of 0 holds the picture on the screen, 100 moves it with the scene.
        {{0, 0}, {100, 50}, {130, 90}},
        {{100, 100}, {100, 50}, at},
    };
    TZorObjRef row = AddObject("peephole", 0);
    TZorObjRef snoop = m_game.CreateObject(eAnimations, TZorObjRef(), -1);
    SetTestFrames(snoop, 1, 100, 0);
    row.AddLink(XmlId::ObjectSnoopAnimation, snoop, false);
    row.SetPoint(XmlId::ObjectSnoopAnimationPos, at, 0);
    Enter();
    m_scene.SetScrollRect(wxRect(-2000, -2000, 4000, 4000), 4000, 4000);
    m_scene.SetViewSize(100, 100);
    auto* object = dynamic_cast<TGObject*>(m_scene.FindObject(row));
    ASSERT_NE(object, nullptr);
    // The snoop animation runs on its own and not as the object's normal picture, so it must be
    // shown explicitly before there is an animation to read a place from.
    object->ShowSnoopAnimation(true);
    TGAnimation* picture = object->GetSnoopAnimation();
    ASSERT_NE(picture, nullptr);
    for (const TCase& c : cases) {
        row.SetInt(XmlId::ObjectScrollFactorX, c.factors.x, 0);
        row.SetInt(XmlId::ObjectScrollFactorY, c.factors.y, 0);
        m_scene.SetScrollPosition(c.scroll);
        // If the scroll had been clamped, the expected places below would rest on a different
        // number, so the test stops here in that case.
        ASSERT_EQ(m_scene.GetScrollPosition(), c.scroll);
        object->RenderOverlay();
        // RenderOverlay writes the computed place to the animation's current position, and the
        // result is read from there.
        const wxPoint drawn = picture->GetPoint(XmlId::AnimationCurrentPosition);
        EXPECT_EQ(drawn.x, c.drawn.x) << "factor " << c.factors.x << " scroll " << c.scroll.x;
        EXPECT_EQ(drawn.y, c.drawn.y) << "factor " << c.factors.y << " scroll " << c.scroll.y;
    }
    object->ShowSnoopAnimation(false);
}

TEST_F(SceneTest, ASnoopAnimationAlsoAttachedIsForgottenWhenItEndsOrIsHidden)
{
    // The snoop animation is one of the object's own rows: a scene entered again attaches every
    // animation running for its objects' rows, the snoop included, besides showing it.
    for (const bool hidden : {false, true}) {
        // The rows differ in name between the two rounds, and Enter creates the scene's objects
        // again, so the object is looked up after it and not kept from the round before.
        TZorObjRef row = AddObject(hidden ? "hidden peephole" : "ended peephole", 0);
        TZorObjRef snoop = m_game.CreateObject(eAnimations, row, XmlId::ObjectAnimations);
        SetTestFrames(snoop, 1, 100, 0);
        row.AddLink(XmlId::ObjectSnoopAnimation, snoop, false);
        Enter();
        auto* object = dynamic_cast<TGObject*>(m_scene.FindObject(row));
        ASSERT_NE(object, nullptr);
        object->ShowSnoopAnimation(true);
        TGAnimation* running = object->GetSnoopAnimation();
        ASSERT_NE(running, nullptr);
        // Now the same running animation is known to the object in two roles, as its snoop
        // animation and in its attached list. When it goes, both references have to be dropped.
        AttachRunningAnimations(object);
        // A reference and not a copy: the list is examined again below, after the animation has
        // ended or been hidden.
        const auto& attached = object->GetAttachedAnimations();
        ASSERT_NE(std::find(attached.begin(), attached.end(), running), attached.end()) << hidden;
        // Two ways out are tested: the object hides its snoop animation itself, or all animations
        // are deleted from outside and the object has to learn of it.
        if (hidden)
            object->ShowSnoopAnimation(false);
        else
            DeleteAllAnimations();
        // Compared as an address only: the animation may be gone.
        EXPECT_EQ(object->GetSnoopAnimation(), nullptr) << hidden;
        EXPECT_EQ(std::find(attached.begin(), attached.end(), running), attached.end()) << hidden;
        EXPECT_FALSE(IsActionAnimationActive(snoop)) << hidden;
        DeleteAllAnimations();
    }
}

// ---------------------------------------------------------------------------
// Scene changes

#include "mmedialib/soundfakes.h"
#include "qjcommon/particleHaduken.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/scripting/scriptParticles.h"
#include "support/luarun.h"
#include "support/manualclock.h"

namespace
{

/// Records the fades the scene changes start and cancel.
class TFadeRecordingSound : public TFakeSound
{
  public:
    void CancelFade() override
    {
        // The call is noted and then passed on, so the fake sound underneath keeps its own record
        // of what is played and faded.
        fades.push_back("cancel");
        TFakeSound::CancelFade();
    }
    void StartFade(int mode, int durationMs, bool fadeOutAll) override
    {
        // The entry holds the mode and the duration, with "keep" added when the other sounds are
        // not faded out along with it.
        fades.push_back("fade " + std::to_string(mode) + " " + std::to_string(durationMs) +
                        (fadeOutAll ? "" : " keep"));
        TFakeSound::StartFade(mode, durationMs, fadeOutAll);
    }
    bool SetSoundProperties(const wxString& path, int volume, int balance, int kind, bool loop,
                            int seek) override
    {
        properties.push_back(path.ToUTF8() + " " + std::to_string(volume) + " " + std::to_string(balance) +
                             " " + std::to_string(kind));
        return TFakeSound::SetSoundProperties(path, volume, balance, kind, loop, seek);
    }
    std::vector<std::string> properties;
    /// The end of a transition run by the renderer.
    void HandleSignal(const TSignal& message, TSignal& reply) override
    {
        // The renderer runs a transition and signals the fade's progress to the sound; a signal
        // whose first value is 1 is entered between the fades, so the tests can see their order.
        if (message.m_iCode == eSoundSignalUpdateFade && message.m_iValues[0] == 1)
            fades.push_back("transition");
        TFakeSound::HandleSignal(message, reply);
    }
    std::vector<std::string> fades;
};

/// Every transition frame lasts longer than any effect: each transition loop runs once.
class TTransitionClockRenderer : public TRecordingRenderer
{
  public:
    // The clock moves with each frame that is begun and not with real time, so a transition ends
    // after one frame, and its duration stays exact in the recorded fades.
    void BeginDraw(bool, int) override { clock.Advance(5000); }
    TManualClock clock;
};

// Uses a real scene control in place of the fake one, while scrolling, interface positions and
// talk restarts are just recorded. This lets the tests run whole scene changes and see which parts
// of the game they call.
class TChangingGameControl : public TSceneGameControl
{
  public:
    using TSceneGameControl::TSceneGameControl;
    TSceneControl& GetSceneControl() override { return scenes; }
    TZorObjRef GetCurrentSceneRow() const override { return scenes.GetCurrentSceneRow(); }
    void ScrollToCharacter(const TZorObjRef&) override { calls.push_back("ScrollToCharacter"); }
    void UpdateInterfacePositions(bool, TGInterface*) override { calls.push_back("UpdateInterfacePositions"); }
    using TGameControl::DeleteCharactersAndInterfaces;
    void RestartTalkAnimations(const TZorObjRef& scene) override { talkRestarts.push_back(scene); }
    /// The frames of a transition update through here.
    void Update() override
    {
        // Empty by default, so a frame does nothing here. One test hangs a second scene change on
        // it to get into the middle of a transition.
        if (onUpdate)
            onUpdate();
    }
    std::function<void()> onUpdate;
    TGSceneControl scenes;
    /// The scenes whose speakers were asked to talk again, in order.
    std::vector<TZorObjRef> talkRestarts;
};

// Fixture with one game scene, the kitchen, and two menus. The renderer and the sound are
// recorders, and the tests drive the changes through the scene control of m_changes.
class SceneChangeTest : public ActionGameTest
{
  protected:
    SceneChangeTest() : m_changes(&m_game)
    {
        // The sound interface is a global pointer to a member of this fixture. The destructor
        // takes it back before the member is destroyed.
        SetSoundInterface(&m_sound);
        m_kitchen = MakeScene("kitchen", false);
        m_menu = MakeScene("menu", true);
        m_options = MakeScene("options", true);
    }
    ~SceneChangeTest() override
    {
        SetSoundInterface(nullptr);
        DeleteAllAnimations();
    }
    TZorObjRef MakeScene(const char* name, bool menu)
    {
        // The scene is linked under the game's main object and bears a name, which shows up in log
        // lines and hook records. The menu flag is what the scene control goes by for captures,
        // scrolls and dialogs.
        TZorObjRef scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        scene.SetName(TUTF8String(name));
        scene.SetBool(XmlId::SceneIsMenu, menu, 0);
        return scene;
    }
    /// An 8x8 picture for the scene's background, not flat, so that it is drawn as a sprite.
    static bool GiveBackgroundAPicture(THScene& scene)
    {
        std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
        // A step of eight bytes is two pixels of four bytes, so the first channel of every other
        // pixel becomes 0x80 and the picture has two colours.
        for (size_t i = 0; i < pixels.size(); i += 8)
            pixels[i] = 0x80;
        return scene.GetBackground().CreateTextureFromPixels(pixels.data(), 8, 8, 4);
    }
    /// The fades recorded since the last call.
    std::vector<std::string> TakeFades()
    {
        std::vector<std::string> fades;
        // The swap hands out the record and leaves it empty, so each call covers just the fades
        // since the last one. Tests also call it to throw away what the preparation left.
        fades.swap(m_sound.fades);
        return fades;
    }

    TFadeRecordingSound m_sound;
    TTransitionClockRenderer m_renderer;
    TChangingGameControl m_changes;
    TZorObjRef m_kitchen;
    TZorObjRef m_menu;
    TZorObjRef m_options;
};

using Fades = std::vector<std::string>;

} // namespace

TEST_F(SceneChangeTest, EnteringAMenuFromAGameSceneCapturesTheScreenOnce)
{
    TGSceneControl& scenes = m_changes.scenes;
    // Entering the first scene captures nothing: a capture belongs to the step from a game scene
    // to a menu. The step from menu to menu further down adds none either.
    scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_TRUE(m_renderer.captures.empty());
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), m_kitchen);
    EXPECT_EQ(scenes.GetCurrentSceneRow(), m_kitchen);
    scenes.ChangeScene(m_menu, false, false);
    EXPECT_EQ(m_renderer.captures, std::vector<bool>{false});
    EXPECT_FALSE(scenes.IsPreviousSceneMenu());
    scenes.ChangeScene(m_options, false, false);
    EXPECT_EQ(m_renderer.captures.size(), 1u);
    EXPECT_TRUE(scenes.IsPreviousSceneMenu());
    // The last game scene stays the kitchen while menus are shown.
    TZorObjRef last;
    wxPoint scroll;
    // The state names the last game scene and not the scene shown at the moment, which is a menu
    // by now.
    scenes.GetSceneState(last, scroll);
    EXPECT_EQ(last, m_kitchen);
    EXPECT_FALSE(scenes.IsChangingScene());
    // Reading the flag also clears it, so the second call gives false. The change sets it so that
    // a click still waiting from the old scene is dropped.
    EXPECT_TRUE(m_changes.TakeDropPendingMouseCode());
    EXPECT_FALSE(m_changes.TakeDropPendingMouseCode());
}

// The cursor shows again at a change's end only where the game row lets it: a load during a
// spoken line enters the line's scene while the line runs, and the cursor stays hidden for it. A
// menu, which holds the line, shows it unless the game hides it.
TEST_F(SceneChangeTest, AChangeShowsTheCursorAgainOnlyWithoutASpokenLineOrTheHideFlag)
{
    std::vector<std::string> calls;
    TMasterControlParts parts;
    parts.m_pCursorControl = std::make_unique<TRecordingCursor>(calls);
    // The test needs a control with a cursor in it and so makes its own in place of the fixture's.
    // The cursor is moved in with the parts, and the reference to it is taken from the control
    // afterwards.
    TChangingGameControl changes(&m_game, std::move(parts));
    TCursorControl& cursor = *changes.GetCursorControl();
    const TZorObjRef line = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    struct Case {
        bool hidden;
        bool speaking;
        bool menu;
        bool shown;
    };
    // The fourth value follows from the others: the cursor is shown if the game does not hide it
    // and there is either no spoken line or a menu is entered. The hide flag wins in a menu as
    // well.
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, false, false},
                          Case{false, true, false, false}, Case{true, true, false, false},
                          Case{false, true, true, true}, Case{true, true, true, false}}) {
        GameRow().SetBool(XmlId::GameHideCursor, c.hidden, 2);
        GameRow().ClearLink(XmlId::GameCurrentText, false);
        if (c.speaking)
            GameRow().AddLink(XmlId::GameCurrentText, line, false);
        // The cursor is visible before each change, so an invisible one afterwards was hidden by
        // the change and is not left over from the case before.
        cursor.SetVisible(true);
        changes.scenes.ChangeScene(c.menu ? m_menu : m_kitchen, false, false);
        EXPECT_EQ(cursor.IsVisible(), c.shown)
            << "hidden " << c.hidden << ", speaking " << c.speaking << ", menu " << c.menu;
    }
}

TEST_F(SceneChangeTest, ReturningFromMenusReleasesTheCaptureOnceAndEveryEntryRestartsTalks)
{
    TGSceneControl& scenes = m_changes.scenes;
    scenes.ChangeScene(m_kitchen, false, false);
    scenes.ChangeScene(m_menu, false, false);
    scenes.ChangeScene(m_options, false, false);
    // Up to here the picture captured on entering the first menu is still held, also across the
    // change to the second menu. It is let go on the return to a game scene.
    EXPECT_TRUE(m_renderer.captureReleases.empty());
    scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_EQ(m_renderer.captureReleases, std::vector<bool>{false}) << "kept captures stay";
    scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_EQ(m_renderer.captureReleases.size(), 1u) << "game scene to game scene";
    // Five changes, five entries, in their order: menus count too, and so does the kitchen entered
    // from itself.
    EXPECT_EQ(m_changes.talkRestarts,
              (std::vector<TZorObjRef>{m_kitchen, m_menu, m_options, m_kitchen, m_kitchen}));
}

TEST_F(SceneChangeTest, FadesByEffect)
{
    struct Case {
        int effect;
        bool transition;
        Fades fades;
    };
    // Effects 3 and 7 have two halves, each with half of the 1001 ms cut to 500. Effect 2 has just
    // a fading out before the change, and 1, 5, 6 and 9 have just the part after it. A cancel
    // stands before the change, after it and at the end.
    const Case cases[] = {
        {3, true, {"cancel", "fade 2 500", "transition", "cancel", "fade 1 500", "transition", "cancel"}},
        {7, true, {"cancel", "fade 2 500", "transition", "cancel", "fade 1 500", "transition", "cancel"}},
        {2, true, {"cancel", "fade 2 1001", "transition", "cancel", "cancel"}},
        {1, true, {"cancel", "cancel", "fade 1 1001", "transition", "cancel"}},
        {5, true, {"cancel", "cancel", "fade 4 1001", "transition", "cancel"}},
        {6, true, {"cancel", "cancel", "fade 4 1001", "transition", "cancel"}},
        {9, true, {"cancel", "cancel", "fade 9 1001", "transition", "cancel"}},
        // Without a transition the fade-in still starts and is cancelled at once.
        {3, false, {"cancel", "fade 1 500", "cancel"}},
        {0, true, {"cancel", "fade 0 1001", "cancel"}},
    };
    for (const Case& c : cases) {
        GameRow().SetInt(XmlId::GameFadeEffect, c.effect, 0);
        // An odd duration, so that the halving shows its cut: 1001 / 2 is 500.
        GameRow().SetInt(XmlId::GameFadeDelay, 1001, 0);
        TakeFades();
        m_changes.scenes.ChangeScene(m_kitchen, c.transition, false);
        EXPECT_EQ(TakeFades(), c.fades) << c.effect << " " << c.transition;
    }
}

TEST_F(SceneChangeTest, AChangeAskedForDuringATransitionIsRefused)
{
    // Each scene adds its own amounts to the counter when it is entered and left.
    const std::pair<TZorObjRef, int> scenes[] = {{m_kitchen, 1}, {m_menu, 100}, {m_options, 10000}};
    // Type 31 runs when the scene is entered and type 32 when it is left, as the check below
    // shows. With the factor 10 for leaving, each of the six events adds a different power of ten,
    // so the sum tells exactly which of them happened and how often.
    for (const auto& [scene, amount] : scenes)
        for (const auto& [type, factor] : {std::pair{31, 1}, std::pair{32, 10}}) {
            TZorObjRef action = m_game.CreateObject(eActions, scene, XmlId::SceneActions);
            action.SetInt(XmlId::ActionExecutionType, type, 0);
            AddPart(action, Add(amount * factor));
        }
    // Fade-out only, fade-in only with the scenes drawn apart, both halves.
    for (const int effect : {2, 4, 3}) {
        // Starts each round from the kitchen, and lets a frame run so that the actions of this
        // change are over before the counter is set to 0.
        m_changes.scenes.ChangeScene(m_kitchen, false, false);
        Frame();
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        GameRow().SetInt(XmlId::GameFadeEffect, effect, 0);
        int asked = 0;
        // The request comes from within the transition's first frame and is made once, so later
        // frames do not ask again.
        m_changes.onUpdate = [&] {
            if (asked++ == 0)
                m_changes.scenes.ChangeScene(m_options, true, false);
        };
        TLogCapture log(eLogError);
        m_changes.scenes.ChangeScene(m_menu, true, false);
        m_changes.onUpdate = nullptr;
        // If no frame had updated during the transition, the checks below would pass without any
        // refused request.
        ASSERT_GT(asked, 0) << effect;
        // Leaving the kitchen adds 1 * 10 and entering the menu adds 100 * 1. The options would
        // show as 10000.
        EXPECT_EQ(Counter(), 10 + 100) << effect << ": the kitchen left, the menu entered, the options untouched";
        EXPECT_EQ(m_changes.scenes.GetCurrentSceneRow(), m_menu) << effect;
        EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), m_menu) << effect;
        // The refusal is written to the log with the scene's name, and the request is not kept for
        // later: the menu stays current.
        EXPECT_TRUE(log.Contains("'options' was not shown")) << effect;
        EXPECT_FALSE(m_changes.scenes.IsChangingScene());
        Frame();
    }
}

TEST_F(SceneChangeTest, ChangeToAnObjectFacesAwayFromIt)
{
    TZorObjRef door = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    door.SetPoint(XmlId::ObjectPosition, wxPoint(300, 400), 0);
    door.SetInt(XmlId::ObjectDirection, 270, 0);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
    TZorObjRef heroRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    heroRow.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
    GameRow().AddLink(XmlId::GameCurrentCharacter, heroRow, false);
    THCharacter hero(heroRow, m_menu);
    // The hero lives on the stack and the control gets a plain pointer to it, so the list is
    // cleared at the end of the test.
    m_changes.characters.push_back(&hero);
    // Facing away: the object's direction turned by 180 degrees, also at the ends of the int range.
    for (const auto& [facing, away] : {std::pair{INT_MAX, INT_MAX - 180}, std::pair{INT_MIN, INT_MIN + 180}}) {
        door.SetInt(XmlId::ObjectDirection, facing, 0);
        // The empty first argument stands for the current character of the game row, and the
        // direction -1 asks for the one derived from the object. The target scene is not given
        // either: it follows from the door's own scene.
        m_changes.scenes.ChangeSceneToObject(TZorObjRef(), door, false, -1);
        EXPECT_EQ(heroRow.GetInt(XmlId::CharacterDirection), away) << facing;
    }
    door.SetInt(XmlId::ObjectDirection, 270, 0);
    m_changes.scenes.ChangeSceneToObject(TZorObjRef(), door, false, -1);
    // 270 turned round is 90. At the ends of the range above, the half turn goes towards 0, so
    // INT_MAX loses 180 and INT_MIN gains 180, and neither overflows.
    EXPECT_EQ(heroRow.GetInt(XmlId::CharacterDirection), 90);
    EXPECT_EQ(heroRow.GetPoint(XmlId::CharacterPosition), wxPoint(300, 400));
    EXPECT_EQ(heroRow.GetLink(XmlId::CharacterScene), m_kitchen);
    EXPECT_EQ(m_changes.scenes.GetCurrentSceneRow(), m_kitchen);
    // Taking the flag here clears it, so the check after the loose object shows whether that call
    // made a change of its own.
    EXPECT_TRUE(m_changes.TakeDropPendingMouseCode());
    EXPECT_NE(std::find(m_changes.calls.begin(), m_changes.calls.end(), "ScrollToCharacter"), m_changes.calls.end());
    // An object without a scene changes nothing.
    TZorObjRef loose = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    m_changes.scenes.ChangeSceneToObject(TZorObjRef(), loose, false, -1);
    EXPECT_FALSE(m_changes.TakeDropPendingMouseCode());
    m_changes.scenes.ChangeScene(m_menu, false, false); // the hero leaves the kitchen's lists
    m_changes.characters.clear();
}

TEST_F(SceneChangeTest, CharactersShowTheirStandingAnimationInTheSceneTheyAreEntered)
{
    TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
    TZorObjRef stand = m_game.CreateObject(eAnimations, outfit, XmlId::OutfitStandingAnimations);
    stand.SetInt(XmlId::AnimationDirection, 270, 0);
    SetTestFrames(stand, 2, 100, 0);
    TZorObjRef start = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    start.SetPoint(XmlId::ObjectPosition, wxPoint(200, 300), 0);
    start.SetInt(XmlId::ObjectDirection, 270, 0);
    TZorObjRef heroRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    heroRow.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
    heroRow.AddLink(XmlId::CharacterStartObject, start, false);
    GameRow().AddLink(XmlId::GameFirstCharacter, heroRow, false);

    // Made while a menu is shown, the hero has nothing to show until its scene is entered.
    m_changes.scenes.ChangeScene(m_menu, false, false);
    // The characters are created from the game's first character while the menu is current. The
    // kitchen, named by the hero's start object, is not shown yet, so the hero has no animation to
    // run.
    ASSERT_TRUE(m_changes.CreateCharacters());
    TGCharacter* hero = m_changes.GetCharacters().front();
    // The control's lookup goes by this list, while the character itself belongs to the control
    // that created it.
    m_changes.characters.push_back(hero);
    EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr) << "entering the kitchen shows the idle animation";
    EXPECT_EQ(hero->GetCurrentAnimationDefinition(), stand);
    EXPECT_EQ(heroRow.GetInt(XmlId::CharacterAnimState), eStandingAnim);

    // Taken along to another scene, the hero stands there.
    const TZorObjRef cellar = MakeScene("cellar", false);
    // The hero is placed at the given point and direction on the new scene. The animation's
    // position below must be that point, which shows that it was started after the move and not
    // carried over from the kitchen.
    m_changes.scenes.ChangeSceneWithCharacter(heroRow, cellar, false, wxPoint(400, 320), 270);
    EXPECT_EQ(heroRow.GetLink(XmlId::CharacterScene), cellar);
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(hero->GetCurrentAnimationDefinition(), stand);
    EXPECT_EQ(stand.GetPoint(XmlId::AnimationPosition), wxPoint(400, 320));
    EXPECT_EQ(heroRow.GetInt(XmlId::CharacterAnimState), eStandingAnim);

    // The plain pointers are dropped before the control deletes the characters they point to.
    m_changes.characters.clear();
    m_changes.DeleteCharactersAndInterfaces();
}

TEST_F(SceneChangeTest, ScaledCharactersEnteringASceneHaveTheSizeOfTheirPlace)
{
    // Each scene's way points scale from 50 at y 100 to 100 at y 300 (kitchen) or 20 to 40
    // (cellar).
    const auto addWaySystem = [this](TZorObjRef scene, int near, int far) {
        TZorObjRef way = m_game.CreateObject(eWaySystems, scene, XmlId::SceneWaySystems);
        // The border is a large square that contains all the places used in the test, so the way
        // system applies wherever the hero is put.
        way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
        for (const auto& [y, size] : {std::pair{100, near}, std::pair{300, far}}) {
            TZorObjRef point = m_game.CreateObject(ePoints, way, XmlId::WaySystemPoints);
            point.SetPoint(XmlId::PointPosition, wxPoint(500, y), 0);
            point.SetInt(XmlId::PointSize, size, 0);
        }
        scene.AddLink(XmlId::SceneCurrentWaySystem, way, false);
    };
    const TZorObjRef cellar = MakeScene("cellar", false);
    addWaySystem(m_kitchen, 50, 100);
    addWaySystem(cellar, 20, 40);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
    TZorObjRef start = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    start.SetPoint(XmlId::ObjectPosition, wxPoint(200, 250), 0);
    TZorObjRef heroRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    heroRow.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
    heroRow.AddLink(XmlId::CharacterStartObject, start, false);
    // Without this flag a character does not take its size from the way points.
    heroRow.SetBool(XmlId::CharacterScale, true, 0);
    GameRow().AddLink(XmlId::GameFirstCharacter, heroRow, false);

    m_changes.scenes.ChangeScene(m_menu, false, false);
    ASSERT_TRUE(m_changes.CreateCharacters());
    m_changes.characters.push_back(m_changes.GetCharacters().front());
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    // Between the points at y 100 and y 300 the size runs in a straight line: 150 of 200 pixels
    // down, 50 + 0.75 * 50 = 87.5.
    EXPECT_FLOAT_EQ(heroRow.GetFloat(XmlId::CharacterSize), 87.5f) << "y 250 in the kitchen";

    // Taken along to the cellar, the hero has the cellar's size at its new place.
    m_changes.scenes.ChangeSceneWithCharacter(heroRow, cellar, false, wxPoint(400, 200), 270);
    ASSERT_EQ(heroRow.GetLink(XmlId::CharacterScene), cellar);
    // Halfway between the cellar's points: 20 + 0.5 * 20 = 30. In the kitchen the same y would
    // give 75, so the value also shows whose way points were used.
    EXPECT_FLOAT_EQ(heroRow.GetFloat(XmlId::CharacterSize), 30.0f) << "y 200 in the cellar";

    m_changes.characters.clear();
    m_changes.DeleteCharactersAndInterfaces();
}

TEST_F(SceneChangeTest, ReturningToItsSceneResumesTheWalkingSoundAndRestartsTheIdleTimer)
{
    // The way system's border holds both the start at 200, 300 and the destination at 900, 300, so
    // the hero can walk there later in the test.
    TZorObjRef way = m_game.CreateObject(eWaySystems, m_kitchen, XmlId::SceneWaySystems);
    way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
    m_kitchen.AddLink(XmlId::SceneCurrentWaySystem, way, false);
    TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
    outfit.SetInt(XmlId::OutfitCharacterSpeed, 100, 0);
    // The idle delay lies between 20 and 30 seconds. The stay in the menu is 60 seconds, longer
    // than any delay that can be drawn.
    outfit.SetInt(XmlId::OutfitRandomMinTime, 20000, 0);
    outfit.SetInt(XmlId::OutfitRandomMaxTime, 30000, 0);
    TZorObjRef idle = m_game.CreateObject(eAnimations, outfit, XmlId::OutfitRandomAnimations);
    idle.SetInt(XmlId::AnimationDirection, -1, 0);
    SetTestFrames(idle, 2, 100, 0);
    TZorObjRef start = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    start.SetPoint(XmlId::ObjectPosition, wxPoint(200, 300), 0);
    TZorObjRef heroRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    heroRow.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
    heroRow.AddLink(XmlId::CharacterStartObject, start, false);
    heroRow.SetPath(XmlId::CharacterWalkingSound, u"sounds/steps.ogg", 0);
    GameRow().AddLink(XmlId::GameFirstCharacter, heroRow, false);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    ASSERT_TRUE(m_changes.CreateCharacters());
    TGCharacter* hero = m_changes.GetCharacters().front();
    m_changes.characters.push_back(hero);
    // The kitchen is entered once more now that the hero exists, which puts the hero into its list
    // of characters.
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    // Counts how often the step sound was started, by the end of its path, so the form of the
    // folder part does not matter.
    const auto stepsPlayed = [this] {
        return std::count_if(m_sound.m_played.begin(), m_sound.m_played.end(),
                             [](const TFakeSound::TPlayed& played) { return played.m_path.ends_with("steps.ogg"); });
    };

    // Standing: a stay in the menu longer than any idle delay does not show the idle animation
    // at once on return, the timer starts over.
    m_changes.scenes.ChangeScene(m_menu, false, false);
    m_clock.Advance(60000);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    hero->CheckRandomAnimation();
    EXPECT_NE(heroRow.GetInt(XmlId::CharacterAnimState), eRandomAnim);
    // The delay was set anew and keeps to the outfit's lower limit.
    EXPECT_GE(hero->GetRandomDelay(), 20000);

    // Walking: the menu stops the steps, the return starts them again.
    heroRow.SetPoint(XmlId::CharacterDestination, wxPoint(900, 300), 0);
    ASSERT_EQ(hero->GetState(), kCharacterWalking);
    ASSERT_EQ(stepsPlayed(), 1);
    m_changes.scenes.ChangeScene(m_menu, false, false);
    EXPECT_FALSE(hero->IsWalkSoundPlaying());
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_TRUE(hero->IsWalkSoundPlaying());
    // One start for the walk itself and one for the return. The walk is not over, so the sound has
    // to begin again and not just go on.
    EXPECT_EQ(stepsPlayed(), 2);

    m_changes.characters.clear();
    m_changes.DeleteCharactersAndInterfaces();
}

TEST_F(SceneChangeTest, ContinuedMusicIsCopiedSilentlyFromTheCurrentScene)
{
    m_kitchen.SetPath(XmlId::SceneBackgroundMusic, u"music/theme.ogg", 0);
    m_options.SetBool(XmlId::SceneContinueMusic, true, 0);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    // The flag stands on the scene being entered. The path of the scene being left is written into
    // its row, so the music goes on under the new scene.
    m_changes.scenes.ChangeScene(m_options, false, false);
    EXPECT_EQ(m_options.GetPath(XmlId::SceneBackgroundMusic), m_kitchen.GetPath(XmlId::SceneBackgroundMusic));
    // With its own music kept, nothing is copied.
    m_menu.SetBool(XmlId::SceneContinueMusic, true, 0);
    // The third argument asks the change to keep the scene's own music. It overrides the flag, and
    // the empty path of the menu stays empty.
    m_changes.scenes.ChangeScene(m_menu, false, true);
    EXPECT_TRUE(m_menu.GetPath(XmlId::SceneBackgroundMusic).IsEmpty());
}

TEST_F(SceneChangeTest, MusicFieldsOfTheShownSceneChangeTheMusicAtOnce)
{
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    // The change into the kitchen leaves fades and sounds of its own behind; both records are
    // emptied so that the checks see the field writes alone.
    TakeFades();
    m_sound.m_played.clear();
    m_kitchen.SetInt(XmlId::SceneMusicVolume, 40, 0);
    m_kitchen.SetInt(XmlId::SceneMusicBalance, -20, 0);
    // The path is written last, after volume and balance, and it is the write that starts the new
    // music. The expected path has a backslash: the field's separators are brought to that form.
    m_kitchen.SetPath(XmlId::SceneBackgroundMusic, u"music/storm.ogg", 0);
    EXPECT_EQ(TakeFades(), (Fades{"cancel", "fade 4 3000 keep"})) << "the other sounds are not faded";
    ASSERT_EQ(m_sound.m_played.size(), 1u);
    EXPECT_EQ(m_sound.m_played[0].m_path, "music\\storm.ogg");
    EXPECT_EQ(m_sound.m_played[0].m_iKind, 0);
    EXPECT_TRUE(m_sound.m_played[0].m_bFadeIn);
    EXPECT_TRUE(m_sound.m_played[0].m_bLoop);
    m_sound.properties.clear();
    m_kitchen.SetInt(XmlId::SceneMusicVolume, 70, 0);
    m_kitchen.SetInt(XmlId::SceneMusicBalance, 30, 0);
    // Each of the two writes sends both numbers to the sound, the new one and the present state of
    // the other: first 70 with the old -20, then 70 with 30.
    EXPECT_EQ(m_sound.properties,
              (std::vector<std::string>{"music\\storm.ogg 70 -20 0", "music\\storm.ogg 70 30 0"}));
    // A scene that is not shown has no handler.
    m_menu.SetPath(XmlId::SceneBackgroundMusic, u"music/menu.ogg", 0);
    EXPECT_EQ(m_sound.m_played.size(), 1u);
}

TEST_F(SceneChangeTest, MusicOutsideTheGameFolderIsRefused)
{
    for (const char16_t* path : {u"/etc/passwd", u"../theme.ogg"}) {
        m_kitchen.SetPath(XmlId::SceneBackgroundMusic, path, 0);
        m_sound.m_played.clear();
        TLogCapture log;
        m_changes.scenes.ChangeScene(m_kitchen, false, false);
        EXPECT_TRUE(m_sound.m_played.empty()) << wxString(path).ToUTF8();
        EXPECT_TRUE(log.Contains("refused")) << wxString(path).ToUTF8();
    }
    // A path within the game's folder plays, which shows that the two refusals above were due to
    // the paths and not to a silent setup.
    m_kitchen.SetPath(XmlId::SceneBackgroundMusic, u"music/theme.ogg", 0);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_EQ(m_sound.m_played.size(), 1u);
}

TEST_F(SceneChangeTest, MenuRemembersTheGameScrollPosition)
{
    TGSceneControl& scenes = m_changes.scenes;
    // A scroll position stored for the next game scene, as after a load. The change takes it up
    // and resets it to -1, -1, which stands for none.
    scenes.SetStoredScrollPosition(wxPoint(200, 100));
    scenes.ChangeScene(m_kitchen, false, false);
    // The pending position was taken (and clamped by the scene's empty scroll area).
    EXPECT_EQ(scenes.GetPendingScroll(), wxPoint(-1, -1));
    EXPECT_EQ(std::count(m_changes.calls.begin(), m_changes.calls.end(), "ScrollToCharacter"), 1);
    // The scroll is set on the shown scene by hand. Leaving it for a menu stores this value
    // together with the scene's row.
    scenes.GetCurrentSceneObject()->SetScrollPosition(wxPoint(200, 100));
    scenes.ChangeScene(m_menu, false, false);
    TZorObjRef last;
    wxPoint scroll;
    scenes.GetSceneState(last, scroll);
    EXPECT_EQ(last, m_kitchen);
    EXPECT_EQ(scroll, wxPoint(200, 100));
    EXPECT_EQ(scenes.GetRememberedScroll(), wxPoint(200, 100));
    // Menu to menu keeps what the game scene left.
    scenes.GetCurrentSceneObject()->SetScrollPosition(wxPoint(5, 5));
    scenes.ChangeScene(m_options, false, false);
    EXPECT_EQ(scenes.GetRememberedScroll(), wxPoint(200, 100));
}

/// Records the matrix switch and shader at every sprite draw.
class TObjectDrawRecorder : public TRecordingRenderer
{
  public:
    // The switch is read at the moment of the draw, before the call is passed on. Its value before
    // or after the object's Render would not tell how the sprite itself was drawn.
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        switchAtDraw.push_back(GetApplyMatrix1());
        shaderAtDraw.push_back(draw.shader);
        TRecordingRenderer::DrawSprite(sprite, draw);
    }
    std::vector<bool> switchAtDraw;
    std::vector<int> shaderAtDraw;
};

TEST_F(SceneTest, ObjectsTakeTheClickThroughTheSameInverseMatrixPoint)
{
    std::vector<TZorObjRef> rows;
    // One object for each matrix case, all on the scene at the same time, so a wrongly mapped
    // point would find another object or none.
    for (const TInverseMatrixCase& c : InverseMatrixCases()) {
        TZorObjRef row = rows.emplace_back(AddObject(c.name, 0));
        // A square of three pixels about the point the matrix sends the click to.
        row.SetPoints(XmlId::ObjectPolygon,
                      {{c.to.x - 1, c.to.y - 1}, {c.to.x + 1, c.to.y - 1}, {c.to.x + 1, c.to.y + 1},
                       {c.to.x - 1, c.to.y + 1}},
                      0);
        // With the matrix id 1 the object takes its clicks through the first inverse matrix of the
        // scripts.
        row.SetInt(XmlId::ObjectMatrixId, 1, 0);
    }
    Enter();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TInverseMatrixCase& c = InverseMatrixCases()[i];
        SCOPED_TRACE(c.name);
        // The matrix is read at the hit test, so it can change between the clicks without the
        // scene being entered again.
        ScriptGraphicsValues().invMatrix1 = c.matrix;
        TManagedObject* hit = m_scene.HitTest(c.from);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit, m_scene.FindObject(rows[i]));
    }
    ScriptGraphicsValues().invMatrix1.clear();
}

TEST_F(SceneTest, ObjectsRunTheirShaderCallbackAndMatrixIdZeroPassesTheTransformBy)
{
    TObjectDrawRecorder renderer;
    TObjectHookRecorder host;
    struct Case {
        const char* name;
        int matrixId;
        int shader;
    };
    // -1 takes the scripts' default shader set; matrix id 0 draws outside the transform.
    const Case cases[] = {{"plain", 1, -1}, {"flat", 0, 1}, {"none", 2, 0}};
    std::vector<TZorObjRef> rows;
    for (const Case& c : cases) {
        TZorObjRef row = rows.emplace_back(AddObject(c.name, 0));
        row.SetInt(XmlId::ObjectMatrixId, c.matrixId, 0);
        row.SetInt(XmlId::ObjectShaderSet, c.shader, 0);
    }
    Enter();
    // Shader sets count from 1 in the list of callbacks: 1 runs "first" and 2 runs "glow". The
    // plain object with -1 takes the default 2 and so runs "glow", and with the shader 0 no
    // callback runs.
    ScriptGraphicsValues().defaultShader = 2;
    ScriptGraphicsValues().shaderCallbacks = {"first", "glow"};
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* object = dynamic_cast<THObject*>(m_scene.FindObject(rows[i]));
        ASSERT_NE(object, nullptr) << cases[i].name;
        // The rows name no picture, so each object gets a white one of 8 x 8 pixels; without it
        // there would be no sprite draw to record.
        ASSERT_TRUE(object->GetObjectPicture().CreateTextureFromPixels(pixels.data(), 8, 8, 4));
        object->Render();
        EXPECT_TRUE(renderer.GetApplyMatrix1()) << "restored after " << cases[i].name;
    }
    // With the switch already off, an object whose matrix id is 1 is drawn with it off as well,
    // and does not turn it on. Just the id 0 changes the switch, for the length of its own draw.
    renderer.SetApplyMatrix1(false);
    m_scene.FindObject(rows[0])->Render();
    EXPECT_FALSE(renderer.GetApplyMatrix1()) << "an object leaves the switch as it was";
    TPaintControl::SetCurrent(nullptr);
    ScriptGraphicsValues().defaultShader = 0;
    ScriptGraphicsValues().shaderCallbacks.clear();
    // The order is plain, flat, none and then plain once more with the switch off. The second
    // entry is false because of the id 0, the last one because of the switch.
    EXPECT_EQ(renderer.switchAtDraw, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(renderer.shaderAtDraw, (std::vector<int>{2, 1, 0, 2}));
    EXPECT_EQ(host.hooks, (std::vector<std::string>{"glow plain", "first flat", "glow plain"}));
}

TEST_F(SceneTest, SnoopFadeTurnsRoundWhereItStands)
{
    Enter();
    // The states are 1 while the pictures fade in, 2 when shown, 3 while they fade out and 0 when
    // hidden.
    m_scene.SetSnoop(true, 1000);
    EXPECT_EQ(m_scene.GetSnoopState(), 1);
    m_clock.Advance(400);
    m_scene.UpdateSnoop();
    EXPECT_FLOAT_EQ(m_scene.GetSnoopValue(), 0.4f);
    // Hiding after 400 ms of showing: from 0.4 over 400 ms of the 1000 asked.
    m_scene.SetSnoop(false, 1000);
    EXPECT_EQ(m_scene.GetSnoopState(), 3);
    // The value falls at the same speed as it rose: after 200 of the 400 ms it is 0.2. A further
    // 300 ms goes past the end and the value stops at 0.
    m_clock.Advance(200);
    m_scene.UpdateSnoop();
    EXPECT_FLOAT_EQ(m_scene.GetSnoopValue(), 0.2f);
    m_clock.Advance(300);
    m_scene.UpdateSnoop();
    EXPECT_FLOAT_EQ(m_scene.GetSnoopValue(), 0.0f);
    // The update that reaches the end sets the value, and the next one changes the state. The same
    // goes for showing, which is why two updates follow each other below.
    m_scene.UpdateSnoop();
    EXPECT_EQ(m_scene.GetSnoopState(), 0);
    // A second show while shown is ignored.
    m_scene.SetSnoop(true, 100);
    m_clock.Advance(100);
    m_scene.UpdateSnoop();
    m_scene.UpdateSnoop();
    EXPECT_EQ(m_scene.GetSnoopState(), 2);
    m_scene.SetSnoop(true, 100);
    EXPECT_EQ(m_scene.GetSnoopState(), 2);
}

TEST_F(SceneChangeTest, PaintTintsTheBackgroundAndStepsTheParticles)
{
    TZorObjRef particles = m_game.CreateObject(eParticleContainers, TZorObjRef(), -1);
    m_kitchen.AddLink(XmlId::SceneParticleSystem, particles, false);
    m_kitchen.SetInt(XmlId::SceneBrightness, 50, 0);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    THScene* scene = m_changes.scenes.GetCurrentSceneObject();
    // The row names no background picture, so the scene gets one directly, after the change has
    // made the scene object.
    ASSERT_TRUE(GiveBackgroundAPicture(*scene));
    m_renderer.draws.clear();
    m_clock.Advance(60);
    scene->Paint();
    ASSERT_FALSE(m_renderer.draws.empty());
    EXPECT_EQ(m_renderer.draws[0].colour, 0xFF7F7F7Fu);
    EXPECT_EQ(m_renderer.particleDraws.size(), 1u);
    // 60 ms have passed since the scene was entered: two particle steps of 25 ms, and 10 ms stay
    // for the next paint.
    EXPECT_EQ(scene->GetParticleClock().Time(), 10);
    // Written back to 100: untinted.
    m_kitchen.SetInt(XmlId::SceneBrightness, 150, 0);
    m_renderer.draws.clear();
    scene->Paint();
    EXPECT_EQ(m_renderer.draws[0].colour, 0xFFFFFFFFu);
}

namespace
{

/// Records each shader callback with its object and the number of sprites drawn before it.
class TPaintHookRecorder : public TRecordingScriptHost
{
  public:
    explicit TPaintHookRecorder(const TRecordingRenderer& renderer) : m_renderer(renderer) {}
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        // The number of draws at the time of the hook gives the order of hook and sprite: "after
        // 0" is before the background and "after 1" is between the background and the next sprite.
        hooks.push_back(std::string(name) + " " + object.GetName().ToString().ToUTF8().c_str() + " after " +
                        std::to_string(m_renderer.draws.size()));
        // Runs after the entry is made, so the hook that changes scenes is itself on record.
        if (onHook)
            onHook();
        return true;
    }
    std::vector<std::string> hooks;
    std::function<void()> onHook;

  private:
    const TRecordingRenderer& m_renderer;
};

} // namespace

// The scene's shader set takes its values from its callback as an object's does: the callback runs
// with the scene's row before the background is drawn, once in every painted frame.
TEST_F(SceneChangeTest, TheScenesShaderCallbackRunsBeforeItsBackgroundInEveryFrame)
{
    TZorObjRef lamp = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    lamp.SetName(TUTF8String("lamp"));
    lamp.SetInt(XmlId::ObjectShaderSet, 1, 0);
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    THScene* scene = m_changes.scenes.GetCurrentSceneObject();
    ASSERT_TRUE(GiveBackgroundAPicture(*scene));
    TPaintHookRecorder host(m_renderer);
    // Set 1 is "light", which the lamp uses throughout, and set 2 is "water". The scene runs
    // through both, through the default and through none.
    ScriptGraphicsValues().shaderCallbacks = {"light", "water"};
    const struct {
        const char* name;
        int shaderSet;
        int defaultShader;
        /// The scene's callback; empty: none runs.
        const char* callback;
    } cases[] = {
        {"its own shader set", 2, 0, "water"},
        {"the scripts' default shader set", -1, 2, "water"},
        {"the object's shader set, shared", 1, 2, "light"},
        {"no shader set", 0, 2, ""},
        {"the default without a default", -1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_kitchen.SetInt(XmlId::SceneShaderSet, c.shaderSet, 0);
        ScriptGraphicsValues().defaultShader = c.defaultShader;
        host.hooks.clear();
        std::vector<std::string> expected;
        for (int frame = 0; frame < 3; ++frame) {
            // The draws are emptied for each frame, so the count in a hook's entry starts at 0
            // again; the hooks themselves are collected over all three frames.
            m_renderer.draws.clear();
            m_clock.Advance(40);
            scene->Paint();
            ASSERT_FALSE(m_renderer.draws.empty());
            // The value -1 is replaced by the scripts' default if there is one. Without a default
            // it is passed to the draw unchanged.
            EXPECT_EQ(m_renderer.draws[0].shader, c.shaderSet == -1 && c.defaultShader != 0 ? c.defaultShader
                                                                                             : c.shaderSet);
            if (*c.callback)
                expected.push_back(std::string(c.callback) + " kitchen after 0");
            // The lamp's callback is expected in every case, after the one background draw,
            // whether or not the scene ran a callback itself. That covers the case where both
            // share a set: it must run twice in a frame.
            expected.push_back("light lamp after 1");
        }
        EXPECT_EQ(host.hooks, expected);
    }
    ScriptGraphicsValues().defaultShader = 0;
    ScriptGraphicsValues().shaderCallbacks.clear();
}

// A scene's shader callback that changes scenes: the scene it left draws nothing more in that frame
// (neither its background nor its objects, whose callbacks do not run); the scene entered paints
// in the next frame with its own callback.
TEST_F(SceneChangeTest, AScenesShaderCallbackThatChangesScenesEndsTheLeftScenesPaint)
{
    TZorObjRef cellar = MakeScene("cellar", false);
    for (TZorObjRef place : {m_kitchen, cellar}) {
        place.SetInt(XmlId::SceneShaderSet, 2, 0);
        TZorObjRef lamp = m_game.CreateObject(eObjects, place, XmlId::SceneObjects);
        lamp.SetName(TUTF8String("lamp"));
        lamp.SetInt(XmlId::ObjectShaderSet, 1, 0);
    }
    m_changes.scenes.ChangeScene(m_kitchen, false, false);
    THScene* kitchen = m_changes.scenes.GetCurrentSceneObject();
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
    ASSERT_TRUE(kitchen->GetBackground().CreateTextureFromPixels(pixels.data(), 8, 8, 4));
    TPaintHookRecorder host(m_renderer);
    ScriptGraphicsValues().shaderCallbacks = {"light", "water"};
    bool changed = false;
    host.onHook = [&] {
        // The flag is set before the change is started, so a hook that comes later, from the
        // cellar's paint, does not change scenes again.
        if (changed)
            return;
        changed = true;
        m_changes.scenes.ChangeScene(cellar, false, false);
    };
    m_renderer.draws.clear();
    // The change happens while this scene is still in its Paint. After the callback it must find
    // that it is no longer current and stop before the background.
    kitchen->Paint();
    EXPECT_EQ(host.hooks, (std::vector<std::string>{"water kitchen after 0"}));
    EXPECT_TRUE(m_renderer.draws.empty()) << "the left scene drew " << m_renderer.draws.size() << " sprites";
    THScene* shown = m_changes.scenes.GetCurrentSceneObject();
    // The cellar is shown by another scene object than the one being painted, so the kitchen's
    // object still exists when its Paint goes on.
    ASSERT_NE(shown, kitchen);
    ASSERT_TRUE(*shown == cellar);
    host.hooks.clear();
    shown->Paint();
    // The lamp's entry says "after 0" because the cellar has no background picture: no sprite was
    // drawn before it.
    EXPECT_EQ(host.hooks, (std::vector<std::string>{"water cellar after 0", "light lamp after 0"}));
    ScriptGraphicsValues().shaderCallbacks.clear();
}

namespace
{

/// particleSystem:new of the test: a particle userdata with a one-point system, the description's
/// count kept in lastCount.
int MakeTestParticles(lua_State* L)
{
    // The userdata holds a pointer to the system and not the system itself, so another owner can
    // take it by emptying the box. The pointer is filled in before the metatable is set, so the
    // collector cannot see it without a value.
    auto** box = static_cast<TParticles**>(lua_newuserdata(L, sizeof(TParticles*)));
    *box = new TParticles();
    (*box)->emitter = std::make_unique<PointEmitter>();
    luaL_getmetatable(L, kParticlesMetatable);
    lua_setmetatable(L, -2);
    return 1;
}

int CollectTestParticles(lua_State* L)
{
    // The box may be empty, when a scene or object has taken the system over. Deleting a null
    // pointer does nothing, so the system is deleted once, by its present owner.
    auto** box = static_cast<TParticles**>(luaL_checkudata(L, 1, kParticlesMetatable));
    delete *box;
    *box = nullptr;
    return 0;
}

} // namespace

TEST_F(SceneChangeTest, DescribedParticleSystemsOfScenesAndObjectsComeFromTheScriptsAndDrawAtTheirScroll)
{
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    // The metatable must exist before the first system is made, since the function above looks it
    // up by name. Its __gc entry frees the systems that nobody took over.
    luaL_newmetatable(L, kParticlesMetatable);
    lua_pushcfunction(L, &CollectTestParticles);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_register(L, "makeParticles", &MakeTestParticles);
    // The script's constructor notes the count it was given. A negative count returns an empty
    // table in place of a particle userdata, which is used below for a description that runs but
    // yields no system.
    ASSERT_TRUE(RunLua(L, "particleSystem = { new = function(self, d) lastCount = d.count\n"
                          "  if d.count < 0 then return {} end return makeParticles() end }")
                    .empty());
    TZorObjRef container = m_game.CreateObject(eParticleContainers, TZorObjRef(), -1);
    container.SetString(XmlId::ParticleContainerSettings, u"{count = 7}", 0);
    m_kitchen.AddLink(XmlId::SceneParticleSystem, container, false);
    // An object's system moves by the object's scroll factors.
    TZorObjRef lamp = m_game.CreateObject(eObjects, m_kitchen, XmlId::SceneObjects);
    TZorObjRef lampParticles = m_game.CreateObject(eParticleContainers, TZorObjRef(), -1);
    lampParticles.SetString(XmlId::ParticleContainerSettings, u"{count = 3}", 0);
    lamp.AddLink(XmlId::ObjectParticleSystem, lampParticles, false);
    lamp.SetInt(XmlId::ObjectScrollFactorX, 50, 0);
    lamp.SetInt(XmlId::ObjectScrollFactorY, 200, 0);

    TGSceneControl& scenes = m_changes.scenes;
    scenes.ChangeScene(m_kitchen, false, false);
    THScene* scene = scenes.GetCurrentSceneObject();
    ASSERT_NE(scene->GetScriptParticles(), nullptr);
    auto* lampObject = dynamic_cast<THObject*>(scene->FindObject(lamp));
    ASSERT_NE(lampObject, nullptr);
    ASSERT_NE(lampObject->GetScriptParticles(), nullptr);
    EXPECT_NE(lampObject->GetScriptParticles(), scene->GetScriptParticles());
    // The last description run was the scene's with its 7, so the lamp's with its 3 came before
    // it.
    EXPECT_EQ(RunLua(L, "return lastCount")[0], "7");
    lua_gc(L, LUA_GCCOLLECT, 0); // the emptied userdata deletes nothing
    scene->SetScrollRect(wxRect(0, 0, 2000, 1000), 2000, 1000);
    scene->SetViewSize(640, 360);
    scene->SetScrollPosition(wxPoint(100, 50));
    scene->Paint();
    EXPECT_NEAR(scene->GetScriptParticles()->emitter->time, 1.0f / 60.0f, 1e-3f) << "one step of 1/60 s";
    EXPECT_NEAR(lampObject->GetScriptParticles()->emitter->time, 1.0f / 60.0f, 1e-3f);
    // The lamp moves by 50 percent of 100 and 200 percent of 50, which is -50, -100. The scene's
    // own system moves by the plain scroll. After each system the offset goes back to 0, so it
    // does not shift what is drawn next.
    EXPECT_EQ(m_renderer.viewOffsets, (std::vector<std::pair<float, float>>{
                                          {-50.0f, -100.0f}, {0.0f, 0.0f}, {-100.0f, -50.0f}, {0.0f, 0.0f}}));
    EXPECT_EQ(m_renderer.scriptTransforms, 2);
    EXPECT_TRUE(m_renderer.particleDraws.empty()) << "no built-in system";

    // Leaving deletes it; descriptions that fail or give something else leave none.
    scenes.ChangeScene(m_menu, false, false);
    // The scene object that was left is still there as the previous scene, but it no longer holds
    // a system.
    EXPECT_EQ(scenes.GetPreviousSceneObject()->GetScriptParticles(), nullptr);
    struct Case {
        const char16_t* settings;
        bool logged;
    };
    // Without the lamp's system any view offset recorded below could come from the scene alone.
    lamp.ClearLink(XmlId::ObjectParticleSystem, false);
    // The first description is cut off in the middle and fails to run, which is logged. The second
    // runs and gives a table that is not a particle system; it is ignored without a log line.
    for (const Case& c : {Case{u"{count = ", true}, Case{u"{count = -1}", false}}) {
        container.SetString(XmlId::ParticleContainerSettings, c.settings, 0);
        TLogCapture log(eLogError);
        scenes.ChangeScene(m_kitchen, false, false);
        EXPECT_EQ(scenes.GetCurrentSceneObject()->GetScriptParticles(), nullptr)
            << TUTF8String(c.settings).c_str();
        m_renderer.viewOffsets.clear();
        scenes.GetCurrentSceneObject()->Paint();
        EXPECT_TRUE(m_renderer.viewOffsets.empty());
        EXPECT_EQ(log.Contains("Failed to run string in Lua"), c.logged) << TUTF8String(c.settings).c_str();
    }
    ShutdownScripting();
}

TEST_F(SceneChangeTest, AStoredDescriptionBecomesTheScenesSystemThroughTheScriptBinding)
{
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    // A system with values that differ from one another is turned into its Lua text and stored on
    // the container. Entering the scene runs that text through the real binding, and the values
    // are compared with the originals.
    TParticles stored;
    stored.creationRate = 5;
    stored.maximum = 9;
    stored.emitter = std::make_unique<CircleEmitter>();
    stored.emitter->radius = 12.0f;
    std::string text;
    stored.ToLuaText(text);
    TZorObjRef container = m_game.CreateObject(eParticleContainers, TZorObjRef(), -1);
    container.SetString(XmlId::ParticleContainerSettings, FromUTF8(text), 0);
    m_kitchen.AddLink(XmlId::SceneParticleSystem, container, false);

    TGSceneControl& scenes = m_changes.scenes;
    scenes.ChangeScene(m_kitchen, false, false);
    const TParticles* system = scenes.GetCurrentSceneObject()->GetScriptParticles();
    ASSERT_NE(system, nullptr);
    // The emitter's class has to survive the way through the text as well, and the radius is
    // checked on it.
    const auto* circle = dynamic_cast<const CircleEmitter*>(system->emitter.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->radius, 12.0f);
    EXPECT_EQ(system->creationRate, 5);
    EXPECT_EQ(system->maximum, 9);
    // The scene owns it now: collecting the emptied userdata leaves it alone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Painting after the collection steps the emitter's time, which shows that the system still
    // exists and is in use.
    scenes.GetCurrentSceneObject()->Paint();
    EXPECT_NEAR(system->emitter->time, 1.0f / 60.0f, 1e-3f);
    // A description of the wrong shape fails in the script and leaves the scene without one.
    container.SetString(XmlId::ParticleContainerSettings, u"5", 0);
    scenes.ChangeScene(m_menu, false, false);
    TLogCapture log(eLogError);
    scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_EQ(scenes.GetCurrentSceneObject()->GetScriptParticles(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to run string in Lua"));
    ShutdownScripting();
}

TEST_F(SceneTest, GameControlFindsTheCurrentScenesObjectsFirst)
{
    const TZorObjRef door = AddObject("door", 10);
    Enter();
    // The control asks the current scene's draw list first and then its characters. The object
    // found must be the very one the scene holds.
    TManagedObject* found = m_sceneControl.FindManagedObject(door);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, m_scene.FindObject(door));
    EXPECT_EQ(found->GetName(), wxString(u"door"));
    // A character outside the draw list still comes from the characters.
    TGCharacter* hero = AddCharacter("hero", 300);
    EXPECT_EQ(m_scene.FindObject(*hero), nullptr);
    EXPECT_EQ(m_sceneControl.FindManagedObject(*hero), hero);
    // Once the scene's objects are cleared the row alone finds nothing, as objects have no second
    // list to fall back on.
    m_scene.ClearObjects();
    EXPECT_EQ(m_sceneControl.FindManagedObject(door), nullptr) << "gone with the scene's objects";
    EXPECT_EQ(m_sceneControl.FindManagedObject(TZorObjRef()), nullptr);
}

TEST_F(SceneChangeTest, AMenuPutsTheOpenDialogAsideAndReturningBringsItBack)
{
    TGSceneControl& scenes = m_changes.scenes;
    const TZorObjRef talk = m_game.CreateObject(eDialogs, TZorObjRef(), -1);
    scenes.ChangeScene(m_kitchen, false, false);
    m_changes.StartDialog(talk);
    // The start of the dialog has called the control too; the list is emptied so that the count of
    // position updates belongs to the change into the menu.
    m_changes.calls.clear();
    scenes.ChangeScene(m_menu, false, false);
    EXPECT_TRUE(m_changes.openDialog.IsEmpty()) << "the dialog is ended for the menu";
    EXPECT_EQ(GameRow().GetLink(XmlId::GameHiddenDialog), talk);
    EXPECT_EQ(std::count(m_changes.calls.begin(), m_changes.calls.end(), "UpdateInterfacePositions"), 1);
    // Menu to menu keeps it aside.
    scenes.ChangeScene(m_options, false, false);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameHiddenDialog), talk);
    EXPECT_TRUE(m_changes.openDialog.IsEmpty());
    scenes.ChangeScene(m_kitchen, false, false);
    EXPECT_EQ(m_changes.openDialog, talk) << "started again on the way back";
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameHiddenDialog).IsEmpty());
    // Without an open dialog the field is cleared on entering a menu.
    GameRow().AddLink(XmlId::GameHiddenDialog, talk, false);
    m_changes.EndDialog();
    scenes.ChangeScene(m_menu, false, false);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameHiddenDialog).IsEmpty());
}

namespace
{

/// The kitchen shown with the hero and the dog standing in it, and a cellar with stairs.
class CharacterPlacementTest : public SceneChangeTest
{
  protected:
    CharacterPlacementTest()
    {
        m_outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        // Both characters start at the same object of the kitchen. The stairs and the table have
        // an offset and a direction of their own, so the tests can tell whether the offset was
        // added and where the direction came from.
        const TZorObjRef start = AddObject(m_kitchen, wxPoint(100, 300), wxPoint(0, 0), 270);
        m_hero = AddCharacterRow(start);
        m_dog = AddCharacterRow(start);
        GameRow().AddLink(XmlId::GameFirstCharacter, m_hero, false);
        m_cellar = MakeScene("cellar", false);
        m_stairs = AddObject(m_cellar, wxPoint(400, 300), wxPoint(5, -10), 90);
        m_table = AddObject(m_kitchen, wxPoint(120, 330), wxPoint(7, 7), 90);
        // Created before the kitchen is entered, so that the change finds both characters and
        // lists them. A fatal assertion cannot be used in a constructor, hence the expectation.
        EXPECT_TRUE(m_changes.CreateCharacters());
        for (TGCharacter* character : m_changes.GetCharacters())
            m_changes.characters.push_back(character);
        m_changes.scenes.ChangeScene(m_kitchen, false, false);
        m_scene = m_changes.scenes.GetCurrentSceneObject();
    }
    ~CharacterPlacementTest() override
    {
        // The change to the menu takes the characters out of the kitchen's list first. After that
        // the plain pointers are dropped, and then the control deletes the characters.
        m_changes.scenes.ChangeScene(m_menu, false, false);
        m_changes.characters.clear();
        m_changes.DeleteCharactersAndInterfaces();
    }
    TZorObjRef AddObject(const TZorObjRef& scene, const wxPoint& position, const wxPoint& offset, int direction)
    {
        TZorObjRef object = m_game.CreateObject(eObjects, scene, XmlId::SceneObjects);
        object.SetPoint(XmlId::ObjectPosition, position, 0);
        object.SetPoint(XmlId::ObjectOffset, offset, 0);
        object.SetInt(XmlId::ObjectDirection, direction, 0);
        return object;
    }
    TZorObjRef AddCharacterRow(const TZorObjRef& start)
    {
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.AddLink(XmlId::CharacterCurrentOutfit, m_outfit, false);
        row.AddLink(XmlId::CharacterStartObject, start, false);
        return row;
    }
    bool InKitchenList(const TZorObjRef& row) const
    {
        // Looks at the list held by the scene object and not at the character's scene link. The
        // two can differ, and a move has to bring both up to date.
        for (const TGCharacter* character : m_scene->GetCharacters())
            if (*character == row)
                return true;
        return false;
    }
    /// Runs an action of the one part, as a frame does.
    void RunPart(const TPartSpec& part) { Start(MakeAction("placing", {part})); }
    // Counts since the start of the test and is never reset, so a later check in a test includes
    // the earlier drops.
    int Dropped() const { return m_changes.actionText.droppedItems; }

    TZorObjRef m_outfit;
    TZorObjRef m_hero;
    TZorObjRef m_dog;
    TZorObjRef m_cellar;
    TZorObjRef m_stairs;
    TZorObjRef m_table;
    THScene* m_scene = nullptr;
};

} // namespace

TEST_F(CharacterPlacementTest, SetCharacterToObjectOnItsOwnSceneOnlyMovesAndTurns)
{
    ASSERT_TRUE(InKitchenList(m_dog));
    struct Case {
        int direction;
        int expected;
    };
    // -1 takes the object's direction in the action part.
    for (const Case& c : {Case{-1, 90}, Case{180, 180}}) {
        // The direction is put back to 270, which is neither of the expected results, so each
        // round shows a real turn.
        m_dog.SetInt(XmlId::CharacterDirection, 270, 0);
        RunPart({ActionCommand::SET_CHARACTER_TO_OBJECT, c.direction, 0, 0, m_dog, m_table});
        // The table has the offset 7, 7; on the character's own scene the bare position 120, 330
        // is used.
        EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(120, 330)) << "without the offset";
        EXPECT_EQ(m_dog.GetInt(XmlId::CharacterDirection), c.expected);
        EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_kitchen);
    }
    EXPECT_EQ(Dropped(), 0);
    // The scene itself keeps the direction for -1.
    m_scene->SetCharacterToObject(m_dog, m_table, -1);
    EXPECT_EQ(m_dog.GetInt(XmlId::CharacterDirection), 180);
    // An empty object changes nothing.
    m_scene->SetCharacterToObject(m_dog, TZorObjRef(), 0);
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(120, 330));
    EXPECT_EQ(m_dog.GetInt(XmlId::CharacterDirection), 180);
    EXPECT_EQ(Dropped(), 0);
}

TEST_F(CharacterPlacementTest, SetCharacterToObjectOnAnotherSceneMovesItThereAndDropsTheItem)
{
    RunPart({ActionCommand::SET_CHARACTER_TO_OBJECT, 0, 0, 0, m_dog, m_stairs});
    EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_cellar);
    // The stairs lie at 400, 300 with the offset 5, -10. Between scenes the offset is added,
    // unlike for an object on the same scene.
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(405, 290)) << "position plus offset";
    EXPECT_EQ(m_dog.GetInt(XmlId::CharacterDirection), 0);
    EXPECT_FALSE(InKitchenList(m_dog)) << "the kitchen left was refreshed";
    EXPECT_TRUE(InKitchenList(m_hero));
    // The item carried by the cursor is dropped once, because the character changed scenes. Moves
    // within a scene leave it alone.
    EXPECT_EQ(Dropped(), 1);
    // Back into the shown kitchen at a point: it is listed again and keeps its direction.
    RunPart({ActionCommand::SET_CHARACTER_TO_POSITION, 250, 310, 180, m_dog, m_kitchen});
    EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_kitchen);
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(250, 310));
    // The part carries a 180 as its third number, but the character still faces 0, the direction
    // it got at the stairs.
    EXPECT_EQ(m_dog.GetInt(XmlId::CharacterDirection), 0);
    EXPECT_TRUE(InKitchenList(m_dog)) << "the kitchen entered was refreshed";
    EXPECT_EQ(Dropped(), 2);
}

// An author's position and offset at the ends of the int range place the character at the end
// their sum reaches.
TEST_F(CharacterPlacementTest, SetCharacterToObjectOnAnotherSceneStopsTheSumAtTheIntRange)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        wxPoint position;
        wxPoint offset;
        wxPoint expected;
    };
    // In the first case 180 + INT_MAX stops at INT_MAX, and INT_MIN - 1 stays at INT_MIN. In the
    // last one the two ends cancel out to -1 on both axes, which needs no stop: the sum is
    // limited, not the terms.
    const Case cases[] = {
        {{180, kMin}, {kMax, -1}, {kMax, kMin}},
        {{kMin, kMax}, {-5, kMax}, {kMin, kMax}},
        {{kMax, kMin}, {kMin, kMax}, {-1, -1}},
    };
    for (const Case& c : cases) {
        m_stairs.SetPoint(XmlId::ObjectPosition, c.position, 0);
        m_stairs.SetPoint(XmlId::ObjectOffset, c.offset, 0);
        // Back to the kitchen first, so that each case moves the dog to another scene.
        m_scene->MoveCharacterToScene(m_dog, m_kitchen, wxPoint(100, 300));
        RunPart({ActionCommand::SET_CHARACTER_TO_OBJECT, 0, 0, 0, m_dog, m_stairs});
        EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_cellar);
        EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), c.expected) << c.position.x << " " << c.offset.x;
    }
}

TEST_F(CharacterPlacementTest, MoveCharacterToItsOwnOrAnEmptySceneOnlyMovesIt)
{
    // No scene in the part: the shown one, which is the dog's own.
    RunPart({ActionCommand::SET_CHARACTER_TO_POSITION, 60, 70, 90, m_dog});
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(60, 70));
    m_scene->MoveCharacterToScene(m_dog, TZorObjRef(), wxPoint(80, 90));
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(80, 90));
    EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_kitchen);
    EXPECT_TRUE(InKitchenList(m_dog));
    EXPECT_EQ(Dropped(), 0);
}

TEST_F(CharacterPlacementTest, SnoopPartFadesTheShownScene)
{
    // The first number chooses between showing, 0, and hiding, 1; the second is the duration in
    // milliseconds.
    RunPart({ActionCommand::SHOW_SNOOP_ANIMATIONS, 0, 1000});
    EXPECT_EQ(m_scene->GetSnoopState(), 1);
    m_clock.Advance(400);
    m_changes.UpdateSnoop(); // as a frame does
    EXPECT_FLOAT_EQ(m_scene->GetSnoopValue(), 0.4f);
    // Hiding after 400 ms turns round at 0.4; the part takes the first step itself.
    m_clock.Advance(100);
    RunPart({ActionCommand::SHOW_SNOOP_ANIMATIONS, 1, 1000});
    EXPECT_EQ(m_scene->GetSnoopState(), 3);
    EXPECT_FLOAT_EQ(m_scene->GetSnoopValue(), 0.5f);
}

TEST_F(CharacterPlacementTest, WritingAnotherCharactersSceneMovesItThroughTheShownScene)
{
    auto* dog = dynamic_cast<THCharacter*>(m_changes.FindCharacter(m_dog));
    ASSERT_NE(dog, nullptr);
    // As a script's write arrives: the new scene stands in the field, the old one comes along.
    m_dog.ClearLink(XmlId::CharacterScene, false);
    m_dog.AddLink(XmlId::CharacterScene, m_cellar, false);
    dog->HandleEvent(kEventFieldChanged, XmlId::CharacterScene, m_kitchen.GetPtr());
    EXPECT_EQ(m_dog.GetLink(XmlId::CharacterScene), m_cellar);
    // A scene written alone says nothing about a place, so the dog is put at the position of the
    // cellar's first object, the stairs, without their offset.
    EXPECT_EQ(m_dog.GetPoint(XmlId::CharacterPosition), wxPoint(400, 300)) << "at the cellar's first object";
    EXPECT_FALSE(InKitchenList(m_dog));
    EXPECT_EQ(Dropped(), 1);
}

// A project file may hold any brightness: a value far above 100 tints like full brightness
// instead of overflowing the conversion to a byte; values in range keep their tint.
TEST_F(SceneTest, ABrightnessBeyondTheIntRangeTintsAsFullBrightness)
{
    struct TCase {
        int brightness;
        uint32_t light;
    };
    // A brightness of 40 gives 0.4 * 255 = 102, which is 0x66 in each channel. INT_MAX ends at the
    // same white as 100.
    const TCase cases[] = {{INT_MAX, 0xFFFFFFFFu}, {100, 0xFFFFFFFFu}, {40, 0xFF666666u}, {0, 0xFF000000u}};
    for (const TCase& c : cases) {
        // The value is written before this round's scene exists, so the scene meets it on entering
        // and not as a change of a field it listens to.
        m_sceneRow.SetInt(XmlId::SceneBrightness, c.brightness, 0);
        TTestScene scene;
        scene.Assign(m_sceneRow.GetPtr());
        // This is the scene's own Enter and not the fixture's helper, so the brightness is taken
        // up as in the game. A new scene is made in each round and keeps nothing from the last
        // one.
        scene.Enter();
        EXPECT_EQ(scene.GetLightColor(TZorObjRef(), wxPoint(0, 0)), c.light) << c.brightness;
        const int32_t tint = BrightnessTint(scene.GetBrightness());
        EXPECT_EQ(tint == -1 ? 0xFFFFFFFFu : uint32_t(tint), c.light) << c.brightness;
    }
}
