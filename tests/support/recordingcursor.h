#pragma once
// A cursor control that records the selections and item cursors asked of it, as
// "SelectCursor <number> <kind>", "SetItemCursor <item number>", "RemoveItemCursor",
// "SelectCursorWithState <active|inactive> <key> <cursor|command>", "ShowActive" and "ShowInactive".

#include <string>
#include <vector>

#include "datastruct/zorobjref.h"
#include "qjplayer/control/masterServices.h"

class TRecordingCursor : public TCursorControl
{
    std::vector<std::string> m_ownCalls;

  public:
    /// Records into its own list.
    TRecordingCursor() : calls(m_ownCalls) {}
    /// Records into the caller's list, which outlives the cursor.
    explicit TRecordingCursor(std::vector<std::string>& log) : calls(log) {}

    void Paint() override {}
    wxPoint GetActionTextAnchor() const override { return wxPoint(0, 0); }
    void SelectCursor(int number, int kind) override
    {
        calls.push_back("SelectCursor " + std::to_string(number) + " " + std::to_string(kind));
    }
    void SetItemCursor(const TZorObjRef& item) override
    {
        calls.push_back("SetItemCursor " + std::to_string(item.GetId().GetNumber()));
    }
    void RemoveItemCursor() override { calls.push_back("RemoveItemCursor"); }
    void SelectCursorWithState(bool showActive, int key, bool byCursorId) override
    {
        calls.push_back(std::string("SelectCursorWithState ") + (showActive ? "active " : "inactive ") +
                        std::to_string(key) + (byCursorId ? " cursor" : " command"));
    }
    void ShowActive() override { calls.push_back("ShowActive"); }
    void ShowInactive() override { calls.push_back("ShowInactive"); }

    std::vector<std::string>& calls;
};
