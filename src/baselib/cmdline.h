#pragma once
// A small command-line parser driven by the caller's description table: it
// knows short names after one dash only, records switches, options with their
// values (the next argument, or the text after "=" in "-name=value") and plain
// parameters. It prints nothing: what it could not take (an unknown option, an
// option without its value, a number option given no number, a switch given a
// value) it keeps as problems for the caller to report.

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

/// An argument the parser could not take as it stands.
struct wxCmdLineProblem {
    enum eKind {
        eUnknownOption, ///< no entry has the name (also every "--name"); the argument is dropped
        eMissingValue,  ///< an option given last, without a value; dropped
        eNotANumber,    ///< a number option whose value is no number: the option is dropped, and a
                        ///< separate next argument is left to be read as an argument of its own
        eValueOfSwitch, ///< "-switch=value": the switch counts, the value is dropped
    };
    eKind kind = eUnknownOption;
    wxString argument; ///< the argument as given
    wxString name;     ///< the option's short name (without the dash)
    wxString value;    ///< the refused value, if any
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
    /// Fills the found list, the parameters and the problems from the arguments anew; always
    /// returns 0.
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
    /// Every plain parameter, in the order of the command line.
    const std::vector<wxString>& GetParams() const { return m_params; }
    /// What the last parse could not take, in the order of the command line.
    const std::vector<wxCmdLineProblem>& GetProblems() const { return m_problems; }
    /// True when an option took the last argument as its value (given apart, not after "="); then
    /// option is its short name and value that argument. A forgotten value makes the game file
    /// an option's value.
    bool LastArgumentIsAValue(wxString& option, wxString& value) const;
    /// True when some argument is exactly text (also one the parse dropped, such as "--help").
    bool HasArgument(const wxString& text) const;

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
    std::vector<wxCmdLineProblem> m_problems;
    wxString m_lastArgumentOption;
};
