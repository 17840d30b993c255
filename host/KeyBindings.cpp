/*
 * Turns the keyboard part of the ini text into scancode lists and supplies the tables both
 * directions rely on. Constant tables give each section its actions, labels and default keys, and
 * an action's index in its table is also its slot in the matching KeyBindings array. Reading
 * resets the lists to the defaults, gathers the file's lines by section, then judges each section
 * as a whole. A section with one bad line changes nothing and reports its reasons instead.
 */
#include "KeyBindings.h"

#include "IniText.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <map>

namespace kelvanegs {

namespace {

constexpr std::int32_t kScancodeEscape = SDL_SCANCODE_ESCAPE;  // 41
constexpr std::int32_t kScancodeF1 = SDL_SCANCODE_F1;          // 58
constexpr std::int32_t kScancodeF11 = SDL_SCANCODE_F11;        // 68
constexpr std::string_view kKeySectionPrefix = "keys.";

// The order is part of the contract: entry i names slot i of strumKeys, so moving a line moves the
// meaning of the slot.
constexpr KeyAction kStrumActions[] = {
    {"green", "Verde", "1"},
    {"red", "Vermelho", "2"},
    {"yellow", "Amarelo", "3"},
    {"blue", "Azul", "4"},
    {"orange", "Laranja", "5"},
    {"strum_up", "Palhetada para cima", "Up"},
    {"strum_down", "Palhetada para baixo", "Down"},
    {"start", "Start (pausa)", "Return"},
    {"star_power", "Star Power", "Backspace"},
    {"whammy", "Whammy (segure)", "Right Shift"},
};

// Slots differ from the strum list because the two strum actions are absent: "start" is slot 5
// here and slot 7 there.
constexpr KeyAction kNostrumActions[] = {
    {"green", "Verde (L2)", "1"},
    {"red", "Vermelho (L1)", "2"},
    {"yellow", "Amarelo (R1)", "3"},
    {"blue", "Azul (R2)", "4"},
    {"orange", "Laranja (X)", "5"},
    {"start", "Start (pausa)", "Return"},
    {"star_power", "Star Power (Select)", "Backspace"},
    {"whammy", "Whammy (segure)", "Right Shift"},
};

constexpr KeyAction kMenuActions[] = {
    {"up", "Cima", "Up"},
    {"down", "Baixo", "Down"},
    {"left", "Esquerda", "Left"},
    {"right", "Direita", "Right"},
    {"confirm", "Confirmar", "Return"},
    {"back", "Voltar", "Backspace"},
    {"start", "Start", "Space"},
};

// Indexed by kStrumSection, kNostrumSection and kMenuSection, so the order has to follow those
// constants.
constexpr KeySection kSections[kKeySectionCount] = {
    {"keys.strum", "NO JOGO (palhetando)", kStrumActions, int(std::size(kStrumActions))},
    {"keys.nostrum", "NO JOGO (sem palhetar)", kNostrumActions, int(std::size(kNostrumActions))},
    {"keys.menu", "NOS MENUS", kMenuActions, int(std::size(kMenuActions))},
};

// Loops run to actionCount and index the arrays directly, so a table longer than its array would
// write past the end. These checks compare sizes only, not the order of the entries.
static_assert(std::size(kStrumActions) == std::tuple_size_v<decltype(KeyBindings::strumKeys)>);
static_assert(std::size(kNostrumActions) == std::tuple_size_v<decltype(KeyBindings::nostrumKeys)>);
static_assert(std::size(kMenuActions) == std::tuple_size_v<decltype(KeyBindings::menuKeys)>);

// Separates a key left unbound on purpose from a misspelt one, since parseKeyName gives 0 for
// both.
bool isNoneName(std::string_view value) { return value.empty() || toLowerAscii(value) == "none"; }

// One "keys." section of the file: action name -> value, later lines winning.
using SectionValues = std::map<std::string, std::string>;

// Fills a candidate list, collects every objection and copies the list into `slots` only when
// there are none. An action missing from the file counts with its default key, which can collide:
// a [keys.strum] holding only "green = 2" clashes with red, whose default is also 2, so the
// section is rejected until red is given another key.
std::string judgeSection(const KeySection& section, const SectionValues& values, std::span<std::int32_t> slots)
{
    std::string reasons;
    // Has to hold the longest action table, which has 10 entries now; a table above 16 needs a
    // larger array.
    std::array<std::int32_t, 16> newKeys{};
    for (int i = 0; i < section.actionCount; ++i) {
        const KeyAction& action = section.actions[i];
        const auto named = values.find(action.actionName);
        const std::string value = named != values.end() ? named->second : std::string(action.defaultKey);
        const std::int32_t key = parseKeyName(value);
        if (key == 0 && !isNoneName(value))
            reasons += std::string("\n  ") + action.actionName + " = " + value + ": tecla desconhecida";
        else if (isReservedKey(key))
            reasons += std::string("\n  ") + action.actionName + " = " + value + ": tecla reservada";
        newKeys[i] = key;
    }
    // Looks from the file's side, so a misspelt action name is reported rather than silently
    // replaced by the default of the action it was meant for.
    for (const auto& entry : values) {
        const std::string& name = entry.first;
        const bool known = std::any_of(section.actions, section.actions + section.actionCount,
                                       [&](const KeyAction& action) { return name == action.actionName; });
        if (!known)
            reasons += "\n  " + name + ": acao desconhecida";
    }
    // Compares each pair once. The value 0 is exempt, so several actions may be unbound together.
    for (int i = 0; i < section.actionCount; ++i) {
        for (int j = i + 1; j < section.actionCount; ++j) {
            if (newKeys[i] != 0 && newKeys[i] == newKeys[j])
                reasons += std::string("\n  ") + section.actions[i].actionName + " e " + section.actions[j].actionName +
                           " na mesma tecla (" + keyName(newKeys[i], "none") + ")";
        }
    }
    if (reasons.empty())
        std::copy(newKeys.begin(), newKeys.begin() + section.actionCount, slots.begin());
    return reasons;
}

} // namespace

KeyBindings::KeyBindings() { resetKeyBindings(*this, kAllKeySections); }

const KeySection& keySection(int section) { return kSections[std::clamp(section, 0, kKeySectionCount - 1)]; }

// Values other than 0 and 1 fall to the menu list, whereas keySection clamps, so keep `section`
// within 0 to 2 for table and slots to belong together.
std::span<std::int32_t> bindingSlots(KeyBindings& keys, int section)
{
    switch (section) {
    case kStrumSection: return keys.strumKeys;
    case kNostrumSection: return keys.nostrumKeys;
    default: return keys.menuKeys;
    }
}

std::span<const std::int32_t> bindingSlots(const KeyBindings& keys, int section)
{
    // The cast picks the overload above; without it this function would call itself for ever.
    // Nothing is written, and the result becomes a span of const.
    return bindingSlots(const_cast<KeyBindings&>(keys), section);
}

void resetKeyBindings(KeyBindings& keys, int selector)
{
    for (int s = 0; s < kKeySectionCount; ++s) {
        // Selector 3 is no list index but the mark for all lists; a selector outside 0 to 3
        // matches nothing and leaves the keys alone.
        if (selector != kAllKeySections && selector != s)
            continue;
        const KeySection& section = kSections[s];
        const std::span<std::int32_t> slots = bindingSlots(keys, s);
        for (int i = 0; i < section.actionCount; ++i)
            slots[i] = parseKeyName(section.actions[i].defaultKey);
    }
}

std::int32_t parseKeyName(std::string_view name)
{
    if (isNoneName(name))
        return 0;
    // SDL wants a terminated C string, which a string_view does not promise, hence the copy.
    const std::string text(name);
    return static_cast<std::int32_t>(SDL_GetScancodeFromName(text.c_str()));
}

bool isReservedKey(std::int32_t scancode)
{
    return scancode == kScancodeEscape || scancode == kScancodeF1 || scancode == kScancodeF11;
}

std::string keyName(std::int32_t scancode, const char* unbound)
{
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
        return unbound;
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name && *name ? name : unbound;
}

// Works in two passes, because a section can be judged only when all its lines are known: repeated
// sections merge, and the last of several lines for one action counts. `errors` is appended to,
// not cleared.
void readKeyboardSection(std::string_view iniText, KeyBindings& keys, std::string& errors)
{
    resetKeyBindings(keys, kAllKeySections);
    std::map<std::string, SectionValues> sections;
    forEachIniLine(iniText, [&](const IniLine& line) {
        const bool keySectionLine = line.section.starts_with(kKeySectionPrefix);
        if (line.isHeader) {
            if (keySectionLine)
                sections[line.section];
            return;
        }
        if (keySectionLine) {
            sections[line.section][line.key] = line.value;
        } else if (line.topLevel) {
            const std::string mode = toLowerAscii(line.value);
            // Any other value of keyboard_mode selects strum mode, while "keyboard" changes the
            // mode only for the two values tested below. The last such line in the file decides.
            if (line.key == "keyboard_mode")
                keys.nostrumMode = mode == "dualshock" || mode == "nostrum";
            else if (line.key == "keyboard" && mode == "dualshock")
                keys.nostrumMode = true;
            else if (line.key == "keyboard" && mode == "guitar")
                keys.nostrumMode = false;
        }
    });
    // Walks the known sections, so messages come in table order whatever the file's order, and a
    // section such as [keys.other] is ignored without a message.
    for (int s = 0; s < kKeySectionCount; ++s) {
        const KeySection& section = kSections[s];
        const auto found = sections.find(section.sectionName);
        if (found == sections.end())
            continue;
        const std::string reasons = judgeSection(section, found->second, bindingSlots(keys, s));
        if (!reasons.empty())
            errors += std::string("[") + section.sectionName + "]:" + reasons + "\n";
    }
}

} // namespace kelvanegs
