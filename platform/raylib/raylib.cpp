// raylib's window, drawing, audio-device and image calls over SDL2 and libpng.
// Textures keep a CPU copy of their pixels so LoadImageFromTexture needs no
// read-back from the renderer.
#include "raylib.h"
#include "SoundMixer.h"
#include "png/PngWriter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// One live texture. The pixels vector holds width * height * 4 bytes of RGBA with no padding
// between rows, so the row pitch is width * 4. UpdateTexture and LoadImageFromTexture take their
// copy length from its size, which therefore must not change after creation.
struct TextureRecord {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// State behind the window and drawing calls. A window and its renderer exist together or not at
// all once InitWindow returns. Texture ids start at 1 because LoadTextureFromImage returns id 0
// for failure. CloseWindow leaves nextTextureId alone, so an id from a closed window does not
// match a texture of the next one.
struct WindowState {
    unsigned int configFlags = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool closeRequested = false;
    int targetFps = 0;
    uint64_t frameStart = 0;
    unsigned int nextTextureId = 1;
    std::unordered_map<unsigned int, TextureRecord> textures;
};

// Built on first use. Nothing here takes a lock, so the window, drawing and texture calls must not
// run at the same time on different threads.
WindowState& windowState()
{
    static WindowState state;
    return state;
}

// Guards audioDevice only. The audio callback must not take it: CloseAudioDevice holds it while
// SDL waits for a running callback to finish, and the two would then block each other.
std::mutex audioMutex;
SDL_AudioDeviceID audioDevice = 0;

// Runs on SDL's audio thread. The buffer is cleared first because mixSounds adds to what is
// already there. length is in bytes and a stereo float frame takes 8, so 8192 bytes are 1024
// frames.
void mixSoundsInto(void*, Uint8* stream, int length)
{
    std::memset(stream, 0, size_t(length));
    lyr_raylib::mixSounds(reinterpret_cast<float*>(stream), size_t(length) / (2 * sizeof(float)));
}

constexpr int kBytesPerPixel = 4;

// Widens to size_t before multiplying, so large dimensions do not overflow int. A zero or negative
// side gives 0, which callers treat as no image.
size_t imageBytes(int width, int height)
{
    return width > 0 && height > 0 ? size_t(width) * size_t(height) * kBytesPerPixel : 0;
}

// Fractions are cut toward zero, not rounded: 10.9 becomes 10 and -0.5 becomes 0.
SDL_Rect toSdlRect(Rectangle r)
{
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

}  // namespace

void SetConfigFlags(unsigned int flags)
{
    // Replaces the earlier flags instead of adding to them. InitWindow reads them once, so a later
    // call does not change an open window.
    windowState().configFlags = flags;
}

void InitWindow(int width, int height, const char* title)
{
    WindowState& s = windowState();
    // A second call while a window is open changes nothing, not even the size or title.
    if (s.window)
        return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "[raylib] video init failed: %s\n", SDL_GetError());
        return;
    }
    Uint32 flags = 0;
    if (s.configFlags & FLAG_WINDOW_RESIZABLE)
        flags |= SDL_WINDOW_RESIZABLE;
    flags |= (s.configFlags & FLAG_WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    s.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                flags);
    if (!s.window) {
        std::fprintf(stderr, "[raylib] window creation failed: %s\n", SDL_GetError());
        // Each failure path after the video start undoes that start, since SDL counts subsystem
        // references and CloseWindow quits video only when a window exists.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    // Tries the software renderer when SDL can supply no other, so a machine without usable
    // graphics acceleration can still draw.
    if (!s.renderer)
        s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) {
        std::fprintf(stderr, "[raylib] renderer creation failed: %s\n", SDL_GetError());
        // Clears the window too, so IsWindowReady never reports a window that has no renderer, and
        // InitWindow can be tried again.
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    s.closeRequested = false;
    s.frameStart = SDL_GetPerformanceCounter();
}

bool IsWindowReady()
{
    return windowState().window != nullptr;
}

// Also drains SDL's event queue, so it should run every frame to keep the window and the key state
// current. Without a window it returns true, which ends a main loop whose InitWindow failed. A
// close request stays set until CloseWindow or a new InitWindow clears it.
bool WindowShouldClose()
{
    WindowState& s = windowState();
    if (!s.window)
        return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            s.closeRequested = true;
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            s.closeRequested = true;
    }
    return s.closeRequested;
}

void CloseWindow()
{
    WindowState& s = windowState();
    // Textures go before the renderer: destroying a renderer frees its textures as well, and the
    // pointers in the table would then be dangling.
    for (auto& [id, record] : s.textures)
        if (record.texture)
            SDL_DestroyTexture(record.texture);
    s.textures.clear();
    if (s.renderer)
        SDL_DestroyRenderer(s.renderer);
    // Video is released only if a window was open, matching the one start made by InitWindow. A
    // repeated call does not release it twice.
    if (s.window) {
        SDL_DestroyWindow(s.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    s.renderer = nullptr;
    s.window = nullptr;
    s.closeRequested = false;
}

void SetTargetFPS(int fps)
{
    // Negative rates become 0, which EndDrawing takes as no limit.
    windowState().targetFps = std::max(fps, 0);
}

namespace {

// The window's size in pixels; 0 x 0 without a window.
SDL_Point windowSize()
{
    SDL_Point size{0, 0};
    if (windowState().window)
        SDL_GetWindowSize(windowState().window, &size.x, &size.y);
    return size;
}

}  // namespace

int GetScreenWidth()
{
    return windowSize().x;
}

int GetScreenHeight()
{
    return windowSize().y;
}

void BeginDrawing()
{
    // Start of the interval that EndDrawing measures, so the frame limit covers the time from here
    // through the present.
    windowState().frameStart = SDL_GetPerformanceCounter();
}

void ClearBackground(Color color)
{
    WindowState& s = windowState();
    if (!s.renderer)
        return;
    SDL_SetRenderDrawColor(s.renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(s.renderer);
}

void EndDrawing()
{
    WindowState& s = windowState();
    if (!s.renderer)
        return;
    SDL_RenderPresent(s.renderer);
    // Sleeps for the rest of the frame. At 60 fps a frame is 16.67 ms; if 5 ms have passed, the
    // remaining 11.67 is cut to 11 for SDL_Delay. A frame that ran over gets no delay, and the
    // lost time is not carried into the next.
    if (s.targetFps > 0) {
        const double frequency = double(SDL_GetPerformanceFrequency());
        const double elapsedMs = double(SDL_GetPerformanceCounter() - s.frameStart) * 1000.0 / frequency;
        const double frameMs = 1000.0 / s.targetFps;
        if (elapsedMs < frameMs)
            SDL_Delay(Uint32(frameMs - elapsedMs));
    }
}

void InitAudioDevice()
{
    std::lock_guard lock(audioMutex);
    if (audioDevice != 0)
        return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "[raylib] audio init failed: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = mixSoundsInto;
    SDL_AudioSpec obtained{};
    // The final 0 allows no change of format, so SDL converts for the hardware and the callback
    // can rely on stereo float at the requested rate.
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice == 0) {
        std::fprintf(stderr, "[raylib] audio device open failed: %s\n", SDL_GetError());
        // Balances the start above, because CloseAudioDevice returns early when there is no
        // device.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL opens devices paused. The rate is set before playback starts so that the first callback
    // already mixes at the right speed.
    lyr_raylib::setMixRate(obtained.freq > 0 ? unsigned(obtained.freq) : unsigned(wanted.freq));
    SDL_PauseAudioDevice(audioDevice, 0);
}

bool IsAudioDeviceReady()
{
    std::lock_guard lock(audioMutex);
    return audioDevice != 0;
}

void CloseAudioDevice()
{
    std::lock_guard lock(audioMutex);
    if (audioDevice == 0)
        return;
    // Waits for a callback in progress, so no mixing runs for this device after this returns.
    // Sounds stay in their table and keep their positions.
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The pixels come from malloc because UnloadImage and ImageCrop release them with free. On a bad
// size or failed allocation, data is null while width and height still hold the requested values,
// so callers must test data.
Image GenImageColor(int width, int height, Color color)
{
    const size_t bytes = imageBytes(width, height);
    Image image{nullptr, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    if (bytes == 0)
        return image;
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (!pixels)
        return image;
    for (size_t i = 0; i < bytes; i += kBytesPerPixel) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    image.data = pixels;
    return image;
}

void UnloadImage(Image image)
{
    std::free(image.data);
}

void ImageCrop(Image* image, Rectangle crop)
{
    if (!image || !image->data || image->format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)
        return;
    // Cuts the crop to the image. The far edges are clamped from x0 and y0 upward, so a negative
    // size gives an empty crop, not a negative one. On a 100-pixel-wide image, x 80 with width 50
    // gives x0 = 80, x1 = 100 and w = 20.
    const int x0 = std::clamp(int(crop.x), 0, image->width);
    const int y0 = std::clamp(int(crop.y), 0, image->height);
    const int x1 = std::clamp(int(crop.x + crop.width), x0, image->width);
    const int y1 = std::clamp(int(crop.y + crop.height), y0, image->height);
    const int w = x1 - x0;
    const int h = y1 - y0;
    // Equal size after clamping means the crop covers the whole image, so no copy is needed.
    if (w == image->width && h == image->height)
        return;
    // Asks for at least one byte, so an empty crop still gets a real pointer and a null result
    // means only that memory ran out. In that case the image keeps its old pixels and size.
    auto* cropped = static_cast<uint8_t*>(std::malloc(std::max<size_t>(imageBytes(w, h), 1)));
    if (!cropped)
        return;
    const auto* source = static_cast<const uint8_t*>(image->data);
    // Rows are copied one by one because the source stride is the old width and the target stride
    // is the new one.
    for (int y = 0; y < h; ++y)
        std::memcpy(cropped + size_t(y) * w * kBytesPerPixel,
                    source + (size_t(y0 + y) * image->width + x0) * kBytesPerPixel, size_t(w) * kBytesPerPixel);
    std::free(image->data);
    image->data = cropped;
    image->width = w;
    image->height = h;
}

bool ExportImage(Image image, const char* fileName)
{
    if (!image.data || !fileName || image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || image.width <= 0 ||
        image.height <= 0)
        return false;
    FILE* file = std::fopen(fileName, "wb");
    if (!file)
        return false;
    lyr_png::PngImage png;
    png.width = uint32_t(image.width);
    png.height = uint32_t(image.height);
    // Quiet: the caller says once that the write failed.
    png.onError = [](const char*) {};
    // Hands out pointers into the image itself without copying, so the image data must stay alive
    // until writePng returns.
    png.row = [&](uint32_t y) {
        return static_cast<const uint8_t*>(image.data) + size_t(y) * image.width * kBytesPerPixel;
    };
    const bool ok = lyr_png::writePng(file, png);
    // fclose comes first in the expression so the file is closed even when writePng failed. Its
    // result counts because buffered bytes may be written only then, and a full disk can show up
    // at that point.
    return std::fclose(file) == 0 && ok;
}

// Needs an open window, since textures belong to its renderer. A refused image or failed creation
// returns id 0, which is never in the table, so the other texture calls ignore it.
Texture2D LoadTextureFromImage(Image image)
{
    WindowState& s = windowState();
    Texture2D texture{0, 0, 0, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    const size_t bytes = imageBytes(image.width, image.height);
    if (!s.renderer || !image.data || bytes == 0 || image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)
        return texture;
    TextureRecord record;
    // RGBA32 names the byte order R, G, B, A in memory on any host, which matches the image
    // layout.
    record.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                       image.width, image.height);
    if (!record.texture)
        return texture;
    record.width = image.width;
    record.height = image.height;
    // The record takes its own copy, so the caller still owns the image and may unload it right
    // after this call.
    record.pixels.assign(static_cast<const uint8_t*>(image.data), static_cast<const uint8_t*>(image.data) + bytes);
    SDL_UpdateTexture(record.texture, nullptr, record.pixels.data(), image.width * kBytesPerPixel);
    texture.id = s.nextTextureId++;
    texture.width = image.width;
    texture.height = image.height;
    s.textures.emplace(texture.id, std::move(record));
    return texture;
}

// The caller's buffer must hold a full image of width * height * 4 bytes. The size comes from the
// stored record, not from the dimensions in the Texture2D passed in.
void UpdateTexture(Texture2D texture, const void* pixels)
{
    WindowState& s = windowState();
    const auto it = s.textures.find(texture.id);
    if (it == s.textures.end() || !pixels)
        return;
    TextureRecord& record = it->second;
    std::memcpy(record.pixels.data(), pixels, record.pixels.size());
    SDL_UpdateTexture(record.texture, nullptr, record.pixels.data(), record.width * kBytesPerPixel);
}

void UnloadTexture(Texture2D texture)
{
    WindowState& s = windowState();
    const auto it = s.textures.find(texture.id);
    // An unknown id is ignored; this covers id 0, a second unload, and textures already released
    // by CloseWindow.
    if (it == s.textures.end())
        return;
    if (it->second.texture)
        SDL_DestroyTexture(it->second.texture);
    s.textures.erase(it);
}

// Returns a fresh malloc copy that the caller releases with UnloadImage. It holds the pixels last
// uploaded, without any tint used for drawing. An unknown id gives a 0 x 0 image with null data.
Image LoadImageFromTexture(Texture2D texture)
{
    WindowState& s = windowState();
    Image image{nullptr, 0, 0, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    const auto it = s.textures.find(texture.id);
    if (it == s.textures.end())
        return image;
    const TextureRecord& record = it->second;
    auto* pixels = static_cast<uint8_t*>(std::malloc(record.pixels.size()));
    if (!pixels)
        return image;
    std::memcpy(pixels, record.pixels.data(), record.pixels.size());
    image.data = pixels;
    image.width = record.width;
    image.height = record.height;
    return image;
}

void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint)
{
    WindowState& s = windowState();
    const auto it = s.textures.find(texture.id);
    if (!s.renderer || it == s.textures.end())
        return;
    SDL_Texture* t = it->second.texture;
    // Tint and alpha stay set on the SDL texture, so both are written on every draw; otherwise the
    // previous draw's tint would carry over.
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, tint.a);
    // raylib flips the source when its width or height is negative.
    int flip = SDL_FLIP_NONE;
    // SDL needs a positive source size, so the sign moves into the flip flag: a width of -32
    // becomes 32 with a horizontal flip.
    if (source.width < 0) {
        flip |= SDL_FLIP_HORIZONTAL;
        source.width = -source.width;
    }
    if (source.height < 0) {
        flip |= SDL_FLIP_VERTICAL;
        source.height = -source.height;
    }
    const SDL_Rect src = toSdlRect(source);
    // dest.x and dest.y say where the origin point lands, so the corner is shifted back by the
    // origin. With dest at (100, 50) and origin (16, 16) the corner is (84, 34). SDL takes the
    // pivot relative to that corner, which puts it back at (100, 50).
    const SDL_Rect dst = toSdlRect({dest.x - origin.x, dest.y - origin.y, dest.width, dest.height});
    const SDL_Point center{int(origin.x), int(origin.y)};
    SDL_RenderCopyEx(s.renderer, t, &src, &dst, rotation, &center, SDL_RendererFlip(flip));
}
