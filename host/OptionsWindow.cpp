/*
 * Runs the options window as a list of rows that input changes and drawing reads. Opening or
 * switching the mode rebuilds the rows from the key tables; events move the selection, activate a
 * row or, while a key is being captured, assign the pressed key. Changes go straight into the
 * shared KeyBindings and are then written to the ini file, with a failed write shown in the status
 * line. Events only mark the window for redrawing, and draw() paints it all afresh.
 */
#include "OptionsWindow.h"

#include "Font8x8.h"

#include <cmath>
#include <cstdio>

namespace kelvanegs {

namespace {

// Layout in logical units; one unit is two window pixels.
constexpr float kPixelsPerUnit = 2.0f;
constexpr float kCellWidth = 8.0f;
constexpr float kTitleX = 12.0f;
constexpr float kTitleY = 10.0f;
constexpr float kFirstRowY = 30.0f;
constexpr float kRowHeight = 11.0f;
constexpr float kSectionTitleX = 12.0f;
constexpr float kLabelX = 20.0f;
// Labels start at 20 and a cell is 8 wide, so up to 24 characters (20 + 24 * 8 = 212) fit before
// the value column. Longer labels suit only rows without a value.
constexpr float kValueX = 216.0f;
constexpr int kSelectionBarX = 12;
constexpr int kSelectionBarWidth = 760;
constexpr int kSelectionBarHeight = 20;
// Must stay below the last row: strum mode has 26 rows, the last starting at 30 + 25 * 11 = 305.
constexpr float kStatusY = 332.0f;
constexpr float kFooterY = 345.0f;
constexpr int kGlyphSize = 8;
constexpr const char* kHeading = "Lyrport - Teclado";
constexpr const char* kFooter = "Setas: escolher  Enter: mudar  Esc/F1: fechar";

constexpr SDL_Color kBackground = {18, 18, 26, 255};
constexpr SDL_Color kTitleColour = {255, 210, 60, 255};
constexpr SDL_Color kSelectionBar = {52, 56, 96, 255};
constexpr SDL_Color kSectionTitleColour = {140, 200, 255, 255};
constexpr SDL_Color kLabelColour = {235, 235, 235, 255};
constexpr SDL_Color kValueColour = {255, 230, 120, 255};
constexpr SDL_Color kStatusColour = {255, 170, 90, 255};
constexpr SDL_Color kFooterColour = {150, 150, 160, 255};

constexpr std::int32_t kKeyReturn = SDL_SCANCODE_RETURN;
constexpr std::int32_t kKeyEscape = SDL_SCANCODE_ESCAPE;
constexpr std::int32_t kKeySpace = SDL_SCANCODE_SPACE;
constexpr std::int32_t kKeyF1 = SDL_SCANCODE_F1;
constexpr std::int32_t kKeyRight = SDL_SCANCODE_RIGHT;
constexpr std::int32_t kKeyLeft = SDL_SCANCODE_LEFT;
constexpr std::int32_t kKeyDown = SDL_SCANCODE_DOWN;
constexpr std::int32_t kKeyUp = SDL_SCANCODE_UP;
constexpr std::int32_t kKeyKeypadEnter = SDL_SCANCODE_KP_ENTER;

// Used by both the arrow keys and the mouse, so neither can land on a title or a spacer.
bool isSelectable(std::uint32_t kind) { return kind != kRowSectionTitle && kind != kRowSpacer; }

float rowY(std::size_t row) { return kFirstRowY + kRowHeight * static_cast<float>(row); }

int toPixels(float units) { return static_cast<int>(std::trunc(kPixelsPerUnit * units)); }

// Covers just the event types this window deals with. The 0 for others matches no window, since
// SDL's valid window ids are not zero.
std::uint32_t eventWindowId(const SDL_Event& event)
{
    if (event.type >= SDL_EVENT_WINDOW_FIRST && event.type <= SDL_EVENT_WINDOW_LAST)
        return event.window.windowID;
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP)
        return event.key.windowID;
    if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN)
        return event.button.windowID;
    return 0;
}

} // namespace

OptionsWindow::OptionsWindow(KeyBindings& keys, std::string iniPath) : keys(&keys), iniPath(std::move(iniPath)) {}

OptionsWindow::~OptionsWindow() { close(); }

// Each opening starts afresh: no capture, no status, first row selected.
void OptionsWindow::toggle(SDL_Window* parent)
{
    if (sdlWindow) {
        close();
        return;
    }
    sdlWindow = SDL_CreateWindow(kOptionsWindowTitle, kOptionsWindowWidth, kOptionsWindowHeight, 0);
    if (!sdlWindow) {
        std::fprintf(stderr, "[host] options window: %s\n", SDL_GetError());
        return;
    }
    // The parent comes first, because SDL makes a window modal only when it already has one.
    if (parent) {
        // Where the system has no modal windows the window is simply on top.
        SDL_SetWindowParent(sdlWindow, parent);
        SDL_SetWindowModal(sdlWindow, true);
    }
    SDL_RaiseWindow(sdlWindow);
    needsRedraw = true;
    capturing = false;
    status.clear();
    // Rebuilt at each opening, because the mode may have changed while the window was closed.
    rebuildRows();
    selected = 0;
    moveSelection(0);
}

// May be called when the window is already closed, as the destructor does. Ending the capture here
// keeps a reopened window from taking its first key as a binding.
void OptionsWindow::close()
{
    if (sdlWindow)
        SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
    capturing = false;
}

// Filters by window id first, so keys pressed in the game window pass through untouched. Handling
// a key may close the window; the redraw flag set afterwards does no harm, because draw() checks
// for a window first.
bool OptionsWindow::handleEvent(const SDL_Event& event)
{
    if (!sdlWindow || eventWindowId(event) != SDL_GetWindowID(sdlWindow))
        return false;
    bool consumed = false;
    switch (event.type) {
    case SDL_EVENT_WINDOW_SHOWN:
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_MOVED:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_MOUSE_ENTER:
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        consumed = true;
        break;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        close();
        consumed = true;
        break;
    case SDL_EVENT_KEY_UP:
        consumed = true;
        break;
    case SDL_EVENT_KEY_DOWN:
        consumed = handleKeyDown(event);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        handleMouseDown(event);
        consumed = true;
        break;
    default:
        break;
    }
    if (consumed)
        needsRedraw = true;
    return consumed;
}

bool OptionsWindow::handleKeyDown(const SDL_Event& event)
{
    const std::int32_t key = event.key.scancode;
    const bool repeat = event.key.repeat;
    // Capture takes every key ahead of navigation, so arrows, Enter and Space can be bound as
    // well. Escape cancels instead of closing the window.
    if (capturing) {
        if (key == kKeyEscape) {
            capturing = false;
            status.clear();
        } else if (!repeat) {
            assignKey(key);
        }
        return true;
    }
    if (key == kKeyReturn || key == kKeySpace || key == kKeyKeypadEnter) {
        // Likewise, a held Enter that was just bound must not start the next capture.
        if (!repeat)
            activate();
    } else if (key == kKeyEscape || key == kKeyF1) {
        close();
    } else if (key == kKeyLeft || key == kKeyRight) {
        // Left and Right act only on the two switches; on other rows they are consumed without
        // effect.
        if (selected >= 0 && selected < static_cast<std::int32_t>(rows.size()) &&
            (rows[selected].kind == kRowKeyboardSwitch || rows[selected].kind == kRowModeSwitch))
            activate();
    } else if (key == kKeyDown) {
        moveSelection(+1);
    } else if (key == kKeyUp) {
        moveSelection(-1);
    }
    return true;
}

void OptionsWindow::handleMouseDown(const SDL_Event& event)
{
    // Undoes the row layout: a click at y = 82 pixels gives 82 / 2 - 30 = 11 units, and 11 / 11 is
    // row 1. The x position does not matter, so the whole width of a row responds.
    const float units = event.button.y / kPixelsPerUnit - kFirstRowY;
    if (!(units >= 0.0f))
        return;
    const float row = std::trunc(units / kRowHeight);
    if (row >= static_cast<float>(rows.size()))
        return;
    const auto index = static_cast<std::size_t>(row);
    // Clicks are ignored during a capture, because assignKey uses `selected` and would bind the
    // key to another row.
    if (!isSelectable(rows[index].kind) || capturing)
        return;
    selected = static_cast<std::int32_t>(index);
    activate();
}

// Lists the bindings of the active mode and the menus, so the inactive mode's keys are not shown.
// Strum mode gives 26 rows and no-strum mode 24; the mode switch is row 1 in both, so the
// selection stays on it when toggled.
void OptionsWindow::rebuildRows()
{
    rows.clear();
    rows.push_back({kRowKeyboardSwitch, 0, 0, {}});
    rows.push_back({kRowModeSwitch, 0, 0, {}});
    rows.push_back({kRowSpacer, 0, 0, {}});
    appendSectionRows(keys->nostrumMode ? kNostrumSection : kStrumSection);
    rows.push_back({kRowSpacer, 0, 0, {}});
    appendSectionRows(kMenuSection);
    rows.push_back({kRowSpacer, 0, 0, {}});
    rows.push_back({kRowRestoreDefaults, 0, 0, "Restaurar as teclas padrao"});
    rows.push_back({kRowClose, 0, 0, "Fechar"});
    if (selected >= static_cast<std::int32_t>(rows.size()))
        selected = 0;
}

void OptionsWindow::appendSectionRows(int section)
{
    const KeySection& table = keySection(section);
    rows.push_back({kRowSectionTitle, section, 0, table.title});
    for (int action = 0; action < table.actionCount; ++action)
        rows.push_back({kRowKeyBinding, section, action, table.actions[action].label});
}

// Steps past titles and spacers and wraps round: Down from row 1 skips rows 2 and 3 to row 4, and
// Up from row 0 reaches the last row. Direction 0 keeps the current row if it is selectable and
// otherwise searches downwards.
void OptionsWindow::moveSelection(int direction)
{
    const int count = static_cast<int>(rows.size());
    if (count == 0)
        return;
    const int step = direction < 0 ? -1 : 1;
    int row = selected;
    // One full round at most, so a list without a selectable row ends the search with the
    // selection unchanged.
    for (int tries = 0; tries < count; ++tries) {
        if (tries > 0 || direction != 0)
            row = ((row + step) % count + count) % count;
        if (row >= 0 && row < count && isSelectable(rows[row].kind)) {
            selected = row;
            return;
        }
    }
}

void OptionsWindow::activate()
{
    if (selected < 0 || selected >= static_cast<std::int32_t>(rows.size()))
        return;
    switch (rows[selected].kind) {
    case kRowKeyboardSwitch:
        keys->keyboardOn = !keys->keyboardOn;
        status.clear();
        save();
        break;
    case kRowModeSwitch:
        keys->nostrumMode = !keys->nostrumMode;
        // Cleared before save(), which may put its failure message there.
        status.clear();
        rebuildRows();
        save();
        break;
    case kRowKeyBinding:
        // Only starts the capture; the binding changes when assignKey receives the next key.
        capturing = true;
        status = kCapturePrompt;
        break;
    case kRowRestoreDefaults:
        resetKeyBindings(*keys, kAllKeySections);
        save();
        break;
    case kRowClose:
        close();
        break;
    default:
        break;
    }
}

// Swaps rather than steals. With green on 1 and red on 2, pressing 2 for green moves red to 1, so
// the list never gains the duplicate that would make the reader reject the section. If the row was
// unbound, the other action becomes unbound.
void OptionsWindow::assignKey(std::int32_t scancode)
{
    // Returns with the capture still on, so F1 or F11 leaves the prompt waiting for another key.
    if (isReservedKey(scancode))
        return;
    capturing = false;
    status.clear();
    if (selected < 0 || selected >= static_cast<std::int32_t>(rows.size()) || rows[selected].kind != kRowKeyBinding)
        return;
    const OptionsRow& row = rows[selected];
    const std::span<std::int32_t> slots = bindingSlots(*keys, row.section);
    const std::int32_t old = slots[row.action];
    for (std::size_t other = 0; other < slots.size(); ++other)
        if (static_cast<std::int32_t>(other) != row.action && slots[other] == scancode)
            slots[other] = old;
    slots[row.action] = scancode;
    save();
}

void OptionsWindow::save()
{
    // On failure the new settings still apply in memory; only the file lags behind.
    if (!writeKeyboardSection(iniPath, *keys))
        status = kSaveFailedStatus;
}

void OptionsWindow::draw()
{
    if (!sdlWindow || !needsRedraw)
        return;
    // Fetched for every drawing, since SDL invalidates a window's surface when its size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
    if (!surface)
        return;
    // Cleared only once there is a surface, so a failed attempt is repeated at the next call.
    needsRedraw = false;
    SDL_FillSurfaceRect(surface, nullptr, SDL_MapSurfaceRGB(surface, kBackground.r, kBackground.g, kBackground.b));
    drawText(surface, kTitleX, kTitleY, kHeading, kTitleColour);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionsRow& row = rows[i];
        const float y = rowY(i);
        if (static_cast<std::int32_t>(i) == selected) {
            // The bar starts 2 units above the text and is 20 pixels high against a row pitch of
            // 22, which leaves a gap between neighbouring rows.
            const SDL_Rect bar = {kSelectionBarX, toPixels(y - 2.0f), kSelectionBarWidth, kSelectionBarHeight};
            SDL_FillSurfaceRect(surface, &bar,
                                SDL_MapSurfaceRGB(surface, kSelectionBar.r, kSelectionBar.g, kSelectionBar.b));
        }
        std::string label = row.label;
        std::string value;
        switch (row.kind) {
        case kRowSectionTitle:
            drawText(surface, kSectionTitleX, y, row.label, kSectionTitleColour);
            continue;
        case kRowSpacer:
            continue;
        case kRowKeyboardSwitch:
            label = "Teclado";
            value = keys->keyboardOn ? "LIGADO" : "DESLIGADO";
            break;
        case kRowModeSwitch:
            label = "Modo";
            value = keys->nostrumMode ? "SEM PALHETAR" : "PALHETANDO";
            break;
        case kRowKeyBinding:
            if (capturing && static_cast<std::int32_t>(i) == selected)
                value = "...";
            else
                value = keyName(bindingSlots(*keys, row.section)[row.action], "(nenhuma)");
            break;
        default:
            break;
        }
        drawText(surface, kLabelX, y, label, kLabelColour);
        if (!value.empty())
            drawText(surface, kValueX, y, value, kValueColour);
    }
    if (!status.empty())
        drawText(surface, kTitleX, kStatusY, status, kStatusColour);
    drawText(surface, kTitleX, kFooterY, kFooter, kFooterColour);
    SDL_UpdateWindowSurface(sdlWindow);
}

// Draws each set font bit as a 2 x 2 pixel dot, with no wrapping. Text is taken byte by byte, so a
// multi-byte UTF-8 letter would use one cell per byte.
void OptionsWindow::drawText(SDL_Surface* surface, float x, float y, const std::string& text, SDL_Color colour)
{
    const Uint32 mapped = SDL_MapSurfaceRGB(surface, colour.r, colour.g, colour.b);
    const int top = toPixels(y);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = font8x8Glyph(static_cast<unsigned char>(text[i]));
        // A character without a glyph leaves its cell empty, because the position comes from the
        // index.
        if (!glyph)
            continue;
        const int left = toPixels(x + kCellWidth * static_cast<float>(i));
        for (int j = 0; j < kGlyphSize; ++j) {
            for (int b = 0; b < kGlyphSize; ++b) {
                // The lowest bit is the leftmost pixel of a glyph row.
                if (!(glyph[j] & (1u << b)))
                    continue;
                const SDL_Rect dot = {left + 2 * b, top + 2 * j, 2, 2};
                SDL_FillSurfaceRect(surface, &dot, mapped);
            }
        }
    }
}

} // namespace kelvanegs
