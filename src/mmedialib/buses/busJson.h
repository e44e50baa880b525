#pragma once
// Reading description members by their kind: rapidjson asserts on a value read
// as the wrong kind, and descriptions come from outside, so a member of the
// wrong kind counts as missing. Private to the bus sources.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <utility>

#include "platform/rapidjson.h"

namespace soundengine::busjson {

/// The member or null when it is missing or not of the kind check accepts.
template <class Check>
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key, Check check)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !check(it->value))
        return nullptr;
    return &it->value;
}

inline bool IsNumber(const rapidjson::Value& v) { return v.IsNumber(); }
inline bool IsString(const rapidjson::Value& v) { return v.IsString(); }
inline bool IsArray(const rapidjson::Value& v) { return v.IsArray(); }
inline bool IsBoolKind(const rapidjson::Value& v) { return v.IsBool(); }
inline bool IsInteger(const rapidjson::Value& v) { return v.IsInt64() || v.IsUint64(); }

/// A number as a double; 0 for anything else.
inline double NumberOf(const rapidjson::Value& v)
{
    return v.IsNumber() ? v.GetDouble() : 0.0;
}

/// An integer's low 32 bits; 0 for anything else (fractions included).
inline int IntOf(const rapidjson::Value& v)
{
    if (v.IsInt64())
        return static_cast<int32_t>(static_cast<uint32_t>(v.GetInt64()));
    if (v.IsUint64())
        return static_cast<int32_t>(static_cast<uint32_t>(v.GetUint64()));
    return 0;
}

inline double Number(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* v = Member(object, key, IsNumber);
    return v ? v->GetDouble() : 0.0;
}
/// Saturated to the float range, so that a huge number is never written back as infinity.
inline float Float(const rapidjson::Value& object, const char* key)
{
    const double v = Number(object, key);
    return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}
inline int Int(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* v = Member(object, key, IsInteger);
    return v ? IntOf(*v) : 0;
}
inline bool Bool(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* v = Member(object, key, IsBoolKind);
    return v && v->GetBool();
}

/// Appends a member whose key is a literal that outlives the document.
template <class T>
void Add(rapidjson::Value& object, const char* key, T&& value, rapidjson::Value::AllocatorType& allocator)
{
    object.AddMember(rapidjson::StringRef(key), std::forward<T>(value), allocator);
}

} // namespace soundengine::busjson
