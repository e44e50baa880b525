/*
 * Steps a thread-local 32-bit state and returns its bits 16 to 30; seed 1 first gives 41.
 */
#include "baselib/random.h"

#include <cstdint>

namespace {

thread_local uint32_t t_uRandState = 1;

} // namespace

void GameSrand(unsigned seed)
{
    t_uRandState = seed;
}

int GameRand()
{
    t_uRandState = t_uRandState * 214013u + 2531011u;
    return static_cast<int>((t_uRandState >> 16) & 0x7FFFu);
}

unsigned GetSecondsClock()
{
    return 0;
}
