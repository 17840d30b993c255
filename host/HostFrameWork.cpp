// runFrame: the event pass, the hand-over and the drain of the GS work into
// the renderer, on the main thread.
#include "SdlHost.h"

#include "HostNativeWindow.h"

#include "HostSystemInfo.h"
#include "Vu1Watchdog.h"
#include "KelvaneGs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kelvanegs {

namespace {

// Two milliseconds, measured from the start of one pass to the start of the next.
constexpr std::int64_t kEventPassSpacingNs = 2'000'000;
constexpr auto kHostWait = std::chrono::milliseconds(4);
constexpr double kEventsReportMs = 20.0;
constexpr std::uint32_t kMaxEventsReports = 500;
constexpr double kPumpLoadLimitMs = 100.0;
// Tested before an item is added, so the list can end up longer than this by one item.
constexpr std::size_t kEventListLimit = 87;

} // namespace

bool SdlHost::runFrame(PS2Runtime&) { return runFrame(); }

void SdlHost::stopRun()
{
    {
        // The flag is set under the mutex that belongs to the condition: a thread that has just
        // tested it and is about to wait cannot miss the notification.
        std::lock_guard lock(handOverMutex);
        stopping = true;
    }
    doneCondition.notify_all();
}

// One turn of the host's loop; false ends the run. Events come first, then the frame limit, then
// at most one wait for work, and last the drain of whatever was handed over.
bool SdlHost::runFrame()
{
    // Lost on another thread: this one ends the run.
    if (x11ConnectionLost())
        throw X11ConnectionLost();
    const std::int64_t start = now();
    if (!eventsRanOnce || start - lastEventsStart >= kEventPassSpacingNs) {
        bool keepRunning = true;
        eventPass(keepRunning);
        const std::int64_t duration = now() - start;
        // Stores the start and not the end, so after a pass longer than the spacing the next call
        // runs another one straight away.
        lastEventsStart = start;
        eventsRanOnce = true;
        // These sums gather over several calls until a V-blank record reports and clears them.
        eventsTimeNs += duration;
        eventsLongestNs = std::max(eventsLongestNs, duration);
        if (!keepRunning) {
            stopRun();
            return false;
        }
    }

    // Zero means no limit. One drain can show several frames and step past the number, hence the
    // >= test.
    if (exitAtFrame != 0 && frames >= exitAtFrame) {
        stopRun();
        return false;
    }

    {
        std::unique_lock lock(handOverMutex);
        if (handedOver.empty()) {
            // Nothing handed over yet: a frame the device left for later may
            // go to the window, without the lock the game thread hands over
            // under.
            lock.unlock();
            const std::int64_t idleStart = now();
            kelvanegs::idle();
            lateShowNs += now() - idleStart;
            lock.lock();
        }
        // Asked again because the lock was released meanwhile and work may have arrived; waiting
        // now would delay it.
        if (handedOver.empty()) {
            hostWaiting = true;
            const std::int64_t waitStart = now();
            // There is no predicate, so a timeout or a spurious wake-up simply goes on with an
            // empty buffer. The limit of 4 ms lets the next call reach the event pass even when
            // the game hands over nothing.
            workCondition.wait_for(lock, kHostWait);
            waitForGameNs += now() - waitStart;
            hostWaiting = false;
        }
        // Only the two buffers change places under the lock. draining was cleared by the last
        // drain, so the game thread gets an empty buffer to fill while this thread works through
        // the other without holding the lock.
        handedOver.swap(draining);
    }
    drain();
    return true;
}

void SdlHost::drain()
{
    std::uint32_t vblanksDrained = 0;
    std::size_t at = 0;
    // Consecutive GIF packets are timed as one run: the clock costs more
    // than handing a small packet over.
    std::int64_t gifRunStart = 0;
    bool inGifRun = false;
    auto endGifRun = [&] {
        if (inGifRun)
            gsTimeNs += now() - gifRunStart;
        inGifRun = false;
    };
    // Walks the records in the order they were written. Each header holds the type in 4 bytes, an
    // argument in 4 and the payload size in 8.
    while (draining.size() - at >= kRecordHeaderBytes) {
        const std::uint8_t* header = draining.data() + at;
        const auto type = static_cast<HostGsRecordType>(load32(header));
        const std::uint32_t argument = load32(header + 4);
        const std::uint64_t size = load64(header + 8);
        const std::uint8_t* payload = header + kRecordHeaderBytes;
        // The size is compared with what remains, not added to the position, so a huge value
        // cannot overflow. The loop condition keeps the subtraction from wrapping.
        if (size > draining.size() - at - kRecordHeaderBytes)
            break;  // a record is never cut; this cannot happen
        at += recordBytes(size);
        // Closes the timed run before a record of another kind, whose time goes to other counters
        // and would otherwise be counted twice.
        if (type != HostGsRecordType::GifPacket)
            endGifRun();
        switch (type) {
        case HostGsRecordType::GifPacket: {
            if (displayTraced()) {
                // Keeps the time spent on tracing out of gsTimeNs; while tracing is on, each
                // packet therefore forms a run of its own.
                endGifRun();
                traceGifPacket(argument, payload, size);
            }
            if (!inGifRun) {
                gifRunStart = now();
                inGifRun = true;
            }
            // The payload size is in bytes and the call takes quadwords: 64 bytes make 4.
            transferGif(int(argument), payload, std::uint32_t(size / 16));
            break;
        }
        case HostGsRecordType::Vblank: {
            if (size < kPrivilegedBlockBytes)
                break;
            if (displayTraced())
                writeDisplayTrace(payload);
            std::int64_t t0 = now();
            collectDepthCopies();
            collectTimeNs += now() - t0;
            t0 = now();
            vsync(payload);
            const std::int64_t presentEnd = now();
            // The draws still queued at the V-blank are drawn inside the
            // call: they are GS work, not the present.
            const std::int64_t drawNs = std::clamp<std::int64_t>(lastVsyncDrawNs(), 0, presentEnd - t0);
            gsTimeNs += drawNs;
            // A frame shown late, while the host had nothing to do, is
            // present time of the frame after it.
            presentTimeNs = presentEnd - t0 - drawNs + lateShowNs;
            lateShowNs = 0;
            // Counted before the screenshot and the report, so both run with the new frame number.
            ++frames;
            takeScreenshot();
            reportFrame(payload, size, presentEnd);
            // Cleared only after reportFrame, so the counters cover the span from one V-blank to
            // the next.
            gsTimeNs = collectTimeNs = waitForGameNs = vramReadNs = 0;
            vramReads = 0;
            eventsTimeNs = eventsLongestNs = 0;
            ++vblanksDrained;
            break;
        }
        case HostGsRecordType::ReadBack: {
            const ReadBackRequest* address = nullptr;
            // The payload is the address of the request, copied out because it need not be aligned
            // for a pointer. It serves only for comparison and is never dereferenced; the shared
            // pointer from the queue keeps the request alive.
            std::memcpy(&address, payload, sizeof(address));
            std::shared_ptr<ReadBackRequest> request;
            {
                std::lock_guard lock(handOverMutex);
                // The request must be at the front of the queue. If it is not, request stays null
                // and the record is skipped.
                if (!readBacks.empty() && readBacks.front().get() == address) {
                    request = std::move(readBacks.front());
                    readBacks.pop_front();
                }
            }
            if (!request)
                break;
            const std::int64_t t0 = now();
            // The read runs without the lock, so it does not hold up the game thread's next
            // hand-over.
            readLocalMemory(request->buffer.data(), request->quadwords);
            vramReadNs += now() - t0;
            ++vramReads;
            {
                std::lock_guard lock(handOverMutex);
                // Set only once the buffer is filled, and under the mutex, so a thread that sees
                // it there also sees the data.
                request->done = true;
            }
            doneCondition.notify_all();
            break;
        }
        case HostGsRecordType::ReadLate: {
            const std::int64_t t0 = now();
            // The argument counts quadwords of 16 bytes. The data stays in this scratch buffer and
            // no thread is notified; when copyDepth succeeds, the read is left out.
            readLateScratch.assign(std::size_t(argument) * 16, 0);
            if (!copyDepth()) {
                readLocalMemory(readLateScratch.data(), argument);
                noteDepthBuffer();
            }
            vramReadNs += now() - t0;
            ++vramReads;
            break;
        }
        default:
            break;
        }
    }
    // A run of packets that lasts to the end of the buffer has met no other record to close it.
    endGifRun();
    draining.clear();
    if (vblanksDrained) {
        {
            std::lock_guard lock(handOverMutex);
            // Stops at 0 instead of wrapping: 1 drained of 2 pending leaves 1, and 3 drained of 2
            // leave 0.
            pendingVblanks = vblanksDrained > pendingVblanks ? 0 : pendingVblanks - vblanksDrained;
        }
        doneCondition.notify_all();
    }
}

void SdlHost::eventPass(bool& keepRunning)
{
    Vu1Watchdog::ThreadTimingRecord* timing = Vu1Watchdog::beginThreadTiming("events");
    Vu1Watchdog::beginSection(timing);
    const std::int64_t pumpStart = now();
    // Pumped apart from the reading below, so that the report can show SDL's share of the time
    // separately.
    SDL_PumpEvents();
    const std::int64_t pumpNs = now() - pumpStart;
    std::string load;
    Vu1Watchdog::describeThreadLoad(timing, kPumpLoadLimitMs, load);

    std::uint32_t eventCount = 0;
    std::string eventList;
    SDL_Event event;
    const SDL_WindowID ownId = sdlWindow ? SDL_GetWindowID(sdlWindow) : 0;
    // SDL_PeepEvents does not pump by itself, so the loop ends once the queue is empty; an empty
    // queue gives 0 and an error -1.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1) {
        ++eventCount;
        if (eventList.size() <= kEventListLimit) {
            char item[16];
            std::snprintf(item, sizeof(item), " %x", unsigned(event.type));
            eventList += item;
        }
        // The options window sees each event first, and one it takes goes no further, whatever its
        // type.
        if (options.handleEvent(event))
            continue;
        switch (event.type) {
        case SDL_EVENT_QUIT:
        case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
            // The rest of the queue and of the pass still runs; runFrame stops after it returns.
            keepRunning = false;
            break;
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
            // Window events can belong to a window other than the game's, so the id is compared.
            if (sdlWindow && event.window.windowID == ownId)
                resizeWindow(event.window.data1, event.window.data2, SDL_GetWindowDisplayScale(sdlWindow));
            break;
        case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
            if (sdlWindow && event.window.windowID == ownId)
                reportVBlankRate();
            break;
        case SDL_EVENT_KEY_DOWN: {
            // Ignoring key repeats keeps a held key from switching back and forth.
            if (event.key.repeat || !sdlWindow)
                break;
            const bool alt = (event.key.mod & (SDL_KMOD_LALT | SDL_KMOD_RALT)) != 0;
            if (event.key.scancode == SDL_SCANCODE_F11 || (event.key.key == SDLK_RETURN && alt)) {
                const bool isFullscreen = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
                SDL_SetWindowFullscreen(sdlWindow, !isFullscreen);
            } else if (event.key.scancode == SDL_SCANCODE_F1 && screenKind() == kScreenMain) {
                // Only opening the options leaves fullscreen. The flag remembers it, so that the
                // check after the event loop can restore it once they are closed.
                if (!options.isOpen() && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0) {
                    SDL_SetWindowFullscreen(sdlWindow, false);
                    SDL_SyncWindow(sdlWindow);
                    fullscreenBeforeOptions = true;
                    std::fprintf(stderr, "[host] F1: out of fullscreen while the options are open\n");
                }
                options.toggle(sdlWindow);
            }
            break;
        }
        case SDL_EVENT_JOYSTICK_ADDED: {
            // A refused device leaves an empty record, which is dropped here; an accepted one
            // passes its handles to the list.
            HostController controller;
            if (setupControllers(event.jdevice.which, controller))
                controllers.push_back(std::move(controller));
            break;
        }
        case SDL_EVENT_JOYSTICK_REMOVED: {
            auto it = std::find_if(controllers.begin(), controllers.end(),
                                   [&](const HostController& c) { return c.deviceId == std::uint32_t(event.jdevice.which); });
            // A device that was refused has no entry. Closing has to come before the erase,
            // because the record has no destructor that would release its handles.
            if (it != controllers.end()) {
                closeController(*it);
                controllers.erase(it);
            }
            break;
        }
        default:
            break;
        }
    }

    // Runs after the loop, so the pad state reflects the controllers added and removed in this
    // pass.
    buildPadState();

    // Closing comes before the fullscreen check, so both happen in the same pass.
    if (options.isOpen() && screenKind() != kScreenMain)
        options.close();
    if (fullscreenBeforeOptions && !options.isOpen()) {
        fullscreenBeforeOptions = false;
        if (sdlWindow) {
            SDL_SetWindowFullscreen(sdlWindow, true);
            SDL_RaiseWindow(sdlWindow);
        }
        std::fprintf(stderr, "[host] options closed: back to fullscreen\n");
    }
    options.draw();

    const double passMs = double(now() - pumpStart) / 1e6;
    // The limit on the number of reports keeps a run with steadily slow passes from flooding the
    // log.
    if (passMs > kEventsReportMs && eventsReports < kMaxEventsReports) {
        ++eventsReports;
        std::fprintf(stderr, "[host] events took %.1f ms at frame %llu (SDL's own %.1f ms; %u events:%s)%s%s\n",
                     passMs, static_cast<unsigned long long>(frames), double(pumpNs) / 1e6, eventCount,
                     eventList.c_str(), load.empty() ? "" : "; ", load.c_str());
    }
}

} // namespace kelvanegs
