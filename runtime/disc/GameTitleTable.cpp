/*
 * Builds a hash map from the compiled-in rows once, during static initialisation, and answers
 * exact serial lookups from it.
 */
#include "GameTitleTable.h"

#include <string>
#include <unordered_map>

namespace {

struct GameTitleRow {
    const char* serial;
    const char* title;
};

constexpr GameTitleRow kGameTitleRows[] = {
#include "GameTitleRows.inc"
};

using GameTitleTable = std::unordered_map<std::string, std::string>;

GameTitleTable buildGameTitleTable()
{
    GameTitleTable table;
    // A serial that repeats keeps the title of its first row.
    for (const GameTitleRow& row : kGameTitleRows)
        table.emplace(row.serial, row.title);
    return table;
}

const GameTitleTable gameTitleTable = buildGameTitleTable();

}  // namespace

const char* lookupGameTitle(std::string_view serial)
{
    // The map is const once built, so lookups from several threads need no lock.
    const auto it = gameTitleTable.find(std::string(serial));
    return it == gameTitleTable.end() ? nullptr : it->second.c_str();
}
