#pragma once
// Schema of the Conditions table: variable booleans and combinations of two conditions.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kConditionFields[] = {
    DataField(XmlId::ConditionIsVariable, eValueBool, 1, -1),
    SavedField(XmlId::ConditionValue, eValueBool, t_DATAANDSAVEGAME, 1, -1, -1, -1),
    DataField(XmlId::ConditionReturnNegate, eValueBool, 1, -1),
    DataField(XmlId::ConditionCondition1Negate, eValueBool, 1, -1),
    DataField(XmlId::ConditionCondition2Negate, eValueBool, 1, -1),
    DataField(XmlId::ConditionOperator, eValueInt, 1, -1),
    DataField(XmlId::ConditionCondition1, eValueLink, 1, -1),
    DataField(XmlId::ConditionCondition2, eValueLink, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineConditionTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitCondition(TGloamcrestObject* condition);
