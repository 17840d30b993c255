// The drawer's routine maps: per 64-bit key one statistics entry holding the
// routine, and for generated routines the code cache over the process-wide
// code area they are bump-allocated from.
#pragma once

#include "Assertions.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

// The software rasterizer's window of the executable code region; one for the
// whole process, rewound by every drawer construction and code-cache reset.
class SwJitCodeArea {
public:
    static void Reset();
    static uint8_t* Current() { return current; }
    static void Commit(size_t bytes) { current += bytes; }
    static size_t UsedBytes() { return static_cast<size_t>(current - start); }
    static size_t FreeBytes() { return static_cast<size_t>(end - current); }

private:
    static inline uint8_t* start = nullptr;
    static inline uint8_t* end = nullptr;
    static inline uint8_t* current = nullptr;
};

template <class Routine>
struct ScanlineStatsEntry {
    uint64_t frameMark = ~0ull;
    uint64_t frames = 0;
    uint64_t prims = 0;
    uint64_t ticks = 0;
    uint64_t pixels = 0;
    uint64_t pixelsTotal = 0;
    Routine routine = nullptr;
};

template <class Key, class Routine>
class GSFunctionMap {
public:
    using Entry = ScanlineStatsEntry<Routine>;

    explicit GSFunctionMap(std::string mapName) : name(std::move(mapName)) {}
    virtual Routine GenerateRoutine(Key key) = 0;
    virtual ~GSFunctionMap() = default;

    // The routine of a key, made on first use; null when it could not be made
    // (a null routine stays in the map until the next reset).
    Routine GetOrGenerate(Key key)
    {
        active = nullptr;
        auto it = entries.find(key);
        if (it == entries.end()) {
            auto entry = std::make_unique<Entry>();
            entry->routine = GenerateRoutine(key);
            it = entries.emplace(key, std::move(entry)).first;
        }
        active = it->second.get();
        return active->routine;
    }

    virtual void Clear()
    {
        entries.clear();
        active = nullptr;
    }

    std::unordered_map<Key, std::unique_ptr<Entry>> entries;
    Entry* active = nullptr;
    std::string name;
};

// What a generator made: the routine's entry and the bytes it used at the
// code pointer it was given (0 for a C++ routine).
struct GSGeneratedRoutine {
    const void* entry = nullptr;
    size_t size = 0;
};
// Makes the routine of a key in at most `limit` bytes at `code`.
using GSRoutineGenerator = std::function<GSGeneratedRoutine(uint64_t key, uint8_t* code, size_t limit)>;

// One GS warning with the key's text form.
void ReportGenerationFailure(uint64_t key, const char* what);

template <class Routine>
class GSCodeGeneratorFunctionMap : public GSFunctionMap<uint64_t, Routine> {
public:
    static constexpr size_t kRoutineLimit = 8192;

    GSCodeGeneratorFunctionMap(std::string mapName, GSRoutineGenerator routineGenerator)
        : GSFunctionMap<uint64_t, Routine>(std::move(mapName)), generator(std::move(routineGenerator))
    {
    }

    Routine GenerateRoutine(uint64_t key) override
    {
        if (auto it = code.find(key); it != code.end())
            return reinterpret_cast<Routine>(const_cast<void*>(it->second));
        if (SwJitCodeArea::FreeBytes() < kRoutineLimit)
            return nullptr;
        GSGeneratedRoutine made;
        try {
            made = generator(key, SwJitCodeArea::Current(), kRoutineLimit);
        } catch (const std::exception& error) {
            // An assembler error (a rejected operand, a routine over the
            // limit) must not unwind through the GS thread: nothing is
            // committed and the key keeps the C++ routine until a reset.
            ReportGenerationFailure(key, error.what());
            code.emplace(key, fallback);
            return reinterpret_cast<Routine>(const_cast<void*>(fallback));
        }
        if (!made.entry)
            return nullptr;
        if (made.size > kRoutineLimit) {
            // The routine ran over the code of whatever follows it.
            ReportAssertionFailure("GS/Renderers/SW/GSScanlineFunctionMap", __LINE__, "GenerateRoutine",
                                   "a generated routine exceeded its code limit");
            return nullptr;
        }
        SwJitCodeArea::Commit(made.size);
        code.emplace(key, made.entry);
        return reinterpret_cast<Routine>(const_cast<void*>(made.entry));
    }

    void Clear() override
    {
        code.clear();
        GSFunctionMap<uint64_t, Routine>::Clear();
    }

    std::unordered_map<uint64_t, const void*> code;
    GSRoutineGenerator generator;
    // The C++ routine a key gets when its generation fails.
    const void* fallback = nullptr;
};
