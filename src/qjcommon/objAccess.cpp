#include "qjcommon/objAccess.h"

#include <algorithm>
#include <array>
#include <string>

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace
{

TGloamcrest* g_pProject = nullptr;

/// The id every any-link points to, as the id texts show it.
constexpr TObjId kAnyObjectId(-2, -2);

/// Eight texts used in turn, so that several can appear in one log line.
template <class Text> class TTextRing
{
  public:
    Text& Next() { return m_texts[m_uNext++ % m_texts.size()]; }

  private:
    std::array<Text, 8> m_texts;
    unsigned m_uNext = 0;
};

/// text = "(table,number)" of id.
const wxString& FormatId(wxString& text, const TObjId& id)
{
    text = wxString::Format(u"(%d,%d)", id.GetTable(), id.GetNumber());
    return text;
}

/// One %d of scanf: blanks, an optional sign and digits (wrapping modulo 2^32); false without digits.
bool ScanInt(const wxString& text, size_t& pos, int& out)
{
    size_t p = pos;
    while (p < text.size() && (text[p] == u' ' || (text[p] >= u'\t' && text[p] <= u'\r')))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-'))
        negative = text[p++] == u'-';
    const size_t digits = p;
    uint32_t value = 0;
    for (; p < text.size() && text[p] >= u'0' && text[p] <= u'9'; ++p)
        value = value * 10u + static_cast<uint32_t>(text[p] - u'0');
    if (p == digits)
        return false;
    out = static_cast<int32_t>(negative ? 0u - value : value);
    pos = p;
    return true;
}

/// The id of a tuple text "(table,number)" as the format "(%d,%d)" reads it: values that cannot
/// be read stay -1.
TObjId ParseIdTuple(const wxString& text)
{
    int table = -1;
    int number = -1;
    size_t pos = 1;
    if (ScanInt(text, pos, table) && pos < text.size() && text[pos] == u',') {
        ++pos;
        ScanInt(text, pos, number);
    }
    return TObjId(number, table);
}

/// The field id that a path step's name stands for in table: the table's singular name plus
/// the name when that is one of the table's fields, else the name alone (-1 when unknown).
int FindStepField(const TTypeGroup& group, int table, const wxString& name)
{
    // Field names are plain ASCII: each unit's low byte.
    std::string ascii;
    for (char16_t unit : name)
        ascii += static_cast<char>(unit & 0xFF);
    const std::string prefixed = std::string(g_pProject->GetTableSingularName(table, false).c_str()) + ascii;
    const int id = GetXMLId(prefixed.c_str());
    if (id >= 0 && group.FindType(id))
        return id;
    return GetXMLId(ascii.c_str());
}

constexpr const char16_t* kTableIndexMissing =
    u"Table is missing \"index\". You must give an object-name or a number in square-brackets.";
constexpr const char16_t* kFieldIndexMissing =
    u"Field is missing \"index\". You must give an object-name or a number in square-brackets.";

/// The object name in brackets right after a step's name (it ends at the first "]" and may hold
/// "." and "["), and the position of that "]". False, logged, when no "[" is at open (with
/// missingIndex) or no "]" follows.
bool ReadIndexName(const wxString& text, size_t open, const char16_t* missingIndex, wxString& name,
                   size_t& close)
{
    if (open >= text.size() || text[open] != u'[') {
        LogAt(eLogError, missingIndex);
        return false;
    }
    close = text.find(u']', open);
    if (close == wxString::npos) {
        LogAt(eLogError, u"Missing closing bracket.");
        return false;
    }
    name = text.substr(open + 1, close - open - 1);
    return true;
}

} // namespace

void SetObjectPathProject(TGloamcrest* project)
{
    g_pProject = project;
}

bool ResolveObjectPath(const wxString& text, TZorObjRef& out, bool log)
{
    if (text.empty())
        return false;
    if (!g_pProject) {
        QJ_ASSERT(g_pProject);
        out.Clear();
        return false;
    }
    bool found = false;
    if (text.front() == u'(' && text.back() == u')') {
        const TObjId id = ParseIdTuple(text);
        if (id.IsEmpty())
            return true;
        if (id.GetTable() == kGameTable) {
            out = g_pProject->GetMainObject();
            return true;
        }
        found = g_pProject->GetObject(id, out, log);
    } else {
        found = ResolvePathTable(text, out, log);
    }
    if (!found)
        out.Clear();
    return found;
}

bool ResolvePathTable(const wxString& text, TZorObjRef& out, bool log)
{
    if (!g_pProject) {
        QJ_ASSERT(g_pProject);
        return false;
    }
    const size_t nameEnd = std::min(text.find_first_of(u"[."), text.size());
    const wxString tableName = text.substr(0, nameEnd);
    const int table = g_pProject->GetTableIdByPluralName(tableName, true);
    const bool indexed = nameEnd < text.size() && text[nameEnd] == u'[';
    if (table == kTableIdInvalid) {
        LogAt(eLogError, u"Path must start with a valid table-name.");
        return false;
    }
    if (table == kTableIdGame) {
        if (indexed) {
            LogAt(eLogError, u"Table \"Game\" must not be indexed. There is only one game-object.");
            return false;
        }
        out = g_pProject->GetMainObject();
        return ResolvePathFields(text.substr(nameEnd), out, log);
    }
    size_t close = 0;
    wxString objectName;
    if (!ReadIndexName(text, nameEnd, kTableIndexMissing, objectName, close))
        return false;
    if (!g_pProject->FindObjectByName(objectName, table, out)) {
        if (log)
            LogAt(eLogWarning, u"Can't find object \"%s\" in table \"%s\".", objectName, tableName);
        return false;
    }
    return ResolvePathFields(text.substr(close + 1), out, log);
}

bool ResolvePathFields(const wxString& text, TZorObjRef& object, bool log)
{
    if (!g_pProject) {
        QJ_ASSERT(g_pProject);
        return false;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != u'.') {
            LogAt(eLogError, u"Expecting '.' before next field-name in path.");
            return false;
        }
        ++pos;
        const size_t nameEnd = std::min(text.find_first_of(u"[.", pos), text.size());
        wxString fieldName = text.substr(pos, nameEnd - pos);
        if (fieldName.size() >= 2 && fieldName[0] == u'Q' && fieldName[1] >= u'A' && fieldName[1] <= u'Z')
            fieldName.erase(0, 1);
        const bool indexed = nameEnd < text.size() && text[nameEnd] == u'[';

        // The empty object has the empty id, whose table byte is the game's.
        const int table = object.GetId().GetTable();
        const TTypeGroup* group = GetTableTypeGroup(table);
        const int field = group ? FindStepField(*group, table, fieldName) : -1;
        const TType* type = field >= 0 ? group->FindType(field) : nullptr;
        if (!type) {
            LogAt(eLogError, u"Unknown data-field \"%s\".", fieldName);
            return false;
        }
        if (type->GetValueType() == eValueLink) {
            if (indexed) {
                LogAt(eLogError, u"Field \"%s\" must not be indexed.", fieldName);
                return false;
            }
            object = object.GetLink(field);
            pos = nameEnd;
        } else if (type->GetValueType() == eValueLinkList) {
            size_t close = 0;
            wxString objectName;
            if (!ReadIndexName(text, nameEnd, kFieldIndexMissing, objectName, close))
                return false;
            TZorObjRef target;
            if (!object.GetLinkByName(objectName, field, target)) {
                if (log)
                    LogAt(eLogWarning, u"Can't find object \"%s\" in field \"%s\".", objectName, fieldName);
                return false;
            }
            object = std::move(target);
            pos = close + 1;
        } else {
            LogAt(eLogError, u"Field \"%s\" is not a link-field.", fieldName);
            return false;
        }
    }
    return true;
}

const wxString& ObjectIdText(const TObjId& id)
{
    static TTextRing<wxString> ring;
    return FormatId(ring.Next(), id);
}

const wxString& ObjectRefText(const TZorObjRef& ref)
{
    static TTextRing<wxString> ring;
    return FormatId(ring.Next(), ref.IsAnyObject() ? kAnyObjectId : ref.GetId());
}

const wxString& ObjectText(const TGloamcrestObject* object)
{
    static TTextRing<wxString> ring;
    const TObjId id = !object ? TObjId() : object->IsAnyObject() ? kAnyObjectId : object->GetId();
    return FormatId(ring.Next(), id);
}

const char* ObjectRefToString(const TObjId& id)
{
    static TTextRing<std::string> ring;
    std::string& text = ring.Next();
    wxString wide;
    text = ToUTF8(FormatId(wide, id));
    return text.c_str();
}
