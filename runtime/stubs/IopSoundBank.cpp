#include "IopSoundBank.h"

void IopSoundBank::registerSample(const uint8_t* image, uint32_t size, uint32_t address)
{
    if (!image || size < kVagMinimumBytes)
        return;
    std::lock_guard lock(mutex_);
    samples_[address & kSoundBankAddressMask].assign(image, image + size);
}

std::optional<std::vector<uint8_t>> IopSoundBank::sampleAt(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    const auto it = samples_.find(address & kSoundBankAddressMask);
    if (it == samples_.end())
        return std::nullopt;
    return it->second;
}

size_t IopSoundBank::sampleCount() const
{
    std::lock_guard lock(mutex_);
    return samples_.size();
}
