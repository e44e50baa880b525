#pragma once
// The engine's own printf-style formatting on UTF-16 text, with type-safe
// arguments instead of C varargs. The conversion rules (truncating %f, padding
// always in front, unsupported conversions print nothing) are the engine's own
// and are relied on by saved data, so they differ from the C library on purpose.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "baselib/wxstring.h"

/// One argument of a format call. Integers keep their bit pattern; a conversion
/// that asks for another kind than was passed reads the bits it finds.
class TFormatArg {
public:
    enum eKind : uint8_t { eInt, eDouble, eString, eOther };

    TFormatArg(int v) : m_eKind(eInt), m_bits(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
    TFormatArg(unsigned v) : m_eKind(eInt), m_bits(v) {}
    TFormatArg(long v) : m_eKind(eInt), m_bits(static_cast<uint64_t>(v)) {}
    TFormatArg(unsigned long v) : m_eKind(eInt), m_bits(v) {}
    TFormatArg(long long v) : m_eKind(eInt), m_bits(static_cast<uint64_t>(v)) {}
    TFormatArg(unsigned long long v) : m_eKind(eInt), m_bits(v) {}
    TFormatArg(short v) : TFormatArg(static_cast<int>(v)) {}
    TFormatArg(unsigned short v) : TFormatArg(static_cast<unsigned>(v)) {}
    TFormatArg(char v) : TFormatArg(static_cast<int>(v)) {}
    TFormatArg(signed char v) : TFormatArg(static_cast<int>(v)) {}
    TFormatArg(unsigned char v) : TFormatArg(static_cast<unsigned>(v)) {}
    TFormatArg(char16_t v) : TFormatArg(static_cast<unsigned>(v)) {}
    TFormatArg(bool v) : TFormatArg(static_cast<int>(v)) {}
    TFormatArg(double v);
    TFormatArg(float v) : TFormatArg(static_cast<double>(v)) {}
    TFormatArg(const char16_t* s) : m_eKind(eString), m_pText(s) {}
    TFormatArg(const wxString& s) : m_eKind(eString), m_pText(s.c_str()) {}
    TFormatArg(const std::u16string& s) : m_eKind(eString), m_pText(s.c_str()) {}
    /// Narrow text is UTF-8: "%s" prints the same characters as for wide text.
    TFormatArg(const char* s) : m_eKind(eString), m_bUtf8(true), m_pUtf8(s) {}
    TFormatArg(const char8_t* s) : TFormatArg(reinterpret_cast<const char*>(s)) {}
    TFormatArg(const std::string& s) : TFormatArg(s.c_str()) {}
    template <class E>
        requires std::is_enum_v<E>
    TFormatArg(E e) : TFormatArg(static_cast<long long>(e)) {}
    /// Any other pointer: its address as an integer.
    TFormatArg(const void* p) : m_eKind(eInt), m_bits(reinterpret_cast<uintptr_t>(p)) {}

    eKind Kind() const { return m_eKind; }
    uint64_t Bits() const { return m_bits; }
    /// The wide text; null for narrow text (Utf8) and for a null pointer.
    const char16_t* Text() const { return m_pText; }
    /// The narrow text when the argument is one (null for a null pointer).
    const char* Utf8() const { return m_pUtf8; }
    bool IsUtf8() const { return m_bUtf8; }

private:
    eKind m_eKind;
    bool m_bUtf8 = false;
    uint64_t m_bits = 0;
    const char16_t* m_pText = nullptr;
    const char* m_pUtf8 = nullptr;
};

using TFormatArgs = std::span<const TFormatArg>;

/// Appends the formatted text to str; returns the new length in units.
size_t FormatAppendV(wxString& str, const char16_t* format, TFormatArgs args);
/// Writes at most capacity-1 units and a NUL (nothing when capacity is 0);
/// returns the units of text written.
int FormatBufferV(char16_t* buffer, size_t capacity, const char16_t* format, TFormatArgs args);

template <class... Args>
size_t FormatAppend(wxString& str, const char16_t* format, const Args&... args)
{
    const std::array<TFormatArg, sizeof...(Args)> list{TFormatArg(args)...};
    return FormatAppendV(str, format, list);
}

template <class... Args>
int FormatBuffer(char16_t* buffer, size_t capacity, const char16_t* format, const Args&... args)
{
    const std::array<TFormatArg, sizeof...(Args)> list{TFormatArg(args)...};
    return FormatBufferV(buffer, capacity, format, list);
}

template <class... Args>
wxString wxString::Format(const char16_t* format, const Args&... args)
{
    wxString out;
    FormatAppend(out, format, args...);
    return out;
}

wxString FormatInt(const char16_t* format, int value);
wxString FormatFloat(const char16_t* format, float value);
/// The value whole, without a detour through float.
wxString FormatDouble(const char16_t* format, double value);
/// "%lld" of the value.
wxString Int64ToString(int64_t value);
/// Plain "%d".
wxString IntToString(int value);
/// Appends the "%d" text of value to text and returns text.
wxString& AppendInt(wxString& text, int value);
/// A new wide string of NUL-terminated UTF-8 text; null or empty text gives an empty string.
wxString Utf8ToWString(const char* text);
/// Fixed notation with six digits, classic locale: 1.5 gives "1.500000".
wxString DoubleToString(double value);
