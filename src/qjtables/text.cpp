/*
 * Looks up a text row's entry by language, expands value tags inside texts and composes the labels
 * shown for text rows. The current text and speech languages are process-wide statics, so a change
 * affects the next lookup through any TSTextRef. Lookups scan the row's stored list and fall back
 * to a shared empty entry, which lets callers read the result without a null test. Labels are
 * built by climbing the parent links and choosing a format by the tables found there.
 */
#include "qjtables/text.h"

#include <vector>

#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "qjtables/schema.h"

namespace {

// Both hold row numbers of the Languages table, not positions in a text's list; FindIn compares
// them with the language of each entry.
int s_iTextLanguage = -1;
int s_iSpeechLanguage = -1;

wxString s_strCommentSetEntryLabel = u"CommentSetEntry";
bool s_bShowIds = true;

// A missing row belongs to no table, not even the game's pseudo-table.
constexpr int kNoTable = -1000;

// Testing for an empty handle first lets ComposeTextName compare the table of an ancestor that may
// be missing without a check of its own.
int TableOf(const TZorObjRef& row)
{
    return row.IsEmpty() ? kNoTable : row.GetId().GetTable();
}

wxString NameOf(const TZorObjRef& row)
{
    return row.GetName().ToString();
}

// The stored text list, or null (an empty handle is asserted).
const std::vector<TTextEntry>* TextListOf(const TZorObjRef& text)
{
    if (text.IsEmpty()) {
        QJ_ASSERT(false);
        return nullptr;
    }
    const std::vector<TTextEntry>* list = nullptr;
    text.GetTextList(XmlId::TextTextLanguages, list);
    return list;
}

// Scans in stored order, so the first of several entries with the same language wins. A null list
// gives null, the same answer as a language that is not found.
const TTextEntry* FindIn(const std::vector<TTextEntry>* list, int language)
{
    if (!list)
        return nullptr;
    for (const TTextEntry& entry : *list)
        if (entry.language == language)
            return &entry;
    return nullptr;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The dialog-part case of a text's display name: the character and its outermost dialog above
// the part, then the start of the text.
wxString DialogPartTextName(const TZorObjRef& text, const TZorObjRef& part)
{
    TZorObjRef row = part;
    TZorObjRef dialog;
    // Ids already passed on the way up; meeting one again means the parent links form a loop, and
    // the climb ends there.
    std::vector<TObjId> visited;
    while (!row.IsEmpty() && TableOf(row) != eCharacters) {
        bool seen = false;
        for (const TObjId& id : visited)
            seen = seen || id == row.GetId();
        if (seen)
            break;
        visited.push_back(row.GetId());
        // Overwritten at each dialog met, so after the climb it holds the one nearest the
        // character.
        if (TableOf(row) == eDialogs)
            dialog = row;
        row = row.GetParent();
    }
    wxString name;
    // A climb that ended at the top or in a loop found no character, and the label is then the
    // text's start alone.
    if (TableOf(row) == eCharacters)
        name = NameOf(row) + u": " + NameOf(dialog) + u": ";
    const wxString shown = TSTextRef(text).GetText();
    // A text of 14 units becomes 10 plus three dots, so the shown part stays within 13 units; one
    // of 13 is kept whole.
    if (shown.size() > 13)
        name += LeftUnits(shown, 10) + u"...";
    else
        name += shown;
    return name;
}

// The first matching test wins, so their order matters. A text whose part lies in a dialog
// directly below a character already matches the character test on p3 and gets "character: dialog:
// text"; a more deeply nested dialog part goes on to DialogPartTextName.
wxString ComposeTextName(const TZorObjRef& text)
{
    const TZorObjRef p1 = text.GetParent();
    const TZorObjRef p2 = p1.GetParent();
    const TZorObjRef p3 = p2.GetParent();
    const TZorObjRef p4 = p3.GetParent();
    if (TableOf(p2) == eCommentSets)
        return NameOf(p2) + u": " + s_strCommentSetEntryLabel + u": " + LeftUnits(TSTextRef(text).GetText(), 10) +
               u"...: " + NameOf(text);
    if (TableOf(p3) == eCharacters)
        return NameOf(p3) + u": " + NameOf(p2) + u": " + NameOf(text);
    if (TableOf(p1) == eDialogParts)
        return DialogPartTextName(text, p1);
    if (TableOf(p3) == eObjects) {
        if (TableOf(p4) == eScenes)
            return NameOf(p4) + u": " + NameOf(p3) + u": " + NameOf(p2);
        return NameOf(p3) + u": " + NameOf(p2);
    }
    // An object held in the GameItems field is labelled by its own name, without the name of the
    // row above it.
    if (TableOf(p1) == eObjects && p1.GetParentField() == XmlId::GameItems)
        return NameOf(p1);
    return NameOf(p2) + u": " + NameOf(p1);
}

} // namespace

void DefineTextTypes(int dataVersion, int projectVersion)
{
    TTypeGroup& group = *GetTableTypeGroup(eTexts);
    DefineGroupFields(group, kTextFields, dataVersion, projectVersion, nullptr, nullptr);
    group.SetNameCallback(GetTextDisplayName);
}

int GetCurrentTextLanguage()
{
    return s_iTextLanguage;
}

int GetCurrentSpeechLanguage()
{
    return s_iSpeechLanguage;
}

void SetCurrentTextLanguage(const TZorObjRef& language)
{
    // An empty handle gives kNoTable here, so it is ignored like a row of another table.
    if (TableOf(language) == eLanguages)
        s_iTextLanguage = language.GetId().GetNumber();
}

void SetCurrentSpeechLanguage(const TZorObjRef& language)
{
    if (TableOf(language) == eLanguages)
        s_iSpeechLanguage = language.GetId().GetNumber();
}

void ResetCurrentLanguages()
{
    s_iTextLanguage = -1;
    s_iSpeechLanguage = -1;
}

const TTextEntry& TSTextRef::GetCurrentEntry() const
{
    static const TTextEntry empty;
    const TTextEntry* entry = FindIn(TextListOf(*this), s_iTextLanguage);
    return entry ? *entry : empty;
}

const TTextEntry& TSTextRef::FindEntry(int language) const
{
    static const TTextEntry empty;
    const TTextEntry* entry = FindIn(TextListOf(*this), language);
    return entry ? *entry : empty;
}

TTextEntry& TSTextRef::GetOrAddEntry(int language) const
{
    // Handed out when there is no stored list; emptied on every such call.
    static TTextEntry scratch;
    if (IsEmpty()) {
        QJ_ASSERT(false);
        scratch = TTextEntry();
        return scratch;
    }
    // The pointer comes back untyped; the cast relies on eValueTextList being the type the field
    // is declared with in kTextFields.
    auto* list = static_cast<std::vector<TTextEntry>*>(GetValuePtr(XmlId::TextTextLanguages, eValueTextList));
    if (!list) {
        scratch = TTextEntry();
        return scratch;
    }
    for (TTextEntry& entry : *list)
        if (entry.language == language)
            return entry;
    // Appending can move the vector's storage, which invalidates references handed out by earlier
    // calls for this row.
    list->emplace_back();
    list->back().language = language;
    return list->back();
}

wxString TSTextRef::GetText() const
{
    return GetCurrentEntry().entryText.ToString();
}

void TSTextRef::GetTextAndSpeech(wxString& text, wxString& speech) const
{
    const TTextEntry& current = GetCurrentEntry();
    text = current.entryText.ToString();
    // A speech language that is set but has no entry in this text gives an empty path; the sound
    // file of the shown entry is not used instead.
    const TTextEntry& spoken = s_iSpeechLanguage != -1 ? FindEntry(s_iSpeechLanguage) : current;
    speech = spoken.soundFile.ToPath();
}

wxString LeftUnits(const wxString& text, size_t count)
{
    if (text.size() <= count)
        return text;
    // With "a" followed by a surrogate pair and a count of 2, the last unit kept would be the high
    // half, so only "a" is returned.
    if (count > 0 && IsHighSurrogate(text[count - 1]))
        --count;
    return text.substr(0, count);
}

bool ExpandValueTags(wxString& text, const TGloamcrest& project)
{
    // In "HP: <vi=Life>!" with a ValueInt of 7, start is 4, end is 12 and the name begins at 8;
    // nine units are replaced, giving "HP: 7!". The search comes before the limit test, so a text
    // that needs exactly kMaxValueTagReplacements replacements still succeeds.
    for (int replaced = 0;; ++replaced) {
        const size_t start = text.find(u"<v");
        if (start == wxString::npos)
            return true;
        if (replaced >= kMaxValueTagReplacements)
            return false;
        const size_t end = text.find(u'>', start);
        if (end == wxString::npos)
            return false;
        // A ">" exists after "<v", so the unit after "<v" exists too.
        const char16_t kind = text[start + 2];
        bool isString = false;
        size_t nameStart = start + 3;
        if (kind != u'=') {
            // Guarantees that the unit at start + 3 exists before it is read below.
            if (text.size() - start < 6)
                return false;
            if (kind != u'i' && kind != u's')
                return false;
            if (text[start + 3] != u'=')
                return false;
            isString = kind == u's';
            nameStart = start + 4;
        }
        // The units before nameStart have been checked and none is ">", so end is not before
        // nameStart and the length cannot wrap around. "<v=>" gives an empty name.
        const wxString name = text.substr(nameStart, end - nameStart);
        TZorObjRef value;
        wxString replacement;
        if (!project.FindObjectByName(name, eValues, value))
            replacement = u"'?'";
        else if (isString)
            replacement = value.GetString(XmlId::ValueString);
        else
            replacement = IntToString(value.GetInt(XmlId::ValueInt));
        text.replace(start, end - start + 1, replacement);
    }
}

wxString GetTextDisplayName(TGloamcrestObject* text)
{
    if (!text || text->IsEmpty())
        return {};
    const TZorObjRef row(text);
    const wxString name = ComposeTextName(row);
    if (!s_bShowIds)
        return name;
    return wxString::Format(u"Id: %d - %s", row.GetId().GetNumber(), name);
}

void SetTextDisplayNameLabel(const wxString& label)
{
    s_strCommentSetEntryLabel = label;
}

void SetShowIdsInDisplayNames(bool show)
{
    s_bShowIds = show;
}
