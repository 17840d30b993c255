// The IOP's bank of sound samples, keyed by the guest address a sample was
// read to. Until the IOP side decodes and plays them it keeps the VAG images
// it is handed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

inline constexpr uint32_t kVagMinimumBytes = 48;
inline constexpr uint32_t kSoundBankAddressMask = 0x3FFFFFF;

class IopSoundBank {
public:
    // Images under 48 bytes are ignored; a sample at the same address is
    // replaced.
    void registerSample(const uint8_t* image, uint32_t size, uint32_t address);

    std::optional<std::vector<uint8_t>> sampleAt(uint32_t address) const;
    size_t sampleCount() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, std::vector<uint8_t>> samples_;
};
