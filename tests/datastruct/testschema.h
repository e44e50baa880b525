#pragma once
// A small schema for the data model tests: one table whose fields cover every
// value type (plus the mirrored value pair and a field of an older data
// version), a second table, a project without tables and helpers that make
// objects held by handles.

#include <memory>
#include <vector>

#include "datastruct/eventhandler.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace testschema
{

constexpr int kCurrentVersion = 184;
constexpr int kTable = 3;
constexpr int kOtherTable = 4;

enum : int {
    kBool = 200,
    kInt = 201,
    kString = 202,
    kPath = 203,
    kFloat = 204,
    kUnused = 205,
    kRectList = 206,
    kSpriteList = 207,
    kPointList = 208,
    kStringList = 209,
    kIntList = 210,
    kPathList = 211,
    kFloatList = 212,
    kPoint = 213,
    kRect = 214,
    kSprite = 215,
    kLink = 216,
    kLinkList = 217,
    kTextList = 218,
    kLink2 = 219,
    kOldString = 220,  ///< exists in [23, 167): temporary block while older data is read
    kOldIntList = 221, ///< the same range
    kOtherInt = 230,   ///< belongs to the other table
    kValueInt = 328,
    kValueFloat = 805,
};

/// The table's fields in definition order.
inline std::vector<TType> Fields()
{
    return {
        TType(kBool, eValueBool, 1, -1),
        TType(kInt, eValueInt, 1, -1),
        TType(kString, eValueString, 1, -1),
        TType(kPath, eValuePath, 1, -1),
        TType(kFloat, eValueFloat, 1, -1),
        TType(kUnused, 5, 1, -1),
        TType(kRectList, eValueRectList, 1, -1),
        TType(kSpriteList, eValueSpriteList, 1, -1),
        TType(kPointList, eValuePointList, 1, -1),
        TType(kStringList, eValueStringList, 1, -1),
        TType(kIntList, eValueIntList, 1, -1),
        TType(kPathList, eValuePathList, 1, -1),
        TType(kFloatList, eValueFloatList, 1, -1),
        TType(kPoint, eValuePoint, 1, -1),
        TType(kRect, eValueRect, 1, -1),
        TType(kSprite, eValueSprite, 1, -1),
        TType(kLink, eValueLink, kOtherTable, 1, -1),
        TType(kLinkList, eValueLinkList, kOtherTable, 1, -1),
        TType(kTextList, eValueTextList, 1, -1),
        TType(kLink2, eValueLink, 1, -1),
        TType(kOldString, eValueString, 23, 167),
        TType(kOldIntList, eValueIntList, 23, 167),
        TType(kValueInt, eValueInt, 1, -1),
        TType(kValueFloat, eValueFloat, 1, -1),
    };
}

/// The two tables' type groups, defined for a pair of data versions.
struct TSchema {
    TTypeGroup group{500, kTable, 1, -1};
    TTypeGroup other{501, kOtherTable, 1, -1};

    explicit TSchema(int loadedVersion = kCurrentVersion) { Define(loadedVersion); }

    void Define(int loadedVersion)
    {
        GetLookupTable().Create(kLookupTableSize);
        GetLookupTable().ClearPresent();
        group.Reset(loadedVersion, kCurrentVersion);
        for (const TType& type : Fields())
            group.AddType(type);
        other.Reset(loadedVersion, kCurrentVersion);
        other.AddType(TType(kOtherInt, eValueInt, 1, -1));
    }
};

/// A project without tables (the schema's definition is the test's own business).
class TTestProject : public TGloamcrest
{
  public:
    explicit TTestProject(TTypeGroup* gameGroup = nullptr) : TGloamcrest(gameGroup, kCurrentVersion) {}
    void DefineTypes(int) override {}
};

/// An object whose destruction is observable.
class TProbeObject : public TGloamcrestObject
{
  public:
    TProbeObject(bool& destroyed, int number, TGloamcrest* owner, TTypeGroup* group)
        : TGloamcrestObject(number, number, kTable, owner, group), m_bDestroyed(destroyed)
    {
        m_bDestroyed = false;
    }
    ~TProbeObject() override { m_bDestroyed = true; }

  private:
    bool& m_bDestroyed;
};

/// A handle that adopts the creator's reference of a new object.
inline TZorObjRef Adopt(TGloamcrestObject* object)
{
    TZorObjRef ref(object);
    object->Release();
    return ref;
}

inline TZorObjRef MakeObject(TTypeGroup& group, int number, TGloamcrest* owner = nullptr, int table = kTable)
{
    return Adopt(new TGloamcrestObject(number, number, table, owner, &group));
}

/// A listener that records what it hears, in order, into a shared journal.
class TRecorder : public TEventHandlerInterface
{
  public:
    struct TEvent {
        int id;
        int kind;
        int fieldId;
        TGloamcrestObject* linked;
    };

    TRecorder(int id, std::vector<TEvent>& journal) : m_iId(id), m_journal(journal) {}
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override
    {
        m_journal.push_back({m_iId, kind, fieldId, linked});
    }

  private:
    int m_iId;
    std::vector<TEvent>& m_journal;
};

/// Player mode for one scope.
struct TPlayerModeScope {
    TPlayerModeScope() { SetPlayerMode(true); }
    ~TPlayerModeScope() { SetPlayerMode(false); }
};

} // namespace testschema
