#pragma once
// Schema of the Texts table: a text in several languages with speech files; the two
// process-wide language settings; TSTextRef, which picks a text's entry, text and speech file
// for the current languages; the value tags that show a Values row inside a text; and the
// display name that tools show for a text row.

#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schemaDecl.h"

class TGloamcrest;
class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kTextFields[] = {
    DataField(XmlId::TextAll, eValueLinkList, 23, 167),
    DataField(XmlId::TextTextLanguages, eValueTextList, 167, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks
/// and the display-name function.
void DefineTextTypes(int dataVersion, int projectVersion);

/// The language shown: a Languages row's number, -1 until set. Main thread.
int GetCurrentTextLanguage();
/// The language whose speech files play; -1: the speech file of the text's shown entry.
int GetCurrentSpeechLanguage();
/// Takes the number of a Languages row; any other handle leaves the setting as it was.
void SetCurrentTextLanguage(const TZorObjRef& language);
void SetCurrentSpeechLanguage(const TZorObjRef& language);
/// Both settings back to -1 (a new process, or a test that starts over).
void ResetCurrentLanguages();

/// A Texts row reached through a link: its entries, text and speech file by language. On an
/// empty handle the lookups assert and answer an empty entry.
class TSTextRef : public TZorObjRef
{
  public:
    TSTextRef() = default;
    explicit TSTextRef(const TZorObjRef& text) : TZorObjRef(text) {}

    /// The first entry of the current text language, else a shared empty entry.
    const TTextEntry& GetCurrentEntry() const;
    /// The first entry of language, else a shared empty entry.
    const TTextEntry& FindEntry(int language) const;
    /// The stored entry of language, appended (empty) when there is none; writing through it
    /// changes the row's value. Valid until the row's text list changes.
    TTextEntry& GetOrAddEntry(int language) const;
    /// The text of the current entry.
    wxString GetText() const;
    /// The text of the current entry and the speech file (of the speech language when set,
    /// else of the current entry) normalised as a path; empty when none.
    void GetTextAndSpeech(wxString& text, wxString& speech) const;
};

/// The first count UTF-16 units of text (all of it when shorter), one fewer when the cut would
/// split a surrogate pair.
wxString LeftUnits(const wxString& text, size_t count);

/// Most value tags one ExpandValueTags call replaces: values that hold their own tags stop there.
constexpr int kMaxValueTagReplacements = 1000;

/// Replaces every value tag ("<v=Name>", "<vi=Name>", "<vs=Name>") by the ValueInt or ValueString
/// of the Values row of that name in project ("'?'" for an unknown name), rescanning from the
/// start after each replacement. False when a malformed tag stops it (the text keeps that tag
/// and what follows) or after kMaxValueTagReplacements replacements.
bool ExpandValueTags(wxString& text, const TGloamcrest& project);

/// A readable label of a text row from the rows it hangs below; empty for a null or empty row.
wxString GetTextDisplayName(TGloamcrestObject* text);
/// The word that names a comment-set entry in display names ("CommentSetEntry" at first).
void SetTextDisplayNameLabel(const wxString& label);
/// Whether display names start with "Id: n - " (on at first).
void SetShowIdsInDisplayNames(bool show);
