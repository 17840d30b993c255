// A memory-card folder of its own for a test: "memcards" in a new temporary
// folder, made the card root of the host paths until the test ends, when the
// paths are restored and the folder removed.
#pragma once

#include "HostPaths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class ScratchCardFolder {
public:
    explicit ScratchCardFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder for the cards");
        root = pattern;
        cards = root / "memcards";
        std::filesystem::create_directories(cards);
        HostPaths paths = saved;
        paths.memcardRoot = cards;
        setHostPaths(paths);
    }
    ~ScratchCardFolder()
    {
        setHostPaths(saved);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchCardFolder(const ScratchCardFolder&) = delete;
    ScratchCardFolder& operator=(const ScratchCardFolder&) = delete;

    std::filesystem::path cards;

private:
    HostPaths saved = getHostPaths();
    std::filesystem::path root;
};
