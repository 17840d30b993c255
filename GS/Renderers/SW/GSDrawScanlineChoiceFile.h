// The developer file named by USE_C_DRAW_SCANLINE: per selector a Y (draw
// through the C++ routine) or N; every selector met is added with N.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class DrawScanlineChoiceFile {
public:
    // Without a path the feature is off and no file is touched.
    explicit DrawScanlineChoiceFile(std::optional<std::string> choicePath);

    bool UseReference(uint64_t key);

    // The choices of a file's text, bad lines logged.
    static std::map<uint64_t, bool> Parse(const std::string& text);
    static std::string Format(const std::map<uint64_t, bool>& choices);

private:
    void Read();
    void Rewrite();

    std::optional<std::string> path;
    std::map<uint64_t, bool> choices;
    std::mutex lock;
};

// The process's file, from USE_C_DRAW_SCANLINE read on the first query.
bool UseReferenceDrawScanline(uint64_t key);
// Every key to the C++ routine, as a file of Y lines sends them, for routines
// generated from now on: benches compare both paths in one process.
void SetReferenceDrawScanlineForAll(bool all);
