/*
 * Tests whether a storage kind belongs in a project or savegame file and whether a version lies in
 * a range, and fills field descriptors. The constructors leave offset and block membership at
 * their defaults until a type group places the field.
 */
#include "datastruct/type.h"

#include "baselib/log.h"

bool IsKindInFile(int kind, bool savegame)
{
    if (kind == t_DATAANDSAVEGAME)
        return true;
    return savegame ? kind == t_SAVEGAME : kind == t_DATAGAME;
}

bool IsVersionInRange(int version, int versionIn, int versionOut)
{
    // The upper bound is exclusive: a range of 3 to 5 accepts versions 3 and 4, while 3 to -1
    // accepts 3 and everything later.
    return version >= versionIn && (versionOut == -1 || version < versionOut);
}

TType::TType(int fieldId, int valueType, int versionIn, int versionOut)
    : m_iFieldId(fieldId), m_iValueType(valueType), m_iVersionIn(versionIn), m_iVersionOut(versionOut)
{
}

TType::TType(int fieldId, int valueType, int linkTable, int versionIn, int versionOut)
    : m_iFieldId(fieldId), m_iLinkTable(linkTable), m_iValueType(valueType), m_iVersionIn(versionIn),
      m_iVersionOut(versionOut)
{
}

TType::TType(int fieldId, int valueType, int savegame, int versionIn, int versionOut, int savegameVersionIn,
             int savegameVersionOut)
    : m_iFieldId(fieldId), m_iValueType(valueType), m_iVersionIn(versionIn), m_iVersionOut(versionOut),
      m_iSavegameVersionIn(savegameVersionIn), m_iSavegameVersionOut(savegameVersionOut),
      m_iSavegame(savegame)
{
    // A savegame-only field is described by its savegame range alone; the values are kept as given.
    QJ_ASSERT(!(savegame == t_SAVEGAME && (versionIn > 1 || versionOut > -1)));
}
