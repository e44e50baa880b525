#pragma once
// Particle systems in scripts: the global particleSystem whose new method reads a
// description table into a TParticles (emitter, images packed into one atlas,
// curves and ranges), and the system userdata (Gloamcrest.TParticles) with its
// update, draw and property assignment. Simulation and drawing are the particle
// engine's. Main thread only.

#include <string>
#include <vector>

#include <lua.hpp>

class TParticles;

/// The registry name of the particle metatable; the userdata's payload is one TParticles
/// pointer, deleted by the finaliser unless an owner took it out and set it to null.
inline constexpr const char* kParticlesMetatable = "Gloamcrest.TParticles";

/// The most warm-up updates a new system runs (about 166 seconds of particle time): a larger
/// count from a script would hold the game for minutes.
inline constexpr int kMaxWarmUpUpdates = 10000;

/// Creates the metatable and the global particleSystem.
void OpenParticleBinding(lua_State* L);

/// Applies one key of a description to system, the value taken from the stack at index.
/// Unknown keys, and numbers or booleans that need an emitter when there is none, log
/// "no field %s in particle system"; tables without an emitter are dropped silently.
void SetParticleProperty(lua_State* L, TParticles& system, const std::string& key, int index);

/// Fills the system's image table from paths (UTF-8, a leading "zorpath:" already gone): one
/// path becomes the system's own picture; any other count is packed into one atlas texture
/// (made when a render back end is installed), pictures that fail to load getting no frame.
void LoadParticleImages(TParticles& system, const std::vector<std::string>& paths);
