// The keyboard standing in for the console pad: whether it is on, its mode,
// and one SDL scancode per game action in three lists (strum mode, no-strum
// mode, menus), read from and written back to the keyboard part of
// "Lyrport.ini".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanegs {

inline constexpr int kStrumSection = 0;
inline constexpr int kNostrumSection = 1;
inline constexpr int kMenuSection = 2;
inline constexpr int kKeySectionCount = 3;
// resetKeyBindings' selector for all three lists.
inline constexpr int kAllKeySections = 3;

struct KeyBindings {
    bool keyboardOn = false;
    bool nostrumMode = false;
    std::array<std::int32_t, 10> strumKeys{};
    std::array<std::int32_t, 8> nostrumKeys{};
    std::array<std::int32_t, 7> menuKeys{};
    bool keyboardFixed = false;

    KeyBindings();
};

struct KeyAction {
    const char* actionName;  // the key in the file
    const char* label;       // shown in the options window
    const char* defaultKey;  // SDL scancode name
};

struct KeySection {
    const char* sectionName;
    const char* title;
    const KeyAction* actions;
    int actionCount;
};

// Section 0 "keys.strum", 1 "keys.nostrum", 2 "keys.menu"; index clamped.
const KeySection& keySection(int section);

// The list of section 0, 1 or 2 (strumKeys, nostrumKeys, menuKeys).
std::span<std::int32_t> bindingSlots(KeyBindings& keys, int section);
std::span<const std::int32_t> bindingSlots(const KeyBindings& keys, int section);

// Every key of the selected list (0 to 2, or 3 for all) back to its default;
// the switch, the mode and the fixed flag stay.
void resetKeyBindings(KeyBindings& keys, int selector);

// 0 for "", "none" in any case and names SDL does not know.
std::int32_t parseKeyName(std::string_view name);

// Escape, F1 and F11 serve the host and are never bound.
bool isReservedKey(std::int32_t scancode);

// SDL's name of a bound key, or `unbound` for 0 and keys without a name.
std::string keyName(std::int32_t scancode, const char* unbound);

// Reads the keyboard part of the whole ini text into `keys`; every rejected
// section keeps its defaults and appends its block of reasons to `errors`.
void readKeyboardSection(std::string_view iniText, KeyBindings& keys, std::string& errors);

// Rewrites the keyboard part of the file at `iniPath` (UTF-8), keeping the
// player's other lines. The new text replaces the file only once it is fully on
// disk, so a failure leaves the old file as it was; true when it was written.
bool writeKeyboardSection(const std::string& iniPath, const KeyBindings& keys);

// The file text writeKeyboardSection would write over `oldText`.
std::string composeKeyboardSection(std::string_view oldText, const KeyBindings& keys);

} // namespace kelvanegs
