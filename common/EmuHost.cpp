#include "EmuHost.h"

#include "common/GifTag.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace EmuHost {

EmuHostState& state()
{
    static EmuHostState host;
    return host;
}

void showKeyedMessage(std::string, std::string_view message, float)
{
    std::fprintf(stderr, "[kelvane gs] %.*s\n", static_cast<int>(message.size()), message.data());
}

void showMessage(std::string, std::string message, float)
{
    std::fprintf(stderr, "[kelvane gs] %s\n", message.c_str());
}

void showMessageText(std::string message, float)
{
    std::fprintf(stderr, "[kelvane gs] %s\n", message.c_str());
}

void reportError(std::string_view title, std::string_view message)
{
    std::fprintf(stderr, "[kelvane gs] %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
}

void reportFormattedError(std::string_view title, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (length < 0)
        message[0] = '\0';
    std::fprintf(stderr, "[kelvane gs] %.*s: %s\n", static_cast<int>(title.size()), title.data(), message);
}

int getIntSetting(const char*, const char*, int defaultValue)
{
    return defaultValue;
}

std::string getStringSetting(const char*, const char*, const char* defaultValue)
{
    return defaultValue ? std::string(defaultValue) : std::string();
}

std::string getTitleCode()
{
    return state().titleCode;
}

std::string getTitleName()
{
    return state().titleName;
}

uint32_t getTitleNumber()
{
    return state().titleNumber;
}

const ProcessorList& getProcessorList()
{
    static const ProcessorList none;
    return none;
}

void runNow(std::function<void()> work)
{
    work();
}

void closeThreadHandle(int, ThreadHandleHolder& holder)
{
    if (holder.valid)
        ThreadHandle::close(&holder);
}

std::optional<WindowInfo> acquireRenderWindow(bool recreate)
{
    EmuHostState& host = state();
    if (!host.acquireWindowHook)
        return std::nullopt;
    return host.acquireWindowHook(recreate);
}

void releaseRenderWindow()
{
    EmuHostState& host = state();
    if (host.releaseWindowHook)
        host.releaseWindowHook();
}

bool beginVideoCapture(const VideoCaptureStart&)
{
    return false;
}

bool beginGsDump(const GsDumpStart&)
{
    return false;
}

} // namespace EmuHost

std::string_view StringViewCopy(std::string_view* out, std::string_view, std::string_view text)
{
    if (out)
        *out = text;
    return text;
}

std::string DefaultMemoryCardName(uint32_t slot)
{
    return "Card00" + std::to_string(slot + 1) + ".mcd";
}

namespace XgkickSink {

namespace {

// One VU1 runs at a time, on whichever thread runs it, so the sink takes no
// lock.
std::vector<uint8_t> g_pending;
Callback g_callback = nullptr;
void* g_user = nullptr;

uint64_t ReadTag(const uint8_t* memory, uint32_t address, uint32_t mask)
{
    uint64_t tag = 0;
    for (uint32_t i = 0; i < 8; i++)
        tag |= static_cast<uint64_t>(memory[(address + i) & mask]) << (i * 8);
    return tag;
}

} // namespace

void setCallback(Callback callback, void* user)
{
    g_callback = callback;
    g_user = user;
}

uint32_t measurePacket(const void*, bool unbounded, const uint8_t* vuMemory, uint32_t address, uint32_t sizeLimit,
                       bool* endedAtEop)
{
    const uint32_t mask = unbounded ? 0xFFFFFFFFu : kVuDataMask;
    uint64_t total = 0;
    if (endedAtEop)
        *endedAtEop = false;
    for (;;) {
        const GifTag tag = GifTag::fromLow(ReadTag(vuMemory, address & mask, mask));
        const uint64_t dataSize = tag.dataBytes();

        total += dataSize + GifTag::kBytes;
        if (!unbounded && total > kVuDataMask) {
            std::fputs("[kelvane vu] GS packet size exceeded VU memory size\n", stderr);
            return 0;
        }
        if (tag.eop()) {
            if (endedAtEop)
                *endedAtEop = true;
            break;
        }
        address += static_cast<uint32_t>(dataSize + GifTag::kBytes);
        if (total >= sizeLimit)
            break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, sizeLimit));
}

void append(const void*, const uint8_t* bytes, uint32_t count, bool)
{
    g_pending.insert(g_pending.end(), bytes, bytes + count);
}

uint32_t appendAndFlush(const void*, int, const uint8_t* bytes, uint32_t count)
{
    g_pending.insert(g_pending.end(), bytes, bytes + count);
    if (g_callback && !g_pending.empty())
        g_callback(g_pending.data(), static_cast<uint32_t>(g_pending.size()), g_user);
    g_pending.clear();
    return count;
}

} // namespace XgkickSink

namespace PendingIrq {

namespace {

std::atomic<uint32_t> g_mask{0};

} // namespace

void raise(uint32_t n)
{
    g_mask.fetch_or(1u << (n % 32));
}

uint32_t takeAll()
{
    return g_mask.exchange(0);
}

} // namespace PendingIrq

MtvuState& GetMtvuState()
{
    static MtvuState mtvu;
    return mtvu;
}

namespace ImGuiShim {

namespace {

std::atomic<WindowSizeSource> g_windowSize{nullptr};
std::vector<TextureRequest> g_textureRequests;
// No device draws the UI's lists, so nothing renders a frame: the next frame
// ends the one still open, as Dear ImGui requires.
bool g_frameOpen = false;

bool WindowSize(uint32_t* width, uint32_t* height)
{
    const WindowSizeSource source = g_windowSize.load();
    return source && source(width, height);
}

// Bits 3 and 4: the renderer handles vertex offsets and textures. Dear ImGui
// 1.86 names only bit 3; the texture bit belongs to the newer texture API and
// is kept so that the flags read the same.
constexpr int kBackendFlags = 0x18;

} // namespace

void setWindowSizeSource(WindowSizeSource source)
{
    g_windowSize.store(source);
}

bool initialize()
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= kBackendFlags;
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    uint32_t width = 0;
    uint32_t height = 0;
    WindowSize(&width, &height);
    io.DisplaySize = ImVec2(static_cast<float>(std::max<uint32_t>(width, 1)),
                            static_cast<float>(std::max<uint32_t>(height, 1)));
    io.Fonts->AddFontDefault();
    // Dear ImGui 1.86 leaves building the font atlas to the renderer; newer
    // versions build it on demand. Build it here so a frame can start.
    unsigned char* pixels = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    TextureRequest font;
    font.width = atlasWidth;
    font.height = atlasHeight;
    font.pixels = pixels;
    g_textureRequests.clear();
    g_textureRequests.push_back(font);
    newFrame();
    return true;
}

void newFrame()
{
    if (!ImGui::GetCurrentContext())
        return;
    // The font atlas draws with whatever texture the device made for it.
    if (!g_textureRequests.empty())
        ImGui::GetIO().Fonts->SetTexID(static_cast<ImTextureID>(g_textureRequests.front().textureId));
    if (g_frameOpen)
        ImGui::EndFrame();
    ImGui::NewFrame();
    g_frameOpen = true;
}

const ImDrawData* endFrame()
{
    // A frame something else ended (a test's Render) is not ended again.
    ImGuiContext* ui = ImGui::GetCurrentContext();
    if (!ui || !ui->WithinFrameScope)
        return nullptr;
    g_frameOpen = false;
    ImGui::Render();
    const ImDrawData* draw = ImGui::GetDrawData();
    return draw && draw->CmdListsCount != 0 ? draw : nullptr;
}

std::vector<TextureRequest>& textureRequests()
{
    return g_textureRequests;
}

void updateDisplaySize()
{
    if (!ImGui::GetCurrentContext())
        return;
    uint32_t width = 0;
    uint32_t height = 0;
    if (WindowSize(&width, &height))
        ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
}

void destroyContext(void*)
{
    if (ImGui::GetCurrentContext())
        ImGui::DestroyContext();
    g_frameOpen = false;
    // The atlas pixels went with the context; the device still holds the
    // textures and gives them back when it next answers or closes.
    for (TextureRequest& r : g_textureRequests) {
        r.pixels = nullptr;
        if (r.status != TextureStatus::Destroyed)
            r.status = r.backendTexture ? TextureStatus::WantDestroy : TextureStatus::Destroyed;
    }
}

} // namespace ImGuiShim
