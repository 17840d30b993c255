// Little-endian fields of a driver command's payload. Bytes past the declared
// length read as 0, so a short payload never reads outside itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr {

class SynthPayload {
public:
    SynthPayload(const std::uint8_t* data, std::size_t length)
        : data_(data), length_(data ? length : 0)
    {
    }

    const std::uint8_t* data() const { return data_; }
    std::size_t length() const { return length_; }

    std::uint8_t u8(std::size_t offset) const { return offset < length_ ? data_[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
    }
    std::int16_t s16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const
    {
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    std::int32_t s32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }

private:
    const std::uint8_t* data_;
    std::size_t length_;
};

}  // namespace lyr
