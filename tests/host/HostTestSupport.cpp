/*
 * Gives host tests a folder that vanishes with its object, binary-exact file access, and an SDL
 * session without a display.
 */
#include "HostTestSupport.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host_test {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lyr_host_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // A test may have taken away write permission, which would stop the removal. Errors are
    // ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

SdlSession::SdlSession(unsigned flags) : flags_(flags)
{
    // SDL reads the driver name during initialization, so this must come first.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ok_ = SDL_InitSubSystem(flags);
}

SdlSession::~SdlSession()
{
    if (ok_)
        SDL_QuitSubSystem(flags_);
}

} // namespace host_test
