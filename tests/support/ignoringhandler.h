#pragma once
// An event handler that consumes nothing, for tests that only look at what is queued for it.

#include "baselib/guievent.h"

class TIgnoringEventHandler : public EventHandler
{
  public:
    bool HandleEvent(Event*) override { return false; }
};
