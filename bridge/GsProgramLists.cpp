// The program and shader lists the bridge keeps so that no draw waits for a
// shader compile: read once per open and linked up front, written back every
// 600 V-blanks and at close when the device's count changed. Also the timing
// wrappers over four OpenGL entry points that feed the shader statistics.
#include "GsBridgeState.h"

#include "EmuFolders.h"
#include "HiResTimer.h"
#include "HostFile.h"
#include "Renderers/OpenGL/GSDeviceOGL.h"

#include <glad/gl.h>

#include <cstdio>

namespace kelvanegs {

namespace {

PFNGLCOMPILESHADERPROC savedCompileShader = nullptr;
PFNGLLINKPROGRAMPROC savedLinkProgram = nullptr;
PFNGLPROGRAMBINARYPROC savedProgramBinary = nullptr;
PFNGLCLIENTWAITSYNCPROC savedClientWaitSync = nullptr;

std::int64_t nowNs()
{
    return static_cast<std::int64_t>(HiResTimer::now());
}

double msSince(std::int64_t startNs) { return double(nowNs() - startNs) / 1e6; }

void GLAD_API_PTR timedCompileShader(GLuint shader)
{
    const std::int64_t t0 = nowNs();
    savedCompileShader(shader);
    bridgeState().stats.compileMs += msSince(t0);
}

void GLAD_API_PTR timedLinkProgram(GLuint program)
{
    const std::int64_t t0 = nowNs();
    savedLinkProgram(program);
    GsShaderStats& stats = bridgeState().stats;
    stats.compileMs += msSince(t0);
    ++stats.linkCount;
}

void GLAD_API_PTR timedProgramBinary(GLuint program, GLenum format, const void* binary, GLsizei length)
{
    const std::int64_t t0 = nowNs();
    savedProgramBinary(program, format, binary, length);
    GsShaderStats& stats = bridgeState().stats;
    stats.binaryMs += msSince(t0);
    ++stats.binaryCount;
}

GLenum GLAD_API_PTR timedClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    const std::int64_t t0 = nowNs();
    const GLenum result = savedClientWaitSync(sync, flags, timeout);
    GsShaderStats& stats = bridgeState().stats;
    stats.waitMs += msSince(t0);
    ++stats.waitCount;
    return result;
}

template <typename Fn>
void wrap(Fn& entry, Fn& saved, Fn wrapper)
{
    if (entry && entry != wrapper) {
        saved = entry;
        entry = wrapper;
    }
}

std::uint32_t clientWaitSyncUnwrapped(void* sync, std::uint32_t flags, std::uint64_t timeout)
{
    return savedClientWaitSync(static_cast<GLsync>(sync), flags, timeout);
}

std::string cacheFilePath(const char* name) { return HostPath::join(EmuCacheFolder, name); }

// The OpenGL renderer's device, whose program map the lists fill and record.
GSDeviceOGL* programDevice()
{
    return bridgeState().openGL ? dynamic_cast<GSDeviceOGL*>(openDevice()) : nullptr;
}

// Keys of the programs whose build succeeded, in map order: a failed
// selector stays out of the next file.
std::vector<ProgramRecord> linkedProgramKeys(const GSDeviceOGL& device)
{
    std::vector<ProgramRecord> keys;
    keys.reserve(device.ProgramMap.size());
    for (const auto& [key, program] : device.ProgramMap)
        if (program.GetProgramID() != 0)
            keys.push_back(key.bytes);
    return keys;
}

} // namespace

void installTimingWrappers()
{
    wrap(glad_glCompileShader, savedCompileShader, &timedCompileShader);
    wrap(glad_glLinkProgram, savedLinkProgram, &timedLinkProgram);
    wrap(glad_glProgramBinary, savedProgramBinary, &timedProgramBinary);
    wrap(glad_glClientWaitSync, savedClientWaitSync, &timedClientWaitSync);
}

ClientWaitSyncFn unwrappedClientWaitSync() { return savedClientWaitSync ? &clientWaitSyncUnwrapped : nullptr; }

std::optional<std::vector<std::uint8_t>> readListFile(const std::string& path, std::uint64_t maxBytes)
{
    if (path.empty())
        return std::nullopt;
    return HostFile::readAllBytes(path.c_str(), maxBytes);
}

std::optional<std::vector<ProgramRecord>> readProgramList(const std::string& path)
{
    const std::optional<std::vector<std::uint8_t>> file = readListFile(path, kMaxProgramListBytes);
    if (!file)
        return std::nullopt;
    return parseProgramList(file->data(), file->size());
}

bool preloadProgramCache(const std::string& path)
{
    GSDeviceOGL* device = programDevice();
    if (!device)
        return false;
    const std::optional<std::vector<ProgramRecord>> records = readProgramList(path);
    if (!records)
        return false;
    for (const ProgramRecord& record : *records) {
        const GLProgramKey key = GLProgramKey::FromBytes(record.data());
        // The file is outside input: a field beyond its selector's values
        // names no configuration (and trips the device's check in debug).
        if (GLProgramKeyInRange(key))
            device->FindOrLinkProgram(key);
    }
    return true;
}

void preloadPrograms(const std::string& programList)
{
    BridgeState& s = bridgeState();
    const std::int64_t t0 = nowNs();
    const std::uint32_t links = s.stats.linkCount, binaries = s.stats.binaryCount;
    const bool cacheOk = !EmuCacheFolder.empty() && preloadProgramCache(cacheFilePath(kProgramCacheFileName));
    // After the cache: the list only adds what the cache did not link.
    const bool listOk = preloadProgramCache(programList);
    const GSDeviceOGL* device = programDevice();
    const std::size_t count = device ? device->ProgramMap.size() : 0;
    s.savedProgramCount = cacheOk ? count : 0;
    if (cacheOk || listOk)
        std::fprintf(stderr, "[gs] %zu shader programs ready in %.0f ms (%u from the cache, %u compiled)\n", count,
                     msSince(t0), s.stats.binaryCount - binaries, s.stats.linkCount - links);
}

void saveProgramCache()
{
    BridgeState& s = bridgeState();
    const GSDeviceOGL* device = programDevice();
    if (!device || EmuCacheFolder.empty())
        return;
    const std::size_t count = device->ProgramMap.size();
    if (count == s.savedProgramCount)
        return;
    const std::vector<std::uint8_t> file = buildProgramList(linkedProgramKeys(*device));
    // A failed write keeps the old count, so the next occasion tries again.
    if (writeListFile(cacheFilePath(kProgramCacheFileName), file))
        s.savedProgramCount = count;
}

bool writeListFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Silent: the old list stays usable, and the saved count left as it was
    // makes the next occasion try again.
    return HostFile::writeAllBytes(path.c_str(), bytes.data(), bytes.size(), nullptr);
}

} // namespace kelvanegs
