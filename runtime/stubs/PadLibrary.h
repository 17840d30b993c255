// The pad library on the EE side: two ports of one slot each, answering
// reads with the console's 32-byte pad reply built from the host front end's
// pad hook, else from the gamepad or the keyboard.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPadReplyBytes = 32;

// Button word bits (active low: 0 while held), the console's layout.
enum PadButtonBit : uint16_t {
    kPadSelect = 1u << 0,
    kPadL3 = 1u << 1,
    kPadR3 = 1u << 2,
    kPadStart = 1u << 3,
    kPadUp = 1u << 4,
    kPadRight = 1u << 5,
    kPadDown = 1u << 6,
    kPadLeft = 1u << 7,
    kPadL2 = 1u << 8,
    kPadR2 = 1u << 9,
    kPadL1 = 1u << 10,
    kPadR1 = 1u << 11,
    kPadTriangle = 1u << 12,
    kPadCircle = 1u << 13,
    kPadCross = 1u << 14,
    kPadSquare = 1u << 15,
};

// The host input the fallback reads, as raylib reports it for gamepad 0.
class PadHostInput {
public:
    virtual ~PadHostInput() = default;
    virtual bool gamepadAvailable() const = 0;
    virtual bool gamepadButtonDown(int button) const = 0;
    virtual float gamepadAxis(int axis) const = 0;
    virtual bool keyDown(int key) const = 0;
};

// The idle reply (01 73 FF FF 80 80 80 80, then zeros) with the buttons and
// sticks of the gamepad when one is there, else of the keyboard.
void fillFallbackPadReply(uint8_t* reply, const PadHostInput& input);

// A stick byte from an axis position: x 127 + 128, truncated, clamped to 0..255.
uint8_t padStickByte(float axis);

// The host reply for a port: the pad hook's, else the fallback from raylib.
// False (nothing written) for a null buffer or one under 32 bytes.
bool readHostPad(int32_t port, int32_t slot, uint8_t* reply, uint64_t size);

// The game layer's pad hooks reset an open port's modes this way; open and
// the buffer address stay.
void padResetPort(int32_t port, int32_t slot);
