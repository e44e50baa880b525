#pragma once
// Taking the running player apart in a fixed order: volumes, game control,
// script host, name registry, game, renderer, log, window. SDL itself is shut
// down by the caller.

/// Runs at most once per start-up path; writeVolumes stores the sound system's five volumes in the
/// user's config.ini (only after a quit). Main thread.
void ShutdownPlayer(bool writeVolumes);
