#pragma once
// Naming project objects by text: object paths such as
// Scenes[Kitchen].SceneObjects[Door] and id tuples such as (4,12) resolve to
// object references against the project set at script start-up; id texts show
// objects in log lines. Names compare exactly; a bracket text is always an
// object name, never a position. Main thread only.

#include "baselib/wxstring.h"
#include "datastruct/objid.h"

class TGloamcrest;
class TGloamcrestObject;
class TZorObjRef;

/// The project that paths resolve against (borrowed; set at script start-up).
void SetObjectPathProject(TGloamcrest* project);

/// A path or an id tuple; true with out holding the object. False (logged) clears out, except
/// for the empty text, which leaves it untouched. log governs only the "Can't find object" lines.
/// A tuple of the empty id, such as (-1,-1) or (abc), is true with out untouched.
bool ResolveObjectPath(const wxString& text, TZorObjRef& out, bool log);
/// The table step (a plural table name with an object name in brackets, or Game), then the
/// field steps of the rest.
bool ResolvePathTable(const wxString& text, TZorObjRef& out, bool log);
/// Follows ".Field" (link) and ".Field[Name]" (link list) steps from object; true when every
/// step was followed, object then holding the object reached.
bool ResolvePathFields(const wxString& text, TZorObjRef& object, bool log);

// Id texts "(table,number)". Each function writes into the next of its own 8 strings, so a
// text stays valid until 8 further calls of the same function (enough for one log line).
const wxString& ObjectIdText(const TObjId& id);
/// The any object shows as (-2,-2).
const wxString& ObjectRefText(const TZorObjRef& ref);
/// The same for a raw object; null shows as the empty id.
const wxString& ObjectText(const TGloamcrestObject* object);
/// UTF-8 from its own ring of 8.
const char* ObjectRefToString(const TObjId& id);
