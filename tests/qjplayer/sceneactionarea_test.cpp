// The game-wide table of scene action areas: built from every scene, point tests through the
// bounding rectangle and the polygons, the warning for a broken polygon, and which characters an
// area applies to.

#include <gtest/gtest.h>

#include "qjplayer/runtime/sceneActionArea.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

#include "actiontestgame.h"

namespace
{

// Supplies two scenes, three characters and helpers for making areas. No helper builds the table,
// so each test adds its areas first and then calls BuildActionAreas.
class SceneActionAreaTest : public ActionGameTest
{
  protected:
    SceneActionAreaTest()
    {
        m_hall = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        m_yard = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        // The hall becomes the current scene, which puts Ann and Bob inside it and Cid, who is in
        // the yard, outside. The AppliesTo cases depend on this split.
        m_game.GetMainObject().AddLink(XmlId::GameCurrentScene, m_hall, false);
        m_ann = MakeCharacter("Ann", m_hall);
        m_bob = MakeCharacter("Bob", m_hall);
        m_cid = MakeCharacter("Cid", m_yard);
    }
    // The table is game-wide and would outlast the fixture. This body runs before the inherited
    // m_game is destroyed, so no entries stay behind for the next test.
    ~SceneActionAreaTest() override { ClearActionAreas(); }

    TZorObjRef MakeCharacter(const char* name, const TZorObjRef& scene)
    {
        // A character gets no owner here; its scene is known only through the CharacterScene link
        // added below.
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.AddLink(XmlId::CharacterScene, scene, false);
        return row;
    }
    TZorObjRef MakeArea(const TZorObjRef& scene, const char* name, const std::vector<wxPoint>& polygon)
    {
        // The tests index a scene's list by creation order, so the order of MakeArea calls
        // matters.
        TZorObjRef area = m_game.CreateObject(eActionAreas, scene, XmlId::SceneActionAreas);
        area.SetName(TUTF8String(name));
        area.SetPoints(XmlId::ActionAreaPolygon, polygon, 0);
        return area;
    }
    /// An area action naming the character (empty: none), with the execute-always flag.
    void AddAreaAction(const TZorObjRef& area, const TZorObjRef& character, bool always)
    {
        TZorObjRef areaAction = m_game.CreateObject(eAreaActions, area, XmlId::ActionAreaActions);
        if (!character.IsEmpty())
            areaAction.AddLink(XmlId::AreaActionCharacter, character, false);
        areaAction.SetBool(XmlId::AreaActionExecuteAlways, always, 0);
    }

    TZorObjRef m_hall, m_yard, m_ann, m_bob, m_cid;
};

} // namespace

TEST_F(SceneActionAreaTest, TableHoldsEachScenesAreasInOrder)
{
    // Two squares, the second with a square hole; a broken area of two points.
    const TZorObjRef square = MakeArea(m_hall, "square", {{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    // The point (-10000, -10000) is a separator, not a corner: the four points before it form the
    // outer border and the four after it the hole.
    const TZorObjRef framed = MakeArea(m_hall, "framed",
                                       {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {-10000, -10000},
                                        {140, 140}, {160, 140}, {160, 160}, {140, 160}});
    const TZorObjRef broken = MakeArea(m_yard, "broken", {{0, 0}, {5, 5}});
    // The capture must exist before the build, because the warning is raised while the table is
    // being filled.
    TLogCapture log(eLogWarning);
    BuildActionAreas(m_game);
    EXPECT_TRUE(log.Contains("Illegal polygon border for action area '"));
    EXPECT_TRUE(log.Contains("broken' (id: " + std::to_string(broken.GetId().GetNumber()) + ")"));
    EXPECT_FALSE(log.Contains("square"));

    const TSceneActionAreaList* hall = GetSceneActionAreas(m_hall);
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->size(), 2u);
    EXPECT_TRUE((*hall)[0]->GetArea() == square);
    EXPECT_TRUE((*hall)[1]->GetArea() == framed);
    // Both edges count as part of the rectangle, so the width is 50 - 10 + 1 = 41, and the height
    // likewise.
    EXPECT_EQ((*hall)[0]->GetBoundingRect(), wxRect(10, 10, 41, 41));
    struct Case {
        int area;
        wxPoint point;
        bool inside;
    };
    // For the framed area, (120, 120) lies between the border at 100 and the hole at 140, so it is
    // inside, while (150, 150) falls in the hole.
    for (const Case& c : {Case{0, {30, 30}, true}, Case{0, {60, 30}, false}, Case{1, {120, 120}, true},
                          Case{1, {150, 150}, false}, Case{1, {30, 30}, false}})
        EXPECT_EQ((*hall)[c.area]->Contains(c.point), c.inside) << c.area << " at " << c.point.x << "," << c.point.y;
    // A broken area keeps its place in the list but contains nothing, not even (2, 2), which lies
    // on the line between its two points.
    ASSERT_NE(GetSceneActionAreas(m_yard), nullptr);
    EXPECT_FALSE((*GetSceneActionAreas(m_yard))[0]->Contains(wxPoint(2, 2)));

    const TZorObjRef bare = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    // A scene missing from the table yields null rather than an empty list, so callers must check
    // before dereferencing.
    EXPECT_EQ(GetSceneActionAreas(bare), nullptr) << "a scene without areas";
    EXPECT_EQ(GetSceneActionAreas(TZorObjRef()), nullptr);
    ClearActionAreas();
    EXPECT_EQ(GetSceneActionAreas(m_hall), nullptr);
}

TEST_F(SceneActionAreaTest, AreasApplyToNamedCharactersOfTheCurrentSceneOrAlways)
{
    // One polygon can serve all five areas because AppliesTo takes only a character and no point.
    const std::vector<wxPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TZorObjRef forAnn = MakeArea(m_hall, "for Ann", square);
    AddAreaAction(forAnn, m_ann, false);
    const TZorObjRef forAnyone = MakeArea(m_hall, "for anyone", square);
    AddAreaAction(forAnyone, TZorObjRef(), false);
    const TZorObjRef forAny = MakeArea(m_hall, "for the any-object", square);
    AddAreaAction(forAny, m_game.GetAnyObject(), false);
    const TZorObjRef always = MakeArea(m_hall, "always", square);
    AddAreaAction(always, m_ann, false);
    // The second action differs from the first only in its flag, showing that one flagged action
    // among several is enough for the whole area.
    AddAreaAction(always, m_ann, true);
    const TZorObjRef none = MakeArea(m_hall, "no actions", square);
    BuildActionAreas(m_game);
    const TSceneActionAreaList& areas = *GetSceneActionAreas(m_hall);
    ASSERT_EQ(areas.size(), 5u);

    struct Case {
        int area;
        TZorObjRef character;
        bool applies;
        const char* what;
    };
    // The first number is the area's creation index. Without the always flag, a character must be
    // in the current scene and also be matched by an action: by name, by an action naming nobody,
    // or by the any-object.
    const Case cases[] = {
        {0, m_ann, true, "named"},
        {0, m_bob, false, "another character"},
        {1, m_bob, true, "no character named"},
        {2, m_bob, true, "the any-object"},
        {0, m_cid, false, "named elsewhere: not in the current scene"},
        {1, m_cid, false, "outside the current scene"},
        {3, m_cid, true, "execute always, whoever and wherever"},
        {4, m_ann, false, "no area actions"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(areas[c.area]->AppliesTo(c.character), c.applies) << c.what;
    EXPECT_TRUE(areas[3]->IsExecuteAlways());
    EXPECT_FALSE(areas[0]->IsExecuteAlways());
}
