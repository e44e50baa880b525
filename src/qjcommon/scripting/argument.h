#pragma once
// The one typed value that crosses between the engine and its scripts: a tag
// and a payload. Scalars live inside the value; texts, sprites, objects and the
// lists each live in one heap object the value owns. Getters never convert;
// the few conversions are explicit and leave the value alone when they fail.
// Command syntaxes use the same tags, plus two that only a syntax holds.

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"

class TGloamcrestObject;
class TZorObjList;
class TZorObjRef;

enum eArgumentType : int {
    A_NONE = 0,
    A_BOOL = 1,
    A_INT = 2,
    A_FLOAT = 3,
    A_POINT = 4,
    A_RECT = 5,
    A_STRING = 6,
    A_PATH = 7,
    A_SPRITE = 8,
    A_OBJECT = 9,
    A_TEXT = 10,
    A_INTLIST = 11,
    A_FLOATLIST = 12,
    A_POINTLIST = 13,
    A_RECTLIST = 14,
    A_STRINGLIST = 15,
    A_PATHLIST = 16,
    A_SPRITELIST = 17,
    A_OBJECTLIST = 18,
    A_TEXTLIST = 19,
    /// Syntax only: the kind is taken from the Lua value.
    A_VARIANT = 20,
    /// Syntax only: any Lua table, read by the command itself.
    A_TABLE = 21,
};

/// The short name of a tag as messages and syntax dumps print it ("int", "zorobject", ...);
/// "table" for A_TABLE, "" for numbers outside the tags.
const char16_t* GetArgumentTypeName(int tag);

class TArgument
{
  public:
    TArgument() = default;
    ~TArgument() { Clear(); }
    /// Values are copied only through CopyTo, which says how deep; moving hands the payload over.
    TArgument(const TArgument&) = delete;
    TArgument& operator=(const TArgument&) = delete;
    TArgument(TArgument&& other) noexcept;
    TArgument& operator=(TArgument&& other) noexcept;

    int GetType() const { return m_iType; }
    /// Frees the payload; A_NONE afterwards.
    void Clear();
    /// Tags 1 to 19 with an empty payload (no heap object for 6 to 19); any other tag is asserted
    /// and leaves A_NONE.
    void SetType(int tag);

    void SetBool(bool value);
    void SetInt(int32_t value);
    void SetFloat(double value);
    void SetPoint(const wxPoint& value);
    void SetRect(const wxRect& value);
    void SetString(const wxString& value);
    /// Stored without a leading "zorpath:" (exact, case-sensitive).
    void SetPath(const wxString& value);
    void SetSprite(const TSprite& value);
    /// A counted reference; an empty handle or null gives the empty reference.
    void SetObject(const TZorObjRef& value);
    void SetObject(TGloamcrestObject* value);
    void SetText(const TTextEntry& value);
    // The list setters assign into a list of the same tag, else make a new one.
    void SetIntList(const std::vector<int32_t>& value);
    void SetFloatList(const std::vector<float>& value);
    void SetPointList(const std::vector<wxPoint>& value);
    void SetRectList(const std::vector<wxRect>& value);
    void SetStringList(const std::vector<TUTF8String>& value);
    /// The strings as they are: no prefix is removed.
    void SetPathList(const std::vector<TUTF8String>& value);
    void SetSpriteList(const std::vector<TSprite>& value);
    void SetObjectList(const TZorObjList& value);
    void SetTextList(const std::vector<TTextEntry>& value);

    // The appenders turn any other value into an empty list of their tag first.
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddPoint(const wxPoint& value);
    void AddRect(const wxRect& value);
    void AddString(const wxString& value);
    /// Without a leading "zorpath:".
    void AddPath(const wxString& value);
    void AddSprite(const TSprite& value);
    /// An empty handle appends nothing and is asserted.
    void AddObject(const TZorObjRef& value);

    // Getters: another tag, or a tag without payload, gives the default.
    bool GetBool() const;                 ///< false
    int32_t GetInt() const;               ///< 0
    float GetFloat() const;               ///< 0; the double narrowed
    double GetDouble() const;             ///< 0.0; the double as stored
    wxPoint GetPoint() const;             ///< (-1, -1)
    wxRect GetRect() const;               ///< all zero
    const wxString& GetString() const;    ///< empty
    const wxString& GetPath() const;      ///< empty
    const TSprite& GetSprite() const;     ///< default sprite
    TZorObjRef GetObject() const;         ///< empty reference
    const TTextEntry& GetText() const;    ///< empty strings, language -1
    const std::vector<int32_t>& GetIntList() const;
    const std::vector<float>& GetFloatList() const;
    const std::vector<wxPoint>& GetPointList() const;
    const std::vector<wxRect>& GetRectList() const;
    const std::vector<TUTF8String>& GetStringList() const;
    const std::vector<TUTF8String>& GetPathList() const;
    const std::vector<TSprite>& GetSpriteList() const;
    const TZorObjList& GetObjectList() const;
    const std::vector<TTextEntry>& GetTextList() const;

    // Conversions in place: false (value unchanged) for a tag they do not take.
    /// A_FLOAT to A_INT, truncated toward zero.
    bool ConvertFloatToInt();
    /// A_FLOATLIST (or A_NONE) to A_INTLIST, each element truncated toward zero.
    bool ConvertFloatListToIntList();
    /// A_STRING (or A_NONE) to A_OBJECT: "(-2,-2)" is the any-object, other texts are object paths
    /// (a path that names nothing is logged and gives false).
    bool ConvertStringToObject();
    /// A_STRINGLIST (or A_NONE) to A_OBJECTLIST; false at the first element that names nothing.
    bool ConvertStringListToObjectList();

    /// A deep copy into target (object references counted).
    void CopyTo(TArgument& target) const;
    /// Pushes the value as one Lua value on L (null: the process-wide state); A_NONE pushes nil.
    void PushLua(lua_State* L = nullptr) const;

  private:
    template <int Tag> auto* Payload() const;
    template <int Tag, class T> void SetSingle(const T& value);
    template <int Tag, class T> void SetList(const T& value);
    template <int Tag> auto& ListFor();

    int m_iType = A_NONE;
    bool m_bValue = false;
    int32_t m_iValue = 0;
    double m_dValue = 0.0;
    wxPoint m_point;
    wxRect m_rect;
    /// The heap object of tags 6 to 19, of the type the tag names; may be null.
    void* m_pData = nullptr;
};
