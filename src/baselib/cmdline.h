#pragma once
// A small command-line parser driven by the caller's description table: it
// knows short names after one dash only, records switches, options with their
// values and plain parameters, and silently drops whatever it does not know.
// It prints no help and reports no errors; the caller decides what is missing.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "baselib/wxstring.h"

enum eCmdLineEntryType : int32_t {
    eCmdLineSwitch = 0,
    eCmdLineOption = 1,
    eCmdLineParam = 2,
    eCmdLineUsageText = 3,
    eCmdLineNone = 4,
};

/// One record of the caller's table; the texts are UTF-8 and borrowed.
struct wxCmdLineEntryDesc {
    int32_t kind = eCmdLineNone;
    const char* shortName = nullptr;
    const char* longName = nullptr;
    const char* description = nullptr;
    int32_t valueType = 0;
    int32_t flags = 0;
};

class wxCmdLineParser {
public:
    wxCmdLineParser() = default;
    /// Takes argv[1] to argv[count-1] (UTF-8) as the arguments.
    wxCmdLineParser(int count, const char* const* arguments);
    wxCmdLineParser(const wxCmdLineParser&) = default;
    wxCmdLineParser& operator=(const wxCmdLineParser&) = default;

    /// Appends argv[1] to argv[count-1] (UTF-8, null entries as empty) to the arguments.
    void SetCmdLine(int count, const char* const* arguments);
    /// Copies switch, option and parameter records up to the end record or the end of the span.
    void SetDesc(std::span<const wxCmdLineEntryDesc> table);
    /// Fills the found list and the parameters from the arguments anew; always returns 0.
    int Parse();

    /// True when the switch or option name (case-sensitive) was given.
    bool Found(const wxString& name) const;
    /// The first value of the option as a base-10 number (32-bit range, lenient); false when absent.
    bool Found(const wxString& name, long* value) const;
    /// The first value of the option as a floating-point number (lenient); false when absent.
    bool Found(const wxString& name, double* value) const;
    /// The first value of the option as text; false (value untouched) when absent.
    bool Found(const wxString& name, wxString* value) const;

    /// Number of plain parameters.
    size_t GetParamCount() const { return m_params.size(); }
    /// The first parameter, or an empty string.
    wxString GetParam() const;

private:
    struct TDesc {
        wxCmdLineEntryDesc record;
        wxString shortName;  // converted once, so lookups need no UTF-8 work
    };

    /// The first found pair with this name, or null.
    const wxString* FindValue(const wxString& name) const;

    std::vector<wxString> m_arguments;
    std::vector<TDesc> m_desc;
    std::vector<std::pair<wxString, wxString>> m_found;
    std::vector<wxString> m_params;
};
