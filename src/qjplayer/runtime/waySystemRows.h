#pragma once
// A way system read from the project: a WaySystems row with its border and its
// Points rows (position, size, relations). Rows are held by counted handles and
// read each time they are asked, so later changes to the rows are seen; a row
// reached only through relations gets a handle when it is first met.

#include <map>
#include <vector>

#include "datastruct/zorobjref.h"
#include "qjplayer/runtime/waySystemSource.h"

class TWaySystemRows : public TWaySystemSource
{
  public:
    /// Keeps a handle on the WaySystems row (an empty row gives an empty way system).
    explicit TWaySystemRows(const TZorObjRef& waySystem);

    int GetObjectNumber() const override;
    wxString GetName() const override;
    wxString GetSceneName() const override;
    std::vector<wxPoint> GetBorder() const override;
    std::vector<TWayPointHandle> GetWayPoints() const override;
    wxPoint GetPosition(TWayPointHandle point) const override;
    int GetSize(TWayPointHandle point) const override;
    void GetRelations(TWayPointHandle point, std::vector<TWayPointHandle>& out) const override;

    /// The row behind a handle; the empty handle for an unknown one.
    TZorObjRef GetRow(TWayPointHandle point) const;

  private:
    TWayPointHandle Intern(const TZorObjRef& row) const;
    void AppendLinks(const TZorObjRef& row, int field, std::vector<TWayPointHandle>& out) const;

    TZorObjRef m_waySystem;
    // Handles are given out while reading, from const queries.
    mutable std::vector<TZorObjRef> m_rows;
    mutable std::map<uint32_t, TWayPointHandle> m_handles; // by raw object id
};
