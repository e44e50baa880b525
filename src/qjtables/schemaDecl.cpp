/*
 * Turns the compile-time schema records into run-time state. DefineGroupFields converts each
 * declaration into a descriptor for a type group, while WriteDefaults and CreateChildRow are the
 * tools that init and update callbacks use to fill a row.
 */
#include "qjtables/schemaDecl.h"

#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"

namespace {

// The three descriptor forms: savegame and both-kind fields carry a savegame
// range and no link target; project-data fields name a link target or none.
TType MakeType(const TFieldDecl& decl)
{
    // The kind is tested first, so a link table given with a savegame kind would be ignored.
    // SceneCurrentWaySystem, for example, is a link but takes this form.
    if (decl.kind != t_DATAGAME)
        return TType(decl.fieldId, decl.valueType, decl.kind, decl.versionIn, decl.versionOut,
                     decl.savegameVersionIn, decl.savegameVersionOut);
    if (decl.linkTable != kNoLinkTable)
        return TType(decl.fieldId, decl.valueType, decl.linkTable, decl.versionIn, decl.versionOut);
    return TType(decl.fieldId, decl.valueType, decl.versionIn, decl.versionOut);
}

} // namespace

void DefineGroupFields(TTypeGroup& group, std::span<const TFieldDecl> fields, int dataVersion,
                       int projectVersion, TInitCallback initCallback, TUpdateCallback updateCallback)
{
    // The versions must be known before fields are added: with data version 100 and project
    // version 130, SceneActionAreas (from 120) stays because the project has it.
    group.Reset(dataVersion, projectVersion);
    for (const TFieldDecl& decl : fields)
        group.AddType(MakeType(decl));
    group.SetInitCallback(initCallback);
    group.SetUpdateCallback(updateCallback);
}

void WriteDefaults(TGloamcrestObject* obj, std::span<const TFieldDefault> defaults, int writeMode)
{
    for (const TFieldDefault& value : defaults) {
        // Each kind reads only its own members of the record; an unlisted kind writes nothing.
        switch (value.kind) {
        case eDefaultBool:
            obj->SetBool(value.fieldId, value.iValue != 0, writeMode);
            break;
        case eDefaultInt:
            obj->SetInt(value.fieldId, value.iValue, writeMode);
            break;
        case eDefaultFloat:
            obj->SetFloat(value.fieldId, value.fValue, writeMode);
            break;
        case eDefaultPoint:
            obj->SetPoint(value.fieldId, wxPoint(value.iValue, value.iValueY), writeMode);
            break;
        case eDefaultString:
            obj->SetString(value.fieldId, wxString(value.pText), writeMode);
            break;
        }
    }
}

TZorObjRef CreateChildRow(TGloamcrestObject* parent, int table, int parentField)
{
    // The row is created in the parent's own project, so parent must not be null.
    return parent->GetGloamcrest()->CreateObject(table, TZorObjRef(parent), parentField);
}
