#pragma once
// Schema of the Conditions table: variable booleans and combinations of two conditions;
// and TSCondition, the one evaluation of a condition's truth value and the one walk to the
// variable conditions a value depends on. Conditions link to conditions, so both find cycles and
// name them in the log, and both stop at one nesting depth.

#include <cstddef>

#include "datastruct/zorobjref.h"
#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Deeper nesting than any game needs: a game file may chain conditions without end. The
/// evaluation counts a combined condition this deep as false, and the walk to the variable
/// conditions does not enter it.
inline constexpr size_t kMaxConditionDepth = 1000;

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

/// A Conditions row for evaluation and for setting a variable condition.
class TSCondition : public TZorObjRef
{
  public:
    TSCondition() = default;
    explicit TSCondition(const TZorObjRef& condition) : TZorObjRef(condition) {}

    /// The truth value: true for an empty handle, the stored value of a variable condition,
    /// else the combination of the two operands. A cycle is logged and counts as false.
    bool Evaluate() const;
    /// The same with the combined conditions being evaluated, outermost first; the list is as
    /// it was on return.
    bool Evaluate(TZorObjList& evaluating) const;
    /// Writes value into a variable condition (listeners notified); false without a change, for
    /// an empty handle and for a combined condition.
    bool SetValue(bool value) const;
    /// Appends to variables each variable condition of the tree below this one that is not in
    /// it yet, in the order a depth-first walk meets them (the first operand before the
    /// second). path holds the combined conditions above this one, outermost first, and is as it
    /// was on return. A combined condition shared by several others is walked once; a cycle is
    /// logged with its chain and not followed; a combined condition kMaxConditionDepth deep is
    /// not entered, said once per walk. Walked with a stack of its own: the depth costs no calls.
    void CollectVariables(TZorObjList& path, TZorObjList& variables) const;
};
