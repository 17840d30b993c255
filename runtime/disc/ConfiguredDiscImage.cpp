// The one disc image the process reads: the one named on the command line.
#include "DiscImage.h"

#include "HostPaths.h"

#include <iostream>

namespace {

struct ConfiguredImage {
    std::mutex mutex;
    std::filesystem::path lastTried;
    std::unique_ptr<DiscImage> image;
};

ConfiguredImage& configuredImage()
{
    // Never destroyed: guest code may still read it while the process ends.
    static ConfiguredImage* state = new ConfiguredImage;
    return *state;
}

std::string quotedPath(const std::filesystem::path& path)
{
    std::string text = "\"";
    for (const char c : path.string()) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

}  // namespace

DiscImage* openConfiguredDiscImage()
{
    ConfiguredImage& state = configuredImage();
    std::lock_guard lock(state.mutex);
    const std::filesystem::path& path = getHostPaths().cdImagePath;
    if (path.empty())
        return nullptr;
    if (path != state.lastTried) {
        state.lastTried = path;
        std::string error;
        state.image = DiscImage::open(path, error);
        if (!state.image)
            std::cerr << "disc image " << quotedPath(path) << ": " << error << std::endl;
    }
    return state.image.get();
}
