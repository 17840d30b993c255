/*
 * Checks the keyboard part of the ini file in both directions: text parsed into a KeyBindings plus
 * an error string, and a KeyBindings turned back into text or a file. The parsing tests work on
 * strings alone, while the write tests use a temporary folder and look at the file's bytes, its
 * permissions and what else is left in the folder. Key arrays are indexed by the order of a
 * section's action table, so green is 0 and red is 1 in strumKeys. A scancode of 0 is an unbound
 * action, written as none. The last test holds the README against the same table.
 */
#include "KeyBindings.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvanegs;

namespace {

// One input for readKeyboardSection. An empty errors string means the text is accepted without any
// message, which also covers sections the reader does not know.
struct ReadCase {
    const char* name;
    const char* ini;
    const char* errors;  // the whole error string
};

// A sample of every way a section is rejected, and what is accepted.
const ReadCase kReadCases[] = {
    {"no keyboard part", "vsync = 1\n", ""},
    {"reserved key", "[keys.strum]\ngreen = F1\n", "[keys.strum]:\n  green = F1: tecla reservada\n"},
    {"unknown key quoted as written", "[keys.menu]\nup = Pgup Key\n", "[keys.menu]:\n  up = Pgup Key: tecla desconhecida\n"},
    {"unknown action", "[keys.menu]\nGREEN = A\njump = B\n", "[keys.menu]:\n  green: acao desconhecida\n  jump: acao desconhecida\n"},
    {"shared with a default", "[keys.strum]\ngreen = 2\n", "[keys.strum]:\n  green e red na mesma tecla (2)\n"},
    {"three on one key", "[keys.nostrum]\ngreen = A\nred = a\nyellow = A\n",
     "[keys.nostrum]:\n  green e red na mesma tecla (A)\n  green e yellow na mesma tecla (A)\n"
     "  red e yellow na mesma tecla (A)\n"},
    {"reasons in order", "[keys.menu]\nzz = 1\nup = Escape\ndown = what\nleft = 3\nright = 3\n",
     "[keys.menu]:\n  up = Escape: tecla reservada\n  down = what: tecla desconhecida\n  zz: acao desconhecida\n"
     "  left e right na mesma tecla (3)\n"},
    {"two sections rejected", "[keys.strum]\ngreen = F11\n[keys.menu]\nup = nope\n",
     "[keys.strum]:\n  green = F11: tecla reservada\n[keys.menu]:\n  up = nope: tecla desconhecida\n"},
    {"unbound actions are no duplicates", "[keys.strum]\ngreen = none\nred =\n", ""},
    {"unknown sections are ignored", "[keys.drums]\nkick = F1\n[other]\ngreen = F1\n", ""},
};

} // namespace

// The key arrays have to line up with the action tables. Index 9 is the last of the ten strum
// actions and index 7 the last of the eight nostrum ones, both whammy, because nostrum has no
// strum_up and strum_down.
TEST(KeyBindingsTest, DefaultsFollowTheTable)
{
    const KeyBindings keys;
    EXPECT_EQ(keys.strumKeys[0], SDL_SCANCODE_1);
    EXPECT_EQ(keys.strumKeys[9], SDL_SCANCODE_RSHIFT);
    EXPECT_EQ(keys.nostrumKeys[7], SDL_SCANCODE_RSHIFT);
    EXPECT_EQ(keys.menuKeys[6], SDL_SCANCODE_SPACE);
    for (int s = 0; s < kKeySectionCount; ++s) {
        const KeySection& section = keySection(s);
        // Covers the slots not named above: each scancode is turned back into a name and has to
        // give the very text the table holds, so a default spelled differently from keyName's
        // output fails here.
        for (int i = 0; i < section.actionCount; ++i)
            EXPECT_EQ(keyName(bindingSlots(keys, s)[i], "none"), section.actions[i].defaultKey);
    }
    // In SDL's numbering 41 is Escape, 58 is F1 and 68 is F11. The neighbour 59 is F2, which a
    // section may bind.
    EXPECT_TRUE(isReservedKey(41) && isReservedKey(58) && isReservedKey(68));
    EXPECT_FALSE(isReservedKey(59));
}

// Within a section the messages follow a fixed order, not the order of the lines: bad keys by
// action, then unknown actions, then each pair of actions on one key. Three actions on A therefore
// give three messages. Duplicates are looked for after defaults are filled in, so green = 2 alone
// clashes with red, whose default is 2.
TEST(KeyBindingsTest, ReadErrorsTable)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // Bindings and error string start fresh for each case, so no key or message carries over
        // from the one before.
        KeyBindings keys;
        std::string errors;
        readKeyboardSection(c.ini, keys, errors);
        EXPECT_EQ(errors, c.errors);
    }
}

// A section applies as a whole or not at all, and one section's error does not touch the others.
TEST(KeyBindingsTest, RejectedSectionKeepsDefaultsWhileAnotherApplies)
{
    KeyBindings keys;
    // Unbound beforehand, so finding 1 here after the read shows that the reader puts the default
    // back and does not merely leave the old value in place.
    keys.strumKeys[0] = 0;
    std::string errors;
    // red = q is valid by itself but is dropped along with green's error, so strumKeys[1] ends up
    // as 2. In the accepted section, return matches Return whatever its case, and none gives 0.
    readKeyboardSection("[keys.strum]\ngreen = F1\nred = q\n[keys.menu]\nconfirm = return\nback = none\n", keys, errors);
    EXPECT_EQ(errors, "[keys.strum]:\n  green = F1: tecla reservada\n");
    EXPECT_EQ(keys.strumKeys[0], SDL_SCANCODE_1);
    EXPECT_EQ(keys.strumKeys[1], SDL_SCANCODE_2);
    EXPECT_EQ(keys.menuKeys[4], SDL_SCANCODE_RETURN);
    EXPECT_EQ(keys.menuKeys[5], 0);
}

// Both keyboard_mode and keyboard set the mode, and upper or lower case makes no difference. The
// last recognised value wins: dualshock then guitar gives strum, while dualshock then other stays
// nostrum because an unknown value changes nothing. Inside a section the key does not count as a
// mode.
TEST(KeyBindingsTest, ModeKeys)
{
    const struct {
        const char* ini;
        bool nostrum;
    } cases[] = {
        {"keyboard_mode = DualShock\n", true},
        {"keyboard_mode = NOSTRUM\n", true},
        {"keyboard_mode = whatever\n", false},
        {"keyboard = dualshock\n", true},
        {"keyboard = dualshock\nkeyboard = guitar\n", false},
        {"keyboard = dualshock\nkeyboard = other\n", true},
        {"[keys.menu]\nkeyboard_mode = nostrum\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        KeyBindings keys;
        std::string errors;
        readKeyboardSection(c.ini, keys, errors);
        EXPECT_EQ(keys.nostrumMode, c.nostrum);
    }
}

namespace {

// The exact text written for default bindings, with CRLF on every line. It is compared byte for
// byte, so a change to the wording, the order of keys or the line endings of the writer has to be
// made here as well.
const char* const kDefaultKeyboardPart =
    "# ---------------- Teclado ----------------\r\n"
    "# (a tela do F1 no menu principal muda tudo daqui para baixo)\r\n"
    "# O teclado comeca ligado se nenhum controle ou guitarra estiver conectado\r\n"
    "# ao abrir o jogo, e desligado se houver um; o F1 liga e desliga depois.\r\n"
    "#   keyboard_mode = strum  : segure o traste e palhete (o jogo ve uma guitarra)\r\n"
    "#   keyboard_mode = nostrum: sem palhetar, como o jogo joga com o DualShock 2\r\n"
    "keyboard_mode = strum\r\n"
    "\r\n"
    "# Uma tecla por acao, sem tecla repetida na mesma secao. Nomes das teclas\r\n"
    "# como o SDL os escreve: 1, A, F2, Up, Down, Left, Right, Return, Space,\r\n"
    "# Backspace, Tab, Left Shift, Right Shift, Left Ctrl, ... (none: nenhuma).\r\n"
    "# F1, F11 e Escape sao reservadas. Nos menus valem as teclas de [keys.menu];\r\n"
    "# na musica, as do modo escolhido.\r\n"
    "# No modo strum, os trastes de [keys.strum] valem tambem nos menus, como os da\r\n"
    "# guitarra (para os cheats do menu principal), menos uma tecla que ja esteja\r\n"
    "# em [keys.menu].\r\n"
    "[keys.strum]\r\n"
    "green = 1\r\nred = 2\r\nyellow = 3\r\nblue = 4\r\norange = 5\r\nstrum_up = Up\r\nstrum_down = Down\r\n"
    "start = Return\r\nstar_power = Backspace\r\nwhammy = Right Shift\r\n"
    "\r\n"
    "[keys.nostrum]\r\n"
    "green = 1\r\nred = 2\r\nyellow = 3\r\nblue = 4\r\norange = 5\r\n"
    "start = Return\r\nstar_power = Backspace\r\nwhammy = Right Shift\r\n"
    "\r\n"
    "[keys.menu]\r\n"
    "up = Up\r\ndown = Down\r\nleft = Left\r\nright = Right\r\nconfirm = Return\r\nback = Backspace\r\nstart = Space\r\n";

} // namespace

TEST(KeyBindingsTest, WrittenTextByteForByteKeepsGeneralKeys)
{
    host_test::TempFolder folder;
    // Mixes LF and CRLF and puts a keyboard line among general ones. The writer has to drop that
    // line, keep the comments, the indentation and the blank lines, and end every line with CRLF.
    const std::string general = "# mine\nvsync = 1 # keep\r\nkeyboard = guitar\n  [video]\nwindow=640x480\n\n\n";
    // Two kinds of old keyboard text follow the general part. [keys.strum] goes with its comment
    // and blank line up to [after], which stays. From the Teclado heading on, everything goes to
    // the end of the file, so lost = 1 disappears too.
    host_test::writeFile(folder.iniPath(),
                         general + "[keys.strum]\ngreen = q\n# inside\n\n[after]\nx = 1\n"
                                   "# ---------------- Teclado ----------------\nlost = 1\n");
    const KeyBindings keys;
    ASSERT_TRUE(writeKeyboardSection(folder.iniPath(), keys));
    const std::string expected = std::string("# mine\r\nvsync = 1 # keep\r\n  [video]\r\nwindow=640x480\r\n\r\n\r\n"
                                             "[after]\r\nx = 1\r\n\r\n") +
                                 kDefaultKeyboardPart;
    const std::string written = host_test::readFile(folder.iniPath());
    EXPECT_EQ(written, expected);

    // Rewriting is stable, and what was written reads back as written.
    ASSERT_TRUE(writeKeyboardSection(folder.iniPath(), keys));
    // The blank line before the heading must not be added again on each save, or the file would
    // grow every time.
    EXPECT_EQ(host_test::readFile(folder.iniPath()), expected);
    KeyBindings back;
    // Differs from the default, so the comparison below passes only if the reader really filled
    // the slot.
    back.menuKeys[0] = 0;
    std::string errors;
    readKeyboardSection(written, back, errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(back.menuKeys, keys.menuKeys);
}

TEST(KeyBindingsTest, WrittenModeAndUnboundKeys)
{
    // Each value set here differs from the default, so the round trip below cannot pass on
    // untouched defaults.
    KeyBindings keys;
    keys.nostrumMode = true;
    keys.menuKeys[5] = 0;
    keys.strumKeys[0] = SDL_SCANCODE_F2;
    const std::string text = composeKeyboardSection("", keys);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix. With no general text, the part still begins with its blank line.
    EXPECT_EQ(text.rfind("\r\n# ---------------- Teclado", 0), 0u);
    EXPECT_NE(text.find("\r\nkeyboard_mode = nostrum\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nback = none\r\n"), std::string::npos);
    EXPECT_NE(text.find("[keys.strum]\r\ngreen = F2\r\n"), std::string::npos);
    KeyBindings back;
    std::string errors;
    readKeyboardSection(text, back, errors);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(back.nostrumMode);
    EXPECT_EQ(back.menuKeys, keys.menuKeys);
    EXPECT_EQ(back.strumKeys, keys.strumKeys);
}

TEST(KeyBindingsTest, FailedWriteLeavesTheOldFileIntact)
{
    const KeyBindings keys;
    EXPECT_FALSE(writeKeyboardSection("", keys));

    host_test::TempFolder folder;
    const std::string old = "vsync = 1\n[keys.menu]\nup = W\n";
    host_test::writeFile(folder.iniPath(), old);
    {
        // The disk refuses the new text half-way (a file size limit that holds
        // for every user).
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. 100 bytes
        // are far fewer than the keyboard part needs.
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = writeKeyboardSection(folder.iniPath(), keys);
        // Limit and signal handler are put back before the result is checked, so later writes of
        // the test run are not cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(host_test::readFile(folder.iniPath()), old);
    // One entry, the ini file itself: the failed attempt leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // A file that cannot be read is not replaced by one without its lines.
    chmod(folder.iniPath().c_str(), 0200);
    // Root can read the file whatever its mode, so the refusal is checked only where reading is
    // really denied.
    if (access(folder.iniPath().c_str(), R_OK) != 0) {
        EXPECT_FALSE(writeKeyboardSection(folder.iniPath(), keys));
        chmod(folder.iniPath().c_str(), 0644);
        EXPECT_EQ(host_test::readFile(folder.iniPath()), old);
    }
    chmod(folder.iniPath().c_str(), 0644);

    // Written successfully, the file keeps its permissions.
    chmod(folder.iniPath().c_str(), 0640);
    ASSERT_TRUE(writeKeyboardSection(folder.iniPath(), keys));
    struct stat info {};
    ASSERT_EQ(stat(folder.iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A folder at the ini path makes the write fail, and it must stay there as the single entry, with
// no temporary file next to it.
TEST(KeyBindingsTest, FolderInPlaceOfTheFileIsNotReplaced)
{
    host_test::TempFolder folder;
    std::filesystem::create_directory(folder.iniPath());
    EXPECT_FALSE(writeKeyboardSection(folder.iniPath(), KeyBindings{}));
    EXPECT_TRUE(std::filesystem::is_directory(folder.iniPath()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The README's list of the SDL window's default keys is the table's own.
TEST(KeyBindingsReadme, ListsEveryDefaultKeyOfEverySection)
{
    std::ifstream in(LYR_README);
    ASSERT_TRUE(in) << LYR_README;
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < kKeySectionCount; ++i) {
        const KeySection& section = keySection(i);
        std::string line = std::string("- `[") + section.sectionName + "]`";
        const std::size_t prefix = line.size();
        std::string keys;
        // Builds the list in the README's form, such as green `1`, red `2`, with a comma before
        // each entry but the first.
        for (int a = 0; a < section.actionCount; ++a)
            keys += std::string(a ? ", " : "") + section.actions[a].actionName + " `" + section.actions[a].defaultKey +
                    "`";
        const std::size_t at = readme.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // If the line is the last and has no newline, end is npos and substr takes the rest of the
        // text.
        const std::size_t end = readme.find('\n', at);
        const std::string listed = readme.substr(at + prefix, end - at - prefix);
        EXPECT_NE(listed.find(": " + keys), std::string::npos) << "README: " << listed << "\ntable: " << keys;
        EXPECT_EQ(listed.substr(listed.size() - keys.size()), keys) << "nothing after the table's keys";
    }
}
