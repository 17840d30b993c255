// The host builds of the benchmarked guest programs (HostPrograms.cpp).
#pragma once

namespace host_compute {
int compute_all(int seed);
}  // namespace host_compute
