// The port-1 pad as the host publishes it to the game thread: the six bytes
// of pad data in one word, and the ready and guitar bits. Both are written
// whole on the main thread and read on the game thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvanegs {

// PS2 pad button bits (1 = pressed; the packet keeps them inverted).
inline constexpr std::uint16_t kPadSelect = 0x0001, kPadL3 = 0x0002, kPadR3 = 0x0004, kPadStart = 0x0008,
                               kPadUp = 0x0010, kPadRight = 0x0020, kPadDown = 0x0040, kPadLeft = 0x0080,
                               kPadL2 = 0x0100, kPadR2 = 0x0200, kPadL1 = 0x0400, kPadR1 = 0x0800,
                               kPadTriangle = 0x1000, kPadCircle = 0x2000, kPadCross = 0x4000,
                               kPadSquare = 0x8000;

// HostPadPacket in a word: buttons low and high byte (active low), right X,
// right Y, left X, left Y, two zero bytes.
inline constexpr std::uint64_t kIdlePadPacket = 0x80808080FFFFull;

inline std::uint64_t makePadPacket(std::uint16_t pressed, std::uint8_t rx, std::uint8_t ry, std::uint8_t lx,
                                   std::uint8_t ly)
{
    return std::uint64_t(std::uint16_t(~pressed)) | std::uint64_t(rx) << 16 | std::uint64_t(ry) << 24 |
           std::uint64_t(lx) << 32 | std::uint64_t(ly) << 40;
}

// HostPadState: bit 0 port 1 ready, bit 1 port 1 shows a guitar.
inline constexpr std::uint32_t kPadStateReady = 1, kPadStateGuitar = 2;
extern std::atomic<std::uint32_t> hostPadState;

// The screen the game shows, as the game layer reports it: 0 other, 1 the
// main screen, 2 a song in play.
inline constexpr int kScreenOther = 0, kScreenMain = 1, kScreenSong = 2;
void setScreenKind(int kind);
int screenKind();

// hostPadState as the game layer's hook bits: bit 0 ready, bit 8 guitar.
// While no SDL host is live: ready, no guitar.
std::uint32_t getHostPadBits();

} // namespace kelvanegs
