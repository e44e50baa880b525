// Texts of a real game: the language settings, the entry, text and speech file of
// the current languages, value tags and the display names of text rows.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

TTextEntry Entry(const char* text, const char* sound, int language)
{
    TTextEntry entry;
    entry.entryText = TUTF8String(text);
    entry.soundFile = TUTF8String(sound);
    entry.language = language;
    return entry;
}

class GameTexts : public ::testing::Test
{
  protected:
    // The current languages are set through free functions and not held by m_game, so a value left
    // by an earlier test would still be in force here.
    void SetUp() override { ResetCurrentLanguages(); }
    // Puts back the settings that tests change. The display name tests rely on ids being shown and
    // on the label CommentSetEntry unless they set something else themselves.
    void TearDown() override
    {
        ResetCurrentLanguages();
        SetShowIdsInDisplayNames(true);
        SetTextDisplayNameLabel(u"CommentSetEntry");
    }

    // Without a parent and with field -1 the row has no owner, which several display name tests
    // need. A null name leaves the row unnamed.
    TZorObjRef Create(int table, const TZorObjRef& parent = TZorObjRef(), int field = -1, const char* name = nullptr)
    {
        TZorObjRef row = m_game.CreateObject(table, parent, field);
        if (name)
            row.SetName(TUTF8String(name));
        return row;
    }
    TZorObjRef Language() { return Create(eLanguages, m_game.GetMainObject(), XmlId::GameLanguages); }
    TZorObjRef Text(const std::vector<TTextEntry>& entries)
    {
        TZorObjRef text = Create(eTexts);
        text.SetTextList(XmlId::TextTextLanguages, entries, 0);
        return text;
    }
    // Gives text an entry of the current language that shows shown.
    static TZorObjRef SetText(const TZorObjRef& text, const char* shown)
    {
        // Writes through the returned reference straight into the row. A current text language
        // must be set first, since its number selects the entry.
        TSTextRef(text).GetOrAddEntry(GetCurrentTextLanguage()).entryText = TUTF8String(shown);
        return text;
    }
    // Gives the row a number and a string that differ, so a test can tell which of the two a tag
    // has read.
    TZorObjRef Value(const char* name, int number, const char* string)
    {
        TZorObjRef value = Create(eValues, TZorObjRef(), -1, name);
        value.SetInt(XmlId::ValueInt, number, 0);
        value.SetString(XmlId::ValueString, FromUTF8(string), 0);
        return value;
    }
    static std::string Id(const TZorObjRef& row) { return std::to_string(row.GetId().GetNumber()); }
    static std::string Utf8(const wxString& text) { return ToUTF8(text); }

    // Each test gets a new fixture and with it a new game, so rows do not carry over between
    // tests.
    TGloamcrestGame m_game;
};

TEST_F(GameTexts, LanguageSettingsTakeOnlyLanguageRows)
{
    EXPECT_EQ(GetCurrentTextLanguage(), -1);
    EXPECT_EQ(GetCurrentSpeechLanguage(), -1);
    const TZorObjRef language = Language();
    SetCurrentTextLanguage(language);
    SetCurrentSpeechLanguage(language);
    EXPECT_EQ(GetCurrentTextLanguage(), language.GetId().GetNumber());
    EXPECT_EQ(GetCurrentSpeechLanguage(), language.GetId().GetNumber());

    // A row of another table and an empty handle are both ignored: the language set before stays
    // current instead of being cleared.
    const TZorObjRef character = Create(eCharacters);
    SetCurrentTextLanguage(character);
    SetCurrentSpeechLanguage(TZorObjRef());
    EXPECT_EQ(GetCurrentTextLanguage(), language.GetId().GetNumber());
    EXPECT_EQ(GetCurrentSpeechLanguage(), language.GetId().GetNumber());
}

TEST_F(GameTexts, TextOfTheCurrentLanguageWithoutFallBack)
{
    const TZorObjRef second = Language();
    const TZorObjRef third = Language();
    const int n2 = second.GetId().GetNumber();
    const int n3 = third.GetId().GetNumber();
    // The third language has two entries on purpose. The lookup takes the first, so "drei" is
    // expected and not "again".
    const TSTextRef text(Text({Entry("zwei", "", n2), Entry("drei", "", n3), Entry("again", "", n3)}));

    // No language is current yet, so the answer is empty although the row has entries. There is no
    // fall back to another language.
    EXPECT_EQ(text.GetText(), u"");
    SetCurrentTextLanguage(third);
    EXPECT_EQ(text.GetText(), u"drei");
    EXPECT_EQ(text.FindEntry(n2).entryText, "zwei");
    // A number without an entry gives an entry with language -1. Both misses return the same
    // object, so callers recognise a miss by its language and must not treat the result as part of
    // the row.
    EXPECT_EQ(text.FindEntry(12345).language, -1);
    EXPECT_EQ(&text.FindEntry(12345), &text.FindEntry(-7));
}

TEST_F(GameTexts, SpeechOfTheSpeechLanguageOrOfTheShownEntry)
{
    const TZorObjRef second = Language();
    const TZorObjRef third = Language();
    // The stored paths use forward slashes, one of them doubled. They come back with single
    // backslashes: "speech/de//two.ogg" becomes "speech\de\two.ogg".
    const TSTextRef text(Text({Entry("zwei", "speech/de//two.ogg", second.GetId().GetNumber()),
                               Entry("drei", "speech/three.ogg", third.GetId().GetNumber())}));
    // With no speech language set, the speech file comes from the entry whose text is shown.
    SetCurrentTextLanguage(third);
    wxString shown, speech;
    text.GetTextAndSpeech(shown, speech);
    EXPECT_EQ(shown, u"drei");
    EXPECT_EQ(speech, u"speech\\three.ogg");

    // Now text and speech come from different entries: the shown text stays with the third
    // language while the sound file is taken from the second.
    SetCurrentSpeechLanguage(second);
    text.GetTextAndSpeech(shown, speech);
    EXPECT_EQ(shown, u"drei");
    EXPECT_EQ(speech, u"speech\\de\\two.ogg");
}

TEST_F(GameTexts, GetOrAddEntryWritesIntoTheRow)
{
    const TZorObjRef language = Language();
    const int number = language.GetId().GetNumber();
    const TSTextRef text(Text({}));
    // The row starts with an empty list, so this call has to add the entry. It must already carry
    // the requested language number, or later lookups would not find it.
    TTextEntry& added = text.GetOrAddEntry(number);
    EXPECT_EQ(added.language, number);
    added.entryText = TUTF8String("written");
    // A second call finds the entry just added and returns the same object instead of appending
    // another.
    EXPECT_EQ(&text.GetOrAddEntry(number), &added);
    SetCurrentTextLanguage(language);
    EXPECT_EQ(text.GetText(), u"written");
    const std::vector<TTextEntry>* stored = nullptr;
    EXPECT_EQ(text.GetTextList(XmlId::TextTextLanguages, stored), 1);
}

TEST_F(GameTexts, EmptyHandleAssertsAndAnswersEmpty)
{
    // The capture has to exist before the calls on the empty handle, as it is what receives their
    // assert messages.
    TLogCapture log;
    const TSTextRef text;
    EXPECT_EQ(text.GetText(), u"");
    EXPECT_EQ(text.GetCurrentEntry().language, -1);
    EXPECT_TRUE(log.Contains("assert failed: false"));
    // An empty handle still yields a reference that can be written to. Its language stays -1 and
    // not the requested 3, which shows that no real entry stands behind it.
    TTextEntry& scratch = text.GetOrAddEntry(3);
    EXPECT_EQ(scratch.language, -1);
}

// The emoji takes two UTF-16 units, the third and fourth of its string. A cut after 3 units would
// split the pair, so the result shrinks to 2 units; a cut after 4 keeps the pair complete.
TEST_F(GameTexts, LeftUnitsKeepsSurrogatePairsWhole)
{
    EXPECT_EQ(LeftUnits(u"abcdef", 3), u"abc");
    EXPECT_EQ(LeftUnits(u"ab", 3), u"ab");
    EXPECT_EQ(LeftUnits(u"ab\U0001F600cd", 3), u"ab");
    EXPECT_EQ(LeftUnits(u"ab\U0001F600cd", 4), u"ab\U0001F600");
}

TEST_F(GameTexts, ValueTagsExpandOrStopAtAMalformedTag)
{
    Value("Score", 12, "twelve");
    // The string holds a tag itself, so expanding <vs=Inner> shows whether inserted text is
    // scanned again: "<vs=Inner>!" becomes "<v=Score>!" and then "12!".
    Value("Inner", 0, "<v=Score>");
    struct TCase {
        const char16_t* text;
        const char16_t* expanded;
        bool result;
    };
    // The result is false when expansion stops at a malformed tag. Replacements made before it are
    // kept and the rest stays as written, as in "A 12 B <v=Score". An unknown or empty name is not
    // malformed: it becomes '?' and expansion goes on.
    const TCase cases[] = {
        {u"You have <v=Score> points", u"You have 12 points", true},
        {u"<vi=Score>/<vs=Score>", u"12/twelve", true},
        {u"<v=Nobody>", u"'?'", true},
        {u"<vs=Nobody>", u"'?'", true},
        {u"<v=>", u"'?'", true},
        {u"no tags", u"no tags", true},
        {u"<vs=Inner>!", u"12!", true},
        {u"A <v=Score> B <v=Score", u"A 12 B <v=Score", false},
        // The next ">" closes a tag, wherever it stands.
        {u"<v=Score <v=Score>", u"'?'", true},
        {u"<vx=Score>", u"<vx=Score>", false},
        {u"<vi Score>", u"<vi Score>", false},
        {u"x<vs>", u"x<vs>", false},
        {u"<v=Score> <vs>abc", u"12 <vs>abc", false},
        {u"<v", u"<v", false},
    };
    for (const TCase& c : cases) {
        // ExpandValueTags changes its argument in place, so it works on a copy of the case text.
        wxString text = c.text;
        EXPECT_EQ(ExpandValueTags(text, m_game), c.result) << Utf8(c.text);
        EXPECT_EQ(text, wxString(c.expanded)) << Utf8(c.text);
    }
}

TEST_F(GameTexts, SelfReferencingValueEndsBounded)
{
    // Each replacement yields one x and the same tag again, so the text would grow without end.
    // The limit stops it after kMaxValueTagReplacements rounds, which leaves that many x and one
    // unexpanded tag, and the result is false.
    Value("Loop", 0, "x<vs=Loop>");
    wxString text = u"<vs=Loop>";
    EXPECT_FALSE(ExpandValueTags(text, m_game));
    EXPECT_EQ(text, wxString(kMaxValueTagReplacements, u'x') + u"<vs=Loop>");

    // Two values that name each other end the same way.
    Value("Ping", 0, "<vs=Pong>");
    Value("Pong", 0, "<vs=Ping>");
    wxString pair = u"<vs=Ping>";
    EXPECT_FALSE(ExpandValueTags(pair, m_game));
    // Both tags are 9 units long and replace each other, so the length stays 9 whichever of them
    // is left at the limit.
    EXPECT_EQ(pair.size(), 9u);
}

// Adds a current text language to the fixture, which SetText needs to choose the entry it writes.
class TextDisplayNames : public GameTexts
{
  protected:
    void SetUp() override
    {
        GameTexts::SetUp();
        // Must follow the base SetUp, which resets the current languages and would discard this
        // one.
        SetCurrentTextLanguage(Language());
    }
    std::string Name(const TZorObjRef& text) const { return Utf8(GetTextDisplayName(text.GetPtr())); }
};

TEST_F(TextDisplayNames, CommentSetEntryText)
{
    const TZorObjRef character = Create(eCharacters, TZorObjRef(), -1, "Bob");
    const TZorObjRef set = Create(eCommentSets, character, XmlId::CharacterCommentSets, "Look");
    const TZorObjRef entry = Create(eCommentSetEntries, set, XmlId::CommentSetEntries, "Entry");
    const TZorObjRef text = SetText(entry.GetLink(XmlId::CommentSetEntryText), "That is a fine painting");
    text.SetName(TUTF8String("Comment"));
    // The name is built from the id, the comment set, the label, the shortened text and the name
    // of the text row. The text is cut to its first 10 units, "That is a " with its trailing
    // space, followed by three dots. Neither the character nor the entry is named.
    EXPECT_EQ(Name(text), "Id: " + Id(text) + " - Look: CommentSetEntry: That is a ...: Comment");
    // The label replaces just the word CommentSetEntry, and switching ids off removes the whole
    // "Id: ... - " prefix.
    SetTextDisplayNameLabel(u"Remark");
    SetShowIdsInDisplayNames(false);
    EXPECT_EQ(Name(text), "Look: Remark: That is a ...: Comment");
}

TEST_F(TextDisplayNames, TextTwoLevelsBelowACharacter)
{
    SetShowIdsInDisplayNames(false);
    const TZorObjRef character = Create(eCharacters, TZorObjRef(), -1, "Bob");
    const TZorObjRef dialog = Create(eDialogs, character, XmlId::CharacterDialogs, "Chat");
    const TZorObjRef part = Create(eDialogParts, dialog, XmlId::DialogDialogParts, "Part");
    const TZorObjRef text = part.GetLink(XmlId::DialogPartText);
    text.SetName(TUTF8String("Question"));
    // Character and dialog are named and the dialog part between dialog and text is left out. The
    // text row has a name of its own here, which forms the last piece.
    EXPECT_EQ(Name(text), "Bob: Chat: Question");
}

TEST_F(TextDisplayNames, NestedDialogPartTextNamesCharacterAndOuterDialog)
{
    SetShowIdsInDisplayNames(false);
    const TZorObjRef character = Create(eCharacters, TZorObjRef(), -1, "Bob");
    const TZorObjRef outer = Create(eDialogs, character, XmlId::CharacterDialogs, "Outer");
    const TZorObjRef part = Create(eDialogParts, outer, XmlId::DialogDialogParts, "P");
    // The inner dialog hangs below a part of the outer one, so the path to the character passes
    // through two dialogs. The expected names mention the outer dialog and leave out the inner one
    // and both parts.
    const TZorObjRef inner = Create(eDialogs, part, XmlId::DialogPartNextDialog, "Inner");
    const TZorObjRef innerPart = Create(eDialogParts, inner, XmlId::DialogDialogParts, "Q");
    const TZorObjRef longText = SetText(innerPart.GetLink(XmlId::DialogPartText), "Where is the key hidden?");
    // These 13 units are as long as a shortened text, 10 units plus three dots, and are shown
    // whole.
    const TZorObjRef shortText = SetText(innerPart.GetLink(XmlId::DialogPartAnswerText), "Thirteen char");
    EXPECT_EQ(Name(longText), "Bob: Outer: Where is t...");
    EXPECT_EQ(Name(shortText), "Bob: Outer: Thirteen char");
}

TEST_F(TextDisplayNames, DialogPartTextWithoutCharacterShowsOnlyTheText)
{
    SetShowIdsInDisplayNames(false);
    // The outer dialog has no owner, so no character is found above the text. The dialog names are
    // then dropped as well and just the shown text remains.
    const TZorObjRef outer = Create(eDialogs, TZorObjRef(), -1, "Loose");
    const TZorObjRef part = Create(eDialogParts, outer, XmlId::DialogDialogParts, "P");
    const TZorObjRef inner = Create(eDialogs, part, XmlId::DialogPartNextDialog, "Inner");
    const TZorObjRef innerPart = Create(eDialogParts, inner, XmlId::DialogDialogParts, "Q");
    const TZorObjRef text = SetText(innerPart.GetLink(XmlId::DialogPartText), "Hello");
    EXPECT_EQ(Name(text), "Hello");
}

TEST_F(TextDisplayNames, ObjectActionTextWithAndWithoutScene)
{
    SetShowIdsInDisplayNames(false);
    const TZorObjRef scene = Create(eScenes, TZorObjRef(), -1, "Hall");
    const TZorObjRef object = Create(eObjects, scene, XmlId::SceneObjects, "Door");
    const TZorObjRef action = Create(eActions, object, XmlId::ObjectActions, "Open");
    const TZorObjRef part = Create(eActionParts, action, XmlId::ActionActionParts, "Say");
    const TZorObjRef text = Create(eTexts, part, XmlId::ActionPartLink, "Line");
    // Scene, object and action make up the name. The action part "Say" and the text's own name
    // "Line" do not appear.
    EXPECT_EQ(Name(text), "Hall: Door: Open");

    const TZorObjRef looseObject = Create(eObjects, TZorObjRef(), -1, "Stone");
    const TZorObjRef looseAction = Create(eActions, looseObject, XmlId::ObjectActions, "Take");
    const TZorObjRef loosePart = Create(eActionParts, looseAction, XmlId::ActionActionParts, "Say");
    const TZorObjRef looseText = Create(eTexts, loosePart, XmlId::ActionPartLink, "Line");
    // Without a scene its piece is left out together with the separator, unlike the general case,
    // where an empty owner keeps its colon.
    EXPECT_EQ(Name(looseText), "Stone: Take");
}

TEST_F(TextDisplayNames, ItemTextAndTheGeneralCase)
{
    SetShowIdsInDisplayNames(false);
    // An item belongs to the main object through GameItems, and its name text is shown as the bare
    // item name.
    const TZorObjRef item = Create(eObjects, m_game.GetMainObject(), XmlId::GameItems, "Key");
    EXPECT_EQ(Name(item.GetLink(XmlId::ObjectName)), "Key");

    const TZorObjRef object = Create(eObjects, TZorObjRef(), -1, "Rock");
    // This object has no owner and is not an item, so the general form "owner: object" applies.
    // The owner piece is empty but its separator stays.
    EXPECT_EQ(Name(object.GetLink(XmlId::ObjectName)), ": Rock");

    const TZorObjRef scene = Create(eScenes, TZorObjRef(), -1, "Hall");
    const TZorObjRef sceneObject = Create(eObjects, scene, XmlId::SceneObjects, "Door");
    EXPECT_EQ(Name(sceneObject.GetLink(XmlId::ObjectName)), "Hall: Door");
}

TEST_F(TextDisplayNames, RegisteredWithTheTextsGroup)
{
    const TZorObjRef scene = Create(eScenes, TZorObjRef(), -1, "Hall");
    const TZorObjRef text = scene.GetLink(XmlId::SceneName);
    // A text row's own GetDisplayName must give the same name as the function called directly, so
    // both are compared before the literal is checked.
    EXPECT_EQ(text.GetDisplayName(), GetTextDisplayName(text.GetPtr()));
    // Ids are on here, as this test does not switch them off. The scene has no owner, which leaves
    // the empty piece before ": Hall".
    EXPECT_EQ(Utf8(text.GetDisplayName()), "Id: " + Id(text) + " - : Hall");
    EXPECT_EQ(GetTextDisplayName(nullptr), u"");
}

} // namespace
