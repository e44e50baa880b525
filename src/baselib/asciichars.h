#pragma once
// ASCII character tests and case mapping for the parsers: locale-free, and only for the
// characters below 128 (others pass unchanged or count as no digit).

/// A decimal digit '0'..'9'.
inline bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// The value of a hexadecimal digit, or -1.
inline int HexValue(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

/// 'A'..'Z' to 'a'..'z'; everything else unchanged.
inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
