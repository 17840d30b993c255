// The CPU time of all the process's threads, llvmpipe's among them: on a
// busy machine the wall time waits for cores, this counts the work.
#pragma once

#include <ctime>

inline double ProcessCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
