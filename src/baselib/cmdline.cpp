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
    for (int i = 1; i < count; ++i)
        m_arguments.emplace_back(arguments[i]);
}

void wxCmdLineParser::SetDesc(std::span<const wxCmdLineEntryDesc> table)
{
    for (const wxCmdLineEntryDesc& entry : table) {
        if (entry.kind == eCmdLineNone)
            break;
        if (entry.kind == eCmdLineSwitch || entry.kind == eCmdLineOption || entry.kind == eCmdLineParam)
            m_desc.push_back({entry, wxString(entry.shortName)});
    }
}

int wxCmdLineParser::Parse()
{
    m_found.clear();
    m_params.clear();
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const wxString& arg = m_arguments[i];
        if (arg.size() >= 3 && arg[0] == u'-' && arg[1] == u'-')
            continue;
        if (arg.size() < 2 || arg[0] != u'-') {
            m_params.push_back(arg);
            continue;
        }
        const wxString name = arg.Mid(1);
        for (const TDesc& desc : m_desc) {
            if (desc.record.kind != eCmdLineOption && desc.record.kind != eCmdLineSwitch)
                continue;
            if (!desc.record.shortName || desc.shortName.Cmp(name) != 0)
                continue;
            if (desc.record.kind == eCmdLineSwitch) {
                m_found.emplace_back(name, wxString());
            } else if (i + 1 < m_arguments.size()) {
                // An option's value is the next argument as it stands, dash or not.
                ++i;
                m_found.emplace_back(name, m_arguments[i]);
            }
            break;
        }
    }
    return 0;
}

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

wxString wxCmdLineParser::GetParam() const
{
    return m_params.empty() ? wxString() : m_params.front();
}
