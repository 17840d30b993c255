/*
 * Checks how host settings come out of the defaults, the lines of Lyrport.ini and the LY1_
 * variables, using real files in a temporary folder. loadWith answers environment look-ups from a
 * map and collects warnings, while loadFrom leaves the warning hook unset so that messages reach
 * standard error. A large table pairs an ini text and an environment with a checker for the
 * resulting settings. The later tests cover unreadable files, the wording and escaping of
 * messages, and the fitting of the window to a display. Both helpers start from new settings, so
 * one case cannot leak into the next.
 */
#include "HostSettings.h"

#include "HostTestSupport.h"
#include "IniText.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

using namespace kelvanegs;

namespace {

using Env = std::map<std::string, std::string>;

struct LoadResult {
    HostSettings settings;
    std::vector<std::string> warnings;
};

// Loads with `ini` as "Lyrport.ini" (none when nullopt) and `env` as the only
// environment.
LoadResult loadWith(const std::optional<std::string>& ini, const Env& env = {})
{
    // The folder is removed on return, so the iniPath in the result names a file that is gone. A
    // test that goes on to use the file needs its own folder and loadFrom.
    host_test::TempFolder folder;
    // nullopt leaves the file out, while an empty string creates an empty file; these are two
    // separate cases in the table.
    if (ini)
        host_test::writeFile(folder.iniPath(), *ini);
    // The sources hold a bare pointer into this string, so it has to stay alive until load has
    // returned.
    const std::string base = folder.basePath();
    LoadResult result;
    HostSettingsSources sources;
    sources.basePath = base.c_str();
    sources.getEnv = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        // An unset variable gives a null pointer and one set to nothing gives an empty string.
        // Cases such as "LY1_UPSCALE empty keeps the file" rely on that difference. The pointer
        // refers to the map's own string and is good while env lives.
        return found == env.end() ? nullptr : found->second.c_str();
    };
    // Collecting the messages here keeps the default message box out of the table tests.
    sources.showWarning = [&result](const std::string& message) { result.warnings.push_back(message); };
    HostSettings::load(result.settings, sources);
    return result;
}

// Loads from the folder's "Lyrport.ini" with no environment, warnings shown
// the program's own way.
HostSettings loadFrom(const host_test::TempFolder& folder)
{
    const std::string base = folder.basePath();
    HostSettingsSources sources;
    sources.basePath = base.c_str();
    // Hides the real environment, so LY1_ variables set on the developer's machine cannot change a
    // result.
    sources.getEnv = [](const char*) -> const char* { return nullptr; };
    HostSettings settings;
    HostSettings::load(settings, sources);
    return settings;
}

// One table row: the ini text (nullopt for no file), the variables, and a check run on the loaded
// settings. The name appears in failure messages.
struct SettingsCase {
    const char* name;
    std::optional<std::string> ini;
    Env env;
    std::function<void(const HostSettings&)> check;
};

// Also serves for files that cannot be read, where the outcome must equal having no file. A new
// default has to be changed here as well as in the settings.
void expectDefaults(const HostSettings& s)
{
    EXPECT_EQ(s.upscale, 1.0f);
    // The codes the table below expects are 0 for OpenGL, 1 for dx11, 2 for dx12 and 3 for auto.
    // Software and null rendering are flags beside the code.
    EXPECT_EQ(s.renderer, 0);
    EXPECT_FALSE(s.softwareRenderer);
    EXPECT_FALSE(s.nullRenderer);
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(s.windowWidth, 1280u);
    EXPECT_EQ(s.windowHeight, 960u);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.venue);
    EXPECT_EQ(s.audioOffsetMs, 0);
    // -1 means automatic; 0 and 1 are a forced off and on.
    EXPECT_EQ(s.vu1Thread, -1);
    EXPECT_EQ(s.softwareThreads, 2);
    EXPECT_TRUE(s.aboveNormalPriority);
    EXPECT_FALSE(s.stats);
    EXPECT_TRUE(s.guitarAllowed);
    // 0 is no forced kind, 1 a guitar and 2 a DualShock.
    EXPECT_EQ(s.gamepadKind, 0);
    EXPECT_FALSE(s.keyboard.keyboardOn);
    EXPECT_FALSE(s.keyboard.nostrumMode);
    EXPECT_FALSE(s.keyboard.keyboardFixed);
}

// These factories capture their arguments by value, since the lambdas live on in kCases after the
// call. Flag words are matched exactly: "0", "no", "false" and nothing are off, and other text is
// on, so "off" and "FALSE" switch vsync on.
auto vsyncIs(bool on) { return [on](const HostSettings& s) { EXPECT_EQ(s.vsync, on); }; }
// A refused size leaves the one before it in force. The separator is a small x, so "1024X768"
// keeps the default 1280x960, and so does a number too large for 32 bits.
auto windowIs(std::uint32_t w, std::uint32_t h)
{
    return [w, h](const HostSettings& s) {
        EXPECT_EQ(s.windowWidth, w);
        EXPECT_EQ(s.windowHeight, h);
    };
}
// Values are clamped to 1 to 8, so 0.5 gives 1 and 12 gives 8. Text that is no number, and nan,
// give 1; a nan let through would pass ordinary range comparisons unnoticed.
auto upscaleIs(float u) { return [u](const HostSettings& s) { EXPECT_EQ(s.upscale, u); }; }
// Clamped to -500 to 500 ms. The leading number counts and the rest is dropped, so "40ms" is 40,
// and a number too long for any integer type ends at 500.
auto audioIs(int ms) { return [ms](const HostSettings& s) { EXPECT_EQ(s.audioOffsetMs, ms); }; }
// The file and the variable read the words differently: "auto" in the file gives -1, but in
// LY1_VU1_THREAD it is just another true word and gives 1. The file also takes "Off" as off,
// unlike a plain flag.
auto vu1Is(int v) { return [v](const HostSettings& s) { EXPECT_EQ(s.vu1Thread, v); }; }
// The whole text must be a number from 0 to 16. Anything else, such as 17, -1 or "4x", keeps the
// default 2 and is not clamped.
auto swThreadsIs(int n) { return [n](const HostSettings& s) { EXPECT_EQ(s.softwareThreads, n); }; }
// "sw" sets its flag and leaves the code alone, so dx12 followed by sw gives code 2 with software
// on. Naming a hardware renderer afterwards clears the flag: sw followed by dx11 gives code 1 with
// software off. An unknown name resets the code to 0.
auto rendererIs(int code, bool sw, bool null)
{
    return [=](const HostSettings& s) {
        EXPECT_EQ(s.renderer, code);
        EXPECT_EQ(s.softwareRenderer, sw);
        EXPECT_EQ(s.nullRenderer, null);
    };
}

// Rows with a repeated key show that the last line wins, and rows with both sources that a
// variable overrides the file. Some pairs look alike but differ: "renderer = SW" is accepted in
// the file, while LY1_RENDERER=SW counts as unknown; "venue = 0" is off, while LY1_VENUE=no is on.
const SettingsCase kCases[] = {
    {"no file", std::nullopt, {}, expectDefaults},
    {"empty file", "", {}, expectDefaults},
    {"vsync off is a true word", "vsync = off\n", {}, vsyncIs(true)},
    {"vsync no", "vsync = no\n", {}, vsyncIs(false)},
    {"vsync 0", "vsync=0\n", {}, vsyncIs(false)},
    {"vsync false", "vsync = false\n", {}, vsyncIs(false)},
    {"vsync empty", "vsync =\n", {}, vsyncIs(false)},
    {"vsync FALSE in capitals", "vsync = FALSE\n", {}, vsyncIs(true)},
    {"key in capitals", "VSYNC = 1\r\n", {}, vsyncIs(true)},
    {"last line wins", "vsync = 1\nvsync = 0\n", {}, vsyncIs(false)},
    {"window with comment", "window = 640x480 # small\n", {}, windowIs(640, 480)},
    {"window capital X", "window = 1280X960\nwindow = 1024X768\n", {}, windowIs(1280, 960)},
    {"window too small", "window = 300x200\n", {}, windowIs(1280, 960)},
    {"window negative", "window = -1x-1\n", {}, windowIs(1280, 960)},
    {"window beyond 32 bits", "window = 99999999999x480\n", {}, windowIs(1280, 960)},
    {"LY1_WINDOW over the file", "window = 640x480\n", {{"LY1_WINDOW", "800x600"}}, windowIs(800, 600)},
    {"upscale 0.5", "upscale = 0.5\n", {}, upscaleIs(1.0f)},
    {"upscale 12", "upscale = 12\n", {}, upscaleIs(8.0f)},
    {"upscale no number", "upscale = lots\n", {}, upscaleIs(1.0f)},
    {"upscale nan", "upscale = nan\n", {}, upscaleIs(1.0f)},
    {"upscale 2.5", "upscale = 2.5\n", {}, upscaleIs(2.5f)},
    {"LY1_UPSCALE empty keeps the file", "upscale = 3\n", {{"LY1_UPSCALE", ""}}, upscaleIs(3.0f)},
    {"LY1_UPSCALE clamped", "upscale = 3\n", {{"LY1_UPSCALE", "40"}}, upscaleIs(8.0f)},
    {"audio -800", "audio_offset = -800\n", {}, audioIs(-500)},
    {"audio 40 and letters", "audio_offset = 40ms\n", {}, audioIs(40)},
    {"audio huge", "audio_offset = 99999999999999999999999\n", {}, audioIs(500)},
    {"LY1_AUDIO_OFFSET", "audio_offset = 40\n", {{"LY1_AUDIO_OFFSET", "-20"}}, audioIs(-20)},
    {"renderer SW from the ini", "renderer = SW\n", {}, rendererIs(0, true, false)},
    {"renderer dx12 then sw", "renderer = dx12\nrenderer = sw\n", {}, rendererIs(2, true, false)},
    {"renderer sw then dx11", "renderer = sw\nrenderer = dx11\n", {}, rendererIs(1, false, false)},
    {"renderer null", "renderer = Null\n", {}, rendererIs(0, false, true)},
    {"renderer auto", "renderer = AUTO\n", {}, rendererIs(3, false, false)},
    {"LY1_RENDERER SW is case-sensitive", "renderer = sw\n", {{"LY1_RENDERER", "SW"}}, rendererIs(0, false, false)},
    {"LY1_RENDERER d3d11", "", {{"LY1_RENDERER", "d3d11"}}, rendererIs(1, false, false)},
    {"renderer unknown after dx11 is OpenGL", "renderer = dx11\nrenderer = vulkan\n", {}, rendererIs(0, false, false)},
    {"LY1_RENDERER unknown over the file", "renderer = dx12\n", {{"LY1_RENDERER", "dx9"}}, rendererIs(0, false, false)},
    {"LY1_SW_THREADS 0", "", {{"LY1_SW_THREADS", "0"}}, swThreadsIs(0)},
    {"LY1_SW_THREADS 16", "", {{"LY1_SW_THREADS", "16"}}, swThreadsIs(16)},
    {"LY1_SW_THREADS 17", "", {{"LY1_SW_THREADS", "17"}}, swThreadsIs(2)},
    {"LY1_SW_THREADS -1", "", {{"LY1_SW_THREADS", "-1"}}, swThreadsIs(2)},
    {"LY1_SW_THREADS letters", "", {{"LY1_SW_THREADS", "4x"}}, swThreadsIs(2)},
    {"vu1_thread AUTO", "vu1_thread = off\nvu1_thread = AUTO\n", {}, vu1Is(-1)},
    {"vu1_thread off", "vu1_thread = Off\n", {}, vu1Is(0)},
    {"vu1_thread yes", "vu1_thread = yes\n", {}, vu1Is(1)},
    {"vu1_thread no", "vu1_thread = no\n", {}, vu1Is(0)},
    {"LY1_VU1_THREAD auto", "", {{"LY1_VU1_THREAD", "auto"}}, vu1Is(1)},
    {"LY1_VU1_THREAD 0", "vu1_thread = 1\n", {{"LY1_VU1_THREAD", "0"}}, vu1Is(0)},
    {"priority high", "priority = high\n", {},
     [](const HostSettings& s) { EXPECT_TRUE(s.aboveNormalPriority); }},
    {"priority Normal", "priority = Normal\n", {},
     [](const HostSettings& s) { EXPECT_FALSE(s.aboveNormalPriority); }},
    {"LY1_PRIORITY NORMAL", "", {{"LY1_PRIORITY", "NORMAL"}},
     [](const HostSettings& s) { EXPECT_FALSE(s.aboveNormalPriority); }},
    {"venue off and empty", "venue = OFF\n", {}, [](const HostSettings& s) { EXPECT_FALSE(s.venue); }},
    {"LY1_VENUE off", "", {{"LY1_VENUE", "off"}}, [](const HostSettings& s) { EXPECT_FALSE(s.venue); }},
    {"LY1_VENUE no is on", "venue = 0\n", {{"LY1_VENUE", "no"}}, [](const HostSettings& s) { EXPECT_TRUE(s.venue); }},
    {"gamepad Guitarra", "gamepad = Guitarra\n", {}, [](const HostSettings& s) { EXPECT_EQ(s.gamepadKind, 1); }},
    {"LY1_GAMEPAD DualShock", "gamepad = guitar\n", {{"LY1_GAMEPAD", "DualShock"}},
     [](const HostSettings& s) { EXPECT_EQ(s.gamepadKind, 2); }},
    {"keys below a section are ignored", "[keys.menu]\nup = W\n[video]\nvsync = 1\nwindow = 640x480\n", {},
     [](const HostSettings& s) {
         // Settings count only above the first section header. Keys under [video] do not fall back
         // to the top level, so both keep their defaults.
         EXPECT_FALSE(s.vsync);
         EXPECT_EQ(s.windowWidth, 1280u);
     }},
    {"an empty header ends the top level too", "[]\nvsync = 1\n", {}, vsyncIs(false)},
    {"byte-order mark hides the first key", "\xEF\xBB\xBFvsync = 1\nfullscreen = 1\n", {},
     [](const HostSettings& s) {
         // The three mark bytes become part of the first key, which then is not "vsync". The
         // second line is not affected.
         EXPECT_FALSE(s.vsync);
         EXPECT_TRUE(s.fullscreen);
     }},
    {"LY1_KEYBOARD 0 switches the keyboard on", "keyboard_mode = nostrum\n", {{"LY1_KEYBOARD", "0"}},
     [](const HostSettings& s) {
         // The value is not read as a flag here: even "0" turns the keyboard on and fixes it, and
         // it also overrides the nostrum mode of the file.
         EXPECT_TRUE(s.keyboard.keyboardOn);
         EXPECT_TRUE(s.keyboard.keyboardFixed);
         EXPECT_FALSE(s.keyboard.nostrumMode);
     }},
    {"LY1_KEYBOARD dualshock", "", {{"LY1_KEYBOARD", "dualshock"}},
     [](const HostSettings& s) { EXPECT_TRUE(s.keyboard.nostrumMode); }},
    {"LY1_JOYPAD 0 keeps guitars", "", {{"LY1_JOYPAD", "0"}},
     [](const HostSettings& s) { EXPECT_TRUE(s.guitarAllowed); }},
    {"LY1_JOYPAD empty keeps guitars", "", {{"LY1_JOYPAD", ""}},
     [](const HostSettings& s) { EXPECT_TRUE(s.guitarAllowed); }},
    {"LY1_JOYPAD 1 refuses guitars", "", {{"LY1_JOYPAD", "1"}},
     [](const HostSettings& s) { EXPECT_FALSE(s.guitarAllowed); }},
    {"LY1_STATS", "", {{"LY1_STATS", "yes"}, {"LY1_VSYNC", "0"}, {"LY1_FULLSCREEN", "x"}},
     [](const HostSettings& s) {
         // Plain flags again: "yes" and "x" are true and "0" is false.
         EXPECT_TRUE(s.stats);
         EXPECT_FALSE(s.vsync);
         EXPECT_TRUE(s.fullscreen);
     }},
};

} // namespace

TEST(HostSettingsTest, FileAndEnvironmentTable)
{
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const LoadResult result = loadWith(c.ini, c.env);
        c.check(result.settings);
        // The warnings are for refused keyboard sections. Complaints about windows or renderers go
        // to standard error, so rows with such values pass here too.
        EXPECT_TRUE(result.warnings.empty());
    }
}

TEST(HostSettingsTest, IniPathIsBasePathAndFileName)
{
    host_test::TempFolder folder;
    HostSettingsSources sources;
    const std::string base = folder.basePath();
    sources.basePath = base.c_str();
    sources.getEnv = [](const char*) -> const char* { return nullptr; };
    HostSettings settings;
    HostSettings::load(settings, sources);
    // The path is filled in although no such file exists yet, so that the keyboard settings can be
    // written there later.
    EXPECT_EQ(settings.iniPath, folder.iniPath());

    sources.basePath = "";
    // The same object is loaded again, so the path left by the first load must be replaced, not
    // kept.
    HostSettings::load(settings, sources);
    EXPECT_TRUE(settings.iniPath.empty());
}

TEST(HostSettingsTest, FolderOrBinaryInPlaceOfTheFileGivesDefaults)
{
    {
        host_test::TempFolder folder;
        // A folder with the name of the ini exists but cannot be read as a file.
        std::filesystem::create_directory(folder.iniPath());
        expectDefaults(loadFrom(folder));
    }
    // 37 is odd, so the byte pattern runs through all 256 values, 16 times in 4096 bytes, with
    // NULs, newlines and equals signs among them. What the parser makes of it is left open; the
    // scale must still end within its limits.
    std::string binary(4096, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37 + 11);
    const LoadResult result = loadWith(binary);
    EXPECT_GE(result.settings.upscale, 1.0f);
    EXPECT_LE(result.settings.upscale, 8.0f);

    // Past 4 MiB it is no settings file: read as unreadable, and never
    // replaced by a rewrite that could not keep its lines.
    host_test::TempFolder folder;
    // 5 MiB is over the limit. The valid first line makes sure the file is refused as a whole and
    // not read up to the limit.
    const std::string huge = "vsync = 1\n" + std::string(5u << 20, '#');
    host_test::writeFile(folder.iniPath(), huge);
    const HostSettings settings = loadFrom(folder);
    EXPECT_FALSE(settings.vsync);
    EXPECT_FALSE(writeKeyboardSection(settings.iniPath, settings.keyboard));
    // An unchanged size shows that the refused write did not truncate the file first.
    EXPECT_EQ(std::filesystem::file_size(folder.iniPath()), huge.size());
}

TEST(HostSettingsTest, RejectedKeyboardSectionIsReportedOnceAndTheRestApplies)
{
    // F1 is reserved, so the strum section is refused, while the menu section is valid and must
    // still apply.
    const LoadResult result = loadWith("vsync = 1\n[keys.strum]\ngreen = F1\n[keys.menu]\nstart = Tab\n");
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0],
              "Lyrport.ini: estas teclas nao foram aceitas; essa parte do teclado fica com as teclas padrao "
              "(F1 no jogo para mudar).\n\n[keys.strum]:\n  green = F1: tecla reservada\n");
    EXPECT_TRUE(result.settings.vsync);
    // Sections are accepted or refused one by one: green goes back to its default, key 1, while
    // start, entry 6 of the menu keys, takes Tab.
    EXPECT_EQ(result.settings.keyboard.strumKeys[0], SDL_SCANCODE_1);
    EXPECT_EQ(result.settings.keyboard.menuKeys[6], SDL_SCANCODE_TAB);
}

TEST(HostSettingsTest, WarningWithoutADisplayDoesNotBlock)
{
    // The default warning goes to standard error and an SDL message box, which
    // fails at once here.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    host_test::TempFolder folder;
    host_test::writeFile(folder.iniPath(), "[keys.menu]\nup = Nonsense\n");
    testing::internal::CaptureStderr();
    // Coming back from this call is part of the test, since a message box that opened would wait
    // for a click.
    loadFrom(folder);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[host] Lyrport.ini: estas teclas nao foram aceitas", 0), 0u) << err;
    EXPECT_NE(err.find("[keys.menu]:\n  up = Nonsense: tecla desconhecida\n"), std::string::npos);
}

// A keyboard key's value is the player's bytes: on standard error its control
// characters are escaped, the message's own newlines stay.
TEST(HostSettingsTest, KeyWarningShowsControlBytesEscaped)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    host_test::TempFolder folder;
    // Covers a plain escape byte, the C1 control U+009B written as the UTF-8 pair c2 9b, and the
    // same control as a single stray byte.
    host_test::writeFile(folder.iniPath(), "[keys.menu]\nup = \x1b[2J\xc2\x9b\x9b\n");
    testing::internal::CaptureStderr();
    loadFrom(folder);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[keys.menu]:\n  up = \\x1b[2J\\xc2\\x9b\\x9b: tecla desconhecida\n"), std::string::npos)
        << err;
    // Searches the whole output, so a raw copy elsewhere in the message would be caught as well.
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

// What the settings leave out is said on standard error, one line for each
// kind and at once however many lines left it out: keys that are no setting
// (each once; the keyboard keys and the keys of sections are not said), the
// last window size not applied, a file that is there but cannot be read.
// What is applied is not said.
TEST(HostSettingsTest, WhatIsLeftOutIsSaidInOneLine)
{
    // Names come in the order they first appear, and "upscal" is listed once although two lines
    // use it.
    const std::string known =
        "no setting is named \"upscal\", \"nonsense\"; left out (the settings: upscale, renderer, vsync, window, "
        "fullscreen, venue, audio_offset, vu1_thread, priority, gamepad, keyboard_mode)\n";
    // Eight names are listed and the rest counted, so 300000 keys give "and 299992 more". Looking
    // up repeats must stay quick for a file like this.
    std::string manyKeys;
    for (int i = 0; i < 300000; ++i)
        manyKeys += "k" + std::to_string(i) + "=1\n";
    // Keys are shown in lower case, so "2J" in a key appears as "2j", and names are cut after 40
    // characters. A refused window is reported unless a later line of the file applies a size. The
    // size said to be kept is the final one, after LY1_WINDOW, so "0x0" in the file with 1024x768
    // in the variable reports 1024x768.
    const struct {
        const char* name;
        std::string ini;
        Env env;
        std::string said;  // after "[host] "; empty: nothing is said
    } cases[] = {
        {"known keys", "upscale = 2\nrenderer = sw\nvsync = 1\nwindow = 640x480\nfullscreen = 0\nvenue = off\n"
                       "audio_offset = 5\nvu1_thread = auto\npriority = normal\ngamepad = guitar\n"
                       "keyboard_mode = nostrum\nkeyboard = 1\n[keys.menu]\nup = W\n[video]\nanything = 1\n",
         {}, ""},
        {"misspelt keys, each once", "upscal = 4\nnonsense = 1\nupscal = 5\n", {}, "Lyrport.ini: " + known},
        {"many unknown keys", "a=1\nb=1\nc=1\nd=1\ne=1\nf=1\ng=1\nh=1\ni=1\nj=1\n", {},
         "Lyrport.ini: no setting is named \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\" and 2 more"},
        {"300000 keys, said at once", manyKeys, {}, "Lyrport.ini: no setting is named \"k0\", \"k1\", \"k2\", "
                                                   "\"k3\", \"k4\", \"k5\", \"k6\", \"k7\" and 299992 more;"},
        {"a long key is cut", std::string(5000, 'k') + " = 1\n", {},
         "Lyrport.ini: no setting is named \"" + std::string(40, 'k') + "...\"; left out"},
        // A broken file's bytes never reach the terminal as control codes.
        {"control bytes are shown escaped", "\x1b[2J\x01k\x7f = 1\n", {},
         "Lyrport.ini: no setting is named \"\\x1b[2j\\x01k\\x7f\"; left out"},
        // C1 controls too, as UTF-8 characters or stray bytes; other UTF-8 stays.
        {"C1 controls are shown escaped", "\xc2\x9b" "2J\x9b\xc3\xa7 = 1\n", {},
         "Lyrport.ini: no setting is named \"\\xc2\\x9b2j\\x9b\xc3\xa7\"; left out"},
        // Only well-formed UTF-8 stays: an overlong form (here of U+009B and
        // '/'), a surrogate or a code point past U+10FFFF is escaped byte by byte.
        {"overlong forms are shown escaped", "\xe0\x82\x9b" "2J\xc0\xaf\xf0\x80\x80\xaf = 1\n", {},
         "Lyrport.ini: no setting is named \"\\xe0\\x82\\x9b2j\\xc0\\xaf\\xf0\\x80\\x80\\xaf\"; left out"},
        {"surrogates and code points past U+10FFFF are shown escaped", "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80\xf0\x9f\x8e\xb8 = 1\n", {},
         "Lyrport.ini: no setting is named \"\\xed\\xa0\\x80\\xed\\xbf\\xbf\\xf4\\x90\\x80\\x80\xf0\x9f\x8e\xb8\"; left out"},
        {"window not a size", "window = axb\n", {},
         "Lyrport.ini: window \"axb\" is no window size WIDTHxHEIGHT of at least 320x240; 1280x960 is kept\n"},
        {"window too small", "window = 800x600\nwindow = 300x200\n", {},
         "Lyrport.ini: window \"300x200\" is no window size WIDTHxHEIGHT of at least 320x240; 800x600 is kept\n"},
        {"LY1_WINDOW zero", "", {{"LY1_WINDOW", "0x0"}},
         "LY1_WINDOW \"0x0\" is no window size WIDTHxHEIGHT of at least 320x240; 1280x960 is kept\n"},
        {"a long renderer name is cut", "renderer = " + std::string(5000, 'r') + "\n", {},
         "unknown renderer \"" + std::string(40, 'r') + "...\" (accepted: "},
        {"a size applied after a refused line", "window = 0x0\nwindow = 800x600\n", {}, ""},
        {"LY1_WINDOW over a refused line", "window = 0x0\n", {{"LY1_WINDOW", "1024x768"}},
         "Lyrport.ini: window \"0x0\" is no window size WIDTHxHEIGHT of at least 320x240; 1024x768 is kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const LoadResult result = loadWith(c.ini, c.env);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result.warnings.empty());
        // An empty text demands complete silence; otherwise the text is compared as a prefix,
        // which lets a row leave out the end of a long message.
        if (c.said.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err.rfind("[host] " + c.said, 0), 0u) << err;
        // Counting newlines catches a second message that the prefix comparison would miss.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.said.empty() ? 0 : 1) << err;
    }

    // A link that leads round to itself is there but cannot be read.
    host_test::TempFolder folder;
    // Opening the link fails with ELOOP, and the system's text for that error is expected in the
    // message below.
    std::filesystem::create_symlink(folder.iniPath(), folder.iniPath());
    testing::internal::CaptureStderr();
    const HostSettings settings = loadFrom(folder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[host] " + folder.iniPath() + " cannot be read (Too many levels of symbolic links); the default "
              "settings are used, under the LY1_ variables\n");
    expectDefaults(settings);
    EXPECT_FALSE(writeKeyboardSection(settings.iniPath, settings.keyboard));
    // The link must survive: a rewrite that put a new file in its place would destroy what the
    // user had set up.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.iniPath()));
}

TEST(HostSettingsTest, HelperWords)
{
    EXPECT_FALSE(parseFlag(""));
    EXPECT_FALSE(parseFlag("no"));
    // Flag words are case-sensitive, so "No" is true, whereas gamepad names below ignore case.
    EXPECT_TRUE(parseFlag("No"));
    EXPECT_TRUE(parseFlag("off"));
    EXPECT_EQ(parseGamepadKind("GUITAR"), 1);
    EXPECT_EQ(parseGamepadKind("pad"), 0);
    EXPECT_EQ(trimSpaces(" \t\r\n"), "");
    // Only space, tab, carriage return and newline are trimmed; vertical tab and form feed stay.
    EXPECT_EQ(trimSpaces("\v a \f"), "\v a \f");
}

TEST(HostSettingsTest, TheWindowFitsTheDisplaysArea)
{
    const struct {
        const char* name;
        // Marks a size the player asked for. Such a size is clamped side by side with a warning,
        // so 2000x600 on 1280x720 becomes 1280x600. The default is scaled down quietly in its 4:3
        // shape, so on 1280x720 it becomes 960x720.
        bool given;
        std::uint32_t width, height;  // asked for
        // 0 stands for an unknown area; the bound is then 16384 a side.
        std::uint32_t areaWidth, areaHeight;
        std::uint32_t fitWidth, fitHeight;
        bool warns;
    } cases[] = {
        {"default on a large screen", false, 1280, 960, 1920, 1040, 1280, 960, false},
        {"default on 1280x720 keeps the aspect", false, 1280, 960, 1280, 720, 960, 720, false},
        {"default on a narrow screen", false, 1280, 960, 1024, 1400, 1024, 768, false},
        {"given size that fits", true, 800, 600, 1280, 720, 800, 600, false},
        {"given size clamped", true, 100000, 100000, 1280, 720, 1280, 720, true},
        {"given width alone clamped", true, 2000, 600, 1280, 720, 1280, 600, true},
        {"unknown area, SDL's own bound", true, 65536, 65536, 0, 0, 16384, 16384, true},
        {"unknown area, default kept", false, 1280, 960, 0, 0, 1280, 960, false},
    };
    for (const auto& c : cases) {
        HostSettings s;
        s.windowWidth = c.width;
        s.windowHeight = c.height;
        s.windowSizeGiven = c.given;
        const WindowFit fit = fitWindowToDisplay(s, c.areaWidth, c.areaHeight);
        EXPECT_EQ(fit.width, c.fitWidth) << c.name;
        EXPECT_EQ(fit.height, c.fitHeight) << c.name;
        EXPECT_EQ(!fit.warning.empty(), c.warns) << c.name << ": " << fit.warning;
        // The warning must be a single line without a closing newline.
        EXPECT_EQ(fit.warning.find('\n'), std::string::npos) << c.name;
    }
}
