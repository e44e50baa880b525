// The row wrappers on rows of a real game: numbering action parts, scene names
// and sound files, items and their scrolling, random values, the next command,
// model animations, mirrored sprites, buttons, objects and action-part names.

#include <chrono>
#include <cstdint>
#include <limits>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/random.h"
#include "baselib/sprite.h"
#include "datastruct/data.h"
#include "datastruct/eventhandler.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/action_part.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/rows.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

// Each test builds rows in a game of its own, calls one row wrapper on them and checks what it
// returned or left in the row. The base fixture supplies that game, a current text language and
// helpers that create rows; the derived fixtures add a character with an item interface, an
// interface with a list of commands, or a table of command names. The language, the player mode
// and the command names are set through free functions and outlive a game, so whatever a fixture
// or test sets there it must also put back. Wrappers made without a row are checked beside the
// filled ones.
class RowWrappers : public ::testing::Test
{
  protected:
    // The current language is kept outside the game, so it is cleared before this game's language
    // row is created and made current. SetShownText writes to that language; a derived fixture
    // must therefore call this SetUp before it creates or fills any rows.
    void SetUp() override
    {
        ResetCurrentLanguages();
        m_language = m_game.CreateObject(eLanguages, m_game.GetMainObject(), XmlId::GameLanguages);
        SetCurrentTextLanguage(m_language);
    }
    // Runs while m_game still exists, so the current language does not go on naming a row of a
    // game that is about to be destroyed.
    void TearDown() override { ResetCurrentLanguages(); }

    // With the default arguments the row gets no parent. A null name leaves the name as creation
    // set it, which is not the same as setting an empty one.
    TZorObjRef Create(int table, const TZorObjRef& parent = TZorObjRef(), int field = -1, const char* name = nullptr)
    {
        TZorObjRef row = m_game.CreateObject(table, parent, field);
        if (name)
            row.SetName(TUTF8String(name));
        return row;
    }
    // Expects the text row itself, not the row that shows it, so callers pass the target of a link
    // such as SceneName. Only the entry of the current text language is written, and it is added
    // when the text has none yet.
    static void SetShownText(const TZorObjRef& text, const char* shown)
    {
        TSTextRef(text).GetOrAddEntry(GetCurrentTextLanguage()).entryText = TUTF8String(shown);
    }
    // Parts are expected back in the order of these calls, which the numbering tests depend on
    // because indentation follows from the parts before. Without a path argument the path field is
    // not touched.
    TZorObjRef Part(const TZorObjRef& action, int command, const char* name, const char* path = nullptr)
    {
        TZorObjRef part = Create(eActionParts, action, XmlId::ActionActionParts, name);
        part.SetInt(XmlId::ActionPartCommand, command, 0);
        if (path)
            part.SetPath(XmlId::ActionPartPath, FromUTF8(path), 0);
        return part;
    }
    // Reads the names in sorted link order, so a comparison with a literal list checks the order
    // of the parts as well as their names.
    static std::vector<std::string> PartNames(const TZorObjRef& action)
    {
        TZorObjList parts;
        action.GetLinksSorted(XmlId::ActionActionParts, parts);
        std::vector<std::string> names;
        for (TGloamcrestObject* part : parts)
            names.push_back(part->GetName().c_str());
        return names;
    }

    // Declared before m_language so that the language handle is released first: members are
    // destroyed in reverse order, and the row belongs to this game.
    TGloamcrestGame m_game;
    TZorObjRef m_language;
};

// The empty wrapper has to answer too: -1 as execution type, which cannot be mistaken for the
// stored 17, and an empty handle as command.
TEST_F(RowWrappers, ActionGetters)
{
    const TZorObjRef command = Create(eButtons);
    const TZorObjRef fixture = Create(eObjects);
    const TZorObjRef action = Create(eActions);
    action.SetInt(XmlId::ActionExecutionType, 17, 0);
    action.AddLink(XmlId::ActionCommand, command, false);
    action.AddLink(XmlId::ActionFixture, fixture, false);
    const TSAction wrapper(action);
    EXPECT_EQ(wrapper.GetExecutionType(), 17);
    EXPECT_TRUE(wrapper.GetCommand() == command);
    EXPECT_TRUE(wrapper.GetFixture() == fixture);
    EXPECT_EQ(TSAction().GetExecutionType(), -1);
    EXPECT_TRUE(TSAction().GetCommand().IsEmpty());
}

// Old numbers and leading spaces are stripped before new ones are written, so "12   Walk" becomes
// " 1 Walk" and "  Say" does not gain a second indentation. Command 69 opens a block: the parts
// after it move in by two spaces, up to and including the part with command 6 that closes it. With
// false the number goes and the indentation stays.
TEST_F(RowWrappers, NumberActionPartsWithNumbersAndIndentation)
{
    const TZorObjRef action = Create(eActions);
    Part(action, 0, "12   Walk");
    Part(action, 69, "Test");
    Part(action, 0, "  Say");
    Part(action, 6, "End");
    TSAction(action).NumberActionParts(true);
    EXPECT_EQ(PartNames(action), (std::vector<std::string>{" 1 Walk", " 2 Test", " 3   Say", " 4   End"}));
    TSAction(action).NumberActionParts(false);
    EXPECT_EQ(PartNames(action), (std::vector<std::string>{"Walk", "Test", "  Say", "  End"}));
}

// Follows the depth through nested blocks. "If" is at depth 0 and "Inner if" at 1, which makes the
// depth 2. Command 5 is written one level further out without changing the depth, so "Else" gets
// two spaces and "End inner" four. After "End" the depth is 0 again, and the stray command 6 must
// not take it below that, or "After" would be wrong. "123 " consists of a number and nothing else,
// and is kept.
TEST_F(RowWrappers, NumberActionPartsElseAndDigitNames)
{
    const TZorObjRef action = Create(eActions);
    Part(action, 69, "If");
    Part(action, 92, "Inner if");
    Part(action, 5, "Else");
    Part(action, 6, "End inner");
    Part(action, 6, "End");
    Part(action, 0, "123 ");
    Part(action, 6, "Stray end");
    Part(action, 0, "After");
    TSAction(action).NumberActionParts(false);
    EXPECT_EQ(PartNames(action), (std::vector<std::string>{"If", "  Inner if", "  Else", "    End inner", "  End",
                                                           "123 ", "Stray end", "After"}));
}

// The scene's shown text is compared, which differs from the row name "Hall" so that a mix-up of
// the two would be noticed.
TEST_F(RowWrappers, SceneNameTextAndPointPositions)
{
    const TZorObjRef scene = Create(eScenes, TZorObjRef(), -1, "Hall");
    SetShownText(scene.GetLink(XmlId::SceneName), "The great hall");
    EXPECT_EQ(TTScene(scene).GetNameText(), u"The great hall");
    EXPECT_EQ(TTScene().GetNameText(), u"");

    // The current layout keeps scene points in way systems: no point is found.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Finding no point is an ordinary result here, so nothing may be logged at the captured level.
    // The four variables start at 0, so the expected -1 values also show that the call writes
    // every one of them.
    TLogCapture log(eLogWarning);
    TTScene(scene).GetFirstPointPositions(x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_TRUE(log.Lines().empty());
}

// The expected order is the scene's own actions, then the actions of its objects, then the
// background music. A file used twice is listed twice, as door.wav shows. The part with command 0
// is left out although it has a path, and the one with command 88 has no path to add. Paths come
// out with backslashes, and the double slash in the music path becomes a single one.
TEST_F(RowWrappers, CollectSoundFilesOfActionsObjectsAndMusic)
{
    const TZorObjRef scene = Create(eScenes);
    const TZorObjRef enter = Create(eActions, scene, XmlId::SceneActions);
    Part(enter, 24, "Sound", "sfx/door.wav");
    Part(enter, 0, "Not a sound", "ignored.wav");
    Part(enter, 88, "Empty path");
    Part(enter, 11, "Music", "music//theme.ogg");
    const TZorObjRef object = Create(eObjects, scene, XmlId::SceneObjects);
    const TZorObjRef use = Create(eActions, object, XmlId::ObjectActions);
    Part(use, 59, "Again", "sfx/door.wav");
    Part(use, 72, "Loop", "sfx/loop.wav");
    scene.SetPath(XmlId::SceneBackgroundMusic, u"music/bg.ogg", 0);

    // The list starts with an entry that must be gone afterwards: the call replaces the contents
    // and does not append to them.
    std::vector<TUTF8String> files{TUTF8String("stale")};
    TTScene(scene).CollectSoundFiles(files);
    std::vector<std::string> names;
    for (const TUTF8String& file : files)
        names.push_back(file.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"sfx\\door.wav", "music\\theme.ogg", "sfx\\door.wav", "sfx\\loop.wav",
                                               "music\\bg.ogg"}));
}

// A character whose linked interface has three item slots and a scroll step of 3, plus five items
// that nobody holds yet. Positions 0 to 2 are visible at first, so the item at index 3 is the
// first one that needs scrolling.
class CharacterItems : public RowWrappers
{
  protected:
    void SetUp() override
    {
        RowWrappers::SetUp();
        m_character = Create(eCharacters, TZorObjRef(), -1, "Bob");
        m_interface = Create(eInterfaces, m_game.GetMainObject(), XmlId::GameInterfaces, "Inventory");
        m_character.AddLink(XmlId::CharacterInterfaces, m_interface, false);
        m_interface.SetInt(XmlId::InterfaceScrollStepSize, 3, 0);
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 0, 0);
        for (int i = 0; i < 3; ++i)
            Create(eButtons, m_interface, XmlId::InterfaceButtons).SetInt(XmlId::ButtonType, kButtonTypePlaceholder, 0);
        // A fourth button that is not made a placeholder. It must not count as a slot: with a step
        // of 1 the fourth item is expected to scroll the list to 1, which only fits three slots.
        Create(eButtons, m_interface, XmlId::InterfaceButtons);
        for (int i = 0; i < 5; ++i)
            m_items.push_back(Create(eObjects, m_game.GetMainObject(), XmlId::GameItems));
    }
    // Ids in stored order with duplicates kept, so tests can check both the position of an item
    // and how often it is held.
    std::vector<TObjId> Held() const
    {
        TZorObjList items;
        m_character.GetLinks(XmlId::CharacterItems, 0, items);
        std::vector<TObjId> ids;
        for (TGloamcrestObject* item : items)
            ids.push_back(item->GetId());
        return ids;
    }
    int ScrollPosition() const { return m_interface.GetInt(XmlId::InterfaceItemsScrollPosition); }

    TZorObjRef m_character;
    TZorObjRef m_interface;
    std::vector<TZorObjRef> m_items;
};

// Each successful add sends one event. Adding a held item again returns false, sends nothing and
// does not scroll. The fourth item has index 3, just past the visible 0 to 2, so one step of 3
// moves the position to 3.
TEST_F(CharacterItems, AddItemAppendsOnceAndScrollsTheFourthIntoView)
{
    const TSCharacter character(m_character);
    TFieldRecorder recorder;
    m_character.AddEventHandler(&recorder, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(character.AddItem(m_items[i], true));
    EXPECT_EQ(ScrollPosition(), 0);
    EXPECT_EQ(recorder.fields.size(), 3u);

    EXPECT_FALSE(character.AddItem(m_items[1], true));
    EXPECT_EQ(recorder.fields.size(), 3u);
    EXPECT_EQ(ScrollPosition(), 0);

    EXPECT_TRUE(character.AddItem(m_items[3], true));
    EXPECT_EQ(ScrollPosition(), 3);
    EXPECT_EQ(Held(), (std::vector<TObjId>{m_items[0].GetId(), m_items[1].GetId(), m_items[2].GetId(),
                                           m_items[3].GetId()}));
    // The character row lives longer than the recorder on this stack, so the handler has to be
    // unregistered before the test returns.
    m_character.RemoveEventHandler(&recorder);
}

// A step counts by its size, so -3 scrolls like 3, while 0 can never reach the item and leaves the
// position alone. With a step of 1 the position stops at 1, where indexes 1 to 3 are visible.
// Missing slots or bringIntoView set to false also leave it at 0.
TEST_F(CharacterItems, NoScrollWithoutStepOrSlotsOrWhenNotAsked)
{
    struct TCase {
        int step;
        bool slots;
        bool bringIntoView;
        int expected;
    };
    const TCase cases[] = {
        {3, true, true, 3}, {-3, true, true, 3}, {0, true, true, 0}, {3, false, true, 0}, {3, true, false, 0},
        {1, true, true, 1},
    };
    for (const TCase& c : cases) {
        const TLinkList none;
        // The item list is emptied for each case, because AddItem refuses items that are still
        // held from the case before and would then not scroll.
        m_character.SetListValue(XmlId::CharacterItems, &none, eValueLinkList, 0);
        m_interface.SetInt(XmlId::InterfaceScrollStepSize, c.step, 0);
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 0, 0);
        TZorObjList buttons;
        m_interface.GetLinks(XmlId::InterfaceButtons, 0, buttons);
        // Type 1 stands for a button that is no slot. Buttons of the command type are passed over,
        // so the fourth button never turns into a slot, while those set to 1 by one case become
        // placeholders again in the next.
        for (TGloamcrestObject* button : buttons)
            if (button->GetInt(XmlId::ButtonType) != kButtonTypeCommand)
                button->SetInt(XmlId::ButtonType, c.slots ? kButtonTypePlaceholder : 1, 0);
        for (int i = 0; i < 4; ++i)
            TSCharacter(m_character).AddItem(m_items[i], c.bringIntoView);
        EXPECT_EQ(ScrollPosition(), c.expected) << "step " << c.step << " slots " << c.slots;
    }
}

TEST_F(CharacterItems, ScrollingFromTheIntRangesEndsIsCountedAtOnce)
{
    // A game file may hold any position and step: stepping one by one from far below 0 took
    // seconds, and a position past the int range wrapped to its other end.
    struct TCase {
        int position;
        int step;
        int expected;
    };
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // With three slots and the new item at index 3, scrolling ends at the first position of at
    // least 1. From -5 in steps of 3 that is -5, -2, 1. In the second case the position before 5
    // is -2, still too low. In the third the size of the step, 2^31, does not fit an int, so the
    // result is held at the largest one.
    const TCase cases[] = {
        {kMin, 1, 1},   // three slots, four items: the first step that shows the fourth
        {kMin, -7, 5},  // 306783379 steps of 7 are 2^31 + 5
        {0, kMin, kMax}, // one step of 2^31 lands beyond the range
        {-5, 3, 1},
    };
    for (const TCase& c : cases) {
        const TLinkList none;
        m_character.SetListValue(XmlId::CharacterItems, &none, eValueLinkList, 0);
        // The first three items are added without scrolling, so the position set below is exactly
        // where the timed call starts.
        for (int i = 0; i < 3; ++i)
            TSCharacter(m_character).AddItem(m_items[i], false);
        m_interface.SetInt(XmlId::InterfaceScrollStepSize, c.step, 0);
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, c.position, 0);
        const auto start = std::chrono::steady_clock::now();
        TSCharacter(m_character).AddItem(m_items[3], true);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ScrollPosition(), c.expected) << "position " << c.position << " step " << c.step;
        EXPECT_LT(took, std::chrono::milliseconds(500)) << "position " << c.position << " step " << c.step;
    }
}

// The fifth item, index 4, is already visible at position 3, where indexes 3 to 5 show, so the
// position stays there. The second interface has one slot and a step of 1 and would have moved if
// it were handled as well.
TEST_F(CharacterItems, OnlyTheFirstInterfaceWithSlotsScrolls)
{
    const TZorObjRef second = Create(eInterfaces, m_game.GetMainObject(), XmlId::GameInterfaces);
    Create(eButtons, second, XmlId::InterfaceButtons).SetInt(XmlId::ButtonType, kButtonTypePlaceholder, 0);
    second.SetInt(XmlId::InterfaceScrollStepSize, 1, 0);
    second.SetInt(XmlId::InterfaceItemsScrollPosition, 0, 0);
    // An interface without slots first is skipped.
    const TZorObjRef empty = Create(eInterfaces, m_game.GetMainObject(), XmlId::GameInterfaces);
    TZorObjList order;
    order.AddRef(empty);
    order.AddRef(m_interface);
    order.AddRef(second);
    // Replaces the links made in SetUp, which puts the interface without slots in front of
    // m_interface.
    m_character.SetLinks(XmlId::CharacterInterfaces, order, false);
    for (int i = 0; i < 5; ++i)
        TSCharacter(m_character).AddItem(m_items[i], true);
    EXPECT_EQ(ScrollPosition(), 3);
    EXPECT_EQ(second.GetInt(XmlId::InterfaceItemsScrollPosition), 0);
}

// Starting from item 1, adding 0, 1, 2, 0 gives 1, 0, 2: a repeat is dropped whether the item was
// held before or came earlier in the same list.
TEST_F(CharacterItems, AddItemsSkipsHeldItemsAndRemoveTakesTheFirstEntry)
{
    const TSCharacter character(m_character);
    character.AddItem(m_items[1], false);
    TZorObjList more;
    more.AddRef(m_items[0]);
    more.AddRef(m_items[1]);
    more.AddRef(m_items[2]);
    more.AddRef(m_items[0]);
    character.AddItems(more);
    EXPECT_EQ(Held(), (std::vector<TObjId>{m_items[1].GetId(), m_items[0].GetId(), m_items[2].GetId()}));

    // A damaged list that holds an item twice; the editor's back-link index would refuse it.
    const bool playerMode = IsPlayerMode();
    // The mode applies to the whole process, so it is saved above and restored below. The checks
    // in between are EXPECT and not ASSERT, so a failing one does not skip the restore.
    SetPlayerMode(true);
    TLinkList twice;
    twice.emplace_back(m_items[3].GetId(), XmlId::CharacterItems, false);
    twice.emplace_back(m_items[4].GetId(), XmlId::CharacterItems, false);
    twice.emplace_back(m_items[3].GetId(), XmlId::CharacterItems, false);
    m_character.SetListValue(XmlId::CharacterItems, &twice, eValueLinkList, 0);
    // From 3, 4, 3 only the leading entry goes, which leaves 4, 3. Removing every match would
    // leave 4 alone, and removing the last would leave 3, 4.
    EXPECT_TRUE(character.RemoveItem(m_items[3]));
    EXPECT_EQ(Held(), (std::vector<TObjId>{m_items[4].GetId(), m_items[3].GetId()}));
    SetPlayerMode(playerMode);

    TFieldRecorder recorder;
    m_character.AddEventHandler(&recorder, 1);
    // Item 0 is not in the list any more, since the damaged list replaced the earlier one.
    // Removing it must return false and send no event.
    EXPECT_FALSE(character.RemoveItem(m_items[0]));
    EXPECT_TRUE(recorder.fields.empty());
    m_character.RemoveEventHandler(&recorder);
    EXPECT_FALSE(TSCharacter().AddItem(m_items[0], true));
    EXPECT_FALSE(character.AddItem(TZorObjRef(), true));
}

TEST_F(RowWrappers, SetRandomStaysInRange)
{
    const TZorObjRef value = Create(eValues);
    const TSValue wrapper(value);
    // A fixed seed makes the draws repeatable, so the check below that all six values turn up in
    // 200 draws does not fail by chance.
    GameSrand(7);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        wrapper.SetRandom(1, 6);
        const int drawn = value.GetInt(XmlId::ValueInt);
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 6);
        seen.insert(drawn);
    }
    EXPECT_EQ(seen.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        wrapper.SetRandom(42, 42);
        EXPECT_EQ(value.GetInt(XmlId::ValueInt), 42);
    }
    // With the bounds reversed, the result is the first argument.
    wrapper.SetRandom(9, 3);
    EXPECT_EQ(value.GetInt(XmlId::ValueInt), 9);
    // The widest range must not overflow (checked by the sanitizers).
    wrapper.SetRandom(-2147483647 - 1, 2147483647);
    // A single draw adds at most kGameRandMax to the lower bound, so the widest range is not
    // covered up to its top. The lowest int is written as -2147483647 - 1 because 2147483648 does
    // not fit an int literal.
    EXPECT_LE(value.GetInt(XmlId::ValueInt), -2147483647 - 1 + kGameRandMax);
}

// Four buttons in a fixed order: First, Slot, Grouped, Last. Slot is a placeholder and must never
// be selected; the other three are commands, Grouped being of the in-group type.
class NextCommand : public RowWrappers
{
  protected:
    void SetUp() override
    {
        RowWrappers::SetUp();
        m_interface = Create(eInterfaces);
        m_first = Command("First", kButtonTypeCommand);
        m_slot = Command("Slot", kButtonTypePlaceholder);
        m_grouped = Command("Grouped", kButtonTypeCommandInGroup);
        m_last = Command("Last", kButtonTypeCommand);
    }
    TZorObjRef Command(const char* name, int type)
    {
        TZorObjRef button = Create(eButtons, m_interface, XmlId::InterfaceButtons, name);
        button.SetInt(XmlId::ButtonType, type, 0);
        return button;
    }
    // Activating another button takes the place of the one before, which the test with the
    // stranger relies on.
    void Activate(const TZorObjRef& button) { m_interface.AddLink(XmlId::InterfaceActiveCommand, button, false); }
    std::string Active() const { return NameOf(m_interface.GetLink(XmlId::InterfaceActiveCommand)); }
    // Gives the button a condition that is false, so it is unusable until its negate flag is set.
    void Block(const TZorObjRef& button)
    {
        TZorObjRef condition = Create(eConditions);
        condition.SetBool(XmlId::ConditionValue, false, 0);
        button.AddLink(XmlId::ButtonCondition, condition, false);
    }

    TZorObjRef m_interface, m_first, m_slot, m_grouped, m_last;
};

// From First the step passes over Slot to Grouped, then goes to Last, and from the end of the list
// back to First.
TEST_F(NextCommand, StepsToTheNextUsableCommandAndWraps)
{
    Activate(m_first);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Grouped");
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Last");
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "First");
}

// The selection is back on First when the negate flag is set, so the next step can reach Grouped,
// which the earlier steps passed over.
TEST_F(NextCommand, SkipsCommandsWhoseConditionFails)
{
    Block(m_grouped);
    Activate(m_first);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Last");
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "First");
    // A negated failing condition is met.
    m_grouped.SetBool(XmlId::ButtonConditionNegate, true, 0);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Grouped");
}

// With First and Grouped blocked and Slot no command, the search goes round the list and finds
// nothing but Last itself. An active button that is not in the interface's list gives no place to
// start from, so it stays active. With no active command, none is chosen.
TEST_F(NextCommand, StaysWithoutAnotherUsableCommandOrOutsideTheList)
{
    Block(m_first);
    Block(m_grouped);
    Activate(m_last);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Last");

    const TZorObjRef stranger = Create(eButtons, TZorObjRef(), -1, "Stranger");
    Activate(stranger);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_EQ(Active(), "Stranger");

    m_interface.ClearLink(XmlId::InterfaceActiveCommand, false);
    TSInterface(m_interface).SelectNextCommand();
    EXPECT_TRUE(m_interface.GetLink(XmlId::InterfaceActiveCommand).IsEmpty());
}

// Whether an animation belongs to a model is decided by its parent row, not by the animation. For
// an outfit, a list of model files is enough for IsModelAnimation, and the single model path makes
// HasOutfitModel true.
TEST_F(RowWrappers, ModelAnimationsByParent)
{
    const TZorObjRef outfit = Create(eOutfits);
    TZorObjList walks;
    outfit.GetLinks(XmlId::OutfitWalkAnimations, 0, walks);
    // A new outfit is expected to come with walk animations of its own. The test stops here if it
    // has none, because walks[0] is used next.
    ASSERT_FALSE(walks.empty());
    const TZorObjRef outfitAnimation(walks[0]);
    EXPECT_FALSE(TSAnimation::IsModelAnimation(outfitAnimation));
    EXPECT_FALSE(TSAnimation::HasOutfitModel(outfitAnimation));
    outfit.SetPathList(XmlId::OutfitModelFiles, {TUTF8String("models/hero.glb")}, 0);
    EXPECT_TRUE(TSAnimation::IsModelAnimation(outfitAnimation));
    outfit.SetPath(XmlId::OutfitModel, u"models/hero.x", 0);
    EXPECT_TRUE(TSAnimation::HasOutfitModel(outfitAnimation));

    const TZorObjRef object = Create(eObjects);
    const TZorObjRef objectAnimation = Create(eAnimations, object, XmlId::ObjectAnimations);
    struct TCase {
        const char16_t* model;
        bool expected;
    };
    // For an object the model path must end in exactly ".json": another case, a further extension
    // or a file merely called "json" does not count.
    const TCase cases[] = {
        {u"spine/door.json", true}, {u"spine/door.JSON", false}, {u"spine/door.json.bak", false},
        {u"spine/json", false},     {u"", false},                {u"spine/", false},
    };
    for (const TCase& c : cases) {
        object.SetPath(XmlId::ObjectModel, c.model, 0);
        EXPECT_EQ(TSAnimation::IsModelAnimation(objectAnimation), c.expected) << ToUTF8(c.model);
    }
    EXPECT_FALSE(TSAnimation::HasOutfitModel(objectAnimation));

    const TZorObjRef scene = Create(eScenes);
    const TZorObjRef sceneAnimation = Create(eAnimations);
    // The parent id is set directly, to get an animation whose parent is neither an outfit nor an
    // object. The answer must then be false, as it is for an empty handle.
    sceneAnimation.GetPtr()->SetParentId(scene.GetId(), XmlId::SceneObjects);
    EXPECT_FALSE(TSAnimation::IsModelAnimation(sceneAnimation));
    EXPECT_FALSE(TSAnimation::IsModelAnimation(TZorObjRef()));
}

// The sprites are fetched from the row again after each call. The vector holds its own values, so
// it would not show what was written to the row.
TEST_F(RowWrappers, SetMirroredFlipsEverySprite)
{
    const TZorObjRef animation = Create(eAnimations);
    TSprite sprite;
    animation.SetSprites(XmlId::AnimationSprites, {sprite, sprite, sprite}, 0);
    TSAnimationRef(animation).SetMirrored(true);
    std::vector<TSprite> sprites;
    animation.GetSprites(XmlId::AnimationSprites, sprites);
    ASSERT_EQ(sprites.size(), 3u);
    for (const TSprite& s : sprites)
        EXPECT_TRUE(s.IsMirrored());
    TSAnimationRef(animation).SetMirrored(false);
    animation.GetSprites(XmlId::AnimationSprites, sprites);
    for (const TSprite& s : sprites)
        EXPECT_FALSE(s.IsMirrored());
}

TEST_F(RowWrappers, SpriteSetPositionKeepsTheScaleAndNotifiesOnlyOnChange)
{
    const TZorObjRef row = Create(eSprites);
    TSprite picture(u"pictures/door.png");
    picture.SetPosition(wxPoint(10, 20), 40.0f);
    row.SetSprite(XmlId::SpriteSprite, picture, 0);
    // Registered after the sprite is stored, so the recorder hears only what SetPosition writes.
    // Setting the position the sprite already has must send nothing, and a real move must send
    // exactly one event.
    TFieldRecorder recorder;
    row.AddEventHandler(&recorder, 1);

    TSSprite(row).SetPosition(wxPoint(10, 20));
    EXPECT_TRUE(recorder.fields.empty());

    TSSprite(row).SetPosition(wxPoint(-5, 300));
    const TSprite& moved = row.GetSprite(XmlId::SpriteSprite);
    EXPECT_EQ(moved.GetPosition(), wxPoint(-5, 300));
    EXPECT_FLOAT_EQ(moved.GetScale(), 40.0f);
    EXPECT_EQ(moved.GetPath(), picture.GetPath());
    EXPECT_EQ(recorder.fields, std::vector<int>{XmlId::SpriteSprite});
    row.RemoveEventHandler(&recorder);

    TSSprite().SetPosition(wxPoint(1, 1)); // an empty handle changes nothing
}

TEST_F(RowWrappers, ButtonTextsConditionAndKind)
{
    const TZorObjRef interfaceRow = Create(eInterfaces);
    const TZorObjRef button = Create(eButtons, interfaceRow, XmlId::InterfaceButtons);
    SetShownText(button.GetLink(XmlId::ButtonName), "Use");
    SetShownText(button.GetLink(XmlId::ButtonConjunction), "with");
    const TSButton wrapper(button);
    EXPECT_EQ(wrapper.GetNameText(), u"Use");
    EXPECT_EQ(wrapper.GetConjunctionText(), u"with");
    EXPECT_EQ(TSButton().GetNameText(), u"");

    // A button without a condition counts as met, and the negate flag turns that result round too,
    // so a negated button with no condition is not met.
    EXPECT_TRUE(wrapper.IsConditionMet());
    button.SetBool(XmlId::ButtonConditionNegate, true, 0);
    EXPECT_FALSE(wrapper.IsConditionMet());

    struct TKind {
        int type;
        bool command;
    };
    // Types 3 and 6 are commands. Their neighbour 7 is tested as well, so a check for everything
    // from some value upwards would fail.
    for (const TKind kind : {TKind{0, false}, TKind{1, false}, TKind{3, true}, TKind{6, true}, TKind{7, false}}) {
        button.SetInt(XmlId::ButtonType, kind.type, 0);
        EXPECT_EQ(wrapper.IsCommand(), kind.command) << kind.type;
    }

    EXPECT_FALSE(wrapper.IsStandardCommand());
    // The link is held by the interface, so the button has to look it up through its parent. A
    // second button of the same interface shows that the target is compared, and not merely that a
    // link exists.
    interfaceRow.AddLink(XmlId::InterfaceStandardCommand, button, false);
    EXPECT_TRUE(wrapper.IsStandardCommand());
    EXPECT_FALSE(TSButton(Create(eButtons, interfaceRow, XmlId::InterfaceButtons)).IsStandardCommand());
    EXPECT_FALSE(TSButton().IsStandardCommand());
}

// The row name is shown as long as the object has no shown text. Once the text is filled it takes
// precedence, and the name "door_01" no longer appears.
TEST_F(RowWrappers, ObjectDisplayTextFallsBackToItsName)
{
    const TZorObjRef object = Create(eObjects, TZorObjRef(), -1, "door_01");
    EXPECT_EQ(TSObject(object).GetDisplayText(), u"door_01");
    SetShownText(object.GetLink(XmlId::ObjectName), "Door");
    EXPECT_EQ(TSObject(object).GetDisplayText(), u"Door");
    EXPECT_EQ(TSObject().GetDisplayText(), u"");
}

/// A plain wrapper holds the row's handle and nothing more: it shares the row, keeps one
/// reference while it lives, and the empty wrapper is valid.
template <class TWrapper>
void CheckPlainWrapper(const TZorObjRef& row)
{
    // Checked at compile time: equal size means that the wrapper adds no data member to the handle
    // it derives from.
    static_assert(std::is_base_of_v<TZorObjRef, TWrapper> && sizeof(TWrapper) == sizeof(TZorObjRef));
    // Counts are compared with this starting value and not with fixed numbers, since the caller's
    // handle already holds a reference. The inner block ends the wrapper and its copy, so the last
    // count shows that both gave theirs back.
    const uint32_t before = row.GetPtr()->GetRefCount();
    {
        const TWrapper wrapper(row);
        EXPECT_EQ(wrapper.GetPtr(), row.GetPtr());
        EXPECT_TRUE(wrapper == row);
        EXPECT_EQ(row.GetPtr()->GetRefCount(), before + 1);
        const TWrapper copy = wrapper;
        EXPECT_EQ(row.GetPtr()->GetRefCount(), before + 2);
    }
    EXPECT_EQ(row.GetPtr()->GetRefCount(), before);
    EXPECT_TRUE(TWrapper().IsEmpty());
}

TEST_F(RowWrappers, EveryDataTableHasItsPlainWrapper)
{
    struct TCase
    {
        int table;
        void (*check)(const TZorObjRef&);
    };
    // Each instance of the template has the same signature, so plain function pointers let one
    // loop check different wrapper types.
    const TCase cases[] = {
        {eFonts, &CheckPlainWrapper<TSFont>},
        {eCursors, &CheckPlainWrapper<TSCursor>},
        {eAnimationFrames, &CheckPlainWrapper<TSAnimationFrame>},
        {eLoadings, &CheckPlainWrapper<TSLoading>},
        {eOutfits, &CheckPlainWrapper<TSOutfit>},
        {eCommentSets, &CheckPlainWrapper<TSCommentSet>},
        {eCommentSetEntries, &CheckPlainWrapper<TSCommentSetEntry>},
        {eDialogParts, &CheckPlainWrapper<TSDialogPart>},
        {eParticles, &CheckPlainWrapper<TSParticle>},
        {eParticleContainers, &CheckPlainWrapper<TSParticleContainer>},
        {eLanguages, &CheckPlainWrapper<TSLanguage>},
        {eTextLanguages, &CheckPlainWrapper<TSTextLanguage>},
        {eInterfaceClasses, &CheckPlainWrapper<TSInterfaceClass>},
        {eScripts, &CheckPlainWrapper<TSScript>},
        {eScriptVariables, &CheckPlainWrapper<TSScriptVariable>},
        {eWaySystems, &CheckPlainWrapper<TSWaySystem>},
        {eActionAreas, &CheckPlainWrapper<TSActionArea>},
        {eAreaActions, &CheckPlainWrapper<TSAreaAction>},
        {eEvents, &CheckPlainWrapper<TSEvent>},
        {eModels, &CheckPlainWrapper<TSModel>},
        {eShaders, &CheckPlainWrapper<TSShader>},
        {eAudioBusses, &CheckPlainWrapper<TSAudioBus>},
        {eSprites, &CheckPlainWrapper<TSSprite>},
    };
    std::set<int> tables;
    for (const TCase& c : cases) {
        // Adds the table number to failures reported inside the shared check, which would
        // otherwise not say which wrapper failed.
        SCOPED_TRACE(c.table);
        const TZorObjRef row = Create(c.table);
        ASSERT_FALSE(row.IsEmpty());
        EXPECT_EQ(row.GetId().GetTable(), c.table);
        c.check(row);
        tables.insert(c.table);
    }
    // The set drops duplicates, so equal sizes prove that no table is listed twice in place of
    // another.
    EXPECT_EQ(tables.size(), std::size(cases));
}

// Tries the numbers around the three commands as well, including -1, so a range check in place of
// single values would fail.
TEST_F(RowWrappers, SoundCommands)
{
    for (int command = -1; command < 200; ++command)
        EXPECT_EQ(IsSoundCommand(command), command == 24 || command == 59 || command == 72) << command;
}

// Fills the table of command names, which is shared by the process. Passing false starts the table
// over and true appends, so Say, Walk and Play become the names of commands 0, 1 and 2.
class ActionPartNames : public RowWrappers
{
  protected:
    void SetUp() override
    {
        RowWrappers::SetUp();
        AddActionPartCommandName(false, TUTF8String("Say"));
        AddActionPartCommandName(true, TUTF8String("Walk"));
        AddActionPartCommandName(true, TUTF8String("Play"));
    }
    void TearDown() override
    {
        // Starts the table over, so the names set by this fixture or its tests do not reach later
        // tests.
        AddActionPartCommandName(false, TUTF8String(""));
        RowWrappers::TearDown();
    }
};

// The display name is put together from the command's name, the link, the alternative link and the
// file name of the path, each of the last three in quotes and left out when not set. The stored
// name "old" plays no part in it.
TEST_F(ActionPartNames, DisplayNameFromCommandLinksAndPath)
{
    const TZorObjRef action = Create(eActions);
    const TZorObjRef part = Part(action, 1, "old");
    EXPECT_EQ(TSActionPart::GetDisplayName(part.GetPtr()), u"Walk");
    const TZorObjRef bob = Create(eCharacters, TZorObjRef(), -1, "Bob");
    const TZorObjRef hall = Create(eScenes, TZorObjRef(), -1, "Hall");
    part.AddLink(XmlId::ActionPartLink, bob, false);
    part.AddLink(XmlId::ActionPartAltLink, hall, false);
    part.SetPath(XmlId::ActionPartPath, u"sounds/steps.wav", 0);
    EXPECT_EQ(TSActionPart::GetDisplayName(part.GetPtr()), u"Walk 'Bob' 'Hall' 'steps.wav'");
    EXPECT_EQ(part.GetDisplayName(), u"Walk 'Bob' 'Hall' 'steps.wav'");

    // Writes the assembled text into the row's stored name, which still read "old" up to here.
    TSActionPart(part).UpdateName();
    EXPECT_EQ(NameOf(part), "Walk 'Bob' 'Hall' 'steps.wav'");
    // Only the first link is used here: Hall is linked too but does not appear. The second text
    // follows the quoted name.
    EXPECT_EQ(TSActionPart(part).DescribeWithLink(u"Go to", u"now"), u"Go to 'Bob' now");
    EXPECT_EQ(TSActionPart(part).DescribeWithPath(u"Play"), u"Play 'steps.wav'");
}

// A command with no entry in the table is shown as its number, whether it lies past the end, like
// 57, or below 0, like -3.
TEST_F(ActionPartNames, CommandWithoutNameShowsItsNumber)
{
    const TZorObjRef part = Part(Create(eActions), 57, "x");
    EXPECT_EQ(TSActionPart::GetDisplayName(part.GetPtr()), u"57");
    // Starts the table over with a single name, so command 0 now reads "Only" and no longer "Say".
    AddActionPartCommandName(false, TUTF8String("Only"));
    part.SetInt(XmlId::ActionPartCommand, 0, 0);
    EXPECT_EQ(TSActionPart::GetDisplayName(part.GetPtr()), u"Only");
    part.SetInt(XmlId::ActionPartCommand, -3, 0);
    EXPECT_EQ(TSActionPart::GetDisplayName(part.GetPtr()), u"-3");

    // A null object gives an empty text and a logged assertion, and the test goes on. The empty
    // wrapper on the last line still yields the quotes, with nothing between them.
    TLogCapture log;
    EXPECT_EQ(TSActionPart::GetDisplayName(nullptr), u"");
    EXPECT_TRUE(log.Contains("assert failed: obj != NULL"));
    EXPECT_EQ(TSActionPart().DescribeWithLink(u"a", u"b"), u"a '' b");
}

} // namespace
