#pragma once

#include <cstdint>

// The generated emoji table: every text is an offset and a byte length into kPool (UTF-8,
// texts packed without separators). Only emoji_table.cpp reads this.
namespace quorin::emoji::data {

struct Text {
    std::uint32_t offset;
    std::uint16_t length;
};

struct Entry {
    Text character;
    Text codePoints;
    Text name;
    Text appleName;
    std::int16_t group;
    std::int16_t subgroup;
    std::uint16_t versionTenths;
    std::uint8_t qualification;
    std::uint16_t aliasFirst;
    std::uint8_t aliasCount;
    std::uint16_t shortCodeFirst;
    std::uint8_t shortCodeCount;
    // The first this many short codes are Slack's.
    std::uint8_t slackShortCodeCount;
};

// One lookup key and the first entry, in table order, that has it.
struct Key {
    std::uint32_t offset;
    std::uint16_t length;
    std::uint16_t entry;
};

extern const char kPool[];
extern const Entry kEntries[];
extern const int kEntryCount;
extern const Text kLists[];
extern const Text kGroupNames[];
extern const int kGroupCount;
extern const Text kSubgroupNames[];
extern const int kSubgroupCount;
extern const Key kByCharacter[];
extern const int kByCharacterCount;
extern const Key kByCodePoints[];
extern const int kByCodePointsCount;
extern const Key kByFoldedName[];
extern const int kByFoldedNameCount;
extern const Key kByShortCode[];
extern const int kByShortCodeCount;

} // namespace quorin::emoji::data
