/*
 * Counts zone depth per thread, so zones nest and one thread's zones never mark another's.
 */
#include "display/image_lock.h"

namespace {
thread_local int t_zoneDepth = 0;
} // namespace

NoPromptZone::NoPromptZone()
{
    ++t_zoneDepth;
}

NoPromptZone::~NoPromptZone()
{
    --t_zoneDepth;
}

bool NoPromptZone::active()
{
    return t_zoneDepth > 0;
}
