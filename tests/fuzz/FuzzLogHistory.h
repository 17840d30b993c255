// The runtime keeps its last log lines. Until that history is full every
// line logged is a block more than the input freed, and libFuzzer runs such
// an input again and then scans the whole heap for leaks: a target that logs
// fills the history once at start, so that each line then replaces one.
#pragma once

#include "LogHistory.h"

#include <cstddef>

namespace fuzz_support {

inline void fillLogHistory()
{
    static const bool filled = [] {
        // Longer than a string keeps inline, as most logged lines are.
        for (size_t i = 0; i < kLogHistoryCapacity; ++i)
            recordLogLine("fuzz: the history filled before the first input\n");
        return true;
    }();
    (void)filled;
}

}  // namespace fuzz_support
