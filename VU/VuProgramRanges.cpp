// The byte ranges of micro memory a program's compiled code depends on. The
// front range is the one being extended; the program search compares them.
#include "VuAnalysis.h"
#include "VuBlockCompiler.h"
#include "VuJitState.h"

#include "GSLog.h"

#include <algorithm>
#include <cstring>

namespace vuJit {

namespace {

// Records which bytes of micro memory a program was compiled from and keeps a copy of them in the
// program. A start call brings a range to the front, an end call extends, wraps or merges it, and
// the bytes are then copied to the same offsets. Clamping makes an open range, whose end is -1,
// copy nothing.
void copyRange(VuJitState& state, const ByteRange& range)
{
    const auto size = static_cast<int32_t>(state.microMemoryBytes);
    const int32_t start = std::clamp<int32_t>(range.start, 0, size);
    const int32_t end = std::clamp<int32_t>(range.end, start, size);
    const uint8_t* micro = registersOf(state).micro;
    if (micro && end > start)
        std::memcpy(reinterpret_cast<uint8_t*>(state.currentProgram->words) + start, micro + start,
                    static_cast<size_t>(end - start));
}

} // namespace

void trackProgramRange(VuJitState& state, uint32_t pc, bool isStart)
{
    MicroProgram* program = state.currentProgram;
    const uint32_t size = state.microMemoryBytes;
    // A pc equal to the size is accepted, since it is a valid exclusive end.
    if (pc > size) {
        GSErrorPrintf("vuJit%d: PC outside of VU memory PC=0x%04x", unitNumber(state), pc);
        return;
    }
    if (!program)
        return;
    std::deque<ByteRange>& ranges = program->ranges;
    const auto at = static_cast<int32_t>(pc);
    if (isStart) {
        for (auto it = ranges.begin(); it != ranges.end(); ++it) {
            // An open range cannot match, because its end of -1 lies below any address.
            if (it->start <= at && at <= it->end && it->start != it->end) {
                const ByteRange found = *it;
                ranges.erase(it);
                ranges.push_front(found);
                return;
            }
        }
        ranges.push_front({at, -1});
        return;
    }
    if (ranges.empty())
        return;
    ByteRange& front = ranges.front();
    // An end at 0 after a later start means the end of memory: start 0x0F00 in 0x1000 bytes gives
    // 0x1000.
    const int32_t cur = (pc == 0 && front.start > 0) ? static_cast<int32_t>(size) : at;
    if (front.end >= cur)
        return;
    // With 0x1000 bytes, start 0x0F00 and end 0x40 become {0x0F00, 0x1000} and {0, 0x40}.
    if (cur < front.start) {
        front.end = static_cast<int32_t>(size);
        devLog(2, "vuJit%d: Prog Range Wrap [%04x] [%04x] PC %x", unitNumber(state), front.start, front.end, cur);
        // The tail up to the end of memory is compared too, so it is copied
        // before the wrapped range takes the front.
        copyRange(state, front);
        ranges.push_front({0, cur});
    } else {
        front.end = cur;
        // A copy is needed because erasing from the deque can invalidate the reference to its
        // front.
        ByteRange merged = front;
        for (auto it = ranges.begin() + 1; it != ranges.end();) {
            const bool overlaps = (it->start >= merged.start && it->start <= merged.end) ||
                                  (it->end >= merged.start && it->end <= merged.end);
            if (overlaps) {
                merged.start = std::min(merged.start, it->start);
                merged.end = std::max(merged.end, it->end);
                it = ranges.erase(it);
            } else {
                ++it;
            }
        }
        ranges.front() = merged;
    }
    copyRange(state, ranges.front());
}

} // namespace vuJit
