// The layout of the shown interfaces and the room left to the scene.

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/mouseinteraction.h"
#include "qjplayer/runtime/sceneGame.h"

namespace
{

// Builds interface rows in a test game, runs the mouse control's layout over them and checks where
// they land and what rectangle the scene keeps. Shown fills a row, wraps it in a TGInterface and
// puts it on the control's shown list. LayOutInterfaces then writes InterfacePosition into that
// row, where Position reads it back, and sets the scene object's origin and view size. Each test
// sets the resolution first, since the layout measures against it.
class InterfaceLayoutTest : public SceneInteractionTest
{
  protected:
    /// A shown interface of the size with its displacement and InterfaceSize.
    TGInterface& Shown(int displacement, int size, int width, int height)
    {
        const TZorObjRef row = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
        row.SetInt(XmlId::InterfaceDisplacement, displacement, 2);
        row.SetInt(XmlId::InterfaceSize, size, 2);
        m_owned.push_back(std::make_unique<TGInterface>(row));
        TGInterface& interface = *m_owned.back();
        interface.SetSize(width, height);
        m_mouse.shown.push_back(&interface);
        return interface;
    }
    static wxPoint Position(const TGInterface& interface)
    {
        return interface.GetDataObject().GetPoint(XmlId::InterfacePosition);
    }

    // The shown list takes plain pointers and the tests keep references, so each interface has its
    // own allocation: a growing vector moves the unique_ptrs, not the interfaces.
    std::vector<std::unique_ptr<TGInterface>> m_owned;
};

TEST_F(InterfaceLayoutTest, TopAndLeftBarsTakeTheirRoomFromTheScene)
{
    m_mouse.SetResolution(1024, 768);
    // The InterfaceSize of 100 wins over the height of 80, so the scene starts at y 100; the left
    // bar's size of 0 falls back to its width, so x is 200. That leaves 1024 - 200 = 824 by 768 -
    // 100 = 668.
    TGInterface& top = Shown(0, 100, 1024, 80);
    TGInterface& left = Shown(2, 0, 200, 768);
    m_mouse.LayOutInterfaces(false, nullptr);
    EXPECT_EQ(Position(top), wxPoint(0, 0));
    EXPECT_EQ(Position(left), wxPoint(0, 0)) << "a left bar always starts at the top";
    EXPECT_EQ(m_sceneObject.GetOrigin(), wxPoint(200, 100));
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(824, 668));
}

TEST_F(InterfaceLayoutTest, BottomBarSitsOnTheLowerEdge)
{
    m_mouse.SetResolution(800, 600);
    TGInterface& bottom = Shown(1, 0, 800, 120);
    m_mouse.LayOutInterfaces(false, nullptr);
    // Window height less bar height: 600 - 120 = 480, which is also the height left to the scene.
    EXPECT_EQ(Position(bottom), wxPoint(0, 480));
    EXPECT_EQ(bottom.GetOrigin(), wxPoint(0, 480));
    EXPECT_EQ(m_sceneObject.GetOrigin(), wxPoint(0, 0));
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(800, 480));
}

TEST_F(InterfaceLayoutTest, MenuSceneOrHiddenInterfacesLeaveTheWholeWindow)
{
    m_mouse.SetResolution(800, 600);
    TGInterface& bottom = Shown(1, 0, 800, 120);
    m_scene.SetBool(XmlId::SceneIsMenu, true, 0);
    m_mouse.LayOutInterfaces(false, nullptr);
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(800, 600));
    EXPECT_EQ(Position(bottom), wxPoint(0, 0)) << "unchanged";
    m_scene.SetBool(XmlId::SceneIsMenu, false, 0);
    GameRow().SetBool(XmlId::GameHideInterfaces, true, 0);
    m_mouse.LayOutInterfaces(false, nullptr);
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(800, 600));
}

TEST_F(InterfaceLayoutTest, InterfaceAtTheMouseStaysInsideTheWindow)
{
    m_mouse.SetResolution(800, 600);
    TGInterface& popup = Shown(5, 0, 100, 50);
    m_mouse.DispatchMouseEvent(1, wxPoint(790, 590));
    m_mouse.LayOutInterfaces(true, &popup);
    // At the mouse the popup would reach 890,640, so each axis stops at window less size: 800 -
    // 100 = 700 and 600 - 50 = 550.
    EXPECT_EQ(Position(popup), wxPoint(700, 550));
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(800, 600));
}

TEST_F(InterfaceLayoutTest, InterfaceAtTheMouseLiesOppositeItsOffsetAtTheIntEnds)
{
    // The mouse less the offset, as far as the window lets it go: an offset at an end of the int
    // range puts the interface at the window's other edge, never around to the same one.
    struct TCase {
        wxPoint offset;
        wxPoint position;
    };
    // With the mouse at 400,300 the first offset gives 400 + 100 = 500 and 300 + 50 = 350. 400 -
    // INT_MIN does not fit an int; wrapped, it would turn negative and end at 0 instead of 700.
    const TCase cases[] = {
        {wxPoint(-100, -50), wxPoint(500, 350)},
        {wxPoint(INT_MIN, INT_MIN), wxPoint(700, 550)},
        {wxPoint(INT_MAX, INT_MAX), wxPoint(0, 0)},
        {wxPoint(INT_MIN, INT_MAX), wxPoint(700, 0)},
    };
    m_mouse.SetResolution(800, 600);
    TGInterface& popup = Shown(5, 0, 100, 50);
    m_mouse.DispatchMouseEvent(1, wxPoint(400, 300));
    for (const TCase& c : cases) {
        popup.GetDataObject().SetPoint(XmlId::InterfaceOffset, c.offset, 2);
        m_mouse.LayOutInterfaces(true, &popup);
        EXPECT_EQ(Position(popup), c.position) << "offset " << c.offset.x << "," << c.offset.y;
    }
}

TEST_F(InterfaceLayoutTest, RightBarKeepsItsOffsetWhileTheSceneNarrows)
{
    m_mouse.SetResolution(800, 600);
    TGInterface& right = Shown(3, 150, 150, 600);
    // The offset is already the bar's left edge, 800 - 150 = 650, and must come out unchanged.
    right.GetDataObject().SetPoint(XmlId::InterfaceOffset, wxPoint(650, 0), 2);
    m_mouse.LayOutInterfaces(false, nullptr);
    EXPECT_EQ(Position(right), wxPoint(650, 0));
    EXPECT_EQ(m_sceneObject.GetViewSize(), wxPoint(650, 600));
}

} // namespace
