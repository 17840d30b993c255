// Writing the keyboard part of "Lyrport.ini": the player's own lines above the
// marker stay byte for byte, everything from the marker down is ours.

#include "IniFile.h"
#include "IniText.h"
#include "KeyBindings.h"

#include <vector>

namespace kelvanegs {

namespace {

// keptLines finds the generated block by this exact text. If it changes, blocks written with the
// old marker are no longer cut there, and their comments are carried along as the player's lines.
constexpr std::string_view kKeyboardMarker = "# ---------------- Teclado ----------------";
constexpr std::string_view kLineEnd = "\r\n";

// The marker has to come first, so that the next save cuts the old block from its first line.
constexpr std::string_view kModeComments[] = {
    kKeyboardMarker,
    "# (a tela do F1 no menu principal muda tudo daqui para baixo)",
    "# O teclado comeca ligado se nenhum controle ou guitarra estiver conectado",
    "# ao abrir o jogo, e desligado se houver um; o F1 liga e desliga depois.",
    "#   keyboard_mode = strum  : segure o traste e palhete (o jogo ve uma guitarra)",
    "#   keyboard_mode = nostrum: sem palhetar, como o jogo joga com o DualShock 2",
};

constexpr std::string_view kKeyComments[] = {
    "# Uma tecla por acao, sem tecla repetida na mesma secao. Nomes das teclas",
    "# como o SDL os escreve: 1, A, F2, Up, Down, Left, Right, Return, Space,",
    "# Backspace, Tab, Left Shift, Right Shift, Left Ctrl, ... (none: nenhuma).",
    "# F1, F11 e Escape sao reservadas. Nos menus valem as teclas de [keys.menu];",
    "# na musica, as do modo escolhido.",
    "# No modo strum, os trastes de [keys.strum] valem tambem nos menus, como os da",
    "# guitarra (para os cheats do menu principal), menos uma tecla que ja esteja",
    "# em [keys.menu].",
};

// The player's lines that stay: everything above the marker except the key
// sections and the top-level keyboard mode keys, without blank lines at the end.
std::vector<std::string_view> keptLines(std::string_view oldText)
{
    // These views point into `oldText`, which must stay alive and unchanged while they are in use.
    std::vector<std::string_view> kept;
    std::string section;
    bool topLevel = true;
    forEachTextLine(oldText, [&](std::string_view line) {
        // The carriage return goes because the writer adds its own line end; a line kept with it
        // would gain one more at each save.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Ends the walk, so anything typed below the marker is dropped at the next save.
        if (trimSpaces(line) == kKeyboardMarker)
            return false;
        const std::string content = iniLineContent(line);
        std::string name;
        if (iniSectionHeader(content, name)) {
            // The name is stored before the test, so that the lines after a key section's header
            // are dropped too, comments included, until another header appears. From
            // "[keys.menu]", "up = W", "[other]", "a = 1" only the last two stay.
            section = name;
            topLevel = false;
            if (section.starts_with("keys."))
                return true;
        } else if (section.starts_with("keys.")) {
            return true;
        } else if (topLevel) {
            // The content ends at the first '#', so a commented-out keyboard_mode line has no '='
            // left and is kept. The same key inside another section is kept as well.
            const std::size_t equals = content.find('=');
            if (equals != std::string::npos) {
                const std::string key = iniKey(content, equals);
                if (key == "keyboard_mode" || key == "keyboard")
                    return true;
            }
        }
        kept.push_back(line);
        return true;
    });
    // The composer puts one blank line before the marker; without this trimming the gap would grow
    // by a line at every save.
    while (!kept.empty() && trimSpaces(kept.back()).empty())
        kept.pop_back();
    return kept;
}

} // namespace

// Rebuilds the whole text: kept lines, one blank line, then the generated block with all three key
// sections, whether or not they differ from the defaults. Composing again over the result with the
// same keys gives the same text. Kept lines also end in CR LF, whatever they had before.
std::string composeKeyboardSection(std::string_view oldText, const KeyBindings& keys)
{
    std::string text;
    auto line = [&](std::string_view content) {
        text += content;
        text += kLineEnd;
    };
    for (std::string_view kept : keptLines(oldText))
        line(kept);
    line("");
    for (std::string_view comment : kModeComments)
        line(comment);
    line(keys.nostrumMode ? "keyboard_mode = nostrum" : "keyboard_mode = strum");
    line("");
    for (std::string_view comment : kKeyComments)
        line(comment);
    for (int s = 0; s < kKeySectionCount; ++s) {
        const KeySection& section = keySection(s);
        const auto slots = bindingSlots(keys, s);
        line(std::string("[") + section.sectionName + "]");
        // An unbound action is written as "none" rather than left out, because on reading a
        // missing action gets its default key back.
        for (int i = 0; i < section.actionCount; ++i)
            line(std::string(section.actions[i].actionName) + " = " + keyName(slots[i], "none"));
        if (s + 1 < kKeySectionCount)
            line("");
    }
    return text;
}

bool writeKeyboardSection(const std::string& iniPath, const KeyBindings& keys)
{
    if (iniPath.empty())
        return false;
    std::string oldText;
    // An existing file we cannot read is not replaced: its lines would be lost.
    if (readIniFile(iniPath, oldText) == IniReadResult::Unreadable)
        return false;
    // The new text is complete in memory before the file is touched.
    return replaceFileContents(iniPath, composeKeyboardSection(oldText, keys));
}

} // namespace kelvanegs
