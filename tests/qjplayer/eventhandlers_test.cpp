// The scripts' event-handler registries in the savegame text: the empty form, mouse codes,
// every section read back, and sections that leave their registry alone.

#include <gtest/gtest.h>

#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/mouseinteraction.h"

namespace
{

// The tests register handlers through m_mouse or free functions, let WriteEventHandlers turn the
// registries into one text field of the game row, and let ReadEventHandlers fill the registries
// from it again. Field and SetField reach that same game row field, so a test can check the
// written text or plant one of its own. The main loop queues and the animation handlers are
// reached through free functions instead of m_mouse, so the destructor resets them; otherwise one
// test's handlers would show up in the next test's text.
class EventHandlersTest : public MouseInteractionTest
{
  protected:
    ~EventHandlersTest() override
    {
        GetUpdateQueues() = TUpdateQueues();
        SetAnimationStartedHandler(wxString());
        SetAnimationStoppedHandler(wxString());
    }
    wxString Field() const { return GameRow().GetString(XmlId::GameRegisteredEventHandlers); }
    void SetField(const char16_t* text) { GameRow().SetString(XmlId::GameRegisteredEventHandlers, text, 0); }
};

TEST_F(EventHandlersTest, NoHandlerGivesTheEightEmptySections)
{
    m_mouse.WriteEventHandlers();
    EXPECT_EQ(Field(), u"mainLoop:;mouseEvent:;keyEvent:;engineEvent:;animationStarted:;animationStopped:;"
                       u"textStarted:;textStopped:");
}

TEST_F(EventHandlersTest, EveryRegistryIsWrittenAndReadBack)
{
    EXPECT_TRUE(m_mouse.RegisterMainLoopHandler(u"tick"));
    // A name that is already registered is refused, which is why the text below lists tick once.
    EXPECT_FALSE(m_mouse.RegisterMainLoopHandler(u"tick"));
    EXPECT_TRUE(m_mouse.RegisterMainLoopHandler(u"tock"));
    m_mouse.AddMouseEventHandler(u"name", {3, 4});
    // A mouse handler without codes still gets its bar in the text, as "bare|", while codes follow
    // the name with a bar before each: "name|3|4".
    m_mouse.AddMouseEventHandler(u"bare", {});
    m_mouse.AddKeyEventHandler(u"keys");
    m_mouse.AddEngineEventHandler(u"engine");
    SetAnimationStartedHandler(u"animOn");
    m_mouse.SetTextStoppedHandler(u"textOff");
    m_mouse.WriteEventHandlers();
    EXPECT_EQ(Field(), u"mainLoop:tick,tock;mouseEvent:name|3|4,bare|;keyEvent:keys;engineEvent:engine;"
                       u"animationStarted:animOn;animationStopped:;textStarted:;textStopped:textOff");

    // The registries are emptied or changed first, so the values checked afterwards can only come
    // from the text. The key handler "other" stays registered on purpose: the read must replace it
    // with "keys", not append to it.
    GetUpdateQueues() = TUpdateQueues();
    m_mouse.RemoveMouseEventHandler(u"name");
    m_mouse.RemoveMouseEventHandler(u"bare");
    m_mouse.RemoveKeyEventHandler(u"keys");
    m_mouse.AddKeyEventHandler(u"other");
    m_mouse.RemoveEngineEventHandler(u"engine");
    SetAnimationStartedHandler(wxString());
    m_mouse.SetTextStoppedHandler(wxString());
    m_mouse.ReadEventHandlers();
    EXPECT_EQ(GetUpdateQueues().m_mainLoopHandlers, (std::vector<std::string>{"tick", "tock"}));
    ASSERT_EQ(m_mouse.GetMouseEventHandlers().size(), 2u);
    EXPECT_EQ(m_mouse.GetMouseEventHandlers()[0].m_name, u"name");
    EXPECT_EQ(m_mouse.GetMouseEventHandlers()[0].m_codes, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(m_mouse.GetMouseEventHandlers()[1].m_codes.empty());
    EXPECT_EQ(m_mouse.GetKeyEventHandlers(), std::vector<wxString>{u"keys"});
    EXPECT_EQ(m_mouse.GetEngineEventHandlers(), std::vector<std::string>{"engine"});
    EXPECT_EQ(GetAnimationStartedHandler(), u"animOn");
    EXPECT_EQ(m_mouse.GetTextStoppedHandler(), u"textOff");
}

TEST_F(EventHandlersTest, EmptyOrMissingSectionsLeaveTheirRegistries)
{
    m_mouse.RegisterMainLoopHandler(u"before");
    m_mouse.AddKeyEventHandler(u"keys");
    // One text covers four cases: an empty section, sections that are absent (keyEvent among
    // them), a piece without a colon and an unknown name with two colons. Because an empty section
    // clears nothing, reading back a text written without main loop handlers does not remove those
    // registered since.
    SetField(u"mainLoop:;engineEvent:late;bogus;x:y:z");
    m_mouse.ReadEventHandlers();
    EXPECT_EQ(GetUpdateQueues().m_mainLoopHandlers, std::vector<std::string>{"before"});
    EXPECT_EQ(m_mouse.GetKeyEventHandlers(), std::vector<wxString>{u"keys"});
    EXPECT_EQ(m_mouse.GetEngineEventHandlers(), std::vector<std::string>{"late"});
}

TEST_F(EventHandlersTest, UnregisteringAMainLoopHandlerKeepsTheOthersInOrder)
{
    m_mouse.RegisterMainLoopHandler(u"a");
    m_mouse.RegisterMainLoopHandler(u"b");
    m_mouse.RegisterMainLoopHandler(u"c");
    EXPECT_TRUE(m_mouse.UnregisterMainLoopHandler(u"b"));
    // A name that is no longer there is reported with false, and the list stays as the first
    // removal left it.
    EXPECT_FALSE(m_mouse.UnregisterMainLoopHandler(u"b"));
    EXPECT_EQ(GetUpdateQueues().m_mainLoopHandlers, (std::vector<std::string>{"a", "c"}));
}

} // namespace
