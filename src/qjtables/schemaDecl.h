#pragma once
// Compile-time form of the game schema: one record per field declaration, in
// the order a table's type group takes them, built with the three forms of the
// data model's field descriptor; and scalar defaults that init callbacks write.
// DefineGroupFields turns a table's records into the group's descriptors.

#include <span>

#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

class TGloamcrestObject;
class TZorObjRef;

/// One field declaration (linkTable kNoLinkTable when it names none). Versions are half-open ranges [in,
/// out), -1 no bound.
struct TFieldDecl {
    int fieldId;
    int valueType;
    int linkTable;
    int kind;
    int versionIn;
    int versionOut;
    int savegameVersionIn;
    int savegameVersionOut;
};

/// A project-data field without link target.
constexpr TFieldDecl DataField(int fieldId, int valueType, int versionIn, int versionOut)
{
    return {fieldId, valueType, kNoLinkTable, t_DATAGAME, versionIn, versionOut, -1, -1};
}

/// A project-data field that names the table its links point into.
constexpr TFieldDecl LinkField(int fieldId, int valueType, int linkTable, int versionIn, int versionOut)
{
    return {fieldId, valueType, linkTable, t_DATAGAME, versionIn, versionOut, -1, -1};
}

/// A field of savegames (kind t_SAVEGAME) or of both kinds, with its savegame range.
constexpr TFieldDecl SavedField(int fieldId, int valueType, int kind, int versionIn, int versionOut,
                                int savegameVersionIn, int savegameVersionOut)
{
    return {fieldId,   valueType,  kNoLinkTable,      kind,
            versionIn, versionOut, savegameVersionIn, savegameVersionOut};
}

/// Resets the group for the two versions, adds a descriptor per declaration in
/// order (the group drops those that neither version has) and sets the callbacks.
void DefineGroupFields(TTypeGroup& group, std::span<const TFieldDecl> fields, int dataVersion,
                       int projectVersion, TInitCallback initCallback, TUpdateCallback updateCallback);

enum eDefaultKind : int { eDefaultBool, eDefaultInt, eDefaultFloat, eDefaultPoint, eDefaultString };

/// A scalar value that an init or update callback writes into one field.
struct TFieldDefault {
    int fieldId;
    eDefaultKind kind;
    /// Int and bool value, or the point's x.
    int iValue;
    /// The point's y.
    int iValueY;
    float fValue;
    const char16_t* pText;
};

constexpr TFieldDefault BoolDefault(int fieldId, bool value)
{
    return {fieldId, eDefaultBool, value ? 1 : 0, 0, 0.0f, nullptr};
}
constexpr TFieldDefault IntDefault(int fieldId, int value)
{
    return {fieldId, eDefaultInt, value, 0, 0.0f, nullptr};
}
constexpr TFieldDefault FloatDefault(int fieldId, float value)
{
    return {fieldId, eDefaultFloat, 0, 0, value, nullptr};
}
constexpr TFieldDefault PointDefault(int fieldId, int x, int y)
{
    return {fieldId, eDefaultPoint, x, y, 0.0f, nullptr};
}
constexpr TFieldDefault StringDefault(int fieldId, const char16_t* text)
{
    return {fieldId, eDefaultString, 0, 0, 0.0f, text};
}

/// Writes each default in order with the write mode (0 always and notify, 1 on
/// change and notify, 2 on change silently).
void WriteDefaults(TGloamcrestObject* obj, std::span<const TFieldDefault> defaults, int writeMode);

/// Creates a row of table under parent in its field parentField through the project; the row
/// gets its own table's defaults. Empty when the project cannot create it.
TZorObjRef CreateChildRow(TGloamcrestObject* parent, int table, int parentField);
