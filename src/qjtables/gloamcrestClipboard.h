#pragma once
// The clipboard project: a second kind of project with the game's tables that
// carries object trees from one project to another as XML text, and keeps a
// stack of remembered trees from which a deleted tree can be put back with the
// links that pointed into it. Its main object holds the copied top-level
// objects; the game's DefineTypes lays out its group with the game's.

#include <deque>
#include <vector>

#include "baselib/wxstring.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schemaDecl.h"

/// Field declarations of the clipboard's main object: the copied objects and, declared but never
/// written, the table and field of the parent they were copied from.
inline constexpr TFieldDecl kClipboardFields[] = {
    DataField(XmlId::ClipboardObjects, eValueLinkList, 1, -1),
    DataField(XmlId::ClipboardParentTable, eValueInt, 1, -1),
    DataField(XmlId::ClipboardParentField, eValueInt, 1, -1),
};

/// Lays out the clipboard group for the version being read and the project's version.
void DefineClipboardTypes(int dataVersion, int projectVersion);

class TGloamcrestClipboard : public TGloamcrest {
public:
    /// An empty clipboard project with the game's 39 tables.
    TGloamcrestClipboard();
    ~TGloamcrestClipboard() override;

    /// Uses the process-wide layout the game projects make; nothing of its own.
    void DefineTypes(int dataVersion) override;

    /// Copies every listed object of a source project, with every object below it, keeping their
    /// ids, and makes the listed ones the clipboard's objects.
    void AddObjects(const TZorObjList& objects);
    /// Reads clipboard XML text into this project; false for an empty text or a parse failure.
    bool ReadFromText(const wxString& text);
    /// Pastes the clipboard's objects with new ids under parent's parentField of target, their trees
    /// with them; pasted receives the top-level copies. False, with target unchanged, when the field
    /// is unknown or does not link to the tables of the clipboard's objects.
    bool PasteInto(TGloamcrest& target, const TZorObjRef& parent, int parentField, TZorObjList& pasted);

    /// Pushes a copy of object's tree and of the links from outside into it.
    void RememberObject(const TZorObjRef& object);
    /// The newest remembered tree's objects (top first); list unchanged when nothing is remembered.
    void GetRememberedObjects(TZorObjList& out) const;
    /// Drops the newest remembered tree, which should be the one of id.
    void ForgetObject(const TObjId& id);
    /// Puts the newest remembered tree back into target, links from outside included, and drops it;
    /// result becomes target's object with id (empty when none).
    TZorObjRef& RestoreObject(TZorObjRef& result, const TObjId& id, TGloamcrest& target);

    /// Number of remembered trees.
    size_t GetRememberedCount() const { return m_remembered.size(); }

private:
    struct TRemembered {
        TZorObjList objects;
        std::vector<TLinkRef> links;
    };

    /// Copies object and, depth first, everything below it; an object copied already is skipped.
    void CopyTree(const TZorObjRef& object, TRemembered* record);
    void DeleteCopies(const TRemembered& record);
    void PasteTree(TGloamcrest& target, const TZorObjRef& object, const TObjId& parentId, int parentField,
                   TZorObjList* pasted);

    std::deque<TRemembered> m_remembered;
};
