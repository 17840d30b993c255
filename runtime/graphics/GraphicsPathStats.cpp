/*
 * Builds the process's single counter set on the first call.
 */
#include "GraphicsPathStats.h"

GraphicsPathStats& graphicsPathStats()
{
    static GraphicsPathStats stats;
    return stats;
}
