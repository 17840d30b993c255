// The F1 options window: a second SDL window, drawn in software with an 8 x 8
// font, where the player switches the keyboard and its mode, rebinds the keys
// of the active mode and of the menus, and restores the defaults. Every change
// is saved into "Lyrport.ini" at once.
#pragma once

#include "KeyBindings.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanegs {

enum OptionsRowKind : std::uint32_t {
    kRowSectionTitle = 0,
    kRowSpacer = 1,
    kRowKeyboardSwitch = 2,
    kRowModeSwitch = 3,
    kRowKeyBinding = 4,
    kRowRestoreDefaults = 5,
    kRowClose = 6,
};

struct OptionsRow {
    std::uint32_t kind = kRowSpacer;
    std::int32_t section = 0;  // binding rows only
    std::int32_t action = 0;   // binding rows only
    std::string label;
};

inline constexpr int kOptionsWindowWidth = 784;
inline constexpr int kOptionsWindowHeight = 724;
inline constexpr const char* kOptionsWindowTitle = "Lyrport - Teclado (F1)";
inline constexpr const char* kSaveFailedStatus = "Nao consegui gravar o Lyrport.ini";
inline constexpr const char* kCapturePrompt = "Aperte a nova tecla (Esc cancela)";

class OptionsWindow {
public:
    // `keys` is the host's copy and must outlive the window.
    OptionsWindow(KeyBindings& keys, std::string iniPath);
    ~OptionsWindow();
    OptionsWindow(const OptionsWindow&) = delete;
    OptionsWindow& operator=(const OptionsWindow&) = delete;

    // Closes an open window, opens a closed one (modal for `parent` if given).
    void toggle(SDL_Window* parent);
    void close();
    // True when the event was for this window and is consumed.
    bool handleEvent(const SDL_Event& event);
    // Draws when open and something changed.
    void draw();

    bool isOpen() const { return sdlWindow != nullptr; }
    SDL_Window* window() const { return sdlWindow; }
    const std::vector<OptionsRow>& rowList() const { return rows; }
    std::int32_t selectedRow() const { return selected; }
    bool isCapturing() const { return capturing; }
    const std::string& statusText() const { return status; }

private:
    void rebuildRows();
    void appendSectionRows(int section);
    void moveSelection(int direction);
    void activate();
    void assignKey(std::int32_t scancode);
    void save();
    bool handleKeyDown(const SDL_Event& event);
    void handleMouseDown(const SDL_Event& event);
    void drawText(SDL_Surface* surface, float x, float y, const std::string& text, SDL_Color colour);

    KeyBindings* keys;
    std::string iniPath;
    SDL_Window* sdlWindow = nullptr;
    bool needsRedraw = true;
    std::vector<OptionsRow> rows;
    std::int32_t selected = 0;
    bool capturing = false;
    std::string status;
};

} // namespace kelvanegs
