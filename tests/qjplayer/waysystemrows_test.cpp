// The way system read from project rows: border, way points, relations and
// names come from a WaySystems row of a game project.

#include "qjplayer/runtime/waySystemRows.h"

#include <gtest/gtest.h>

#include "datastruct/zorobjref.h"
#include "qjplayer/runtime/waySystem.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace
{

class WaySystemRows : public ::testing::Test
{
  protected:
    WaySystemRows()
    {
        m_scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        m_scene.SetName("Harbour");
        m_waySystem = m_game.CreateObject(eWaySystems, m_scene, XmlId::SceneWaySystems);
        m_waySystem.SetName("Walkway");
    }

    TZorObjRef AddPoint(const wxPoint& position, int size, const TZorObjRef& owner)
    {
        TZorObjRef point = m_game.CreateObject(ePoints, owner, XmlId::WaySystemPoints);
        point.SetPoint(XmlId::PointPosition, position, 0);
        point.SetInt(XmlId::PointSize, size, 0);
        return point;
    }

    TGloamcrestGame m_game;
    TZorObjRef m_scene;
    TZorObjRef m_waySystem;
};

TEST_F(WaySystemRows, ReadsBorderPointsAndNames)
{
    const std::vector<wxPoint> border{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    m_waySystem.SetPoints(XmlId::WaySystemBorder, border, 0);
    const TZorObjRef a = AddPoint({10, 10}, 50, m_waySystem);
    const TZorObjRef b = AddPoint({90, 90}, 100, m_waySystem);
    a.AddLink(XmlId::PointRelations, b, false);

    TWaySystemRows rows(m_waySystem);
    EXPECT_EQ(rows.GetObjectNumber(), m_waySystem.GetId().GetNumber());
    EXPECT_EQ(rows.GetName(), wxString(u"Walkway"));
    EXPECT_EQ(rows.GetSceneName(), wxString(u"Harbour"));
    EXPECT_EQ(rows.GetBorder(), border);
    const std::vector<TWayPointHandle> points = rows.GetWayPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(rows.GetRow(points[0]) == a);
    EXPECT_EQ(rows.GetPosition(points[1]), wxPoint(90, 90));
    EXPECT_EQ(rows.GetSize(points[0]), 50);
    std::vector<TWayPointHandle> related{42};
    rows.GetRelations(points[0], related);
    EXPECT_EQ(related, std::vector<TWayPointHandle>{points[1]});
    rows.GetRelations(points[1], related);
    EXPECT_TRUE(related.empty());
    // The same rows keep their handles; unknown handles read as empty rows.
    EXPECT_EQ(rows.GetWayPoints(), points);
    EXPECT_EQ(rows.GetPosition(77), wxPoint(0, 0));
    EXPECT_EQ(rows.GetSize(-1), -1);
}

TEST_F(WaySystemRows, PathsFollowRelationsToPointsOfOtherWaySystems)
{
    // a -> elsewhere -> b, where "elsewhere" belongs to another way system of the scene.
    const TZorObjRef other = m_game.CreateObject(eWaySystems, m_scene, XmlId::SceneWaySystems);
    const TZorObjRef a = AddPoint({10, 10}, -1, m_waySystem);
    const TZorObjRef b = AddPoint({90, 10}, -1, m_waySystem);
    const TZorObjRef elsewhere = AddPoint({50, 80}, -1, other);
    a.AddLink(XmlId::PointRelations, elsewhere, false);
    elsewhere.AddLink(XmlId::PointRelations, b, false);

    TWaySystem waySystem;
    EXPECT_FALSE(waySystem.Triangulate(std::make_unique<TWaySystemRows>(m_waySystem))); // no border
    const TWayPointHandle goal = waySystem.FindNearestWayPoint({95, 10});
    ASSERT_NE(goal, kNoWayPoint);
    EXPECT_EQ(waySystem.GetWayPointPosition(goal), wxPoint(90, 10));
    ASSERT_TRUE(waySystem.RequestPath(goal, {10, 12}, {-1, -1}));
    // With no border every point is seen, so the walk starts at the farthest one seen.
    EXPECT_EQ(waySystem.GetRoute(), std::vector<wxPoint>{wxPoint(90, 10)});
    const TWayPointHandle first = waySystem.FindNearestWayPoint({10, 10});
    EXPECT_TRUE(waySystem.IsConnected(first, goal));
    EXPECT_FALSE(waySystem.IsConnected(goal, first));

    // Positions are read when asked: a moved point is seen at once.
    b.SetPoint(XmlId::PointPosition, {300, 300}, 0);
    EXPECT_EQ(waySystem.FindNearestWayPoint({95, 10}), first);
}

TEST_F(WaySystemRows, ScalingAndTheLogLineUseTheRows)
{
    AddPoint({0, 100}, 50, m_waySystem);
    AddPoint({0, 300}, 100, m_waySystem);
    const std::vector<wxPoint> bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    m_waySystem.SetPoints(XmlId::WaySystemBorder, bowTie, 0);

    TLogCapture capture;
    TWaySystem waySystem;
    EXPECT_TRUE(waySystem.Triangulate(m_waySystem));
    EXPECT_TRUE(waySystem.GetTriangles().empty());
    ASSERT_NE(waySystem.GetSource(), nullptr);
    EXPECT_EQ(waySystem.GetSource()->GetWayPoints().size(), 2u);
    const std::string expected = "waysystem " + std::to_string(m_waySystem.GetId().GetNumber()) +
                                 " Walkway on scene Harbour is not regular and cannot be triangulated: ";
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0].rfind(expected, 0), 0u) << capture.Texts()[0];

    waySystem.BuildScaling();
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 200}), 75.0f);
    EXPECT_FLOAT_EQ(waySystem.GetScaleAt({0, 0}), 25.0f);
}

TEST_F(WaySystemRows, EmptyRowGivesAnEmptyWaySystem)
{
    TWaySystemRows rows{TZorObjRef()};
    EXPECT_TRUE(rows.GetBorder().empty());
    EXPECT_TRUE(rows.GetWayPoints().empty());
    EXPECT_EQ(rows.GetName(), wxString());
    TWaySystem waySystem;
    EXPECT_FALSE(waySystem.Triangulate(std::make_unique<TWaySystemRows>(TZorObjRef())));
    EXPECT_EQ(waySystem.FindNearestWayPoint({0, 0}), kNoWayPoint);
}

} // namespace
