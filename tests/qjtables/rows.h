#pragma once
// Reading rows of a loaded game in tests: a row by table and number, its name, the
// targets of a link list in stored order, each as its own handle, and a recorder of
// the fields that listeners hear written.

#include <string>
#include <vector>

#include "datastruct/eventhandler.h"
#include "datastruct/zorobjref.h"
#include "qjtables/gloamcrestGame.h"

/// The row of table with number; empty when there is none.
inline TZorObjRef Row(const TGloamcrestGame& game, int table, int number)
{
    TZorObjRef row;
    game.GetObject(TObjId(number, table), row, false);
    return row;
}

/// The targets of row's link list field, in stored order.
inline std::vector<TZorObjRef> Links(const TZorObjRef& row, int field)
{
    TZorObjList list;
    row.GetLinks(field, 0, list);
    return std::vector<TZorObjRef>(list.begin(), list.end());
}

/// The row's name as UTF-8, for messages and comparisons.
inline std::string NameOf(const TZorObjRef& row)
{
    return row.GetName().c_str();
}

/// Records the field id of every change event it is sent.
class TFieldRecorder : public TEventHandlerInterface
{
  public:
    void HandleEvent(int, int fieldId, TGloamcrestObject*) override { fields.push_back(fieldId); }
    std::vector<int> fields;
};
