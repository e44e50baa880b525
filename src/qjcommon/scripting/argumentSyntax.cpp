/*
 * Holds the definition of one script command: the positional types, the flags and the texts that
 * document them. A definition adds each argument or flag first and its doc afterwards, because
 * docs attach to what is already there. Each flag is one TArgFlag owned by m_flags, and the
 * short-name and long-name maps point to it. TArgParser reads the types and flags to check calls,
 * while LogSyntax and WriteHtmlSyntax print them.
 */
#include "qjcommon/scripting/argumentSyntax.h"

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "qjcommon/scripting/argument.h"

namespace
{

constexpr uint32_t kFlagBuckets = 16;
// The two limits must not overlap: a name of up to 3 characters is looked up as short, a longer
// one as long.
constexpr size_t kMaxShortFlagName = 3;
constexpr size_t kMinLongFlagName = 4;

// Indexed by eArgumentType, so the order must follow the tags from A_NONE (0) to A_VARIANT (20).
// A_TABLE (21) lies past the end and gets an empty notation.
constexpr const char16_t* kTypeNotations[] = {
    u"NONE",
    u"true|false",
    u"int",
    u"float",
    u"{x=int,y=int}",
    u"{x=int,y=int,width=int,height=int}",
    u"\"string\"",
    u"\"string\" (string should contain 'zorpath:' prefix)",
    u"{x=int,y=int,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}}",
    u"\"object path\"|\"object id\"|object",
    u"{text=\"string\",sound=\"string\",language=intlang}",
    u"{int,...}",
    u"{float,...}",
    u"{{x=int,y=int},...}",
    u"{{x=int,y=int,width=int,height=int},...}",
    u"{\"string1\",\"string2\",...}",
    // A path list is written as the string list it is read as.
    u"{\"string1\",\"string2\",...}",
    u"{{x=xval1,y=yval1,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}},...}",
    u"{\"object path1\"|\"object id1\"|object1,...}",
    u"{{text=\"string\",sound=\"string\",language=intlang},...}",
    u"VARIANT",
};

// Lets definitions pass null for a text they do not have.
const char16_t* OrEmpty(const char16_t* text)
{
    return text ? text : u"";
}

} // namespace

TArgSyntax::TArgSyntax() : m_shortFlags(kFlagBuckets), m_longFlags(kFlagBuckets) {}

TArgSyntax::~TArgSyntax()
{
    Clear();
}

bool TArgSyntax::AddArgument(int type, bool mandatory)
{
    Assert(type != A_NONE, "arg != A_NONE", __FILE__, __LINE__);
    m_argumentTypes.push_back(type);
    if (mandatory) {
        // The count equals the length of the leading run of mandatory arguments, which is how the
        // parser reads it. The new type is already in the list, so the test holds only if all
        // earlier ones are mandatory. Mandatory, optional, mandatory gives 1 + 1 against 3: the
        // third is logged and stays optional, and the result is still true.
        if (m_iMandatoryCount + 1 == static_cast<int>(m_argumentTypes.size()))
            ++m_iMandatoryCount;
        else
            LogAt(eLogError, u"Can't add mandatory argument after optional argument (argument added as optional).");
    }
    return true;
}

void TArgSyntax::AddArgumentDoc(const char16_t* name, const char16_t* description)
{
    // Docs pair with arguments by index, so each one describes the first argument still without a
    // doc. With two arguments and one doc, the next doc belongs to the second; with two docs it is
    // dropped with a warning.
    if (m_argumentDocs.size() < m_argumentTypes.size())
        m_argumentDocs.emplace_back(OrEmpty(name), OrEmpty(description));
    else
        LogAt(eLogWarning, u"Can't add doc, no undocumented arguments present");
}

void TArgSyntax::AddResult(const char16_t* name, const char16_t* description)
{
    m_resultDocs.emplace_back(OrEmpty(name), OrEmpty(description));
}

void TArgSyntax::AddBoolResult(const char16_t* trueDescription, const char16_t* falseDescription)
{
    AddResult(u"true", trueDescription);
    AddResult(u"false", falseDescription);
}

void TArgSyntax::AddExample(const char16_t* description, const char16_t* code)
{
    m_examples.emplace_back(OrEmpty(description), OrEmpty(code));
}

bool TArgSyntax::AddFlag(const wxString& shortName, const wxString& longName, int type, bool mandatory)
{
    Assert(type != A_NONE, "argType != A_NONE", __FILE__, __LINE__);
    if (shortName.empty() || longName.empty()) {
        LogAt(eLogError, u"TArgSyntax::AddFlag You must specify both short and long name for the flag.");
        return false;
    }
    // "e" with "edit" passes; "edit" with "e" fails on both lengths.
    if (shortName.size() > kMaxShortFlagName || longName.size() < kMinLongFlagName) {
        LogAt(eLogError, u"TArgSyntax::AddFlag Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 "
                         u"Zeichen lang sein.");
        return false;
    }
    if (m_shortFlags.FindPtr(shortName)) {
        LogAt(eLogError, u"The flag \"%s\" already exists.", longName);
        return false;
    }
    auto flag = std::make_unique<TArgFlag>();
    flag->m_shortName = shortName;
    flag->m_longName = longName;
    flag->m_bMandatory = mandatory;
    flag->m_iType = type;
    // The order of definition is kept separately, so that WriteHtmlSyntax does not depend on the
    // order of the hash map.
    m_flagOrder.push_back(shortName);
    // The maps borrow the pointer. Moving the unique_ptr into m_flags, or growing that vector
    // later, does not move the flag itself, so both entries stay valid.
    m_shortFlags.Set(shortName, flag.get());
    m_longFlags.Set(longName, flag.get());
    m_flags.push_back(std::move(flag));
    return true;
}

void TArgSyntax::AddFlagDoc(const wxString& name, const char16_t* description, const char16_t* valueText,
                            const char16_t* defaultText)
{
    // Either name will do; its length selects the map.
    const TFlagMap& map = name.size() <= kMaxShortFlagName ? m_shortFlags : m_longFlags;
    TArgFlag* const* found = map.FindPtr(name);
    if (!found || !*found) {
        // Every definition documents the flag it has just added; another name is a slip.
        Assert(false, "flag != NULL", __FILE__, __LINE__);
        return;
    }
    TArgFlag& flag = **found;
    flag.m_displayName = wxString::Format(u"%s/%s", flag.m_shortName, flag.m_longName);
    flag.m_description = OrEmpty(description);
    flag.m_valueText = OrEmpty(valueText);
    flag.m_defaultText = OrEmpty(defaultText);
}

// Replaces a short name by its long one in place; an unknown name is left unchanged and gives
// false.
bool TArgSyntax::GetLongFlagName(wxString& name) const
{
    TArgFlag* const* found = m_shortFlags.FindPtr(name);
    if (!found)
        return false;
    name = (*found)->m_longName;
    return true;
}

bool TArgSyntax::GetShortFlagName(wxString& name) const
{
    TArgFlag* const* found = m_longFlags.FindPtr(name);
    if (!found)
        return false;
    name = (*found)->m_shortName;
    return true;
}

const TArgFlag* TArgSyntax::FindLongFlag(const wxString& longName) const
{
    TArgFlag* const* found = m_longFlags.FindPtr(longName);
    return found ? *found : nullptr;
}

void TArgSyntax::Clear()
{
    // The maps go first, since their entries point into the flags that m_flags frees.
    m_shortFlags.Clear();
    m_longFlags.Clear();
    m_flags.clear();
    m_argumentTypes.clear();
    m_iMandatoryCount = 0;
}

void TArgSyntax::LogSyntax() const
{
    LogAt(eLogInfo, u"command-syntax:");
    m_shortFlags.ForEach([](const std::u16string&, TArgFlag* flag) {
        LogAt(eLogInfo, u" Flag: %s\t%s\ttype: %s", flag->m_shortName, flag->m_longName,
              GetArgumentTypeName(flag->m_iType));
    });
    // These indexes start at 0, while the parser's messages start at 1: Arg[0] here is Argument #1
    // there.
    for (size_t i = 0; i < m_argumentTypes.size(); ++i)
        LogAt(eLogInfo, u" Arg[%d]: %s", static_cast<int>(i), GetArgumentTypeName(m_argumentTypes[i]));
}

void TArgSyntax::WriteHtmlSyntax(const wxString& commandName, wxFile& file) const
{
    wxString text = u"<pre class=\"command-syntax\">" + commandName + u"(";
    // The signature comes from the docs, so an argument without one does not appear. One mandatory
    // argument a and optional b and c give "a [, b, c]": the bracket opens before the comma at
    // index 1.
    for (size_t i = 0; i < m_argumentDocs.size(); ++i) {
        if (static_cast<int>(i) == m_iMandatoryCount)
            text += u" [";
        if (i > 0)
            text += u", ";
        text += m_argumentDocs[i].first;
    }
    // True exactly when the loop opened a bracket, so the two always pair; with all arguments
    // mandatory neither is written.
    if (m_iMandatoryCount < static_cast<int>(m_argumentDocs.size()))
        text += u"]";
    if (m_shortFlags.GetCount() > 0) {
        if (!m_argumentDocs.empty())
            text += u", ";
        // The field "flags" is what makes the parser take a table as flags, so the printed call
        // has to show it.
        text += u"{flags=1";
        for (const wxString& shortName : m_flagOrder) {
            TArgFlag* const* found = m_shortFlags.FindPtr(shortName);
            if (!found)
                continue;
            const TArgFlag& flag = **found;
            // A value text from AddFlagDoc takes precedence over the general notation of the type.
            text += u", \n    " + flag.m_longName + u" = " +
                    (flag.m_valueText.empty() ? GetTypeNotation(flag.m_iType) : flag.m_valueText);
        }
        text += u"}";
    }
    text += u")</pre>\n";
    file.WriteLine(text);
}

wxString TArgSyntax::GetTypeNotation(int tag)
{
    // Negative tags and those past the table give an empty string instead of reading outside it.
    if (tag >= 0 && tag < static_cast<int>(std::size(kTypeNotations)))
        return kTypeNotations[tag];
    return {};
}

void AddCommandDoc(const wxString& commandName, const wxString& group)
{
    (void)commandName;
    (void)group;
}
