// The optional host thread that runs VIF1 processing (and with it VU1 runs and
// GIF packets) off the GameThread. Process-wide: one FIFO of jobs, one thread.
#pragma once

#include <cstdint>
#include <vector>

namespace Vif1Worker {

bool isRunning();
bool isWorkerThread();

// Queues VIF1 bytes for the worker. Callers check isRunning first: without a
// worker they process the data in place.
void submitData(std::vector<uint8_t> data);

}  // namespace Vif1Worker
