#include "qjtables/gloamcrestClipboard.h"

#include <algorithm>
#include <set>
#include <utility>

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"

namespace {

/// Depth-first walk over an object and what hangs on its parent links, each object before its own
/// children. Explicit, so that a deep or cyclic tree read from outside text cannot exhaust the stack;
/// visit returns false for an object whose children must not be walked.
template <typename Visit>
void WalkTree(const TZorObjRef& top, Visit visit)
{
    std::vector<TZorObjRef> pending{top};
    while (!pending.empty()) {
        TZorObjRef object = std::move(pending.back());
        pending.pop_back();
        if (!visit(object))
            continue;
        TZorObjList children;
        object.GetChildren(children);
        for (size_t i = children.size(); i-- > 0;)
            pending.emplace_back(children[i]);
    }
}

bool HoldsId(const TZorObjList& objects, const TObjId& id)
{
    return std::any_of(objects.begin(), objects.end(),
                       [&](const TGloamcrestObject* object) { return object->GetId() == id; });
}

} // namespace

void DefineClipboardTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(GetClipboardTypeGroup(), kClipboardFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}

TGloamcrestClipboard::TGloamcrestClipboard() : TGloamcrest(&GetClipboardTypeGroup(), kGameDataVersion)
{
    RegisterSchemaTables(*this);
    // Normally a game has laid the groups out already; a clipboard made first must not find its
    // main object without fields.
    DefineSchemaTypesOnce();
    CreateMainObject();
}

TGloamcrestClipboard::~TGloamcrestClipboard() = default;

void TGloamcrestClipboard::DefineTypes(int /*dataVersion*/) {}

void TGloamcrestClipboard::CopyTree(const TZorObjRef& object, TRemembered* record)
{
    WalkTree(object, [&](const TZorObjRef& source) {
        // Reached twice (below two parents, or through a cycle): copied once.
        if (source.IsEmpty() || FindObject(source.GetId()))
            return false;
        TZorObjRef copy = CopyObject(source, false);
        if (copy.IsEmpty())
            return false;
        if (record) {
            record->objects.AddRef(copy);
            if (TGloamcrest* project = source.GetGloamcrest())
                project->GetLinkSources(source.GetId(), record->links);
        }
        return true;
    });
}

void TGloamcrestClipboard::AddObjects(const TZorObjList& objects)
{
    for (TGloamcrestObject* object : objects) {
        const TZorObjRef source(object);
        Assert(source.GetGloamcrest() != nullptr, "obj.GetGloamcrest() != NULL", __FILE__, __LINE__);
        CopyTree(source, nullptr);
    }
    GetMainObject().SetLinks(XmlId::ClipboardObjects, objects, true);
}

bool TGloamcrestClipboard::ReadFromText(const wxString& text)
{
    if (text.empty())
        return false;
    TXMLProjectReader reader(this);
    if (!reader.ReadXMLClipboard(text))
        return false;
    SetupParents();
    SortLinks();
    return true;
}

bool TGloamcrestClipboard::PasteInto(TGloamcrest& target, const TZorObjRef& parent, int parentField,
                                     TZorObjList& pasted)
{
    TZorObjList objects;
    GetMainObject().GetLinks(XmlId::ClipboardObjects, 0, objects);

    // Without a parent the copies would take the parents of the originals, which mean nothing here.
    const TTypeGroup* group = parent.IsEmpty() ? nullptr : GetTableTypeGroup(parent.GetId().GetTable());
    if (!group) {
        Assert(false, "pasteToTypeGroup", __FILE__, __LINE__);
        return false;
    }
    const TType* type = group->FindType(parentField);
    if (!type) {
        Assert(false, "pasteToTypeData", __FILE__, __LINE__);
        return false;
    }
    for (const TGloamcrestObject* object : objects)
        if (object->GetId().GetTable() != type->GetLinkTable())
            return false;

    pasted.Clear();
    target.MarkNewObjects();
    for (TGloamcrestObject* object : objects)
        PasteTree(target, TZorObjRef(object), parent.GetId(), parentField, &pasted);
    target.ApplyMappedIds();
    if (!objects.empty())
        target.SetModified(true);
    return true;
}

void TGloamcrestClipboard::PasteTree(TGloamcrest& target, const TZorObjRef& object, const TObjId& parentId,
                                     int parentField, TZorObjList* pasted)
{
    std::set<TObjId> visited;
    bool top = true;
    WalkTree(object, [&](const TZorObjRef& source) {
        if (source.IsEmpty() || !visited.insert(source.GetId()).second)
            return false;
        const bool isTop = std::exchange(top, false);
        // Below the top the place comes from the copied parent links.
        TZorObjRef clone = target.CloneObject(source, isTop ? parentId : TObjId(), isTop ? parentField : -1);
        if (clone.IsEmpty())
            return false;
        if (isTop && pasted)
            pasted->AddRef(clone);
        return true;
    });
}

void TGloamcrestClipboard::RememberObject(const TZorObjRef& object)
{
    TRemembered& record = m_remembered.emplace_back();
    CopyTree(object, &record);
    // Links inside the tree travel with the copies; only those from outside are restored.
    std::erase_if(record.links,
                  [&](const TLinkRef& link) { return HoldsId(record.objects, link.source); });
}

void TGloamcrestClipboard::DeleteCopies(const TRemembered& record)
{
    // Deleted as trees: the parent a copy names lives in the source project (or is its game object,
    // whose id this project's main object shares), so unlinking from it would miss.
    for (TGloamcrestObject* copy : record.objects)
        if (!copy->IsEmpty())
            DeleteObjectTree(copy);
}

void TGloamcrestClipboard::GetRememberedObjects(TZorObjList& out) const
{
    if (!m_remembered.empty())
        out = m_remembered.back().objects;
}

void TGloamcrestClipboard::ForgetObject(const TObjId& id)
{
    if (m_remembered.empty())
        return;
    TRemembered& record = m_remembered.back();
    Assert(HoldsId(record.objects, id), "objectFound", __FILE__, __LINE__);
    // The copies go too: a copy left behind would stop the same tree from being remembered again.
    DeleteCopies(record);
    m_remembered.pop_back();
}

TZorObjRef& TGloamcrestClipboard::RestoreObject(TZorObjRef& result, const TObjId& id, TGloamcrest& target)
{
    if (!m_remembered.empty()) {
        TRemembered& record = m_remembered.back();
        for (TGloamcrestObject* copy : record.objects) {
            const bool hasId = !copy->GetId().IsEmpty();
            Assert(hasId, "!(*it)->GetId().IsEmpty()", __FILE__, __LINE__);
            if (hasId)
                target.CopyObject(TZorObjRef(copy), copy->GetId() == id);
        }
        // Removed only now: removing the top copy takes the copies below it along.
        DeleteCopies(record);

        for (const TLinkRef& link : record.links) {
            TZorObjRef source;
            TZorObjRef linked;
            if (!target.GetObject(link.source, source, false) || !target.GetObject(link.target, linked, false)) {
                Assert(false, "false", __FILE__, __LINE__);
                continue;
            }
            source.AddLink(link.field, linked, false);
        }
        m_remembered.pop_back();
    }
    result.Clear();
    target.GetObject(id, result, false);
    return result;
}
