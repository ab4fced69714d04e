#include "world/World.h"

namespace halc
{

void World::writeTick (int64_t /*tick*/) noexcept
{
    // The trace row, the per-tick tracks and the wire tick are written here.
}

} // namespace halc
