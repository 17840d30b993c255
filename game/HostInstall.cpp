#include "HostInstall.h"

#include "PS2Runtime.h"
#include "SdlHost.h"
#include "SoftwareGsBridge.h"

#include <cstdio>
#include <cstdlib>

namespace lyr {

namespace {
HostChoices& choices()
{
    static HostChoices stored;
    return stored;
}
} // namespace

const HostChoices& hostChoices() { return choices(); }

bool wantsBuiltInWindow(const char* value) { return value && *value && *value != '0'; }

void installHost(PS2Runtime& runtime)
{
    kelvanegs::HostSettings settings;
    kelvanegs::HostSettings::load(settings);
    choices().venue = settings.venue;
    choices().audioOffsetMs = settings.audioOffsetMs;
    if (!wantsBuiltInWindow(std::getenv("LY1_RAYLIB"))) {
        // The real GS renderer is not built in yet: the SDL host presents
        // through the interim software one.
        if (!kelvanegs::installedGsBridge())
            kelvanegs::installGsBridge(kelvanegs::makeSoftwareGsBridge());
        runtime.hostFrontend = kelvanegs::createSdlHost(settings);
    }
    installVu1(runtime);
}

void installVu1(PS2Runtime&)
{
    std::fprintf(stderr, "[ly2] VU1: the runtime's interpreter\n");
}

bool readLateThroughHost(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf,
                         std::uint64_t trxpos, std::uint64_t trxreg)
{
    kelvanegs::SdlHost* host = kelvanegs::currentSdlHost.load();
    if (!host)
        return false;
    host->readLate(destination, bytes, bitbltbuf, trxpos, trxreg);
    return true;
}

} // namespace lyr
