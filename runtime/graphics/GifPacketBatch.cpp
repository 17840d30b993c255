// Batch order: PATH1, then PATH2, then the PATH3 packets in arrival order; a
// DIRECTHL packet waits behind the last pending PATH3 IMAGE packet (texture
// uploads it depends on), else it goes with the other PATH2 packets. Records
// are placed by this one rule rather than sorted by a pairwise relation, which
// would not be a strict weak ordering for every mix.
#include "GifPacketBatch.h"

#include "common/GifTag.h"

#include <cstring>

namespace {

constexpr size_t kFreeListCapacity = 8192;
constexpr size_t kRecycledBufferLimit = 65536;

thread_local std::vector<std::vector<uint8_t>> freeBuffers;

}  // namespace

void GifPacketBatch::append(uint32_t path, const uint8_t* data, uint32_t size, bool directHl)
{
    if (!consumer_ || !data || size < 16)
        return;
    std::vector<uint8_t> buffer;
    if (!freeBuffers.empty()) {
        buffer = std::move(freeBuffers.back());
        freeBuffers.pop_back();
        if (buffer.capacity() < size)
            buffer = std::vector<uint8_t>();
    }
    buffer.resize(size);
    std::memcpy(buffer.data(), data, size);
    const uint8_t hl = (path == uint32_t(GifPathId::PATH2) && directHl) ? 1 : 0;
    const uint8_t image = (path == uint32_t(GifPathId::PATH3) && GifTag::read(data).flg() == kGifFlgImage) ? 1 : 0;
    pending_.push_back({uint8_t(path), hl, image, std::move(buffer)});
}

void GifPacketBatch::flush()
{
    if (!consumer_ || pending_.empty()) {
        pending_.clear();
        return;
    }
    const uint32_t n = uint32_t(pending_.size());
    order_.clear();
    int lastImage = -1;
    for (uint32_t i = 0; i < n; ++i)
        if (pending_[i].image)
            lastImage = int(i);
    auto isPath3 = [](const Record& r) { return r.path >= uint32_t(GifPathId::PATH3) || r.path == 0; };
    for (uint32_t i = 0; i < n; ++i)
        if (pending_[i].path == uint32_t(GifPathId::PATH1))
            order_.push_back(i);
    for (uint32_t i = 0; i < n; ++i)
        if (pending_[i].path == uint32_t(GifPathId::PATH2) && !(pending_[i].directHl && lastImage >= 0))
            order_.push_back(i);
    for (uint32_t i = 0; i < n; ++i) {
        if (isPath3(pending_[i]))
            order_.push_back(i);
        if (int(i) == lastImage)
            for (uint32_t j = 0; j < n; ++j)
                if (pending_[j].path == uint32_t(GifPathId::PATH2) && pending_[j].directHl)
                    order_.push_back(j);
    }

    // The consumer may append to this batch again (it never does today), so
    // the records are taken out first.
    std::vector<Record> records;
    records.swap(pending_);
    for (uint32_t i : order_)
        if (!records[i].data.empty())
            consumer_(records[i].data.data(), uint32_t(records[i].data.size()));
    for (Record& r : records)
        if (r.data.capacity() <= kRecycledBufferLimit && freeBuffers.size() < kFreeListCapacity)
            freeBuffers.push_back(std::move(r.data));
    records.clear();
    if (pending_.empty())
        pending_.swap(records);  // keep the vector's capacity
}
