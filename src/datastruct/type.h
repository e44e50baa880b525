#pragma once
// One field descriptor of a table schema: the field's XML name id, its value
// type, the link table of a link field, the data versions (project and
// savegame) in which it exists and where its value lives in an object's
// blocks. Offsets and block membership are set by TTypeGroup::AddType.

#include <cstdint>

/// The value type codes of fields; -1 stands for a missing field. Code 5 has no
/// enumerator: it takes no storage and every value operation ignores it.
enum TDataType : int {
    eValueBool = 0,
    eValueInt = 1,
    eValueString = 2,
    eValuePath = 3,
    eValueFloat = 4,
    eValueRectList = 6,
    eValueSpriteList = 7,
    eValuePointList = 8,
    eValueStringList = 9,
    eValueIntList = 10,
    eValuePathList = 11,
    eValueFloatList = 12,
    eValuePoint = 13,
    eValueRect = 14,
    eValueSprite = 15,
    eValueLink = 16,
    eValueLinkList = 17,
    eValueTextList = 18,
};

/// Highest value type code.
constexpr int kValueTypeMax = 18;

/// Storage kinds of fields and tables.
enum TStorageKind : int {
    t_DATAGAME = 0,
    t_SAVEGAME = 1,
    t_DATAANDSAVEGAME = 2,
};

/// The link table of a field that names none.
constexpr int kNoLinkTable = -2;

/// True when the kind belongs to a file of the given sort (savegame or project data).
bool IsKindInFile(int kind, bool savegame);
/// v >= in and (out == -1 or v < out).
bool IsVersionInRange(int version, int versionIn, int versionOut);

class TType
{
  public:
    /// Project data field, savegame range unbounded.
    TType(int fieldId, int valueType, int versionIn, int versionOut);
    /// The same with the table a link field points into.
    TType(int fieldId, int valueType, int linkTable, int versionIn, int versionOut);
    /// A field of the given storage kind; a savegame-only field must not carry a project range.
    TType(int fieldId, int valueType, int savegame, int versionIn, int versionOut, int savegameVersionIn,
          int savegameVersionOut);

    int GetFieldId() const { return m_iFieldId; }
    int GetValueType() const { return m_iValueType; }
    int GetLinkTable() const { return m_iLinkTable; }
    int GetVersionIn() const { return m_iVersionIn; }
    int GetVersionOut() const { return m_iVersionOut; }
    int GetSavegameVersionIn() const { return m_iSavegameVersionIn; }
    int GetSavegameVersionOut() const { return m_iSavegameVersionOut; }
    int GetSavegame() const { return m_iSavegame; }
    /// Byte offset in the data or temporary block; -1 when the field has no storage.
    int GetOffset() const { return m_iOffset; }
    bool IsInTempData() const { return m_bInTempData; }
    bool IsInLoadedVersion() const { return m_bInLoadedVersion; }
    /// The field's kind matches the savegame flag.
    bool IsInKind(bool savegame) const { return IsKindInFile(m_iSavegame, savegame); }

    /// Equal field ids and value types.
    bool operator==(const TType& other) const
    {
        return m_iFieldId == other.m_iFieldId && m_iValueType == other.m_iValueType;
    }

  private:
    friend class TTypeGroup;

    int m_iFieldId;
    int m_iLinkTable = kNoLinkTable;
    int m_iValueType;
    int m_iVersionIn;
    int m_iVersionOut;
    int m_iSavegameVersionIn = -1;
    int m_iSavegameVersionOut = -1;
    int m_iSavegame = t_DATAGAME;
    int m_iOffset = -1;
    bool m_bInTempData = false;
    bool m_bInLoadedVersion = false;
};
