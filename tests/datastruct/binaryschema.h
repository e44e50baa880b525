#pragma once
// A small project for the binary reader and writer tests: a game object and
// five tables (one with a field of every value kind, a Loadings table at its
// real index, a savegame-only and a project-only table), fields that belong in
// both kinds of file, one in each kind only and two of an older data version;
// plus a byte builder that makes binary project files the way the format
// describes them, without the project's own writer.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "baselib/file.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"

namespace binschema
{

constexpr int kVersion = 184;
constexpr int kOldVersion = 160;

// Table indexes and the tables' XML ids and row element ids.
constexpr int kThings = 3;
constexpr int kOthers = 4;
constexpr int kSaves = 5;
constexpr int kDatas = 6;
constexpr int kLoadings = 21;
constexpr int kThingsXml = 105, kThingRow = 148;
constexpr int kOthersXml = 106, kOtherRow = 149;
constexpr int kLoadingsXml = 107, kLoadingRow = 150;
constexpr int kSavesXml = 108, kSaveRow = 151;
constexpr int kDatasXml = 109, kDataRow = 152;

// Field ids.
enum : int {
    kBool = 600,
    kInt = 601,
    kString = 602,
    kPath = 603,
    kFloat = 604,
    kRectList = 606,
    kSpriteList = 607,
    kPointList = 608,
    kStringList = 609,
    kIntList = 610,
    kPathList = 611,
    kFloatList = 612,
    kPoint = 613,
    kRect = 614,
    kSprite = 615,
    kLink = 616,
    kLinkList = 617,
    kTextList = 618,
    kOldString = 619, ///< project data of versions [23, 167): a temporary block when such a file is read
    kDataOnly = 620,  ///< project data only
    kSaveOnly = 621,  ///< savegames only
    kOtherInt = 630,
    kLoadInt = 631,
    kLoadString = 632,
    kSaveInt = 633,
    kSaveLink = 634,
    kDataInt = 635,
    kGameInt = 640,
    kGameString = 641,
    kGameLink = 642,
    kGamePath = 643,
    kGameOld = 644, ///< older versions only, like kOldString
    kGameSave = 645,
    kGameSaveLink = 646,
};

/// A field kept in both kinds of file.
inline TType Both(int id, int type)
{
    return TType(id, type, t_DATAANDSAVEGAME, 1, -1, -1, -1);
}

/// The every-kind table's fields in definition (and value) order.
inline std::vector<TType> ThingFields()
{
    return {
        Both(kBool, eValueBool),
        Both(kInt, eValueInt),
        Both(kString, eValueString),
        Both(kPath, eValuePath),
        Both(kFloat, eValueFloat),
        Both(kRectList, eValueRectList),
        Both(kSpriteList, eValueSpriteList),
        Both(kPointList, eValuePointList),
        Both(kStringList, eValueStringList),
        Both(kIntList, eValueIntList),
        Both(kPathList, eValuePathList),
        Both(kFloatList, eValueFloatList),
        Both(kPoint, eValuePoint),
        Both(kRect, eValueRect),
        Both(kSprite, eValueSprite),
        Both(kLink, eValueLink),
        Both(kLinkList, eValueLinkList),
        Both(kTextList, eValueTextList),
        TType(kOldString, eValueString, 23, 167),
        TType(kDataOnly, eValueInt, 1, -1),
        TType(kSaveOnly, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    };
}

/// Counts update callbacks, process-wide (the callbacks are plain functions).
inline int& UpdateCalls()
{
    static int calls = 0;
    return calls;
}

inline void CountUpdate(TGloamcrestObject*)
{
    ++UpdateCalls();
}

/// The type groups, defined for a loaded version against the current one.
struct TSchema {
    TTypeGroup game{kGameXmlId, kGameTable, 1, -1};
    TTypeGroup things{kThingRow, kThings, 1, -1};
    TTypeGroup others{kOtherRow, kOthers, 1, -1};
    TTypeGroup loadings{kLoadingRow, kLoadings, 1, -1};
    TTypeGroup saves{kSaveRow, kSaves, t_SAVEGAME, -1, -1, -1, -1};
    TTypeGroup datas{kDataRow, kDatas, t_DATAGAME, 1, -1, -1, -1};
    int defineCalls = 0;
    int lastDefined = -1;

    TSchema() { Define(kVersion); }

    void Define(int loadedVersion)
    {
        ++defineCalls;
        lastDefined = loadedVersion;
        GetLookupTable().Create(kLookupTableSize);
        GetLookupTable().ClearPresent();
        game.Reset(loadedVersion, kVersion);
        game.AddType(Both(kGameInt, eValueInt));
        game.AddType(Both(kGameString, eValueString));
        game.AddType(Both(kGameLink, eValueLink));
        game.AddType(Both(kGamePath, eValuePath));
        game.AddType(TType(kGameOld, eValueInt, 23, 167));
        game.AddType(TType(kGameSave, eValueInt, t_SAVEGAME, 1, -1, -1, -1));
        game.AddType(TType(kGameSaveLink, eValueLink, t_SAVEGAME, 1, -1, -1, -1));
        things.Reset(loadedVersion, kVersion);
        for (const TType& type : ThingFields())
            things.AddType(type);
        others.Reset(loadedVersion, kVersion);
        others.AddType(Both(kOtherInt, eValueInt));
        loadings.Reset(loadedVersion, kVersion);
        loadings.AddType(Both(kLoadInt, eValueInt));
        loadings.AddType(Both(kLoadString, eValueString));
        saves.Reset(loadedVersion, kVersion);
        saves.AddType(TType(kSaveInt, eValueInt, t_SAVEGAME, 1, -1, -1, -1));
        saves.AddType(TType(kSaveLink, eValueLink, t_SAVEGAME, 1, -1, -1, -1));
        datas.Reset(loadedVersion, kVersion);
        datas.AddType(TType(kDataInt, eValueInt, 1, -1));
        for (TTypeGroup* group : {&game, &things, &others, &loadings, &saves, &datas})
            group->SetUpdateCallback(CountUpdate);
    }
};

/// The project of the schema; the schema must outlive it.
class TProject : public TGloamcrest
{
  public:
    explicit TProject(TSchema& schema) : TGloamcrest(&schema.game, kVersion), m_schema(schema)
    {
        SetTableCount(kLoadings + 1);
        AddTable(kThingsXml, kThings, u"eThings", u"Thing", u"Things", &schema.things, -1, false);
        AddTable(kOthersXml, kOthers, u"eOthers", u"Other", u"Others", &schema.others, -1, false);
        AddTable(kSavesXml, kSaves, u"eSaves", u"Save", u"Saves", &schema.saves, -1, false);
        AddTable(kDatasXml, kDatas, u"eDatas", u"Data", u"Datas", &schema.datas, -1, false);
        AddTable(kLoadingsXml, kLoadings, u"eLoadings", u"Loading", u"Loadings", &schema.loadings, -1, true);
        CreateMainObject();
    }
    /// Parent links read but never set up (the loading dispatch would) are consumed first.
    ~TProject() override { SetupParents(); }
    void DefineTypes(int dataVersion) override { m_schema.Define(dataVersion); }

    TGloamcrestObject* Game() const { return GetMainObject().GetPtr(); }
    TGloamcrestObject* Row(int table, int number) const { return FindObject(TObjId(number, table)); }
    /// A row with the given number, order, stamp and name, added as a reader adds it.
    TGloamcrestObject* AddRow(int table, int number, int order, const char* name)
    {
        TGloamcrestObject* row = GetTable(table)->AddLoadedObject(number);
        row->GetDataGroup()->SetHeader(number, order, 0, TUTF8String(name));
        GetTable(table)->RaiseNextNumber(number);
        return row;
    }

  private:
    TSchema& m_schema;
};

/// Little-endian bytes of a binary project, put together by hand.
class TBytes
{
  public:
    TBytes& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    TBytes& U16(uint16_t value) { return U8(uint8_t(value)).U8(uint8_t(value >> 8)); }
    TBytes& U32(uint32_t value) { return U16(uint16_t(value)).U16(uint16_t(value >> 16)); }
    TBytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    TBytes& F32(float value)
    {
        uint32_t raw;
        std::memcpy(&raw, &value, 4);
        return U32(raw);
    }
    /// A tree node header: id and child count.
    TBytes& Node(int id, int children) { return U16(uint16_t(id)).U16(uint16_t(children)); }
    /// A non-empty string with its zero byte, or the empty string (count 0).
    TBytes& Str(const std::string& text)
    {
        if (text.empty())
            return U32(0);
        U32(uint32_t(text.size() + 1));
        for (char c : text)
            U8(uint8_t(c));
        return U8(0);
    }
    TBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TBytes& Link(int32_t number, int32_t table, bool any, bool parent)
    {
        return I32(number).I32(table).U8(any ? 1 : 0).U8(parent ? 1 : 0);
    }

    const std::vector<uint8_t>& Get() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

  private:
    std::vector<uint8_t> m_bytes;
};

/// The zlib stream of bytes, made with zlib itself.
inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes)
{
    uLongf length = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(length);
    compress(out.data(), &length, bytes.data(), uLong(bytes.size()));
    out.resize(length);
    return out;
}

/// The inflation of a zlib stream to exactly size bytes; empty when it fails.
inline std::vector<uint8_t> Inflate(const uint8_t* data, size_t length, size_t size)
{
    std::vector<uint8_t> out(size);
    uLongf outLength = uLongf(size);
    if (uncompress(out.data(), &outLength, data, uLong(length)) != Z_OK || outLength != size)
        return {};
    return out;
}

/// A whole file: header, then the data block stored as it is or as a zlib stream.
inline std::vector<uint8_t> MakeFile(const std::vector<uint8_t>& data, bool compressed,
                                     uint32_t objectCount = 0)
{
    const std::vector<uint8_t> stored = compressed ? Deflate(data) : data;
    TBytes file;
    file.Raw({'Z', 'B', 'I', 'N'}).U32(objectCount).U32(uint32_t(data.size())).U32(uint32_t(stored.size()));
    file.Raw(stored);
    return file.Get();
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) |
           (uint32_t(bytes[offset + 2]) << 16) | (uint32_t(bytes[offset + 3]) << 24);
}

/// A progress event's text, table and flag as a test collects them.
struct TPosted {
    wxString text;
    int table;
    int flag;
};

} // namespace binschema
