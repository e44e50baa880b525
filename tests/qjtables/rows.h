#pragma once
// Reading rows of a loaded game in tests: a row by table and number, and the
// targets of a link list in stored order, each as its own handle.

#include <vector>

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
