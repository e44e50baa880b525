#pragma once
// The Direct3D libraries the render back ends load at run time. This system has
// neither: the probes always fail, so the back-end choice falls back to OpenGL
// and a Direct3D 9 device reports its missing module.

/// The "d3d11.dll" module, or null when it cannot be loaded.
void* PlatformLoadD3D11();
/// The "d3d9.dll" module, or null when it cannot be loaded.
void* PlatformLoadD3D9();
