// The texts of the reference messages by set and number, as the host and older callers ask for them.

#include <kodb/operations/xrefs/xrefs.h>

#include "foundation/basics/message.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace {

constexpr std::int32_t kKindSet = 57;
constexpr std::int32_t kKindCount = 46;
constexpr std::int32_t kKindFirstText = 7100;
constexpr std::int32_t kResolveSet = 377;
constexpr std::int32_t kResolveCount = 79;

struct NumberedText
{
    std::int32_t number;
    std::int32_t text;
};

// The messages of the resolve set that have a text; the other numbers of the set have none.
constexpr NumberedText kResolveTexts[] = {
    {5, 7169},  {10, 7174}, {12, 7176}, {19, 7183}, {20, 7184}, {21, 7185}, {23, 7187}, {24, 7188}, {25, 7189},
    {26, 7190}, {27, 7191}, {28, 7192}, {30, 7194}, {31, 7195}, {32, 7196}, {40, 7202}, {41, 7203}, {43, 7205},
    {45, 7207}, {46, 7208}, {48, 7210}, {49, 7211}, {50, 7212}, {51, 7213}, {54, 7214}, {55, 7215}, {56, 7216},
    {57, 7217}, {66, 7222}, {72, 7226}, {73, 7227}, {78, 7231}, {79, 7232},
};

// The text number of a message of a set; -1 for none.
std::int32_t textNumber(std::int32_t set, std::int32_t number)
{
    if (set == kKindSet)
        return number >= 1 && number <= kKindCount ? kKindFirstText + number : -1;
    if (set == kResolveSet)
        for (const NumberedText& entry : kResolveTexts)
            if (entry.number == number)
                return entry.text;
    return -1;
}

// Thread rule: each slot is written once, by whichever thread first asks for its message, with a text that stays
// valid until the library shuts down; threads that meet there store the same text.
std::array<std::atomic<const char16_t*>, kKindCount> gKindTexts{};
std::array<std::atomic<const char16_t*>, kResolveCount> gResolveTexts{};

const char16_t* xrefMessage(std::int32_t set, std::int32_t number)
{
    const std::int32_t text = textNumber(set, number);
    if (text < 0)
        return u"";
    std::atomic<const char16_t*>& slot = set == kKindSet ? gKindTexts[static_cast<std::size_t>(number - 1)]
                                                         : gResolveTexts[static_cast<std::size_t>(number - 1)];
    const char16_t* kept = slot.load(std::memory_order_acquire);
    if (!kept) {
        kept = kodb::messageText(static_cast<kodb::MessageId>(text));
        slot.store(kept, std::memory_order_release);
    }
    return kept;
}

} // namespace

KoDbXrefMessageFunction getXmsgFuncPtr()
{
    return &xrefMessage;
}
