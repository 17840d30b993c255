/*
 * Turns script text into frame ranges with button masks and flags. parsePadScript cuts the text at
 * semicolons and each item at its first equals sign, then readNumber takes the frames from the
 * left side and readNames the names from the right. Entries keep the text's order, and overlapping
 * ranges are not merged.
 */
#include "HostScript.h"

#include "HostPadState.h"

#include <limits>

namespace kelvanegs {

namespace {

constexpr std::uint64_t kDefaultEntryLength = 8;

struct ButtonName {
    std::string_view name;
    std::uint16_t bit;
};

constexpr ButtonName kButtonNames[] = {
    {"up", kPadUp},         {"down", kPadDown},       {"left", kPadLeft},     {"right", kPadRight},
    {"l1", kPadL1},         {"r1", kPadR1},           {"l2", kPadL2},         {"r2", kPadR2},
    {"l3", kPadL3},         {"r3", kPadR3},           {"cross", kPadCross},   {"circle", kPadCircle},
    {"square", kPadSquare}, {"triangle", kPadTriangle}, {"start", kPadStart}, {"select", kPadSelect},
};

// The decimal number at the start of text (0 without digits); saturates.
std::uint64_t readNumber(std::string_view text, std::size_t& used)
{
    std::uint64_t value = 0;
    used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        const unsigned digit = unsigned(text[used] - '0');
        // Tests before multiplying, so the product cannot wrap. Once at the maximum the value
        // stays there, while used still counts the remaining digits.
        value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                    ? std::numeric_limits<std::uint64_t>::max()
                    : value * 10 + digit;
        ++used;
    }
    return value;
}

// Names must match exactly, in lower case and without blanks. They add up: "up+cross" sets 0x4010.
void readNames(std::string_view names, ScriptEntry& entry)
{
    while (true) {
        const std::size_t plus = names.find('+');
        const std::string_view name = names.substr(0, plus);
        if (name == "whammy")
            entry.whammy = true;
        else if (name == "flip")
            entry.flip = true;
        for (const ButtonName& b : kButtonNames) {
            if (b.name == name)
                entry.buttons |= b.bit;
        }
        // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (plus == std::string_view::npos)
            return;
        names.remove_prefix(plus + 1);
    }
}

} // namespace

// For example, "10-20=up;30=flip" gives two entries: up for frames 10 to 19, and flip for 30 to
// 37.
std::vector<ScriptEntry> parsePadScript(std::string_view text)
{
    std::vector<ScriptEntry> entries;
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        const std::string_view item = text.substr(0, semicolon);
        // Advances before the item is checked, so that skipping one cannot stall the loop.
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        ScriptEntry entry;
        std::size_t used = 0;
        entry.firstFrame = readNumber(item, used);
        // A dash without digits after it reads as end 0, a range that covers no frame.
        if (used < item.size() && item[used] == '-') {
            std::size_t endUsed = 0;
            entry.endFrame = readNumber(item.substr(used + 1), endUsed);
        } else {
            // Saturates, because a wrapped end would fall below the first frame and the entry
            // would cover nothing.
            entry.endFrame = entry.firstFrame > std::numeric_limits<std::uint64_t>::max() - kDefaultEntryLength
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : entry.firstFrame + kDefaultEntryLength;
        }
        readNames(item.substr(equals + 1), entry);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace kelvanegs
