// Drives a SynthEngine the way the game does: driver commands with payloads
// built field by field, renders in control steps, and polls the replies.
#pragma once

#include "SynthEngine.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lyr::test {

// A command payload: little-endian fields at byte offsets, zero elsewhere.
class Payload {
public:
    Payload& u8(std::size_t offset, std::uint8_t value)
    {
        grow(offset + 1);
        bytes[offset] = value;
        return *this;
    }
    Payload& u16(std::size_t offset, std::uint32_t value)
    {
        u8(offset, static_cast<std::uint8_t>(value));
        return u8(offset + 1, static_cast<std::uint8_t>(value >> 8));
    }
    Payload& u32(std::size_t offset, std::uint32_t value)
    {
        u16(offset, value & 0xFFFF);
        return u16(offset + 2, value >> 16);
    }
    Payload& s32For(std::size_t offset, std::int32_t value) { return u32(offset, static_cast<std::uint32_t>(value)); }
    Payload& size(std::size_t length)
    {
        bytes.resize(length, 0);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    void grow(std::size_t length)
    {
        if (bytes.size() < length)
            bytes.resize(length, 0);
    }
};

// Payload of 32-bit words in a row.
inline Payload words(std::initializer_list<std::uint32_t> values)
{
    Payload p;
    std::size_t offset = 0;
    for (std::uint32_t v : values) {
        p.u32(offset, v);
        offset += 4;
    }
    return p;
}

class SynthDriver {
public:
    static constexpr std::size_t kStep = SynthEngine::kFramesPerControlStep;

    void send(std::uint32_t code, const Payload& payload = {})
    {
        engine.runCommands(code, payload.bytes.data(), payload.bytes.size());
    }
    void sendBytes(std::uint32_t code, const std::vector<std::uint8_t>& bytes)
    {
        engine.runCommands(code, bytes.data(), bytes.size());
    }
    // Renders whole control steps; the first render after a reset begins with one.
    std::vector<float> steps(std::size_t count = 1)
    {
        std::vector<float> out(2 * kStep * count, 0.0f);
        engine.tick(out.data(), kStep * count);
        return out;
    }
    std::vector<SynthReply> poll()
    {
        std::vector<SynthReply> replies;
        engine.poll(replies);
        return replies;
    }
    // Sample upload at an address (commands 200 and 201).
    void upload(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
    {
        send(200, words({address}));
        sendBytes(201, bytes);
    }
    void defineSound(std::uint32_t id, std::uint32_t base, std::uint32_t rate = 48000)
    {
        send(700, words({id, base, rate}));
    }

    SynthEngine engine;
};

inline SynthReply reply(std::uint32_t id, std::initializer_list<std::uint32_t> values = {})
{
    SynthReply r;
    r.id = id;
    for (std::uint32_t v : values)
        r.words[r.wordCount++] = v;
    return r;
}

}  // namespace lyr::test
