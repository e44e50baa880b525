// Object paths and id tuples over the sample game: what resolves to which
// object, the failure texts with their log levels and the log flag, what a
// failure does to the output, and the rings of id texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjtables/tables.h"
#include "support/logcapture.h"
#include "support/samplegame.h"

namespace
{

// Gives each test its own sample game and makes it the project that paths are resolved against.
class ObjectPaths : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A failed ASSERT returns from SetUp at once, so the project is set only for a loaded
        // game. The test body is then skipped, but TearDown still runs.
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        SetObjectPathProject(&m_sample.Game());
    }
    // Runs before the member m_sample is destroyed, so the resolver does not keep a pointer to a
    // dead game.
    void TearDown() override { SetObjectPathProject(nullptr); }

    TZorObjRef Row(int table, int number)
    {
        // Row takes the table first, TObjId the number first. The result of GetObject is dropped,
        // so a missing row shows only in the returned reference.
        TZorObjRef out;
        m_sample.Game().GetObject(TObjId(number, table), out, false);
        return out;
    }

    TSampleGame m_sample;
};

TEST_F(ObjectPaths, TextsThatNameAnObject)
{
    TGloamcrestGame& game = m_sample.Game();
    // The cases (0,3) and (256,3) need a third character, and the ASSERT makes sure that the new
    // row got number 3.
    const TZorObjRef third = game.CreateObject(eCharacters, TZorObjRef(), -1);
    ASSERT_EQ(third.GetId(), TObjId(3, eCharacters));
    // Names of digits and dots are names like any other.
    ASSERT_TRUE(Row(eObjects, 2).SetName("Door.1"));
    // Object 4 is now called 2, so Objects[2] has to give object 4: the text in brackets is
    // matched as a name, not taken as row number 2.
    ASSERT_TRUE(Row(eObjects, 4).SetName("2"));

    struct TCase {
        const char16_t* text;
        TObjId expected;
    };
    const TObjId gameId = game.GetMainObject().GetId();
    // Tuples are written (table,number), the reverse of TObjId's arguments. Table -1 or 255 gives
    // the game object even with number 5, 256 counts as table 0, and spaces before a number are
    // allowed. One field answers to several names: SceneObjects, Objects and QSceneObjects lead to
    // the same object.
    const TCase cases[] = {
        {u"Game", gameId},
        {u"(-1,5)", gameId},
        {u"(255,5)", gameId},
        {u"(0,3)", TObjId(3, eCharacters)},
        {u"(256,3)", TObjId(3, eCharacters)},
        {u"( 4, 2)", TObjId(2, eScenes)},
        {u"Scenes[Lighthouse]", TObjId(1, eScenes)},
        {u"Scenes[Lighthouse].SceneObjects[Cellar door]", TObjId(1, eObjects)},
        {u"Scenes[Lighthouse].Objects[Cellar door]", TObjId(1, eObjects)},
        {u"Scenes[Lighthouse].QSceneObjects[Cellar door]", TObjId(1, eObjects)},
        {u"Scenes[Cellar].CurrentWaySystem.Points[Foot of the stairs]", TObjId(3, ePoints)},
        {u"Game.GameFirstCharacter.CharacterName", TObjId(1, eTexts)},
        {u"Objects[Door.1]", TObjId(2, eObjects)},
        {u"Objects[2]", TObjId(4, eObjects)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUTF8(c.text));
        TZorObjRef out;
        EXPECT_TRUE(ResolveObjectPath(c.text, out, true));
        EXPECT_EQ(out.GetId(), c.expected);
    }
}

TEST_F(ObjectPaths, UnsetLinkAndEmptyTuplesSucceedWithoutAnObject)
{
    // An unset link gives the empty object, whose further steps are the game's fields.
    for (const char16_t* text : {u"Characters[Keeper].CharacterDialogCursor",
                                 u"Characters[Keeper].DialogCursor.GameFirstCharacter"}) {
        // The game does have a first character, as the path Game.GameFirstCharacter.CharacterName
        // resolves in the test above. Taken from the empty object, the same step succeeds but
        // stays empty.
        TZorObjRef out;
        EXPECT_TRUE(ResolveObjectPath(text, out, true)) << ToUTF8(text);
        EXPECT_TRUE(out.IsEmpty());
    }
    TZorObjRef out;

    // The empty id leaves the output as it was, as does the empty text (which is false).
    const TZorObjRef keeper = Row(eCharacters, 1);
    for (const char16_t* text : {u"(-1,-1)", u"(abc)", u"()"}) {
        // Starting from keeper tells an untouched output from a cleared one. Texts without
        // numbers, such as (abc), count as the empty id and still return true.
        out = keeper;
        EXPECT_TRUE(ResolveObjectPath(text, out, true)) << ToUTF8(text);
        EXPECT_EQ(out, keeper) << ToUTF8(text);
    }
    out = keeper;
    // This failure keeps the output, while those in the next test clear it, so false alone does
    // not tell a caller that the reference is empty.
    EXPECT_FALSE(ResolveObjectPath(u"", out, true));
    EXPECT_EQ(out, keeper);
}

TEST_F(ObjectPaths, FailureTextsAndTheirLogLevels)
{
    struct TCase {
        const char16_t* text;
        std::vector<std::string> lines;     // at level Warning with the log flag
        std::vector<std::string> errorOnly; // at level Error
    };
    const std::string missingIndex =
        "Table is missing \"index\". You must give an object-name or a number in square-brackets.";
    // A well-formed path to a missing object has no line at level Error, while bad syntax and
    // unknown fields do. The bad table name logs two lines, and only the second is still there at
    // level Error.
    const TCase cases[] = {
        {u"Foo[Bar]",
         {"Invalid table name (plural): Foo", "Path must start with a valid table-name."},
         {"Path must start with a valid table-name."}},
        {u"Game[1]",
         {"Table \"Game\" must not be indexed. There is only one game-object."},
         {"Table \"Game\" must not be indexed. There is only one game-object."}},
        {u"Scenes", {missingIndex}, {missingIndex}},
        {u"Scenes.SceneObjects", {missingIndex}, {missingIndex}},
        {u"Scenes[Kitchen", {"Missing closing bracket."}, {"Missing closing bracket."}},
        {u"Scenes[NoSuch]", {"Can't find object \"NoSuch\" in table \"Scenes\"."}, {}},
        {u"Scenes[Lighthouse]SceneObjects",
         {"Expecting '.' before next field-name in path."},
         {"Expecting '.' before next field-name in path."}},
        {u"Scenes[Lighthouse].NoSuch",
         {"Unknown data-field \"NoSuch\"."},
         {"Unknown data-field \"NoSuch\"."}},
        {u"Game.", {"Unknown data-field \"\"."}, {"Unknown data-field \"\"."}},
        {u"Scenes[Lighthouse].SceneSprite",
         {"Field \"SceneSprite\" is not a link-field."},
         {"Field \"SceneSprite\" is not a link-field."}},
        {u"Scenes[Lighthouse].SceneObjects",
         {"Field is missing \"index\". You must give an object-name or a number in square-brackets."},
         {"Field is missing \"index\". You must give an object-name or a number in square-brackets."}},
        {u"Scenes[Lighthouse].SceneCurrentWaySystem[x]",
         {"Field \"SceneCurrentWaySystem\" must not be indexed."},
         {"Field \"SceneCurrentWaySystem\" must not be indexed."}},
        {u"Scenes[Lighthouse].SceneObjects[Nope]",
         {"Can't find object \"Nope\" in field \"SceneObjects\"."},
         {}},
        {u"Scenes[Lighthouse].SceneObjects[Cellar door",
         {"Missing closing bracket."},
         {"Missing closing bracket."}},
        {u"(0,99)", {"Can't find object 99 in table Characters"}, {}},
    };
    const TZorObjRef keeper = Row(eCharacters, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUTF8(c.text));
        for (int level : {eLogWarning, eLogError}) {
            // The capture lives for one pass, so each level is checked against its own lines.
            // Starting from keeper makes the clearing of the output visible.
            TLogCapture log(level);
            TZorObjRef out = keeper;
            EXPECT_FALSE(ResolveObjectPath(c.text, out, true));
            EXPECT_TRUE(out.IsEmpty()) << "a failure clears the output";
            EXPECT_EQ(log.Texts(), level == eLogWarning ? c.lines : c.errorOnly) << "level " << level;
        }
        // Without the log flag the missing-object lines are not written.
        TLogCapture log(eLogWarning);
        TZorObjRef out;
        EXPECT_FALSE(ResolveObjectPath(c.text, out, false));
        // Only missing-object lines are ruled out; other failures, such as a missing bracket, may
        // still log without the flag.
        for (const std::string& line : log.Texts())
            EXPECT_EQ(line.find("Can't find object"), std::string::npos) << line;
    }
}

TEST_F(ObjectPaths, FieldStepsFromAGivenObject)
{
    // The reference is both input and output: the starting scene on entry, the object reached on
    // return. That is why it is set again before the second call.
    TZorObjRef object = Row(eScenes, 2);
    EXPECT_TRUE(
        ResolvePathFields(u".SceneCurrentWaySystem.WaySystemPoints[Foot of the stairs]", object, true));
    EXPECT_EQ(object.GetId(), TObjId(3, ePoints));
    object = Row(eScenes, 2);
    // A path without steps succeeds and keeps the starting object, unlike ResolveObjectPath, where
    // the empty text returns false.
    EXPECT_TRUE(ResolvePathFields(u"", object, true));
    EXPECT_EQ(object.GetId(), TObjId(2, eScenes));
}

TEST(ObjectIdTexts, FormsAndRings)
{
    EXPECT_EQ(ObjectIdText(TObjId(12, 4)), u"(4,12)");
    EXPECT_EQ(ObjectIdText(TObjId()), u"(-1,-1)");
    // Table 255 is printed as -1, while the number -5 is printed as it is.
    EXPECT_EQ(ObjectIdText(TObjId(-5, 255)), u"(-1,-5)");
    EXPECT_EQ(ObjectRefText(TZorObjRef()), u"(-1,-1)");
    EXPECT_EQ(ObjectText(nullptr), u"(-1,-1)");
    EXPECT_STREQ(ObjectRefToString(TObjId(3, 0)), "(0,3)");

    // Eight texts stay valid; the ninth call overwrites the first.
    const wxString& first = ObjectIdText(TObjId(1, 1));
    // The variable first refers to a slot of the ring, not to a copy. Seven more calls make eight
    // in all, so its text is still there; the next call comes round to the same slot.
    for (int i = 2; i <= 8; ++i)
        ObjectIdText(TObjId(i, 1));
    EXPECT_EQ(first, u"(1,1)");
    ObjectIdText(TObjId(9, 1));
    EXPECT_EQ(first, u"(1,9)");

    const char* utf8 = ObjectRefToString(TObjId(1, 2));
    // Eight calls after the first make nine, so the pointer now shows the text of the last one,
    // with i = 9.
    for (int i = 2; i <= 9; ++i)
        ObjectRefToString(TObjId(i, 2));
    EXPECT_STREQ(utf8, "(2,9)");
}

TEST_F(ObjectPaths, AnyObjectShowsItsFixedId)
{
    const TZorObjRef any = m_sample.Game().GetAnyObject();
    // The any object is a real object with an id of its own; a null pointer would print (-1,-1).
    ASSERT_FALSE(any.GetPtr() == nullptr);
    EXPECT_EQ(ObjectRefText(any), u"(-2,-2)");
    EXPECT_EQ(ObjectText(any.GetPtr()), u"(-2,-2)");
    EXPECT_EQ(ObjectText(Row(eScenes, 1).GetPtr()), u"(4,1)");
}

} // namespace
