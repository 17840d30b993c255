// The part of raylib's interface the runtime uses, over SDL2 (window, texture,
// presentation, audio device) and libpng (image export). Names, types and
// constants mirror raylib so callers read as if raylib were there. Runs
// headless under SDL's offscreen or dummy drivers.
#pragma once

#include <cstdint>

struct Color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
};

struct Vector2 {
    float x;
    float y;
};

struct Rectangle {
    float x;
    float y;
    float width;
    float height;
};

// CPU-side pixels.
struct Image {
    void* data;
    int width;
    int height;
    int mipmaps;
    int format;
};

// GPU-side pixels, named by id.
struct Texture {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
};
using Texture2D = Texture;

enum ConfigFlags : unsigned int {
    FLAG_VSYNC_HINT = 0x00000040,
    FLAG_WINDOW_RESIZABLE = 0x00000004,
    FLAG_WINDOW_HIDDEN = 0x00000080,
};

enum PixelFormat : int {
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 = 7,
};

inline constexpr Color BLACK{0, 0, 0, 255};
inline constexpr Color WHITE{255, 255, 255, 255};
inline constexpr Color DARKGRAY{80, 80, 80, 255};

// Window and frame.
void SetConfigFlags(unsigned int flags);
void InitWindow(int width, int height, const char* title);
bool IsWindowReady();
bool WindowShouldClose();
void CloseWindow();
void SetTargetFPS(int fps);
int GetScreenWidth();
int GetScreenHeight();
void BeginDrawing();
void ClearBackground(Color color);
void EndDrawing();

// Audio device.
void InitAudioDevice();
bool IsAudioDeviceReady();
void CloseAudioDevice();

// Images and textures (R8G8B8A8 only).
Image GenImageColor(int width, int height, Color color);
void UnloadImage(Image image);
void ImageCrop(Image* image, Rectangle crop);
bool ExportImage(Image image, const char* fileName);
Texture2D LoadTextureFromImage(Image image);
void UpdateTexture(Texture2D texture, const void* pixels);
void UnloadTexture(Texture2D texture);
Image LoadImageFromTexture(Texture2D texture);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);
