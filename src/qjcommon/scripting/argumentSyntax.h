#pragma once
// The declared Lua interface of one script command: positional argument types
// (mandatory ones first), named flags under a short and a long name, and the
// documentation that can be dumped to the log or written as one HTML line.
// Built once at start-up by the command's syntax definition, then only read by
// the argument parser. Declaration mistakes are logged and never stop.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baselib/hashtable.h"
#include "baselib/wxstring.h"

class wxFile;

/// One named flag of a syntax.
struct TArgFlag {
    wxString m_shortName; ///< 1 to 3 characters
    wxString m_longName;  ///< 4 or more characters
    bool m_bMandatory = false;
    int m_iType = 0;        ///< eArgumentType
    wxString m_displayName; ///< "short/long", set by AddFlagDoc
    wxString m_description;
    wxString m_valueText; ///< replaces the type notation in the HTML form when not empty
    wxString m_defaultText;
};

class TArgSyntax
{
  public:
    /// Flag names map to their records in 16 fixed buckets; iteration goes bucket by bucket.
    using TFlagMap = THashTable<TArgFlag*, std::u16string>;
    using TDocPair = std::pair<wxString, wxString>;

    TArgSyntax();
    ~TArgSyntax();
    /// Not copied: each command's registry entry owns the one syntax its definition built.
    TArgSyntax(const TArgSyntax&) = delete;
    TArgSyntax& operator=(const TArgSyntax&) = delete;

    void SetDescription(const char16_t* text) { m_description = text ? text : u""; }
    void SetVersion(const wxString& version) { m_version = version; }
    /// Appends an argument type; a mandatory one after an optional one is logged and kept
    /// optional. Always true.
    bool AddArgument(int type, bool mandatory);
    /// Documents the first undocumented argument; logged and dropped when all are documented.
    void AddArgumentDoc(const char16_t* name, const char16_t* description);
    void AddResult(const char16_t* name, const char16_t* description);
    /// The two results "true" and "false" with their descriptions.
    void AddBoolResult(const char16_t* trueDescription, const char16_t* falseDescription);
    void AddExample(const char16_t* description, const char16_t* code);
    /// Adds a flag; false (logged) for an empty name, a short name over 3 or a long name under 4
    /// characters, or a short name already present. A long name already present moves to the new flag.
    bool AddFlag(const wxString& shortName, const wxString& longName, int type, bool mandatory);
    /// Documents the flag of that short (up to 3 characters) or long name; nothing for no flag.
    void AddFlagDoc(const wxString& name, const char16_t* description, const char16_t* valueText = u"",
                    const char16_t* defaultText = u"");
    /// name from short to long (true) when a flag has that short name; else false, name unchanged.
    bool GetLongFlagName(wxString& name) const;
    /// name from long to short (true) when a flag has that long name; else false, name unchanged.
    bool GetShortFlagName(wxString& name) const;
    /// Deletes the flags and argument types; the flag order and the documentation stay.
    void Clear();

    /// The dump at log level Info: the flags by short-name map order, then the argument types.
    void LogSyntax() const;
    /// One line of HTML: the call form with documented arguments and the flags table.
    void WriteHtmlSyntax(const wxString& commandName, wxFile& file) const;
    /// The HTML text of what a value of that tag looks like; "" for A_TABLE and unknown tags.
    static wxString GetTypeNotation(int tag);

    const std::vector<int>& GetArgumentTypes() const { return m_argumentTypes; }
    int GetMandatoryCount() const { return m_iMandatoryCount; }
    const TFlagMap& GetShortFlags() const { return m_shortFlags; }
    const TFlagMap& GetLongFlags() const { return m_longFlags; }
    const std::vector<wxString>& GetFlagOrder() const { return m_flagOrder; }
    const wxString& GetDescription() const { return m_description; }
    const wxString& GetVersion() const { return m_version; }
    const std::vector<TDocPair>& GetArgumentDocs() const { return m_argumentDocs; }
    const std::vector<TDocPair>& GetResultDocs() const { return m_resultDocs; }
    const std::vector<TDocPair>& GetExamples() const { return m_examples; }
    /// The flag of that long name, or null.
    const TArgFlag* FindLongFlag(const wxString& longName) const;

  private:
    std::vector<wxString> m_flagOrder;
    TFlagMap m_shortFlags;
    TFlagMap m_longFlags;
    /// Owns every record the maps point to.
    std::vector<std::unique_ptr<TArgFlag>> m_flags;
    std::vector<int> m_argumentTypes;
    int m_iMandatoryCount = 0;
    wxString m_version;
    wxString m_description;
    std::vector<TDocPair> m_argumentDocs;
    std::vector<TDocPair> m_resultDocs;
    std::vector<TDocPair> m_examples;
};

/// The documentation hook of the command registrations; records nothing in the player.
void AddCommandDoc(const wxString& commandName, const wxString& group);
