// The action text: the line built from command, item in hand and the object under the cursor,
// the enter and leave events when that object changes, the hook that replaces the text, and the
// item in hand.

#include <gtest/gtest.h>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/mouseinteraction.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

using ActionTextTest = MouseInteractionTest;

// Each GetActionText call builds the line anew from the rows, so the test changes one part at a
// time. The conjunction belongs to the item: with the key in hand the line is "Use key with door",
// and after the drop "Use door", although the command still has its conjunction.
TEST_F(ActionTextTest, CommandItemConjunctionAndObjectMakeTheLine)
{
    SetText(m_use, XmlId::ButtonName, "Use");
    SetText(m_use, XmlId::ButtonConjunction, "with");
    const TZorObjRef key = MakeObject("key");
    SetText(key, XmlId::ObjectName, "key");
    const TZorObjRef doorRow = MakeObject("door");
    SetText(doorRow, XmlId::ObjectName, "door");
    TRecordingObject door(doorRow, m_events);
    Text().SetCurrentObject(&door);

    Text().SetUsedItem(key, false);
    EXPECT_EQ(Text().GetActionText(), u"Use key with door");
    Text().DropUsedItem();
    EXPECT_EQ(Text().GetActionText(), u"Use door");
    SetText(m_use, XmlId::ButtonName, "");
    // An empty command name leaves no leading blank in front of the object's name.
    EXPECT_EQ(Text().GetActionText(), u"door");
    // The object under the cursor is mirrored in the game row, so it can also be read from there.
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentObject), doorRow);
}

// While an object is saved it gives the name in the line, even though the lamp became current
// after it.
TEST_F(ActionTextTest, SavedObjectNamesTheLineBeforeTheCurrentOne)
{
    SetText(m_use, XmlId::ButtonName, "Use");
    const TZorObjRef boxRow = MakeObject("box");
    SetText(boxRow, XmlId::ObjectName, "box");
    const TZorObjRef lampRow = MakeObject("lamp");
    SetText(lampRow, XmlId::ObjectName, "lamp");
    TRecordingObject box(boxRow, m_events), lamp(lampRow, m_events);
    Text().SetCurrentObject(&box);
    Text().SaveObject();
    Text().SetCurrentObject(&lamp);
    EXPECT_EQ(Text().GetActionText(), u"Use box");
    EXPECT_EQ(GameRow().GetLink(XmlId::GameSavedObject), boxRow);
}

// The events are recorded as name:kind. Kind 6 is the leave event and kind 1 the click, so
// "lamp:6" has to come before "box:1". The box becomes current again without an enter event of its
// own.
TEST_F(ActionTextTest, RestoringTheSavedObjectLeavesTheCurrentOneAndClicksTheSavedOne)
{
    TRecordingObject box(MakeObject("box"), m_events), lamp(MakeObject("lamp"), m_events);
    Text().SetCurrentObject(&box);
    Text().SaveObject();
    Text().SetCurrentObject(&lamp);
    // Drops the enter and leave events of the set-up, so the comparison below sees the restore
    // alone.
    m_events.clear();
    Text().RestoreSavedObject();
    EXPECT_EQ(m_events, (std::vector<std::string>{"lamp:6", "box:1"}));
    EXPECT_EQ(box.lastEvent.command, m_use);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentObject), TZorObjRef(box));

    // Restoring the object that is current already sends no leave event.
    m_events.clear();
    // A restore keeps the saved object, which is why this second call clicks the box once more.
    Text().RestoreSavedObject();
    EXPECT_EQ(m_events, (std::vector<std::string>{"box:1"}));

    // Nothing saved: the current object is left and none is current afterwards.
    Text().SetSavedObject(nullptr);
    // Cleared after the saved object was reset, so the leave event expected below can only come
    // from the restore.
    m_events.clear();
    Text().RestoreSavedObject();
    EXPECT_EQ(m_events, (std::vector<std::string>{"box:6"}));
    EXPECT_TRUE(Text().IsCurrentObjectEmpty());
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentObject).IsEmpty());
}

// The hook gets the mouse position and its return value becomes the whole line. When the hook
// raises an error the text is empty; there is no fall back to the built line.
TEST_F(ActionTextTest, HookTextReplacesTheLineAndAFailingHookGivesNothing)
{
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(RunLua(L, "function good(p) return 'at ' .. p.x end\n"
                          "function bad(p) error('broken') end")
                    .empty());
    // The hook's argument is the position of the last mouse event, so this has to come before the
    // text is asked for: x = 7 gives "at 7".
    m_mouse.DispatchMouseEvent(1, wxPoint(7, 9));
    Text().SetActionTextHook(u"good");
    EXPECT_EQ(Text().GetActionText(), u"at 7");
    Text().SetActionTextHook(u"bad");
    {
        // The error handler reports the cause at level Info; the call's own line is at every level.
        TLogCapture log(eLogInfo);
        EXPECT_EQ(Text().GetActionText(), u"");
        EXPECT_TRUE(log.Contains("broken"));
        EXPECT_TRUE(log.Contains("Failed to execute hook function 'bad': "));
    }
    ShutdownScripting();
}

// Kind 5 is enter and kind 6 leave. Going from nothing to A, then to B, then to B again gives A:5,
// A:6, B:5; the repeated B adds no event.
TEST_F(ActionTextTest, MovingBetweenObjectsSendsLeaveBeforeEnterAndNothingForTheSameObject)
{
    TRecordingObject a(MakeObject("A"), m_events), b(MakeObject("B"), m_events);
    Text().SetCurrentObject(&a);
    Text().SetCurrentObject(&b);
    Text().SetCurrentObject(&b);
    EXPECT_EQ(m_events, (std::vector<std::string>{"A:5", "A:6", "B:5"}));
    // The event also carries the current character, here the hero.
    EXPECT_EQ(b.lastEvent.character, m_hero);
    Text().SetCurrentObject(nullptr);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentObject).IsEmpty());
}

// SendEvent takes the kind as a number and fills in the active command and the item in hand by
// itself.
TEST_F(ActionTextTest, SendEventCarriesCommandAndItemAndRemovedObjectsAreForgotten)
{
    const TZorObjRef key = MakeObject("key");
    const TZorObjRef doorRow = MakeObject("door");
    TRecordingObject door(doorRow, m_events);
    Text().SetCurrentObject(&door);
    // The door is now both the current and the saved object, so its removal below has to clear
    // both places.
    Text().SaveObject();
    Text().SetUsedItem(key, true);
    EXPECT_TRUE(Cursor().itemCursor);
    Text().SendEvent(2);
    EXPECT_EQ(door.lastEvent.kind, 2);
    EXPECT_EQ(door.lastEvent.command, m_use);
    EXPECT_EQ(door.lastEvent.item, key);
    EXPECT_TRUE(door.lastEvent.itemPicked);

    // The removal is told by row, not by object pointer. Both pointers and the saved link in the
    // game row have to go, or later events would reach a removed object.
    Text().ObjectRemoved(doorRow);
    EXPECT_TRUE(Text().IsCurrentObjectEmpty());
    EXPECT_EQ(Text().GetSavedObject(), nullptr);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameSavedObject).IsEmpty());
}

// The second argument of SetUsedItem says whether the item was picked. It decides the item cursor
// and whether ResetUsedItem(true) puts the item back.
TEST_F(ActionTextTest, ItemInHand)
{
    const TZorObjRef key = MakeObject("key");
    const TZorObjRef coin = MakeObject("coin");
    Text().SetUsedItem(key, true);
    Text().DropItem(coin);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem), key) << "another item leaves the hand as it was";
    EXPECT_TRUE(Cursor().itemCursor);

    // Setting the same key again without the picked flag lets ResetUsedItem(true) pass it over,
    // while ResetUsedItem(false) empties the hand regardless.
    Text().SetUsedItem(key, false);
    Text().ResetUsedItem(true);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem), key) << "only a picked item is put back";
    Text().ResetUsedItem(false);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());

    Text().SetUsedItem(key, true);
    Text().DropItem(key);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_FALSE(Cursor().itemCursor);
}

// StoreDestinationCommand keeps the event kind, the command and the item as they are at that
// moment. The item is dropped and the command changed before the execution, yet the door still
// gets kind 3, the first command and the key.
TEST_F(ActionTextTest, DestinationCommandIsStoredAndExecutedLater)
{
    const TZorObjRef key = MakeObject("key");
    TRecordingObject door(MakeObject("door"), m_events);
    Text().SetUsedItem(key, false);
    Text().StoreDestinationCommand(3);
    Text().DropUsedItem();
    GameRow().AddLink(XmlId::GameActiveCommand, m_standard, false);
    Text().ExecuteDestinationCommand(&door);
    EXPECT_EQ(door.lastEvent.kind, 3);
    EXPECT_EQ(door.lastEvent.command, m_use);
    EXPECT_EQ(door.lastEvent.item, key);
    // Without an object nothing is sent, so the count stays at the one event from the door.
    Text().ExecuteDestinationCommand(nullptr);
    EXPECT_EQ(m_events.size(), 1u);
}

// Starts from the one combination that holds and breaks one condition at a time: the object, the
// picked item, then the command.
TEST_F(ActionTextTest, WalkTargetNeedsAWalkableObjectTheStandardCommandAndNoPickedItem)
{
    // The plain recording object does not count as walkable, so the wall needs no override and the
    // floor does.
    class TWalkable : public TRecordingObject
    {
      public:
        using TRecordingObject::TRecordingObject;
        bool IsWalkable() override { return true; }
    };
    TWalkable floor(MakeObject("floor"), m_events);
    TRecordingObject wall(MakeObject("wall"), m_events);
    GameRow().AddLink(XmlId::GameActiveCommand, m_standard, false);
    Text().SetCurrentObject(&wall);
    EXPECT_FALSE(Text().IsWalkTarget());
    Text().SetCurrentObject(&floor);
    EXPECT_TRUE(Text().IsWalkTarget());
    Text().SetUsedItem(MakeObject("key"), true);
    EXPECT_FALSE(Text().IsWalkTarget());
    Text().DropUsedItem();
    GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);
    EXPECT_FALSE(Text().IsWalkTarget());
}

} // namespace

// Use 0 allows objects and characters, 1 characters alone, 2 objects alone. The hero is excluded
// where characters can be hit and the command may not be used on the current character.
TEST_F(ActionTextTest, TheHitFilterFollowsTheActiveCommandsUse)
{
    struct TCase {
        bool command;
        int use;
        bool onCurrentCharacter;
        bool objects;
        bool characters;
        bool excludesHero;
    };
    const TCase cases[] = {
        {false, 0, false, true, false, false}, // no command: objects only
        {true, 0, false, true, true, true},    {true, 1, false, false, true, true},
        {true, 2, false, true, false, false},  {true, 0, true, true, true, false},
        {true, 1, true, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.command << " use " << c.use << " on current "
                                          << c.onCurrentCharacter);
        // The link is cleared in each round because the first case needs to run without any active
        // command.
        GameRow().ClearLink(XmlId::GameActiveCommand, false);
        if (c.command) {
            m_use.SetInt(XmlId::ButtonUse, c.use, 0);
            m_use.SetBool(XmlId::ButtonUseOnCurrentCharacter, c.onCurrentCharacter, 0);
            GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);
        }
        const THitFilter filter = Text().GetHitFilter();
        EXPECT_EQ(filter.m_bObjects, c.objects);
        EXPECT_EQ(filter.m_bCharacters, c.characters);
        // This line and the next belong together: a filter either excludes exactly the hero or has
        // an empty exclusion, so another character excluded by mistake fails too.
        EXPECT_EQ(!filter.m_excludedCharacter.IsEmpty() && filter.m_excludedCharacter == m_hero, c.excludesHero);
        EXPECT_EQ(filter.m_excludedCharacter.IsEmpty(), !c.excludesHero);
    }
    // Without a current character nothing is excluded.
    m_use.SetInt(XmlId::ButtonUse, 1, 0);
    m_use.SetBool(XmlId::ButtonUseOnCurrentCharacter, false, 0);
    // Use 1 without use on the current character excluded the hero in the table above; the missing
    // character is the one difference here.
    m_mouse.currentCharacter = TZorObjRef();
    EXPECT_TRUE(Text().GetHitFilter().m_excludedCharacter.IsEmpty());
}
