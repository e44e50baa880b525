// The clipboard project: copying object trees into it, carrying them as XML text,
// pasting them under another parent, and remembering deleted trees to put them
// back; and the game's texts listed in the order a player meets them.

#include <SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/sysinfo.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestClipboard.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

// Builds small games in memory, row by row, and checks what the text listing and the clipboard
// make of them by names, ids and row counts. GameRows holds the game and the builders; the order
// tests use it as it is, and the clipboard tests extend it with one fixed lamp tree. Copied trees
// go from the game into a clipboard, in some tests on through XML text or the system clipboard,
// and are pasted under another parent with new ids. Remembered trees are stored first, then
// removed from the game, and come back under their old ids.
class GameRows : public ::testing::Test
{
  protected:
    // Makes a row below parent, listed in the parent's field, and names it. An empty parent with
    // field -1 gives a row that stands on its own, as the texts, buttons and comment sets here do.
    TZorObjRef Create(int table, const TZorObjRef& parent, int field, const char* name)
    {
        TZorObjRef row = m_game.CreateObject(table, parent, field);
        row.SetName(TUTF8String(name));
        return row;
    }
    TZorObjRef Scene(const char* name) { return Create(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks, name); }
    TZorObjRef Object(const TZorObjRef& scene, const char* name)
    {
        return Create(eObjects, scene, XmlId::SceneObjects, name);
    }
    TZorObjRef Action(const TZorObjRef& owner, int field, const char* name)
    {
        return Create(eActions, owner, field, name);
    }
    /// An action part of action that links target.
    TZorObjRef Part(const TZorObjRef& action, const TZorObjRef& target)
    {
        // The action owns the part, but the part merely links its target. The target keeps its own
        // parent, which is why copying an action does not bring along a text that it shows.
        TZorObjRef part = m_game.CreateObject(eActionParts, action, XmlId::ActionActionParts);
        part.AddLink(XmlId::ActionPartLink, target, false);
        return part;
    }
    /// A text row named name whose one entry shows shown (empty: a text nobody sees).
    TZorObjRef Text(const char* name, const char* shown)
    {
        // Created without a parent, so the text belongs to no tree, whoever links it later.
        TZorObjRef text = Create(eTexts, TZorObjRef(), -1, name);
        TTextEntry entry;
        entry.entryText = TUTF8String(shown);
        text.SetTextList(XmlId::TextTextLanguages, {entry}, 0);
        return text;
    }

    /// Names the text that owner holds in field (objects, characters and buttons own their name
    /// texts) and lets it show shown.
    static void NameText(const TZorObjRef& owner, int field, const char* name, const char* shown)
    {
        // The text row already exists: creating the owner made it. The handle is const, but the
        // row it refers to can still be changed.
        const TZorObjRef text = owner.GetLink(field);
        // In a helper an ASSERT returns from the helper alone, and the calling test goes on with
        // its next line.
        ASSERT_FALSE(text.IsEmpty());
        text.SetName(TUTF8String(name));
        TTextEntry entry;
        entry.entryText = TUTF8String(shown);
        text.SetTextList(XmlId::TextTextLanguages, {entry}, 0);
    }

    // Copies the names into std::string, so lists can be compared by value and a failure prints
    // readable names.
    std::vector<std::string> Names(const TZorObjList& list)
    {
        std::vector<std::string> names;
        for (const TGloamcrestObject* object : list)
            names.emplace_back(object->GetName().c_str());
        return names;
    }
    std::vector<std::string> TextsInGameOrder()
    {
        TZorObjList texts;
        m_game.GetObjectsInGameOrder(eTexts, texts, false);
        return Names(texts);
    }
    int Count(int table) const { return m_game.GetTableObjectCount(table); }

    TGloamcrestGame m_game;
};

// ---------------------------------------------------------------------------
// Texts in game order

using GameOrder = GameRows;

TEST_F(GameOrder, VisitsEveryKindOfTextCarrierInTurn)
{
    const TZorObjRef game = m_game.GetMainObject();
    // Scenes B then A in the game's list: A is visited first.
    const TZorObjRef sceneB = Scene("B");
    const TZorObjRef sceneA = Scene("A");
    const TZorObjRef lamp = Object(sceneA, "lamp");
    // An object's name text comes before the texts of its actions, and both come before the texts
    // of the scene's own actions.
    NameText(lamp, XmlId::ObjectName, "lamp name", "Lamp");
    // C++ leaves open whether the action or the text is created first here, so the expected order
    // must not rest on the order in which the rows were made.
    Part(Action(lamp, XmlId::ObjectActions, "use"), Text("lamp use", "It glows."));
    Part(Action(sceneA, XmlId::SceneActions, "enter"), Text("scene A enter", "Dark here."));
    Part(Action(sceneB, XmlId::SceneActions, "enter"), Text("scene B enter", "Windy."));

    const TZorObjRef key = Create(eObjects, game, XmlId::GameItems, "key");
    NameText(key, XmlId::ObjectName, "key name", "Key");

    // Comment texts are sorted by name and listed even when nobody sees them.
    const TZorObjRef comments = Create(eCommentSets, TZorObjRef(), -1, "comments");
    // Made as z, then m, and expected as m, then z: the order in the set does not count.
    for (const char* name : {"comment z", "comment m"}) {
        TZorObjRef entry = m_game.CreateObject(eCommentSetEntries, comments, XmlId::CommentSetEntries);
        entry.AddLink(XmlId::CommentSetEntryText, Text(name, ""), false);
    }

    const TZorObjRef keeper = Create(eCharacters, game, XmlId::GameCharacterLinks, "keeper");
    NameText(keeper, XmlId::CharacterName, "keeper name", "Keeper");
    Part(Action(keeper, XmlId::CharacterActions, "wave"), Text("keeper wave", "Hello."));
    const TZorObjRef dialog = Create(eDialogs, keeper, XmlId::CharacterDialogs, "talk");
    // A dialog part owns its three texts; they are listed whether shown or not.
    const TZorObjRef question = m_game.CreateObject(eDialogParts, dialog, XmlId::DialogDialogParts);
    // The three texts are expected in the order of these calls: text, alternative text, answer.
    // Two of them show nothing and are listed all the same, unlike an empty name text.
    NameText(question, XmlId::DialogPartText, "keeper asks", "Who are you?");
    NameText(question, XmlId::DialogPartAltText, "keeper asks again", "");
    NameText(question, XmlId::DialogPartAnswerText, "keeper hears", "");

    Part(Action(game, XmlId::GameActions, "global"), Text("game action", "Meanwhile."));
    const TZorObjRef start = Create(eActions, TZorObjRef(), -1, "start");
    Part(start, Text("start", "Once upon a time."));
    // The start action has no parent and is reached through this link. Its text follows those of
    // the game's own actions.
    game.AddLink(XmlId::GameStartAction, start, false);

    // The button hangs below nothing, neither scene nor game, and its texts are still found.
    const TZorObjRef button = Create(eButtons, TZorObjRef(), -1, "button");
    NameText(button, XmlId::ButtonName, "button name", "Look");
    Part(Action(button, XmlId::ButtonActions, "press"), Text("button press", "Click."));

    const TZorObjRef leave = Create(eActions, TZorObjRef(), -1, "leave");
    Part(leave, Text("interface leave", "Bye."));
    // The interface has no texts of its own in this test. It contributes the text of the leave
    // action that it links.
    Create(eInterfaces, TZorObjRef(), -1, "inventory").AddLink(XmlId::InterfaceLeaveAction, leave, false);

    // All 17 texts made above appear once each: 4 names, 8 shown by actions, 2 comments and 3 of
    // the dialog part.
    const std::vector<std::string> expected = {
        "lamp name",   "lamp use",    "scene A enter", "scene B enter", "key name",   "comment m",
        "comment z",   "keeper name", "keeper wave",   "keeper asks",   "keeper asks again", "keeper hears", "game action", "start",
        "button name", "button press", "interface leave"};
    EXPECT_EQ(TextsInGameOrder(), expected);
}

TEST_F(GameOrder, NameTextsNeedAVisibleEntryAndSharedActionsCountTwice)
{
    const TZorObjRef scene = Scene("harbour");
    const TZorObjRef boat = Object(scene, "boat");
    const TZorObjRef rope = Object(scene, "rope");
    // The boat's name shows nothing and the rope's name was never filled in, so neither name text
    // is listed.
    NameText(boat, XmlId::ObjectName, "unseen name", "");
    const TZorObjRef untie = Action(boat, XmlId::ObjectActions, "untie");
    Part(untie, Text("untie text", "Loose now."));
    // The rope lists the boat's action as its own.
    rope.AddLink(XmlId::ObjectActions, untie, false);

    // The one action is reached through the boat and again through the rope. The list is not
    // cleared of duplicates, so its text stands there twice.
    EXPECT_EQ(TextsInGameOrder(), (std::vector<std::string>{"untie text", "untie text"}));
}

TEST_F(GameOrder, AListOfTextsKeepsItsOwnOrder)
{
    const TZorObjRef game = m_game.GetMainObject();
    // This name turns the game into a plain list of texts: the text rows linked among its scenes
    // are listed as they come, and the real scene beside them is passed over.
    game.SetName(TUTF8String("##TEXTS"));
    Scene("ignored scene");
    const TZorObjRef second = Text("second", "2");
    const TZorObjRef first = Text("first", "1");
    game.AddLink(XmlId::GameSceneLinks, second, false);
    game.AddLink(XmlId::GameSceneLinks, first, false);

    // Sorting by name would put "first" in front, so this shows that the order of the links is
    // kept.
    EXPECT_EQ(TextsInGameOrder(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(GameOrder, OtherTablesAreAppendedWhole)
{
    Scene("one");
    Scene("two");
    TZorObjList out;
    // The list starts with one entry to show that the call appends to it and does not clear it.
    out.AddRef(m_game.GetMainObject());
    m_game.GetObjectsInGameOrder(eScenes, out, true);
    EXPECT_EQ(Names(out), (std::vector<std::string>{m_game.GetMainObject().GetName().c_str(), "one", "two"}));

    // Table numbers run from 0 to kTableCount - 1. One just past the end and one below zero add
    // nothing, so the list stays at 1 + 2 = 3 entries.
    m_game.GetObjectsInGameOrder(kTableCount, out, false);
    m_game.GetObjectsInGameOrder(-5, out, false);
    EXPECT_EQ(out.size(), 3u);
}

// ---------------------------------------------------------------------------
// Copy and paste

class Clipboard : public GameRows
{
  protected:
    // The lamp of the pier: an action whose parts link the lamp itself (a link inside the tree)
    // and a text outside it.
    void SetUp() override
    {
        m_pier = Scene("pier");
        m_shore = Scene("shore");
        m_lamp = Object(m_pier, "lamp");
        m_use = Action(m_lamp, XmlId::ObjectActions, "use lamp");
        m_text = Text("glow", "It glows.");
        // The order of these two calls matters: PartLink finds the link to the lamp at index 0 and
        // the link to the text at index 1.
        Part(m_use, m_lamp);
        Part(m_use, m_text);
    }

    static TZorObjList ListOf(const TZorObjRef& object)
    {
        TZorObjList list;
        list.AddRef(object);
        return list;
    }
    // Gives what the part at index links, or an empty reference when the action has no such part,
    // so a missing part shows up as a failed comparison and not as a read past the end.
    static TZorObjRef PartLink(const TZorObjRef& action, size_t index)
    {
        TZorObjList parts;
        action.GetLinks(XmlId::ActionActionParts, 1, parts);
        return index < parts.size() ? TZorObjRef(parts[index]).GetLink(XmlId::ActionPartLink) : TZorObjRef();
    }
    // The number of rows in each table, indexed by table. Equal results before and after a call
    // show that it left no row behind in any table, not just in the one under test.
    std::vector<int> Counts() const
    {
        std::vector<int> counts;
        for (int table = 0; table < kTableCount; ++table)
            counts.push_back(Count(table));
        return counts;
    }

    // Members of the derived class are destroyed before those of the base, so these handles are
    // gone before the game they point into.
    TZorObjRef m_pier, m_shore, m_lamp, m_use, m_text;
};

TEST_F(Clipboard, CopiesKeepIdsNamesAndTheTreeBelow)
{
    TGloamcrestClipboard clipboard;
    clipboard.AddObjects(ListOf(m_lamp));

    TZorObjRef copy;
    // A copy keeps the id of its original, so it can be looked up by that id. New ids are given
    // out on pasting, not on copying.
    ASSERT_TRUE(clipboard.GetObject(m_lamp.GetId(), copy, false));
    EXPECT_STREQ(copy.GetName().c_str(), "lamp");
    // The copy remembers which field listed it although it has no parent now.
    EXPECT_EQ(copy.GetParentField(), XmlId::SceneObjects);
    EXPECT_EQ(copy.GetParent().GetId(), TObjId()); // the pier stays behind
    TZorObjRef action;
    EXPECT_TRUE(clipboard.GetObject(m_use.GetId(), action, false));
    EXPECT_EQ(clipboard.GetTableObjectCount(eActionParts), 2);
    // The lamp's own name text comes along; the text its action shows stays behind.
    EXPECT_EQ(clipboard.GetTableObjectCount(eTexts), 1);
    TZorObjRef text;
    EXPECT_FALSE(clipboard.GetObject(m_text.GetId(), text, false));

    TZorObjList top;
    clipboard.GetMainObject().GetLinks(XmlId::ClipboardObjects, 0, top);
    // The action and its parts were copied too, but just the object that was asked for is listed
    // at the top.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->GetId(), m_lamp.GetId());
}

TEST_F(Clipboard, PastedTreeKeepsNamesAndLinksInsideToTheCopies)
{
    TGloamcrestClipboard source;
    source.AddObjects(ListOf(m_lamp));
    const wxString text = source.WriteToString();
    ASSERT_FALSE(text.empty());

    // A second clipboard that has nothing but the text to work from, so whatever the paste needs
    // must have survived being written and read.
    TGloamcrestClipboard carried;
    ASSERT_TRUE(carried.ReadFromText(text));
    TZorObjList pasted;
    ASSERT_TRUE(carried.PasteInto(m_game, m_shore, XmlId::SceneObjects, pasted));

    ASSERT_EQ(pasted.size(), 1u);
    const TZorObjRef lamp(pasted[0]);
    // The original is still in the game under its id, so the copy has to get another one.
    EXPECT_NE(lamp.GetId(), m_lamp.GetId());
    EXPECT_STREQ(lamp.GetName().c_str(), "lamp");
    EXPECT_EQ(lamp.GetParent().GetId(), m_shore.GetId());
    EXPECT_TRUE(m_shore.HasLinkTo(XmlId::SceneObjects, lamp));
    EXPECT_TRUE(m_game.IsModified());

    TZorObjList actions;
    lamp.GetLinks(XmlId::ObjectActions, 0, actions);
    ASSERT_EQ(actions.size(), 1u);
    const TZorObjRef use(actions[0]);
    EXPECT_NE(use.GetId(), m_use.GetId());
    EXPECT_STREQ(use.GetName().c_str(), "use lamp");
    EXPECT_EQ(use.GetParent().GetId(), lamp.GetId());
    // Inside the tree the link follows the copy; outside it stays on the existing text.
    EXPECT_EQ(PartLink(use, 0).GetId(), lamp.GetId());
    EXPECT_EQ(PartLink(use, 1).GetId(), m_text.GetId());

    // The original is untouched.
    EXPECT_EQ(PartLink(m_use, 0).GetId(), m_lamp.GetId());
    EXPECT_EQ(m_pier.GetListCount(XmlId::SceneObjects), 1);
    // The lamp and its copy make 2 objects, and two actions with two parts each make 4 parts. The
    // text that both trees link was not doubled.
    EXPECT_EQ(Count(eObjects), 2);
    EXPECT_EQ(Count(eActionParts), 4);
}

TEST_F(Clipboard, RefusedPastesLeaveTheTargetAsItWas)
{
    TGloamcrestClipboard clipboard;
    clipboard.AddObjects(ListOf(m_pier));
    const std::vector<int> before = Counts();
    TZorObjList pasted;
    // Filled beforehand with an unrelated row, so the checks at the end can tell an untouched list
    // from one that was cleared or added to.
    pasted.AddRef(m_text);

    // Scenes under a field that links objects.
    {
        // Pasting the wrong kind of object is an ordinary refusal and logs nothing. The cases
        // below, where the target itself makes no sense, are refused with an assertion in the log.
        TLogCapture log;
        EXPECT_FALSE(clipboard.PasteInto(m_game, m_shore, XmlId::SceneObjects, pasted));
        EXPECT_TRUE(log.Lines().empty());
    }
    struct TCase {
        TZorObjRef parent;
        int field;
        const char* assertion;
    };
    // A scene has no field for action parts, and an empty parent has no type group at all. The
    // third value is the name that the logged assertion must contain.
    const TCase cases[] = {
        {m_shore, XmlId::ActionActionParts, "pasteToTypeData"},
        {TZorObjRef(), XmlId::SceneObjects, "pasteToTypeGroup"},
    };
    for (const TCase& c : cases) {
        TLogCapture log;
        EXPECT_FALSE(clipboard.PasteInto(m_game, c.parent, c.field, pasted));
        EXPECT_TRUE(log.Contains(c.assertion)) << c.assertion;
    }
    // Refusal has to come before anything is created: the row counts, the caller's list and the
    // shore's object list are all as they were.
    EXPECT_EQ(Counts(), before);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], m_text.GetPtr());
    EXPECT_EQ(m_shore.GetListCount(XmlId::SceneObjects), 0);
}

TEST_F(Clipboard, TextThatIsNoClipboardDataIsRefused)
{
    TGloamcrestClipboard clipboard;
    {
        TLogCapture log;
        EXPECT_FALSE(clipboard.ReadFromText(wxString()));
        EXPECT_TRUE(log.Lines().empty()); // nothing parsed
    }
    TLogCapture log;
    // The second tag is never closed, so the XML parser itself fails and its error reaches the
    // log. The empty text above is turned down before that.
    EXPECT_FALSE(clipboard.ReadFromText(u"<GloamcrestAdventure><Clipboard"));
    EXPECT_TRUE(log.Contains("Failed to read buffer from clipboard. Error:"));
}

TEST_F(Clipboard, ObjectTreesTravelOverTheSystemClipboard)
{
    // SDL's clipboard functions need the video subsystem to be running. It is shut down again at
    // the end of the test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    TZorObjList objects;
    objects.AddRef(m_lamp);
    objects.AddRef(Object(m_pier, "bench"));
    ASSERT_TRUE(m_game.CopyToClipboard(objects));

    TZorObjList pasted;
    ASSERT_TRUE(m_game.PasteFromClipboard(m_shore, XmlId::SceneObjects, pasted));
    // Several objects are pasted in the order in which they were copied.
    EXPECT_EQ(Names(pasted), (std::vector<std::string>{"lamp", "bench"}));
    EXPECT_EQ(m_shore.GetListCount(XmlId::SceneObjects), 2);

    // Plain text on the clipboard is not clipboard data.
    ASSERT_TRUE(GetClipboard().SetData(u"just words"));
    {
        TLogCapture log;
        EXPECT_FALSE(m_game.PasteFromClipboard(m_shore, XmlId::SceneObjects, pasted));
    }
    // The refused paste leaves the list from the successful one as it was, and the shore still has
    // its 2 objects.
    EXPECT_EQ(Names(pasted), (std::vector<std::string>{"lamp", "bench"}));
    EXPECT_EQ(m_shore.GetListCount(XmlId::SceneObjects), 2);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------
// Remembered trees

TEST_F(Clipboard, DeletedTreeComesBackWithTheLinksIntoIt)
{
    // A door elsewhere that points at the lamp.
    const TZorObjRef door = Object(m_shore, "door");
    const TZorObjRef knock = Action(door, XmlId::ObjectActions, "knock");
    // Kept because this link comes from outside the tree: removing the lamp must empty it, and
    // restoring the lamp must set it again.
    const TZorObjRef outside = Part(knock, m_lamp);
    // The ids are taken while the rows still exist, since the handles are cleared after the
    // removal and the restored rows are looked up by id.
    const TObjId lampId = m_lamp.GetId();
    const TObjId useId = m_use.GetId();

    TGloamcrestClipboard clipboard;
    // Remembering has to come before the removal: it stores the tree together with the links that
    // lead into it, and the removal empties those links.
    clipboard.RememberObject(m_lamp);
    TZorObjList remembered;
    clipboard.GetRememberedObjects(remembered);
    ASSERT_EQ(remembered.size(), 5u); // lamp, its name text, its action, the action's two parts
    EXPECT_EQ(remembered[0]->GetId(), lampId);

    ASSERT_TRUE(m_game.RemoveObject(m_lamp.GetPtr()));
    m_lamp.Clear();
    m_use.Clear();
    TZorObjRef gone;
    EXPECT_FALSE(m_game.GetObject(lampId, gone, false));
    EXPECT_TRUE(outside.GetLink(XmlId::ActionPartLink).IsEmpty());

    TZorObjRef restored;
    // Unlike a paste, a restore puts the tree back under its old id, below its old parent.
    clipboard.RestoreObject(restored, lampId, m_game);
    ASSERT_FALSE(restored.IsEmpty());
    EXPECT_EQ(restored.GetId(), lampId);
    EXPECT_STREQ(restored.GetName().c_str(), "lamp");
    EXPECT_TRUE(m_pier.HasLinkTo(XmlId::SceneObjects, restored));
    TZorObjRef use;
    ASSERT_TRUE(m_game.GetObject(useId, use, false));
    // Three kinds of link are whole again: from the tree to itself, from the tree to the text
    // outside, and from the door's action into the tree.
    EXPECT_EQ(PartLink(use, 0).GetId(), lampId);
    EXPECT_EQ(PartLink(use, 1).GetId(), m_text.GetId());
    EXPECT_EQ(outside.GetLink(XmlId::ActionPartLink).GetId(), lampId);

    // Restoring uses up the remembered tree, and its copies leave the clipboard's own tables too.
    EXPECT_EQ(clipboard.GetRememberedCount(), 0u);
    EXPECT_EQ(clipboard.GetTableObjectCount(eObjects), 0);
    EXPECT_EQ(clipboard.GetTableObjectCount(eActionParts), 0);
}

TEST_F(Clipboard, ObjectBelowTwoParentsIsRememberedOnce)
{
    const TZorObjRef second = Action(m_lamp, XmlId::ObjectActions, "second");
    TZorObjList parts;
    m_use.GetLinks(XmlId::ActionActionParts, 1, parts);
    ASSERT_EQ(parts.size(), 2u);
    // Lists the part under the second action as well, by way of the data group. The walk over the
    // tree now meets this part twice.
    second.GetPtr()->GetDataGroup()->AddChildLink(XmlId::ActionActionParts, parts[0]->GetId(), false);

    TGloamcrestClipboard clipboard;
    clipboard.RememberObject(m_lamp);
    TZorObjList remembered;
    clipboard.GetRememberedObjects(remembered);
    // 1 + 1 + 2 + 2 = 6. Storing the shared part once for each parent would give 7.
    EXPECT_EQ(remembered.size(), 6u); // lamp, its name text, two actions, two parts
    EXPECT_EQ(clipboard.GetTableObjectCount(eActionParts), 2);
}

TEST_F(Clipboard, LinksFromDeletedSourcesAreDroppedOnRestore)
{
    const TZorObjRef door = Object(m_shore, "door");
    const TZorObjRef knock = Action(door, XmlId::ObjectActions, "knock");
    Part(knock, m_lamp);
    const TObjId lampId = m_lamp.GetId();

    TGloamcrestClipboard clipboard;
    clipboard.RememberObject(m_lamp);
    ASSERT_TRUE(m_game.RemoveObject(m_lamp.GetPtr()));
    // The door takes its action and that action's part with it, so the remembered link into the
    // lamp has no source to go back to.
    ASSERT_TRUE(m_game.RemoveObject(door.GetPtr()));

    TLogCapture log;
    TZorObjRef restored;
    clipboard.RestoreObject(restored, lampId, m_game);
    EXPECT_EQ(restored.GetId(), lampId);
    // The lost link does not stop the restore: the lamp returns with its action, and the failure
    // shows in the log alone.
    EXPECT_EQ(TZorObjRef(restored).GetListCount(XmlId::ObjectActions), 1);
    EXPECT_TRUE(log.Contains("false"));
}

TEST_F(Clipboard, ForgettingDropsTheNewestTree)
{
    TGloamcrestClipboard clipboard;
    TZorObjList remembered;
    remembered.AddRef(m_text);
    clipboard.GetRememberedObjects(remembered); // nothing remembered: unchanged
    ASSERT_EQ(remembered.size(), 1u);
    clipboard.ForgetObject(m_lamp.GetId()); // empty stack: nothing

    clipboard.RememberObject(m_pier);
    // The shore now lies on top of the pier, so it is the newest tree when the pier's id is passed
    // below.
    clipboard.RememberObject(m_shore);
    {
        TLogCapture log;
        clipboard.ForgetObject(m_pier.GetId()); // not the newest: asserted, popped all the same
        EXPECT_TRUE(log.Contains("objectFound"));
    }
    clipboard.GetRememberedObjects(remembered);
    ASSERT_FALSE(remembered.empty());
    // The shore was popped although the pier's id was given, which leaves the pier as the newest
    // tree. The text that was first in the list has given way to it.
    EXPECT_EQ(remembered[0]->GetId(), m_pier.GetId());
    remembered.Clear();
    clipboard.ForgetObject(m_pier.GetId());
    EXPECT_EQ(clipboard.GetRememberedCount(), 0u);

    // Once forgotten, the same tree can be remembered again.
    clipboard.RememberObject(m_lamp);
    clipboard.GetRememberedObjects(remembered);
    EXPECT_EQ(remembered.size(), 5u);
    // The pier's tree held a copy of the lamp as well. A count of 1 shows that this copy went when
    // the pier was forgotten.
    EXPECT_EQ(clipboard.GetTableObjectCount(eObjects), 1);

    TZorObjRef none = m_text;
    TGloamcrestClipboard empty;
    // An id that was never remembered clears the reference, so a caller has to test it afterwards
    // and cannot take its old value for the result.
    empty.RestoreObject(none, TObjId(999, eObjects), m_game);
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
