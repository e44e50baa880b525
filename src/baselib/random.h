#pragma once
// The engine's pseudo-random numbers: 15-bit values 0 to 32767 from the linear
// congruential generator of the C runtime that the games were made for, so that
// a seeded sequence and every "rand() mod n" draw come out as they did there.
// Each thread has its own sequence, starting as if seeded with 1.

constexpr int kGameRandMax = 32767;

/// Restarts the calling thread's sequence from seed.
void GameSrand(unsigned seed);
/// The next number of the calling thread's sequence, 0 to kGameRandMax.
int GameRand();
/// The seconds value that seeds the game's generator; a stub that always gives 0.
unsigned GetSecondsClock();
