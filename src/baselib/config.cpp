#include "baselib/config.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "baselib/log.h"
#include "baselib/wxfile.h"

namespace {

constexpr char16_t kDoubledBackslash[] = u"\\\\";
constexpr char16_t kBackslash[] = u"\\";

// The value text as ASCII for the number parsers; IsNumber has already
// limited it to digits and full stops.
std::string AsciiOf(const wxString& text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text)
        ascii.push_back(static_cast<char>(c));
    return ascii;
}

// The value text's type and value, as a reader of the file sees it.
void ClassifyValue(wxConfigEntry& entry, const wxString& value)
{
    if (value.size() == 1 && (value[0] == u'0' || value[0] == u'1')) {
        entry.type = eConfigBool;
        entry.bValue = value[0] == u'1';
        return;
    }
    // Leading zeros ("007") mark text such as codes, not numbers.
    const bool leadingZero = value.size() > 1 && value[0] == u'0' && value[1] != u'.';
    if (value.IsNumber() && !leadingZero) {
        const std::string ascii = AsciiOf(value);
        const char* first = ascii.data();
        const char* last = first + ascii.size();
        if (ascii.find('.') != std::string::npos) {
            // The longest valid prefix counts ("1.2.3" is 1.2); full stops alone stay text.
            double number = 0.0;
            if (std::from_chars(first, last, number, std::chars_format::general).ec == std::errc()) {
                entry.type = eConfigDouble;
                entry.dValue = number;
                return;
            }
        } else {
            // Beyond the 32-bit range the value stays text rather than saturating.
            int32_t number = 0;
            const auto result = std::from_chars(first, last, number, 10);
            if (result.ec == std::errc() && result.ptr == last) {
                entry.type = eConfigInt;
                entry.iValue = number;
                return;
            }
        }
    }
    entry.type = eConfigString;
    entry.text = value;
    entry.text.Replace(kDoubledBackslash, kBackslash);
}

// "%g" of the C library: six significant digits, no trailing zeros, '.' as
// the point whatever the process locale (2.0 -> "2", 1.5 -> "1.5").
wxString FormatShortDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return FromUTF8(std::string_view(buffer, result.ec == std::errc() ? result.ptr - buffer : 0));
}

wxString ValueText(const wxConfigEntry& entry)
{
    switch (entry.type) {
    case eConfigString: {
        // Every backslash doubled, so any text (paths with "\\" included) reads back unchanged.
        wxString text = entry.text;
        text.Replace(kBackslash, kDoubledBackslash);
        return text;
    }
    case eConfigBool:
        return entry.bValue ? u"1" : u"0";
    case eConfigInt:
        return IntToString(entry.iValue);
    case eConfigDouble:
        return FormatShortDouble(entry.dValue);
    default:
        return wxString();
    }
}

struct TKeyParts {
    wxString section;
    wxString name;
};

// Section before the first '/', name after it (further '/' stay in the name so
// the key reads back whole); a key without '/' is a name of the empty section.
TKeyParts SplitKey(const wxString& key)
{
    const size_t slash = key.find(u'/');
    if (slash == wxString::npos)
        return {wxString(), key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

}  // namespace

wxFileConfig::wxFileConfig(const wxString& path) : m_path(path)
{
    ReadFile();
}

void wxFileConfig::ReadFile()
{
    wxTextFile file(m_path);
    if (!file.Open())
        return;
    wxString section;
    const size_t count = file.GetLineCount();
    for (size_t i = 0; i < count; ++i) {
        const wxString line = file.GetLine(i);
        if (line.size() < 3)
            continue;
        if (line.front() == u'[' && line.back() == u']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find(u'=');
        if (equals == wxString::npos)
            continue;
        wxConfigEntry entry;
        entry.key = section + u"/" + line.substr(0, equals);
        ClassifyValue(entry, line.substr(equals + 1));
        m_entries.push_back(std::move(entry));
    }
    file.Close();
}

const wxConfigEntry* wxFileConfig::FindEntry(const wxString& key) const
{
    for (const wxConfigEntry& entry : m_entries) {
        if (entry.key.Cmp(key) == 0)
            return &entry;
    }
    return nullptr;
}

wxConfigEntry& wxFileConfig::EntryForWrite(const wxString& key)
{
    for (wxConfigEntry& entry : m_entries) {
        if (entry.key.Cmp(key) == 0)
            return entry;
    }
    wxConfigEntry& entry = m_entries.emplace_back();
    entry.key = key;
    return entry;
}

bool wxFileConfig::Read(const wxString& key, int* value) const
{
    QJ_ASSERT(value);
    const wxConfigEntry* entry = FindEntry(key);
    if (!entry || entry->type != eConfigInt || !value)
        return false;
    *value = entry->iValue;
    return true;
}

bool wxFileConfig::Read(const wxString& key, double* value) const
{
    QJ_ASSERT(value);
    const wxConfigEntry* entry = FindEntry(key);
    if (!entry || entry->type != eConfigDouble || !value)
        return false;
    *value = entry->dValue;
    return true;
}

bool wxFileConfig::Read(const wxString& key, bool* value) const
{
    QJ_ASSERT(value);
    const wxConfigEntry* entry = FindEntry(key);
    if (!entry || entry->type != eConfigBool || !value)
        return false;
    *value = entry->bValue;
    return true;
}

bool wxFileConfig::Read(const wxString& key, wxString* value, const char16_t* defaultText) const
{
    QJ_ASSERT(value);
    if (!value)
        return false;
    const wxConfigEntry* entry = FindEntry(key);
    if (!entry) {
        if (defaultText)
            *value = defaultText;
        return false;
    }
    switch (entry->type) {
    case eConfigString:
        *value = entry->text;
        break;
    case eConfigBool:
        *value = entry->bValue ? u"1" : u"0";
        break;
    case eConfigInt:
        *value = IntToString(entry->iValue);
        break;
    case eConfigDouble:
        *value = DoubleToString(entry->dValue);
        break;
    default:
        break;
    }
    return true;
}

bool wxFileConfig::Write(const wxString& key, const wxString& value)
{
    wxConfigEntry& entry = EntryForWrite(key);
    entry.type = eConfigString;
    entry.text = value;
    return Flush();
}

bool wxFileConfig::Write(const wxString& key, const char16_t* value)
{
    return Write(key, value ? wxString(value) : wxString());
}

bool wxFileConfig::Write(const wxString& key, int value)
{
    wxConfigEntry& entry = EntryForWrite(key);
    entry.type = eConfigInt;
    entry.iValue = value;
    return Flush();
}

bool wxFileConfig::Write(const wxString& key, double value)
{
    wxConfigEntry& entry = EntryForWrite(key);
    entry.type = eConfigDouble;
    entry.dValue = value;
    return Flush();
}

bool wxFileConfig::Write(const wxString& key, bool value)
{
    wxConfigEntry& entry = EntryForWrite(key);
    entry.type = eConfigBool;
    entry.bValue = value;
    return Flush();
}

int wxFileConfig::GetEntryType(const wxString& key) const
{
    const wxConfigEntry* entry = FindEntry(key);
    return entry ? entry->type : eConfigNone;
}

bool wxFileConfig::Flush()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const wxConfigEntry& a, const wxConfigEntry& b) { return a.key.Cmp(b.key) < 0; });

    // Lines before the first header belong to the empty section, so its entries
    // go first: after any header they could not be read back where they were.
    std::vector<const wxConfigEntry*> order;
    order.reserve(m_entries.size());
    for (const wxConfigEntry& entry : m_entries) {
        if (SplitKey(entry.key).section.empty())
            order.push_back(&entry);
    }
    for (const wxConfigEntry& entry : m_entries) {
        if (!SplitKey(entry.key).section.empty())
            order.push_back(&entry);
    }

    // Written beside the file and moved over it only when complete, so a failed
    // write leaves the old settings as they were.
    const wxString tempPath = m_path + u".tmp";
    wxFile file;
    if (!file.Open(tempPath, "wb")) {
        LogAt(eLogError, u"couldn't write configuration file %s", DisplayPath(m_path));
        return false;
    }
    bool ok = true;
    wxString section;
    for (const wxConfigEntry* entry : order) {
        const TKeyParts parts = SplitKey(entry->key);
        if (parts.section != section) {
            section = parts.section;
            ok = ok && file.WriteLine(u"[" + section + u"]");
        }
        if (entry->type != eConfigNone)
            ok = ok && file.WriteLine(parts.name + u"=" + ValueText(*entry));
    }
    ok = ok && file.Flush();
    file.Close();
    std::error_code error;
    if (ok)
        std::filesystem::rename(ResolveSystemPath(tempPath), ResolveSystemPath(m_path), error);
    if (!ok || error) {
        std::filesystem::remove(ResolveSystemPath(tempPath), error);
        LogAt(eLogError, u"couldn't write configuration file %s", DisplayPath(m_path));
        return false;
    }
    return true;
}
