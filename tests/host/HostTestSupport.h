// Shared pieces of the host tests: a temporary folder standing in for the
// program's folder, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace host_test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as SDL_GetBasePath gives it: ending with a separator.
    std::string basePath() const { return path_.string() + "/"; }
    std::string iniPath() const { return (path_ / "Lyrport.ini").string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// Runs SDL's offscreen video driver and the joystick subsystems (no display
// needed) for the life of the object.
class SdlSession {
public:
    explicit SdlSession(unsigned flags);
    ~SdlSession();
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    unsigned flags_ = 0;
};

} // namespace host_test
