#pragma once
// A small project with tables for the data model tests: the test schema's two
// tables at indexes 3 and 4, two empty tables, a savegame-only table of active
// rows whose saved-object link points into table 3, and a game object with two
// fields. The schema outlives the project (declare it first in a fixture).

#include <memory>

#include "datastruct/gloamcrest.h"
#include "datastruct/table.h"
#include "testschema.h"

namespace testschema
{

constexpr int kTableCount = 5;
constexpr int kEmptyTable0 = 0;
constexpr int kEmptyTable1 = 1;
constexpr int kActiveTable = 2;

enum : int {
    kGameInt = 240,    ///< the game object's field
    kSavedObject = 241, ///< the active table's saved-object link (into table 3)
    kActiveInt = 242,  ///< an int of the active table
    kGameLink = 243,   ///< the game object's link field
};

/// The test schema plus the game object's group and three more tables' groups.
struct TProjectSchema : TSchema {
    TTypeGroup game{kGameXmlId, kGameTable, 1, -1};
    TTypeGroup empty0{600, kEmptyTable0, 1, -1};
    TTypeGroup empty1{601, kEmptyTable1, 1, -1};
    TTypeGroup active{602, kActiveTable, t_SAVEGAME, -1, -1, 1, -1};

    explicit TProjectSchema(int loadedVersion = kCurrentVersion) { DefineAll(loadedVersion); }

    void DefineAll(int loadedVersion)
    {
        Define(loadedVersion);
        game.Reset(loadedVersion, kCurrentVersion);
        game.AddType(TType(kGameInt, eValueInt, 1, -1));
        game.AddType(TType(kGameLink, eValueLink, 1, -1));
        empty0.Reset(loadedVersion, kCurrentVersion);
        empty1.Reset(loadedVersion, kCurrentVersion);
        active.Reset(loadedVersion, kCurrentVersion);
        active.AddType(TType(kSavedObject, eValueLink, kTable, 1, -1));
        active.AddType(TType(kActiveInt, eValueInt, 1, -1));
    }
};

/// A project registered the way a game schema registers itself.
class TTableProject : public TGloamcrest
{
  public:
    explicit TTableProject(TProjectSchema& schema) : TGloamcrest(&schema.game, kCurrentVersion), m_schema(schema)
    {
        SetTableCount(kTableCount);
        AddTable(600, kEmptyTable0, u"eZeros", u"Zero", u"Zeros", &schema.empty0, -1, false);
        AddTable(601, kEmptyTable1, u"eOnes", u"One", u"Ones", &schema.empty1, -1, false);
        AddTable(602, kActiveTable, u"eActives", u"Active", u"Actives", &schema.active, kSavedObject, false);
        AddTable(schema.group.GetXmlId(), kTable, u"eItems", u"Item", u"Items", &schema.group, -1, false);
        AddTable(schema.other.GetXmlId(), kOtherTable, u"eOthers", u"Other", u"Others", &schema.other, -1, true);
        CheckTables();
        CreateMainObject();
    }

    void DefineTypes(int dataVersion) override { m_schema.DefineAll(dataVersion); }

    TTable& Table(int index) { return *GetTable(index); }

  private:
    TProjectSchema& m_schema;
};

} // namespace testschema
