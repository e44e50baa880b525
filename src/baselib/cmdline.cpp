/*
 * Turns the command line into lists that callers query by name. SetCmdLine and SetDesc only
 * collect arguments and table records, and both append. Parse then makes one pass over the
 * arguments and sorts them into found pairs, plain parameters and problems. The Found overloads,
 * GetParam and LastArgumentIsAValue answer from what that pass left, so they have nothing to
 * report before Parse has run, while HasArgument reads the raw arguments and works without it.
 */
#include "baselib/cmdline.h"

#include "baselib/log.h"

wxCmdLineParser::wxCmdLineParser(int count, const char* const* arguments)
{
    SetCmdLine(count, arguments);
}

void wxCmdLineParser::SetCmdLine(int count, const char* const* arguments)
{
    if (!arguments)
        return;
    // Entry 0 is skipped, since by convention argv[0] is the program's own name.
    for (int i = 1; i < count; ++i)
        m_arguments.emplace_back(arguments[i]);
}

void wxCmdLineParser::SetDesc(std::span<const wxCmdLineEntryDesc> table)
{
    for (const wxCmdLineEntryDesc& entry : table) {
        if (entry.kind == eCmdLineNone)
            break;
        // Usage text records are passed over without ending the table; parameter records are kept,
        // but Parse matches names against switches and options only.
        if (entry.kind == eCmdLineSwitch || entry.kind == eCmdLineOption || entry.kind == eCmdLineParam)
            m_desc.push_back({entry, wxString(entry.shortName)});
    }
}

namespace
{

/// An optional sign and a decimal digit: what base-10 strtol reads as a number of its own.
bool LooksLikeNumber(const wxString& text)
{
    // Only the start is tested, so "-5" and "12abc" pass, while "", "-" and "x1" do not.
    size_t first = 0;
    if (first < text.size() && (text[first] == u'-' || text[first] == u'+'))
        ++first;
    return first < text.size() && text[first] >= u'0' && text[first] <= u'9';
}

} // namespace

int wxCmdLineParser::Parse()
{
    // Every result of an earlier pass goes first, so parsing again after more arguments were
    // appended does not record anything twice.
    m_found.clear();
    m_params.clear();
    m_problems.clear();
    m_lastArgumentOption.clear();
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const wxString& arg = m_arguments[i];
        if (arg.size() >= 3 && arg[0] == u'-' && arg[1] == u'-') {
            m_problems.push_back({wxCmdLineProblem::eUnknownOption, arg, arg.Mid(2), wxString()});
            continue;
        }
        // A lone "-" is a plain parameter, but "--" is too short for the test above and ends up as
        // the unknown name "-".
        if (arg.size() < 2 || arg[0] != u'-') {
            m_params.push_back(arg);
            continue;
        }
        // "-name=value" carries the value in the argument itself.
        const size_t equals = arg.find(u'=', 1);
        // For "-s=5" equals is 2, so the name is the one character "s" and the value starts at
        // index 3.
        const bool inlineValue = equals != wxString::npos;
        const wxString name = inlineValue ? arg.substr(1, equals - 1) : arg.Mid(1);
        const TDesc* match = nullptr;
        for (const TDesc& desc : m_desc) {
            if (desc.record.kind != eCmdLineOption && desc.record.kind != eCmdLineSwitch)
                continue;
            // An entry without a short name must not match the empty name that "-=x" yields.
            if (desc.record.shortName && desc.shortName.Cmp(name) == 0) {
                match = &desc;
                break;
            }
        }
        if (!match) {
            m_problems.push_back({wxCmdLineProblem::eUnknownOption, arg, name, wxString()});
            continue;
        }
        if (match->record.kind == eCmdLineSwitch) {
            m_found.emplace_back(name, wxString());
            if (inlineValue)
                m_problems.push_back({wxCmdLineProblem::eValueOfSwitch, arg, name, arg.substr(equals + 1)});
            continue;
        }
        if (!inlineValue && i + 1 >= m_arguments.size()) {
            m_problems.push_back({wxCmdLineProblem::eMissingValue, arg, name, wxString()});
            continue;
        }
        // Otherwise an option's value is the next argument as it stands, dash or not; only a
        // number option refuses a next argument that is no number, which then stays an argument
        // of its own (in "-s game.zor" the game file).
        const wxString value = inlineValue ? arg.substr(equals + 1) : m_arguments[i + 1];
        if (match->record.valueType == 1 && !LooksLikeNumber(value)) {
            m_problems.push_back({wxCmdLineProblem::eNotANumber, arg, name, value});
            continue;
        }
        // Stepping over the value keeps it from being read as an argument itself. With the
        // arguments "a -s 5", i goes from 1 to 2, and 2 + 1 equals the size, so "s" is remembered
        // as having taken the last one.
        if (!inlineValue) {
            ++i;
            if (i + 1 == m_arguments.size())
                m_lastArgumentOption = name;
        }
        m_found.emplace_back(name, value);
    }
    return 0;
}

bool wxCmdLineParser::LastArgumentIsAValue(wxString& option, wxString& value) const
{
    if (m_lastArgumentOption.empty())
        return false;
    option = m_lastArgumentOption;
    // A remembered option means Parse consumed a final argument, so the list is not empty.
    // Arguments appended since then would change what back() gives until the next Parse.
    value = m_arguments.back();
    return true;
}

// The search runs from the front, so the first of repeated options wins. The pointer refers into
// m_found and is good only until the next Parse.
const wxString* wxCmdLineParser::FindValue(const wxString& name) const
{
    for (const auto& [foundName, value] : m_found) {
        if (foundName.Cmp(name) == 0)
            return &value;
    }
    return nullptr;
}

bool wxCmdLineParser::Found(const wxString& name) const
{
    return FindValue(name) != nullptr;
}

bool wxCmdLineParser::Found(const wxString& name, long* value) const
{
    QJ_ASSERT(value);
    const wxString* text = FindValue(name);
    if (!text || !value)
        return false;
    // The conversion's outcome is not passed on: true means that the option was given.
    text->ToLong(value, 10);
    return true;
}

bool wxCmdLineParser::Found(const wxString& name, double* value) const
{
    QJ_ASSERT(value);
    const wxString* text = FindValue(name);
    if (!text || !value)
        return false;
    text->ToDouble(value);
    return true;
}

bool wxCmdLineParser::Found(const wxString& name, wxString* value) const
{
    QJ_ASSERT(value);
    const wxString* text = FindValue(name);
    if (!text || !value)
        return false;
    *value = *text;
    return true;
}

bool wxCmdLineParser::HasArgument(const wxString& text) const
{
    for (const wxString& argument : m_arguments)
        if (argument.Cmp(text) == 0)
            return true;
    return false;
}

wxString wxCmdLineParser::GetParam() const
{
    return m_params.empty() ? wxString() : m_params.front();
}
