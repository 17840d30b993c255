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

// Sounds: 16-bit PCM WAV images, mixed into the audio device's stream.
struct Wave {
    unsigned int frameCount;
    unsigned int sampleRate;
    unsigned int sampleSize;  // bits
    unsigned int channels;
    void* data;
};

struct Sound {
    unsigned int id;  // 0 for none
    unsigned int frameCount;
};

Wave LoadWaveFromMemory(const char* fileType, const unsigned char* fileData, int dataSize);
void UnloadWave(Wave wave);
Sound LoadSoundFromWave(Wave wave);
void UnloadSound(Sound sound);
void PlaySound(Sound sound);
void StopSound(Sound sound);
bool IsSoundPlaying(Sound sound);
void SetSoundVolume(Sound sound, float volume);
void SetSoundPitch(Sound sound, float pitch);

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

// Input: gamepads over SDL's game-controller API, the keyboard over
// SDL_GetKeyboardState. Numbers are raylib's.
enum GamepadButton : int {
    GAMEPAD_BUTTON_UNKNOWN = 0,
    GAMEPAD_BUTTON_LEFT_FACE_UP = 1,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT = 2,
    GAMEPAD_BUTTON_LEFT_FACE_DOWN = 3,
    GAMEPAD_BUTTON_LEFT_FACE_LEFT = 4,
    GAMEPAD_BUTTON_RIGHT_FACE_UP = 5,
    GAMEPAD_BUTTON_RIGHT_FACE_RIGHT = 6,
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN = 7,
    GAMEPAD_BUTTON_RIGHT_FACE_LEFT = 8,
    GAMEPAD_BUTTON_LEFT_TRIGGER_1 = 9,
    GAMEPAD_BUTTON_LEFT_TRIGGER_2 = 10,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_1 = 11,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_2 = 12,
    GAMEPAD_BUTTON_MIDDLE_LEFT = 13,
    GAMEPAD_BUTTON_MIDDLE = 14,
    GAMEPAD_BUTTON_MIDDLE_RIGHT = 15,
    GAMEPAD_BUTTON_LEFT_THUMB = 16,
    GAMEPAD_BUTTON_RIGHT_THUMB = 17,
};

enum GamepadAxis : int {
    GAMEPAD_AXIS_LEFT_X = 0,
    GAMEPAD_AXIS_LEFT_Y = 1,
    GAMEPAD_AXIS_RIGHT_X = 2,
    GAMEPAD_AXIS_RIGHT_Y = 3,
    GAMEPAD_AXIS_LEFT_TRIGGER = 4,
    GAMEPAD_AXIS_RIGHT_TRIGGER = 5,
};

enum KeyboardKey : int {
    KEY_NULL = 0,
    KEY_SPACE = 32,
    KEY_ZERO = 48,
    KEY_NINE = 57,
    KEY_A = 65,
    KEY_C = 67,
    KEY_D = 68,
    KEY_E = 69,
    KEY_Q = 81,
    KEY_S = 83,
    KEY_V = 86,
    KEY_W = 87,
    KEY_X = 88,
    KEY_Z = 90,
    KEY_ESCAPE = 256,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_RIGHT = 262,
    KEY_LEFT = 263,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_KP_0 = 320,
    KEY_KP_1 = 321,
    KEY_LEFT_SHIFT = 340,
    KEY_RIGHT_SHIFT = 344,
};

// Gamepad n is the n-th game controller SDL knows; the first query opens the
// game-controller subsystem. State is read fresh on every call.
bool IsGamepadAvailable(int gamepad);
bool IsGamepadButtonDown(int gamepad, int button);
// -1.0 .. 1.0; the triggers run from -1.0 (released) to 1.0, as in raylib.
float GetGamepadAxisMovement(int gamepad, int axis);
bool IsKeyDown(int key);
