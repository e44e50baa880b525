#pragma once
// The particle systems that scripts describe: a scene or scene object whose particle container
// carries a description text runs "return particleSystem:new(" + text + ")" in the script state
// and takes the system out of the userdata it returns. The userdata is the particle binding's:
// metatable "Gloamcrest.TParticles", payload one TParticles pointer that its finaliser deletes
// unless it was set to null. Main thread.

#include <memory>
#include <string>

#include "qjcommon/scripting/luaParticles.h"

class TParticles;

/// Runs the description of the named container through particleSystem:new and takes the system
/// over (the userdata's pointer becomes null, so Lua no longer deletes it). The code's chunk is
/// named after the container, so that its errors and the warm-up's log line say which one. Null
/// without a script state, when the text fails ("Failed to run string in Lua: %s", "String
/// content: %s") or when it gives no particle userdata.
std::unique_ptr<TParticles> TakeScriptParticles(const std::string& settings, const std::string& container);

/// One step of the system, then (with a renderer) draws it under the scripts' transform with
/// the view moved by (offsetX, offsetY); the offset is reset afterwards.
void StepAndDrawScriptParticles(TParticles& particles, float offsetX, float offsetY);
