/*
 * Hands each event to the single hook installed for the process, dropping it when hook or target
 * is missing.
 */
#include "datastruct/events.h"

#include <utility>

namespace
{

TPostEventHook& PostEventHook()
{
    static TPostEventHook hook;
    return hook;
}

} // namespace

void SetPostEventHook(TPostEventHook hook)
{
    PostEventHook() = std::move(hook);
}

void PostEvent(TEventTarget* target, const Event& event)
{
    if (target && PostEventHook())
        PostEventHook()(target, event);
}
