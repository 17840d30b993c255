/*
 * Drives a real OptionsWindow on SDL's offscreen video with made-up key and mouse events, then
 * checks three things: the window's own state, the KeyBindings it edits in place, and the ini file
 * it saves after a change. The fixture opens the window and sends input through SDL's queue; some
 * tests call handleEvent directly because its result, whether the window consumed the event, is
 * what matters. Rows are addressed by index, and their number depends on the mode. The drawn
 * surface is also compared with a stored PNG picture.
 */
#include "OptionsWindow.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <bit>
#include <vector>

using namespace kelvanegs;

namespace {

// Positions in the row list. The first four hold in both modes, but the close row is 25 only in
// strum mode, where there are two more bindings than in nostrum mode.
constexpr int kKeyboardRow = 0;
constexpr int kModeRow = 1;
constexpr int kGreenRow = 4;
constexpr int kRedRow = 5;
constexpr int kStrumCloseRow = 25;

// Gives each test an open window over its own bindings and folder. The bindings start at their
// defaults, so strum mode is on and the keyboard switch is off.
class OptionsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without this video
        // driver reports skipped tests and no failures.
        if (!sdl.ok())
            GTEST_SKIP() << "SDL offscreen video unavailable: " << SDL_GetError();
        window.toggle(nullptr);
        ASSERT_TRUE(window.isOpen());
        // Uses up the events that opening the window queued, so they do not mix with a test's own
        // input.
        pump();
    }

    // Hands every queued event to the window, as the host does each frame.
    int pump()
    {
        int consumed = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            consumed += window.handleEvent(event) ? 1 : 0;
        return consumed;
    }

    // Sends a key press through the queue and handles it at once, so a test can check the result
    // on its next line. The window id is needed because the window refuses events meant for other
    // windows. No key release follows.
    void key(SDL_Scancode scancode, bool repeat = false)
    {
        SDL_Event event{};
        event.key.type = SDL_EVENT_KEY_DOWN;
        event.key.windowID = SDL_GetWindowID(window.window());
        event.key.scancode = scancode;
        event.key.down = true;
        event.key.repeat = repeat;
        ASSERT_TRUE(SDL_PushEvent(&event));
        pump();
    }

    // Only the height chooses the row; x stays at 100.
    void click(float y)
    {
        SDL_Event event{};
        event.button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        event.button.windowID = SDL_GetWindowID(window.window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.down = true;
        event.button.x = 100.0f;
        event.button.y = y;
        ASSERT_TRUE(SDL_PushEvent(&event));
        pump();
    }

    // The middle of row `row` in window pixels.
    static float rowPixelY(int row) { return 2.0f * (30.0f + 11.0f * row) + 5.0f; }

    std::string ini() const { return host_test::readFile(folder.iniPath()); }

    // The session comes first so that it is destroyed last, after the window that needs SDL. The
    // bindings likewise come before the window, which keeps working on them.
    host_test::SdlSession sdl{SDL_INIT_VIDEO};
    host_test::TempFolder folder;
    KeyBindings keys;
    OptionsWindow window{keys, folder.iniPath()};
};

} // namespace

TEST_F(OptionsWindowTest, RowsOfBothModes)
{
    const auto& rows = window.rowList();
    // In strum mode: switch, mode, spacer and title (0 to 3), ten bindings (4 to 13), spacer and
    // menu title (14 and 15), seven menu bindings (16 to 22), then one more row before restore
    // (24) and close (25).
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(window.selectedRow(), kKeyboardRow);
    EXPECT_EQ(rows[3].kind, kRowSectionTitle);
    EXPECT_EQ(rows[3].label, "NO JOGO (palhetando)");
    EXPECT_EQ(rows[kGreenRow].label, "Verde");
    EXPECT_EQ(rows[14].kind, kRowSpacer);
    EXPECT_EQ(rows[15].label, "NOS MENUS");
    EXPECT_EQ(rows[24].label, "Restaurar as teclas padrao");
    EXPECT_EQ(rows[kStrumCloseRow].kind, kRowClose);

    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(keys.nostrumMode);
    // Two fewer than before, since nostrum has no strum_up and strum_down. The selection stays on
    // the mode row although the rows after it change.
    ASSERT_EQ(window.rowList().size(), 24u);
    EXPECT_EQ(window.selectedRow(), kModeRow);
    EXPECT_EQ(window.rowList()[3].label, "NO JOGO (sem palhetar)");
    EXPECT_EQ(window.rowList()[kGreenRow].label, "Verde (L2)");
    EXPECT_NE(ini().find("keyboard_mode = nostrum\r\n"), std::string::npos);
}

TEST_F(OptionsWindowTest, SelectionWrapsAndSkipsTitlesAndSpacers)
{
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(window.selectedRow(), kStrumCloseRow);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(window.selectedRow(), kKeyboardRow);
    key(SDL_SCANCODE_DOWN);
    // Goes from row 1 straight to row 4, over the spacer and the title.
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(window.selectedRow(), kGreenRow);
    // Nine presses reach row 13, the last strum binding; the tenth jumps over rows 14 and 15.
    for (int i = 0; i < 10; ++i)
        key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(window.selectedRow(), 16);  // past the spacer and the menu title
}

TEST_F(OptionsWindowTest, AssigningAKeySwapsAndSaves)
{
    // A click on a binding both selects it and starts waiting for its new key, with no Return
    // needed.
    click(rowPixelY(kGreenRow));
    EXPECT_EQ(window.selectedRow(), kGreenRow);
    EXPECT_TRUE(window.isCapturing());
    EXPECT_EQ(window.statusText(), kCapturePrompt);
    EXPECT_TRUE(ini().empty());  // starting a capture saves nothing

    key(SDL_SCANCODE_2, true);  // repeats are no new key
    EXPECT_TRUE(window.isCapturing());
    key(SDL_SCANCODE_2);
    EXPECT_FALSE(window.isCapturing());
    EXPECT_EQ(window.statusText(), "");
    EXPECT_EQ(keys.strumKeys[0], SDL_SCANCODE_2);
    // Key 2 belonged to red, so red takes green's old key 1. The swap keeps the section free of
    // duplicates, which the reader would reject on the next start.
    EXPECT_EQ(keys.strumKeys[1], SDL_SCANCODE_1);
    // Assigning a key in one section leaves the other sections alone.
    EXPECT_EQ(keys.menuKeys[0], SDL_SCANCODE_UP);
    EXPECT_NE(ini().find("[keys.strum]\r\ngreen = 2\r\nred = 1\r\n"), std::string::npos);
}

// While a key is awaited, F1 and F11 are turned down and the wait goes on. Escape ends the wait
// without a change, and it closes the window only when no key is awaited.
TEST_F(OptionsWindowTest, ReservedKeysAndEscapeWhileCapturing)
{
    click(rowPixelY(kRedRow));
    ASSERT_TRUE(window.isCapturing());
    key(SDL_SCANCODE_F1);
    key(SDL_SCANCODE_F11);
    EXPECT_TRUE(window.isCapturing());
    EXPECT_TRUE(window.isOpen());
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(window.isCapturing());
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(window.statusText(), "");
    EXPECT_EQ(keys.strumKeys[1], SDL_SCANCODE_2);
    // A click while capturing selects nothing.
    click(rowPixelY(kRedRow));
    click(rowPixelY(kGreenRow));
    EXPECT_EQ(window.selectedRow(), kRedRow);
    // The first Escape ends the capture, the second closes the window.
    key(SDL_SCANCODE_ESCAPE);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(window.isOpen());
}

TEST_F(OptionsWindowTest, LeftRepeatsButReturnDoesNot)
{
    // Each toggle rewrites the file (which holds no switch, so it is removed
    // in between to see the rewrite).
    int rewrites = 0;
    // Removing the file first means that if it exists afterwards, this very press has written it.
    const auto pressed = [&](SDL_Scancode scancode, bool repeat) {
        std::filesystem::remove(folder.iniPath());
        key(scancode, repeat);
        rewrites += std::filesystem::exists(folder.iniPath()) ? 1 : 0;
    };
    pressed(SDL_SCANCODE_LEFT, false);
    pressed(SDL_SCANCODE_LEFT, true);
    pressed(SDL_SCANCODE_LEFT, true);
    // The switch starts off, and three presses, repeats included, take it to on, off and on.
    EXPECT_TRUE(keys.keyboardOn);
    EXPECT_EQ(rewrites, 3);
    pressed(SDL_SCANCODE_RETURN, false);
    pressed(SDL_SCANCODE_RETURN, true);
    pressed(SDL_SCANCODE_RETURN, true);
    // Only the first Return counts: it turns the switch off and brings the rewrites from 3 to 4.
    // Had the repeats counted, the switch would have ended up on.
    EXPECT_FALSE(keys.keyboardOn);
    EXPECT_EQ(rewrites, 4);
    // The last press removed the ini file and wrote nothing, so anything still here would be a
    // leftover.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // no temporary file left behind
    // Left on a binding row does nothing.
    key(SDL_SCANCODE_DOWN);
    // Two steps down from the switch land on row 4, the first binding.
    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_FALSE(window.isCapturing());
}

TEST_F(OptionsWindowTest, ClicksOutsideSelectableRowsAreConsumedButDoNothing)
{
    const int selected = window.selectedRow();
    // Row 0 is clicked at 2 * 30 + 5 = 65, so this is y 35, above the first row. Row 40 comes to 2
    // * (30 + 440) + 5 = 945, well below the last row at 615.
    click(rowPixelY(0) - 30.0f);  // the title area
    click(rowPixelY(3));          // a section title
    click(rowPixelY(2));          // a spacer
    click(rowPixelY(40));         // below the rows
    EXPECT_EQ(window.selectedRow(), selected);
    EXPECT_FALSE(window.isCapturing());

    SDL_Event event{};
    event.button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    event.button.windowID = SDL_GetWindowID(window.window());
    event.button.y = 0.0f;
    // Consumed although it hits no row and names no button: being addressed to this window is
    // enough. With another window id the same event is left to the host.
    EXPECT_TRUE(window.handleEvent(event));
    event.button.windowID += 100;
    EXPECT_FALSE(window.handleEvent(event));
}

TEST_F(OptionsWindowTest, RestoreDefaultsKeepsTheSwitchAndMode)
{
    keys.keyboardOn = true;
    // One slot is unbound and one rebound, in two different sections, to show that restoring
    // covers both.
    keys.strumKeys[0] = 0;
    keys.menuKeys[6] = SDL_SCANCODE_A;
    click(rowPixelY(24));
    EXPECT_EQ(keys.strumKeys[0], SDL_SCANCODE_1);
    EXPECT_EQ(keys.menuKeys[6], SDL_SCANCODE_SPACE);
    EXPECT_TRUE(keys.keyboardOn);
    EXPECT_NE(ini().find("keyboard_mode = strum\r\n"), std::string::npos);
    click(rowPixelY(kStrumCloseRow));
    EXPECT_FALSE(window.isOpen());
    // A closed window consumes nothing, so the host gets its keys back.
    SDL_Event event{};
    event.key.type = SDL_EVENT_KEY_DOWN;
    EXPECT_FALSE(window.handleEvent(event));
}

// The window takes the window events it acts on, here a redraw and a close request, and leaves
// minimising to the host.
TEST_F(OptionsWindowTest, CloseRequestClosesAndOtherWindowEventsPass)
{
    SDL_Event event{};
    event.window.windowID = SDL_GetWindowID(window.window());
    event.window.type = SDL_EVENT_WINDOW_MINIMIZED;
    EXPECT_FALSE(window.handleEvent(event));
    event.window.type = SDL_EVENT_WINDOW_EXPOSED;
    EXPECT_TRUE(window.handleEvent(event));
    event.window.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    EXPECT_TRUE(window.handleEvent(event));
    EXPECT_FALSE(window.isOpen());
}

// An empty path can never be saved to, so any change has to show the failure. The new setting
// still applies in memory; only the file is missing.
TEST(OptionsWindowSaveTest, EmptyPathShowsTheFailure)
{
    host_test::SdlSession sdl{SDL_INIT_VIDEO};
    if (!sdl.ok())
        GTEST_SKIP() << SDL_GetError();
    KeyBindings keys;
    OptionsWindow window{keys, ""};
    window.toggle(nullptr);
    ASSERT_TRUE(window.isOpen());
    SDL_Event event{};
    event.key.type = SDL_EVENT_KEY_DOWN;
    event.key.windowID = SDL_GetWindowID(window.window());
    event.key.scancode = SDL_SCANCODE_RETURN;
    event.key.down = true;
    EXPECT_TRUE(window.handleEvent(event));
    EXPECT_TRUE(keys.keyboardOn);
    EXPECT_EQ(window.statusText(), kSaveFailedStatus);
    window.toggle(nullptr);
    EXPECT_FALSE(window.isOpen());
}

namespace {

// Three bytes per pixel in R, G, B order, row after row with no padding between rows.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const std::string& path, Image& image)
{
    png_image png{};
    // libpng checks the version field before anything else, so it has to be set before the call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Asks libpng to convert whatever the file holds to 8-bit RGB. It has to come before
    // PNG_IMAGE_SIZE, which works out the buffer size from this format.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, as Image keeps them.
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

void writePng(const std::string& path, const Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr);
}

// The window surface as RGB, decoded through the surface's own colour mapping.
Image surfaceImage(SDL_Surface* surface)
{
    // Mapping a pure colour gives the bits that this channel takes up in a pixel, so the order of
    // the channels in the surface does not matter. With XRGB the masks are 0xFF0000, 0xFF00 and
    // 0xFF, shifted down by 16, 8 and 0: pixel 0x123456 gives 0x12, 0x34 and 0x56.
    const Uint32 masks[3] = {SDL_MapSurfaceRGB(surface, 255, 0, 0), SDL_MapSurfaceRGB(surface, 0, 255, 0),
                             SDL_MapSurfaceRGB(surface, 0, 0, 255)};
    Image image{surface->w, surface->h, {}};
    image.rgb.reserve(static_cast<std::size_t>(surface->w) * surface->h * 3);
    for (int y = 0; y < surface->h; ++y) {
        // The pitch is in bytes and may be more than the width needs, so the step to a row is made
        // on a byte pointer. Reading Uint32 values requires a surface with four bytes per pixel.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            for (Uint32 mask : masks)
                image.rgb.push_back(static_cast<std::uint8_t>((row[x] & mask) >> std::countr_zero(mask)));
    }
    return image;
}

} // namespace

TEST_F(OptionsWindowTest, SurfaceAfterOpeningMatchesTheReference)
{
    // Drawn explicitly, so the surface holds the current state before it is read.
    window.draw();
    SDL_Surface* surface = SDL_GetWindowSurface(window.window());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, kOptionsWindowWidth);
    ASSERT_EQ(surface->h, kOptionsWindowHeight);
    const Image actual = surfaceImage(surface);
    Image reference;
    const std::string referencePath = std::string(LYR_HOST_TEST_DATA) + "/options_window.png";
    const bool read = readPng(referencePath, reference);
    // There is no tolerance: one differing byte fails the test, and so does a reference that
    // cannot be read. In both cases the drawn picture is saved to the temporary folder for a look
    // by eye.
    if (!read || reference.rgb != actual.rgb) {
        const std::string actualPath = (std::filesystem::temp_directory_path() / "options_window_actual.png").string();
        writePng(actualPath, actual);
        FAIL() << "surface differs from " << referencePath << "; it is in " << actualPath;
    }
}

TEST(OptionsWindowParentTest, OpensOverAParentEvenWithoutModalWindows)
{
    host_test::SdlSession sdl{SDL_INIT_VIDEO};
    if (!sdl.ok())
        GTEST_SKIP() << SDL_GetError();
    SDL_Window* parent = SDL_CreateWindow("main", 640, 480, 0);
    ASSERT_NE(parent, nullptr);
    host_test::TempFolder folder;
    KeyBindings keys;
    OptionsWindow window{keys, folder.iniPath()};
    window.toggle(parent);
    ASSERT_TRUE(window.isOpen());
    EXPECT_EQ(window.selectedRow(), 0);
    // Events of the main window are the host's.
    SDL_Event event{};
    event.key.type = SDL_EVENT_KEY_DOWN;
    event.key.windowID = SDL_GetWindowID(parent);
    event.key.scancode = SDL_SCANCODE_RETURN;
    // The same Return in the options window would turn the keyboard on. With the parent's id it is
    // not consumed and the switch stays off.
    EXPECT_FALSE(window.handleEvent(event));
    EXPECT_FALSE(keys.keyboardOn);
    // A second toggle closes the window, and this happens before its parent is destroyed.
    window.toggle(parent);
    EXPECT_FALSE(window.isOpen());
    SDL_DestroyWindow(parent);
}
