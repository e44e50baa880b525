// The names of the scripts' event handlers: registration of the main-loop handlers and the
// text that keeps every registry in a savegame. Names are only stored and looked up as Lua
// globals; a name holding a separator does not survive a save. Main thread.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace {

// Puts a comma between entries and none before the first, so the names a and b give "a,b" and an
// empty list gives empty text. The piece callable turns one element into wxString, which lets
// lists of different element types share the loop.
template <class TList, class TPiece> wxString Joined(const TList& list, TPiece piece)
{
    wxString text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += u",";
        text += piece(list[i]);
    }
    return text;
}

} // namespace

// The search compares UTF-8 text because that is the form the queue stores; a new name goes to the
// end, so the list keeps registration order.
bool TGameControl::RegisterMainLoopHandler(const wxString& name)
{
    std::vector<std::string>& handlers = GetUpdateQueues().m_mainLoopHandlers;
    const std::string utf8 = name.ToUTF8();
    if (std::find(handlers.begin(), handlers.end(), utf8) != handlers.end())
        return false;
    handlers.push_back(utf8);
    return true;
}

bool TGameControl::UnregisterMainLoopHandler(const wxString& name)
{
    std::vector<std::string>& handlers = GetUpdateQueues().m_mainLoopHandlers;
    const auto found = std::find(handlers.begin(), handlers.end(), name.ToUTF8());
    if (found == handlers.end())
        return false;
    handlers.erase(found);
    return true;
}

// Builds one text with three levels of separators: semicolons between sections, a colon between
// kind and content, commas between names. A main-loop handler tick and a key handler onKey appear
// as "mainLoop:tick" and "keyEvent:onKey". ReadEventHandlers splits at the same characters and
// compares the same kind words, so both methods must change together.
void TGameControl::WriteEventHandlers()
{
    if (!m_pGame)
        return;
    const auto utf8 = [](const std::string& name) { return FromUTF8(name); };
    const auto wide = [](const wxString& name) { return name; };
    const auto mouse = [](const TMouseEventHandler& handler) {
        // Bars join the name and its codes inside one comma-separated entry: a handler click with
        // the codes 1 and 2 becomes "click|1|2".
        wxString entry = handler.m_name + u"|";
        for (size_t i = 0; i < handler.m_codes.size(); ++i) {
            if (i > 0)
                entry += u"|";
            entry += FromUTF8(std::to_string(handler.m_codes[i]));
        }
        return entry;
    };
    const wxString text = u"mainLoop:" + Joined(GetUpdateQueues().m_mainLoopHandlers, utf8) + u";mouseEvent:" +
                          Joined(GetMouseEventHandlers(), mouse) + u";keyEvent:" + Joined(GetKeyEventHandlers(), wide) +
                          u";engineEvent:" + Joined(GetEngineEventHandlers(), utf8) + u";animationStarted:" +
                          GetAnimationStartedHandler() + u";animationStopped:" + GetAnimationStoppedHandler() +
                          u";textStarted:" + m_textStartedHandler + u";textStopped:" + m_textStoppedHandler;
    m_pGame->GetMainObject().SetString(XmlId::GameRegisteredEventHandlers, text, 2);
}

void TGameControl::ForgetEventHandlers()
{
    TUpdateQueues& queues = GetUpdateQueues();
    queues.m_mainLoopHandlers.clear();
    queues.m_delayedStrings.clear();
    queues.m_delayedFunctions.clear();
    // Removal goes by name, always that of the front entry, so the loop ends only if the call
    // takes that entry out of the list.
    while (!GetMouseEventHandlers().empty())
        RemoveMouseEventHandler(GetMouseEventHandlers().front().m_name);
    while (!GetEngineEventHandlers().empty())
        RemoveEngineEventHandler(FromUTF8(GetEngineEventHandlers().front()));
    while (!GetKeyEventHandlers().empty())
        RemoveKeyEventHandler(GetKeyEventHandlers().front());
    // These four handlers are single names, not lists; an empty name is their unset state.
    SetAnimationStartedHandler(wxString());
    SetAnimationStoppedHandler(wxString());
    m_textStartedHandler.clear();
    m_textStoppedHandler.clear();
}

// Takes the saved text apart from the outside in. "mainLoop:tick,draw;keyEvent:onKey" gives two
// sections, and the first then gives the kind mainLoop and the names tick and draw. The order of
// the sections does not matter, and an unknown kind is passed over.
void TGameControl::ReadEventHandlers()
{
    if (!m_pGame)
        return;
    std::vector<wxString> sections;
    SplitWide(sections, m_pGame->GetMainObject().GetString(XmlId::GameRegisteredEventHandlers), u';');
    for (const wxString& section : sections) {
        std::vector<wxString> parts;
        SplitWide(parts, section, u':');
        // A section must have exactly a kind and its content. A handler name with a colon in it
        // makes three parts, which costs the whole section and not just that name.
        if (parts.size() != 2)
            continue;
        const wxString& kind = parts[0];
        std::vector<wxString> names;
        SplitWide(names, parts[1], u',');
        if (kind == u"mainLoop") {
            GetUpdateQueues().m_mainLoopHandlers.clear();
            // Through registration, as the other lists are: a name the text holds twice (no
            // registration makes that) is listed once.
            for (const wxString& name : names)
                RegisterMainLoopHandler(name);
        } else if (kind == u"mouseEvent") {
            // The old entries go first, so the saved names and codes replace the registry instead
            // of adding to it.
            while (!GetMouseEventHandlers().empty())
                RemoveMouseEventHandler(GetMouseEventHandlers().front().m_name);
            for (const wxString& entry : names) {
                std::vector<wxString> fields;
                SplitWide(fields, entry, u'|');
                if (fields.empty())
                    continue;
                std::vector<int32_t> codes;
                // Field 0 is the name, so the codes start at 1. strtol gives 0 for a field that
                // holds no number; such a field does not drop the handler.
                for (size_t i = 1; i < fields.size(); ++i)
                    codes.push_back(static_cast<int32_t>(std::strtol(fields[i].ToUTF8().c_str(), nullptr, 10)));
                AddMouseEventHandler(fields[0], codes);
            }
        } else if (kind == u"engineEvent") {
            while (!GetEngineEventHandlers().empty())
                RemoveEngineEventHandler(FromUTF8(GetEngineEventHandlers().front()));
            for (const wxString& name : names)
                AddEngineEventHandler(name);
        } else if (kind == u"keyEvent") {
            while (!GetKeyEventHandlers().empty())
                RemoveKeyEventHandler(GetKeyEventHandlers().front());
            for (const wxString& name : names)
                AddKeyEventHandler(name);
        } else if (kind == u"animationStarted") {
            // A single-name handler takes the content whole, so the split at commas above has no
            // effect on it.
            SetAnimationStartedHandler(parts[1]);
        } else if (kind == u"animationStopped") {
            SetAnimationStoppedHandler(parts[1]);
        } else if (kind == u"textStarted") {
            m_textStartedHandler = parts[1];
        } else if (kind == u"textStopped") {
            m_textStoppedHandler = parts[1];
        }
    }
}
