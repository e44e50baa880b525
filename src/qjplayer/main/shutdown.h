#pragma once
// Taking the running player apart in a fixed order: volumes, game control,
// script host, name registry, game, renderer, log, window. SDL itself is shut
// down by the caller.

/// Runs at most once per start-up path; writeVolumes stores the sound system's five volumes in the
/// user's config.ini (only after a quit). Main thread.
void ShutdownPlayer(bool writeVolumes);

/// After the connection to the display is lost, in place of the shutdown (whose steps would wait
/// on the dead connection): writes the volumes once the start has set them, closes the audio device
/// (which ends the sound and movie threads) and the log, and ends the process with status without
/// the exit handlers (SDL's would wait on the connection for ever). Any thread.
[[noreturn]] void EndWithoutDisplay(int status);
