#pragma once
// Typed settings in an INI-style text file: the whole file is read when the
// store is built, values are read and written by full key ("Section/Name"),
// and every write rewrites the whole file, sorted by key and grouped into
// sections. The type of each value is inferred from its text on reading.

#include <cstdint>
#include <vector>

#include "baselib/wxstring.h"

enum eConfigType : int32_t {
    eConfigNone = 0,
    eConfigString = 1,
    eConfigBool = 2,
    eConfigInt = 3,
    eConfigDouble = 4,
};

/// One setting; only the value member that matches the type is meaningful.
struct wxConfigEntry {
    int32_t type = eConfigNone;
    wxString key;
    bool bValue = false;
    int32_t iValue = 0;
    double dValue = 0.0;
    wxString text;
};

class wxFileConfig {
public:
    /// Reads the file at path; a missing, empty or unreadable file gives an empty store.
    explicit wxFileConfig(const wxString& path);

    /// The first entry with the key when it is an integer; false (value untouched) otherwise.
    bool Read(const wxString& key, int* value) const;
    /// The first entry with the key when it is a floating-point number.
    bool Read(const wxString& key, double* value) const;
    /// The first entry with the key when it is a boolean.
    bool Read(const wxString& key, bool* value) const;
    /// The first entry with the key as text, whatever its type (numbers as
    /// IntToString/DoubleToString); without one, value gets the default when given, and false.
    bool Read(const wxString& key, wxString* value, const char16_t* defaultText = nullptr) const;

    /// Makes the first entry with the key (or a new one) a string, then rewrites the
    /// file; returns whether the file was written.
    bool Write(const wxString& key, const wxString& value);
    /// The same; null writes an empty string.
    bool Write(const wxString& key, const char16_t* value);
    /// The same for an integer.
    bool Write(const wxString& key, int value);
    /// The same for a floating-point number (written with six significant digits).
    bool Write(const wxString& key, double value);
    /// The same for a boolean (written as 1 or 0).
    bool Write(const wxString& key, bool value);
    /// Narrow text would silently become a boolean; pass a wxString.
    bool Write(const wxString& key, const char* value) = delete;

    /// Sorts the entries by key and rewrites the file; false (logged) when it could not be written.
    bool Flush();

    /// Type of the first entry with the key, eConfigNone when there is none.
    int GetEntryType(const wxString& key) const;
    /// All entries in their current order (file order until the first write sorts them).
    const std::vector<wxConfigEntry>& GetEntries() const { return m_entries; }

private:
    const wxConfigEntry* FindEntry(const wxString& key) const;
    /// The first entry with the key, appended when there is none.
    wxConfigEntry& EntryForWrite(const wxString& key);
    void ReadFile();

    std::vector<wxConfigEntry> m_entries;
    wxString m_path;
};
