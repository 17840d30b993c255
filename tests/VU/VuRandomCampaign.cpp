// The random-microprogram differential at any size: COUNT programs from
// FIRST_SEED on, each on both engines (on even seeds once more after one
// pair changed under the recompiler's program cache), with the share of
// differing programs per instruction family and the first failures shrunk.
// A changed program that differs is run again on a fresh recompiler: one
// that then agrees is counted as a program-cache fault ("cache-only"); so
// is one started at another entry after a start of the same words at their
// first pair, unchanged, apart ("warmed-only"). On
// edge data each differing program is put in its known class
// (VuEdgeClasses.h), and the first ones of no class are listed.
//   vu_random_campaign FIRST_SEED COUNT [normal|edge] [SHRINK=3] [EXCLUDE=family,...]
#include "VuEdgeClasses.h"
#include "VuRandomMicroprogram.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vu_test;

namespace {

uint32_t parseFamilies(const std::string& list)
{
    uint32_t mask = 0;
    size_t at = 0;
    while (at < list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        uint32_t f = 0;
        while (f < kFamilies && name != familyName(f))
            ++f;
        if (f == kFamilies) {
            std::fprintf(stderr, "vu_random_campaign: unknown family \"%s\"\n", name.c_str());
            std::exit(2);
        }
        mask |= 1u << f;
        at = comma + 1;
    }
    return mask;
}

bool parseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return end != text && *end == 0;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long first = 0, count = 0, shrinkCount = 3;
    if (argc < 3 || !parseNumber(argv[1], first) || !parseNumber(argv[2], count) ||
        (argc > 4 && !parseNumber(argv[4], shrinkCount))) {
        std::fprintf(stderr, "usage: vu_random_campaign FIRST_SEED COUNT [normal|edge] [SHRINK] [EXCLUDE=f,...]\n");
        return 2;
    }
    const std::string kindName = argc > 3 ? argv[3] : "normal";
    if (kindName != "normal" && kindName != "edge") {
        std::fprintf(stderr, "vu_random_campaign: data kind is normal or edge, not \"%s\"\n", kindName.c_str());
        return 2;
    }
    const DataKind kind = kindName == "edge" ? DataKind::Edge : DataKind::Normal;
    uint32_t exclude = argc > 5 ? parseFamilies(argv[5]) : 0;
    // VU_LIST_WHOLE: every differing program is listed before it is shrunk.
    const bool listWhole = std::getenv("VU_LIST_WHOLE") != nullptr;
    // VU_SEAMS: producers and their readers across block edges too (other
    // programs than these seeds build without it).
    const bool seams = std::getenv("VU_SEAMS") != nullptr;
    // VU_SLOT_BRANCHES: branches in the delay slots of forward branches too
    // (again other programs than these seeds build without it).
    const bool slotBranches = std::getenv("VU_SLOT_BRANCHES") != nullptr;
    // VU_WIDE_BRANCHES: taken backward branches, jumps and E bits in the
    // delay slots of forward branches too (the same again).
    const bool wideBranches = std::getenv("VU_WIDE_BRANCHES") != nullptr;
    // VU_WRAPS: each program placed across the end of micro memory (the
    // same programs as without it, elsewhere).
    const bool wraps = std::getenv("VU_WRAPS") != nullptr;
    // VU_ENTRIES: each program started at a subroutine's first pair or a
    // pair of its main program, after a start at its first pair (the same
    // programs as without it).
    const bool entries = std::getenv("VU_ENTRIES") != nullptr;
    // VU_SLOT_IBITS: a quarter of the delay slots hold an I bit (the same
    // programs otherwise).
    const bool slotIBits = std::getenv("VU_SLOT_IBITS") != nullptr;
    // VU_SLOT_LINKS: BAL, JR and JALR with a branch in their delay slot, and
    // BAL in the slots of forward branches (the same programs otherwise).
    const bool slotLinks = std::getenv("VU_SLOT_LINKS") != nullptr;
    // VU_SLOT_ENDS: with VU_SLOT_BRANCHES or VU_SLOT_LINKS (or
    // VU_WIDE_BRANCHES, for its jumps in slots), the E bit now and then on a
    // branch in a delay slot or on the branch whose slot holds it (the same
    // programs otherwise; alone it changes nothing).
    const bool slotEnds = std::getenv("VU_SLOT_ENDS") != nullptr;
    // VU_CONTINUES: each program is continued once where its end or T stop
    // left it and compared again. The flag reads are left out: the
    // recompiler keeps a flag's instances exact only up to an end or stop,
    // as far as its own look-ahead sees readers, so one read in the
    // continue's first cycles finds what it kept.
    const bool continues = std::getenv("VU_CONTINUES") != nullptr;
    if (continues)
        exclude |= 1u << kFamFlag;
    DifferentialSettings settings;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    uint64_t programs = 0, differing = 0, cacheOnlyDiffers = 0, warmedOnlyDiffers = 0, jitHangs = 0, oracleHangs = 0,
             bothHangs = 0, shrunk = 0;
    uint64_t inClass[kEdgeClasses + 1] = {}, unclassifiedListed = 0;
    uint64_t withFamily[kFamilies] = {}, differWithFamily[kFamilies] = {}, shrunkWithFamily[kFamilies] = {};
    for (uint64_t seed = first; seed < first + count; ++seed) {
        SeedRun seeded = seedRun(seed, kind, exclude, seams, slotBranches, wideBranches, wraps, entries, slotIBits,
                                 slotLinks, slotEnds);
        seeded.run.continued = continues;
        const Microprogram& run = seeded.run;
        const Microprogram* before = seeded.before();
        const Verdict v = runOnBoth(run, before);
        ++programs;
        const uint32_t families = run.families();
        if (v.bothHang) {
            ++bothHangs;
            std::printf("seed %llu: both engines ran out of cycles\n", (unsigned long long)seed);
            continue;
        }
        for (uint32_t f = 0; f < kFamilies; ++f)
            withFamily[f] += families >> f & 1;
        if (!v.differs())
            continue;
        ++differing;
        // A program run under the cache (changed, or another start of the
        // same words) that differs on a fresh recompiler too differs for
        // what it runs, not for what the program cache kept.
        const bool cacheOnly = before && !runOnBoth(run).differs();
        if (cacheOnly && seeded.changed) {
            ++cacheOnlyDiffers;
            std::printf("seed %llu: differs only after the change under the program cache\n", (unsigned long long)seed);
        } else if (cacheOnly) {
            ++warmedOnlyDiffers;
            std::printf("seed %llu: differs only after a start of the same words at their first pair, under the "
                        "program cache\n",
                        (unsigned long long)seed);
        }
        // On edge data each difference is put in its known class (or none).
        if (kind == DataKind::Edge) {
            std::string shrunkRest;
            const uint32_t c = classifyEdgeDifference(run, before, unclassifiedListed < shrinkCount ? &shrunkRest : nullptr);
            ++inClass[c];
            if (c == kEdgeUnclassified && !shrunkRest.empty()) {
                ++unclassifiedListed;
                std::printf("seed %llu: an edge difference of no known class, shrunk with every class's change:%s\n",
                            (unsigned long long)seed, shrunkRest.c_str());
            }
        }
        jitHangs += v.jitHang;
        oracleHangs += v.oracleHang;
        for (uint32_t f = 0; f < kFamilies; ++f)
            differWithFamily[f] += families >> f & 1;
        if ((v.jitHang || v.oracleHang) && shrunk >= shrinkCount)
            std::printf("seed %llu: the %s alone ran out of cycles\n", (unsigned long long)seed,
                        v.jitHang ? "recompiler" : "interpreter");
        if (listWhole)
            std::printf("seed %llu unshrunk:\n%s\n", (unsigned long long)seed, listing(run).c_str());
        if (shrunk < shrinkCount) {
            ++shrunk;
            const Microprogram small = shrink(run, v, before);
            const Verdict w = runOnBoth(small, before);
            for (uint32_t f = 0; f < kFamilies; ++f)
                shrunkWithFamily[f] += small.families() >> f & 1;
            char where[64] = "";
            if (w.jitHang || w.oracleHang)
                std::snprintf(where, sizeof(where), " at pc %x", w.jitHang ? w.jitPc : w.oraclePc);
            const char* underTheCache = "";
            if (before && seeded.changed)
                underTheCache = cacheOnly ? ", changed under the cache, only after the change"
                                          : ", changed under the cache, the same on a fresh recompiler";
            else if (before)
                underTheCache = cacheOnly ? ", after a start at its first pair, only under the cache"
                                          : ", after a start at its first pair, the same on a fresh recompiler";
            std::printf("seed %llu (%s data%s) differs%s%s%s:%s\n%s\n", (unsigned long long)seed, kindName.c_str(),
                        underTheCache, w.jitHang ? " (recompiler ran out of cycles)" : "",
                        w.oracleHang ? " (interpreter ran out of cycles)" : "", where,
                        w.difference.c_str(), listing(small).c_str());
        }
    }
    std::printf("programs %llu differ %llu jit-hangs %llu oracle-hangs %llu both-hang %llu cache-only %llu warmed-only %llu seeds %llu..%llu %s\n",
                (unsigned long long)programs, (unsigned long long)differing, (unsigned long long)jitHangs,
                (unsigned long long)oracleHangs, (unsigned long long)bothHangs, (unsigned long long)cacheOnlyDiffers, (unsigned long long)warmedOnlyDiffers,
                first, first + count - 1, kindName.c_str());
    for (uint32_t f = 0; f < kFamilies; ++f)
        std::printf("family %s programs %llu differ %llu shrunk %llu\n", familyName(f),
                    (unsigned long long)withFamily[f], (unsigned long long)differWithFamily[f],
                    (unsigned long long)shrunkWithFamily[f]);
    if (kind == DataKind::Edge)
        for (uint32_t c = 0; c <= kEdgeClasses; ++c)
            std::printf("class %s %llu\n", edgeClassName(c), (unsigned long long)inClass[c]);
    return 0;
}
