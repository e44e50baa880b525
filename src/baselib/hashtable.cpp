#include "baselib/hashtable.h"

// The two key kinds the system uses, instantiated once here so that the template
// is compiled with our warnings even before any user includes it.
template class THashTable<int>;
template class THashTable<int, std::u16string>;
