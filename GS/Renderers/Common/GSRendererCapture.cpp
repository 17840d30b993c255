// The renderer's captures: screenshot and GS dump requests served after the
// present, the pixel capture of the presented picture, file-name stems, the
// metrics-log messages and the video capture start.
#include "GSRenderer.h"

#include "EmuHost.h"
#include "GSActiveConfig.h"
#include "GSImageWriter.h"
#include "GSPsm.h"
#include "HostFile.h"
#include "Renderers/Common/GSDevice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Holds its own copy of all the worker reads, because the renderer clears its request as soon as
// the thread has started. The pixels are width x height words with no padding between rows.
struct ScreenshotTask {
    std::string key;
    std::string fileName;
    uint32_t width, height;
    std::vector<uint32_t> pixels;
    int quality;
};

// The running screenshot workers; each removes itself when done, and the
// queue joins what is left when it goes.
struct ScreenshotQueue {
    std::mutex mutex;
    std::deque<std::thread> workers;
    ~ScreenshotQueue() { Join(); }
    void Join()
    {
        // The list is swapped out under the lock and joined after the lock is released. A
        // finishing worker takes the same mutex to remove itself, so joining with it held would
        // deadlock. A worker that no longer finds its entry just ends, and the join here collects
        // it.
        std::deque<std::thread> running;
        {
            std::lock_guard lock(mutex);
            running.swap(workers);
        }
        for (std::thread& t : running)
            if (t.joinable())
                t.join();
    }
};

ScreenshotQueue& Queue()
{
    static ScreenshotQueue queue;
    return queue;
}

std::string& ScreenshotsFolder()
{
    static std::string folder;
    return folder;
}

time_t g_lastStemTime = 0;
// Number for the next stem made within the same second. It starts at 2 because the first stem
// carries no number.
int g_stemRepeat = 2;

// Indexed by the ScreenshotFormat setting clamped to 2, so a setting of 7 gives webp.
constexpr const char* kScreenshotExtensions[] = {"png", "jpg", "webp"};

bool EndsWithPngIgnoringCase(const std::string& path)
{
    // A bare ".png" is refused too, since cutting the extension would leave an empty name, and an
    // empty name means that no request is pending.
    if (path.size() <= 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".png";
}

// The aspect of a picture without a window: the configured screenshot aspect.
double CaptureAspect(bool progressive)
{
    // Settings 2 to 4 fix the ratio. Any other value takes the custom ratio when it is positive,
    // and otherwise 3:2 for progressive modes or 4:3 for the rest.
    switch (ActiveGSConfig.ScreenshotAspect) {
    case 2: return 4.0 / 3.0;
    case 3: return 16.0 / 9.0;
    case 4: return 10.0 / 7.0;
    default:
        if (EmuConfig.CustomAspectRatio > 0)
            return EmuConfig.CustomAspectRatio;
        return progressive ? 3.0 / 2.0 : 4.0 / 3.0;
    }
}

// Body of a worker thread. It owns the task, reports under the key of the "Saving screenshot"
// message, and finally takes its own thread object off the queue.
void SaveScreenshotTask(std::unique_ptr<ScreenshotTask> task)
{
    const std::string name(HostPath::fileNamePart(task->fileName));
    const bool png = task->fileName.size() > 4 && task->fileName.compare(task->fileName.size() - 4, 4, ".png") == 0;
    const bool saved = png && GSWriteImage(task->fileName, GSImageKind::RGBA, task->width, task->height,
                                           reinterpret_cast<const uint8_t*>(task->pixels.data()), task->width * 4,
                                           ActiveGSConfig.ImageCompressionLevel, false);
    if (saved)
        EmuHost::showKeyedMessage(task->key, fmt::format("Saved screenshot to '{}'.", name), 5.0f);
    else
        EmuHost::showKeyedMessage(task->key, fmt::format("Failed to save screenshot to '{}'.", name), 15.0f);
    ScreenshotQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = queue.workers.begin(); it != queue.workers.end(); ++it) {
        if (it->get_id() == self) {
            // Detaching has to come before the erase, because destroying a std::thread that is
            // still joinable terminates the program.
            it->detach();
            queue.workers.erase(it);
            break;
        }
    }
}

} // namespace

void GSSetScreenshotsFolder(std::string folder) { ScreenshotsFolder() = std::move(folder); }

// Blocks until the workers listed at the time of the call have ended.
void GSJoinScreenshotWorkers() { Queue().Join(); }

// Only records the request; OnVSyncCaptures serves it later. A non-zero dumpFrames asks for a GS
// dump beside the screenshot.
void GSRenderer::RequestSnapshot(const std::string& path, int dumpFrames)
{
    // The pending request wins. A second one is dropped whole, its dump frame count included.
    if (!snapshotBaseName.empty())
        return;
    // The extension is cut because OnVSyncCaptures appends one from the settings: "shots/a.PNG"
    // becomes "shots/a". A path without that ending, an empty one included, is ignored in favour
    // of a generated name.
    snapshotBaseName = EndsWithPngIgnoringCase(path) ? path.substr(0, path.size() - 4) : MakeScreenshotBaseName();
    gsDumpFrames = dumpFrames;
}

void GSRenderer::CancelSnapshotRequest()
{
    // The empty name is what marks the request as gone; the zero also stops a countdown of dump
    // frames in progress.
    snapshotBaseName.clear();
    gsDumpFrames = 0;
}

std::string GSRenderer::MakeTimestampedStem()
{
    std::string stem;
    std::string title = EmuHost::getTitleName();
    if (!title.empty()) {
        HostPath::sanitizeFileName(title, true);
        // With 219 bytes of title, the underscore, 14 digits, a suffix such as "_(2)" and ".webp",
        // the name comes to 243 bytes, within the 255 that common file systems allow.
        stem = title.substr(0, 219);
    }
    const time_t now = std::time(nullptr);
    struct tm local{};
    // The format yields 14 digits and a terminator for a four-digit year, 15 bytes in all. If the
    // time cannot be converted or does not fit, the title alone is returned.
    char stamp[16];
    if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &local) == 0)
        return stem;
    stem += "_";
    // Only the second is compared, not the title. Three stems made in one second end in the stamp,
    // the stamp with "_(2)" and the stamp with "_(3)". Screenshots and videos share this counter.
    if (now == g_lastStemTime) {
        stem += fmt::format("{0}_({1})", stamp, g_stemRepeat);
        g_stemRepeat++;
    } else {
        stem += stamp;
        g_stemRepeat = 2;
    }
    g_lastStemTime = now;
    return stem;
}

std::string GSRenderer::MakeScreenshotBaseName()
{
    return MakeBaseNameIn(ScreenshotsFolder(), ActiveGSConfig.ScreenshotsPerTitle());
}

// No videos folder is set: a video is named in the working folder, not among
// the screenshots.
std::string GSRenderer::MakeVideoBaseName()
{
    return MakeBaseNameIn(std::string(), ActiveGSConfig.VideosPerTitle());
}

// Joins the folder, an optional subfolder named after the title, and a fresh stem. Each call uses
// up a stem, so two calls in one second give different names.
std::string GSRenderer::MakeBaseNameIn(const std::string& folder, bool perTitle)
{
    const std::string stem = MakeTimestampedStem();
    // No folder: the stem alone, in the working folder.
    if (folder.empty())
        return stem;
    std::string title = EmuHost::getTitleName();
    if (perTitle && !title.empty()) {
        HostPath::sanitizeFileName(title, true);
        const std::string perTitle = HostPath::join(folder, title);
        // When the title's folder neither exists nor can be created, control falls through and the
        // file goes directly into the main folder.
        if (HostFile::isDirectory(perTitle.c_str()) || HostFile::createDirectories(perTitle.c_str(), true))
            return HostPath::join(perTitle, stem);
    }
    return HostPath::join(folder, stem);
}

// Works out the picture size, draws the cropped output at that size into a pooled target, reads it
// back and centres it on a zeroed canvas. On failure both sizes are 0 and the pixel list is empty,
// so callers never see a partial picture.
bool GSRenderer::CaptureOutputPixels(uint32_t width, uint32_t height, bool applyAspect, bool exactSize,
                                     uint32_t* outWidth, uint32_t* outHeight, std::vector<uint32_t>* pixels)
{
    GSDevice* device = GSGetCurrentDevice();
    auto fail = [&] {
        *outWidth = *outHeight = 0;
        pixels->clear();
        return false;
    };
    if (!device || !device->CurrentOutput)
        return fail();
    // A blur whose vertical pass went into the window draws it now.
    device->CompleteBlurredOutput();
    GSTexture* output = device->CurrentOutput;
    const GSRect cropped = CroppedSourceRect(output);
    const int32_t source[4] = {cropped.x0, cropped.y0, cropped.x1, cropped.y1};
    // Coordinates are fractions of the whole output texture, not of the crop: a left edge of 8 in
    // a 640 wide output gives 0.0125.
    const GSRectF sourceUv{static_cast<float>(source[0]) / output->width, static_cast<float>(source[1]) / output->height,
                           static_cast<float>(source[2]) / output->width, static_cast<float>(source[3]) / output->height};
    const bool progressive = DecodeVideoMode() == kProgressiveVideoMode;
    int32_t pictureW, pictureH;
    // With both sizes given, the picture is fitted into them as for a window. Only the size of the
    // fitted rectangle is used here, as the centring is done again further down.
    if (width && height) {
        const GSRectF r = ComputePresentRect(static_cast<int32_t>(width), static_cast<int32_t>(height), source,
                                             output->width, output->height, 1, false, progressive);
        pictureW = static_cast<int32_t>(r.Width());
        pictureH = static_cast<int32_t>(r.Height());
    } else if (applyAspect) {
        const double a = CaptureAspect(progressive);
        const double w = output->width, h = output->height;
        // One side is kept and the other stretched, so neither shrinks. At 4:3, 640x448 (ratio
        // 1.43) keeps its width and becomes 640x480, while 512x448 (ratio 1.14) keeps its height
        // and becomes 597x448.
        if (w / h >= a) {
            pictureW = static_cast<int32_t>(w);
            pictureH = static_cast<int32_t>(w / a);
        } else {
            pictureW = static_cast<int32_t>(a * h);
            pictureH = static_cast<int32_t>(h);
        }
    } else {
        pictureW = output->width;
        pictureH = output->height;
    }
    // A picture past what any texture holds is a fault of the request.
    if (pictureW <= 0 || pictureH <= 0 || pictureW > 16384 || pictureH > 16384)
        return fail();
    // Without exactSize the canvas is at least as large as the request. A 640x360 picture for a
    // 640x480 request gets a 640x480 canvas.
    const uint32_t outW = exactSize ? pictureW : std::max<uint32_t>(pictureW, width);
    const uint32_t outH = exactSize ? pictureH : std::max<uint32_t>(pictureH, height);

    GSTexture* target = device->AcquireRenderTarget(pictureW, pictureH, GSTexture::PixelFormat::Color, false);
    if (!target)
        return fail();
    std::unique_ptr<GSDownloadTexture> readback =
        device->CreateReadbackTexture(pictureW, pictureH, GSTexture::PixelFormat::Color);
    const GSRect whole{0, 0, pictureW, pictureH};
    bool mapped = false;
    // A missing readback texture leaves mapped false, so it shares the failure exit below, which
    // gives the target back to the pool.
    if (readback) {
        device->ConvertRect(output, sourceUv, target, GSRectF{0, 0, static_cast<float>(pictureW), static_cast<float>(pictureH)},
                            MakeConvertCopyWord(ShaderConvert::TRANSPARENCY_FILTER), true);
        readback->CopyFromDeviceTexture(whole, target, whole, 0, true);
        // The flush has to sit between the copy and the mapping, as it waits for the queued copy
        // to land.
        readback->FlushCopy();
        mapped = readback->MapReadback(whole);
    }
    if (!mapped) {
        device->ReturnToPool(target);
        return fail();
    }
    // The zero fill makes the bars around the picture, with alpha 0 as well.
    pixels->assign(static_cast<size_t>(outW) * outH, 0);
    const uint32_t left = (outW - pictureW) / 2, top = (outH - pictureH) / 2;
    // Rows are copied one at a time because the mapping's pitch can be wider than the picture. For
    // 360 rows on a 480 row canvas, top is 60. The copy must end before the unmap.
    for (int32_t y = 0; y < pictureH; y++)
        std::memcpy(pixels->data() + static_cast<size_t>(top + y) * outW + left,
                    readback->mapped + static_cast<size_t>(y) * readback->mappedPitch, static_cast<size_t>(pictureW) * 4);
    readback->UnmapReadback();
    device->ReturnToPool(target);
    *outWidth = outW;
    *outHeight = outH;
    return true;
}

void GSRenderer::BeginMetricsLog(int64_t seconds)
{
    metricsLogging = true;
    // The duration is shown only from 1 to 4294967294; zero, negative and larger values leave it
    // out of the message.
    const std::string part = seconds >= 1 && seconds <= 4294967294LL ? fmt::format(" ({} seconds)", seconds) : "";
    EmuHost::showKeyedMessage("GSMetrics", fmt::format("Started saving performance metrics{}", part), 5.0f);
}

void GSRenderer::EndMetricsLog()
{
    metricsLogging = false;
    EmuHost::showKeyedMessage("GSMetrics", "Logging saved performance metrics", 5.0f);
}

bool GSRenderer::BeginVideoCapture(int32_t width, int32_t height, std::string fileName)
{
    EmuHost::VideoCaptureStart start;
    start.width = static_cast<uint32_t>(width);
    start.height = static_cast<uint32_t>(height);
    // One missing dimension replaces both: a request of 1280x0 takes width and height from the
    // settings.
    if (!start.width || !start.height) {
        if (ActiveGSConfig.CaptureAtOutputSize()) {
            start.width = static_cast<uint32_t>(OutputResolution[0]);
            start.height = static_cast<uint32_t>(OutputResolution[1]);
        } else {
            start.width = ActiveGSConfig.CaptureSize[0];
            start.height = ActiveGSConfig.CaptureSize[1];
        }
    }
    start.aspect = CaptureAspect(DecodeVideoMode() == kProgressiveVideoMode);
    start.frameRate = VerticalFrequency();
    start.fileName = std::move(fileName);
    return EmuHost::beginVideoCapture(start);
}

void GSRenderer::StartGsDump()
{
    if (ActiveGSConfig.ReadBackBeforeDump())
        WriteBackCachedTargets();
    // SaveState is called twice: first with no buffer to learn the size, then to fill a buffer of
    // that size. A failure in either pass ends the dump without a message, and the caller still
    // takes the screenshot.
    FreezeRecord record{0, nullptr};
    if (SaveState(record, true) != 0 || record.size <= 0)
        return;
    std::vector<uint8_t> state(static_cast<size_t>(record.size));
    record.data = state.data();
    if (SaveState(record, false) != 0)
        return;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> shot;
    // The picture is optional. If the capture fails, the dump goes on with a null shot.
    const bool captured = CaptureOutputPixels(640, 480, true, false, &w, &h, &shot);
    EmuHost::GsDumpStart start;
    start.baseName = snapshotBaseName;
    start.shotWidth = w;
    start.shotHeight = h;
    start.shot = captured ? &shot : nullptr;
    // The shot and state pointers refer to locals of this function, so they are valid only until
    // it returns.
    start.state = &state;
    start.privilegedRegisters = privileged;
    start.compression = ActiveGSConfig.DumpCompression;
    // The host has no GS dump writer to take it; the hotkey still says which
    // dump is not saved, and the request's screenshot still runs.
    if (!EmuHost::beginGsDump(start)) {
        static constexpr const char* kCompressions[] = {"with no compression", "with LZMA compression",
                                                        "with Zstandard compression"};
        EmuHost::showKeyedMessage("GSDump",
                                  fmt::format("No GS dump writer: the {} GS dump {} is not saved.",
                                              gsDumpFrames == 1 ? "single frame" : "multi-frame",
                                              kCompressions[std::min<uint8_t>(start.compression, 2)]),
                                  5.0f);
    }
}

// Serves a pending request in a fixed order: resize, dump, screenshot, then clearing the name.
// StartGsDump and the screenshot both read the name, so it must be cleared last.
void GSRenderer::OnVSyncCaptures()
{
    if (!snapshotBaseName.empty()) {
        GSDevice* device = GSGetCurrentDevice();
        // Resizing comes first, so the dump's picture and the screenshot both come from the
        // resized output. It is done when either side exceeds the output resolution.
        if (device && device->CurrentOutput && ActiveGSConfig.PresentFilter == 2 &&
            (device->CurrentOutput->width > OutputResolution[0] || device->CurrentOutput->height > OutputResolution[1]))
            device->ResizeOutput(OutputResolution[0], OutputResolution[1]);
        if (gsDumpFrames != 0)
            StartGsDump();
        const uint8_t mode = ActiveGSConfig.ScreenshotSizeMode;
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> captured;
        // Mode 0 asks for the window size. Other modes pass 0, which makes the capture use the
        // output's own size, aspect-corrected unless the mode is 2.
        const uint32_t askW = mode == 0 && device ? device->window.surfaceWidth : 0;
        const uint32_t askH = mode == 0 && device ? device->window.surfaceHeight : 0;
        if (!device || !device->CurrentOutput || !CaptureOutputPixels(askW, askH, mode != 2, true, &w, &h, &captured)) {
            EmuHost::showKeyedMessage("GSScreenshot", "Failed to render/download screenshot.", 15.0f);
        } else {
            const std::string fileName =
                snapshotBaseName + "." + kScreenshotExtensions[std::min<uint8_t>(ActiveGSConfig.ScreenshotFormat, 2)];
            const std::string key = fmt::format("GSScreenshot_{}", fileName);
            EmuHost::showKeyedMessage(key, fmt::format("Saving screenshot to '{}'.", HostPath::fileNamePart(fileName)),
                                      60.0f);
            auto task = std::make_unique<ScreenshotTask>(
                ScreenshotTask{key, fileName, w, h, std::move(captured), static_cast<int>(ActiveGSConfig.ScreenshotQuality)});
            ScreenshotQueue& queue = Queue();
            // The lock is held while the thread starts, so a very quick worker cannot search the
            // list before its own entry is there.
            std::lock_guard lock(queue.mutex);
            try {
                queue.workers.emplace_back(SaveScreenshotTask, std::move(task));
            } catch (const std::system_error&) {
                EmuHost::showKeyedMessage(
                    key, fmt::format("Failed to save screenshot to '{}'.", HostPath::fileNamePart(fileName)), 15.0f);
            }
        }
        // Cleared after a failed capture too, so a request is tried once and a new one can be
        // accepted.
        snapshotBaseName.clear();
    } else if (gsDumpFrames > 0) {
        // Counts down only on calls with no request pending: a request for 3 frames keeps 3 on the
        // call that serves it and reaches 0 three calls later.
        gsDumpFrames--;
    }
    if (metricsLogging)
        EndMetricsLog();
}
