// The history chain of dynamic block references.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/resbuf/variant_conversion.h>
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "parametric/dynblocks/references/history_chain.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kodb::dynblocks {

EntryKey EntryKey::joined(const KoString& graphKey, const char16_t* suffix)
{
    EntryKey key;
    const char16_t* head = graphKey.kwszPtr();
    const std::size_t headLength = head ? std::char_traits<char16_t>::length(head) : 0;
    const std::size_t tailLength = suffix ? std::char_traits<char16_t>::length(suffix) : 0;
    if (headLength + tailLength < kShortKey) {
        if (headLength != 0)
            std::memcpy(key.mShort.data(), head, headLength * sizeof(char16_t));
        if (tailLength != 0)
            std::memcpy(key.mShort.data() + headLength, suffix, tailLength * sizeof(char16_t));
        key.mShort[headLength + tailLength] = 0;
        return key;
    }
    if (head)
        key.mLong.assign(head, headLength);
    if (suffix)
        key.mLong.append(suffix, tailLength);
    return key;
}

EntryKey EntryKey::ofNode(std::uint32_t nodeId)
{
    // The decimal form of the id taken as a signed 32-bit value, written by hand from its last digit.
    const auto value = static_cast<std::int32_t>(nodeId);
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::array<char16_t, 12> digits;
    std::size_t at = digits.size();
    do {
        digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--at] = u'-';
    EntryKey key;
    const std::size_t length = digits.size() - at;
    std::memcpy(key.mShort.data(), digits.data() + at, length * sizeof(char16_t));
    key.mShort[length] = 0;
    return key;
}

bool nodeIdOfKey(const char16_t* name, std::uint32_t& nodeId)
{
    if (!name)
        return false;
    // Read as a decimal number of at most ten digits, then held against the key that the number gives, so that
    // only the key's own spelling (no sign but a leading minus, no leading zero) is taken.
    const char16_t* at = name[0] == u'-' ? name + 1 : name;
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; at[digits] >= u'0' && at[digits] <= u'9'; ++digits) {
        if (digits == 10)
            return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(at[digits] - u'0');
    }
    if (digits == 0 || at[digits] != 0 || magnitude > 0x80000000u)
        return false;
    const std::uint32_t candidate =
        name[0] == u'-' ? 0u - static_cast<std::uint32_t>(magnitude) : static_cast<std::uint32_t>(magnitude);
    const EntryKey key = EntryKey::ofNode(candidate);
    if (std::u16string_view(key.text()) != std::u16string_view(name))
        return false;
    nodeId = candidate;
    return true;
}

bool isDisplacement(const KoString& property)
{
    return property.compare(u"GRIPLOC") == 0 || property.compare(u"2PTBASE") == 0 || property.compare(u"2PTEND") == 0;
}

std::vector<HistoryEntry> historyEntries(const resbuf* chain)
{
    std::vector<HistoryEntry> entries;
    if (!chain || chain->restype != 1070)
        return entries;
    const bool firstVersion = chain->resval.rint == 1;
    for (const resbuf* item = chain->rbnext; item && item->restype == 1071; item = item->rbnext) {
        HistoryEntry entry;
        entry.nodeId = item->resval.rlong;
        item = item->rbnext;
        if (!item || item->restype != 300)
            break;
        entry.property = item->resval.rstring ? item->resval.rstring : u"";
        item = item->rbnext;
        if (!item)
            break;
        entry.value = KoDbEvalVariant(*item);
        // The first version wrote the values under their result-type codes.
        std::int32_t code = item->restype;
        if (firstVersion && kodbFixKoDbEvalVariantType(code) == Tarn::eOk && code != item->restype) {
            resbuf mapped = *item;
            mapped.rbnext = nullptr;
            mapped.restype = static_cast<std::int16_t>(code);
            entry.value = KoDbEvalVariant(mapped);
        }
        entries.push_back(entry);
    }
    return entries;
}

void addHistoryEntry(std::vector<HistoryEntry>& entries, HistoryEntry added, std::int32_t compression, bool accumulates)
{
    constexpr std::int32_t kReplaceLast = 2;
    constexpr std::int32_t kKeepNewest = 3;
    std::vector<HistoryEntry> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        const bool last = i + 1 == entries.size();
        if (entry.nodeId == added.nodeId && entry.property.compare(added.property) == 0) {
            if (accumulates && last && entry.value.type() == KoDbEvalVariant::kPoint3d) {
                added.value = KoGePoint3d(added.value.x() + entry.value.x(), added.value.y() + entry.value.y(),
                                          added.value.z() + entry.value.z());
                continue;
            }
            if (compression == kKeepNewest || (compression == kReplaceLast && last))
                continue;
        }
        kept.push_back(entry);
    }
    const bool zeroMove = added.value.type() == KoDbEvalVariant::kPoint3d && isDisplacement(added.property) &&
                          KoGeVector3d(added.value.x(), added.value.y(), added.value.z()).isZeroLength();
    if (added.nodeId != 0 && !zeroMove)
        kept.push_back(added);
    entries = std::move(kept);
}

resbuf* historyItem(const KoDbEvalVariant& value)
{
    resbuf* item = koutNewRb(value.type());
    if (!item)
        return nullptr;
    switch (value.type()) {
    case KoDbEvalVariant::kText:
        if (koutNewString(value.text() ? value.text() : u"", item->resval.rstring) != Tarn::eOk) {
            (void)koutRelRb(item);
            return nullptr;
        }
        break;
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d:
        item->resval.rpoint[0] = value.x();
        item->resval.rpoint[1] = value.y();
        item->resval.rpoint[2] = value.z();
        break;
    case KoDbEvalVariant::kReal: item->resval.rreal = value.real(); break;
    case KoDbEvalVariant::kInt16: item->resval.rint = value.int16(); break;
    default: item->resval.rlong = value.int32(); break;
    }
    return item;
}

resbuf* historyChain(const std::vector<HistoryEntry>& entries)
{
    resbuf* chain = koutBuildList(1070, kHistoryVersion, RTNONE);
    if (!chain)
        return nullptr;
    for (const HistoryEntry& entry : entries) {
        resbuf* item = historyItem(entry.value);
        resbuf* head = koutBuildList(1071, entry.nodeId, 300, entry.property.kwszPtr(), RTNONE);
        if (!item || !head) {
            (void)koutRelRb(item);
            (void)koutRelRb(head);
            (void)koutRelRb(chain);
            return nullptr;
        }
        kds_catrb(&head, item);
        kds_catrb(&chain, head);
    }
    return chain;
}

namespace {

bool sameValue(const KoDbEvalVariant& first, const KoDbEvalVariant& second)
{
    if (first.type() != second.type())
        return false;
    switch (first.type()) {
    case KoDbEvalVariant::kText:
        return KoString(first.text() ? first.text() : u"").compareNoCase(second.text() ? second.text() : u"") == 0;
    case KoDbEvalVariant::kPoint2d:
        return KoGePoint2d(first.x(), first.y()).isEqualTo(KoGePoint2d(second.x(), second.y()));
    case KoDbEvalVariant::kPoint3d:
        return KoGePoint3d(first.x(), first.y(), first.z()).isEqualTo(KoGePoint3d(second.x(), second.y(), second.z()));
    case KoDbEvalVariant::kReal: return kodb::isRelativelyEqual(first.real(), second.real());
    case KoDbEvalVariant::kInt16: return first.int16() == second.int16();
    case KoDbEvalVariant::kInt32: return first.int32() == second.int32();
    default: return false;
    }
}

} // namespace

bool sameHistory(const std::vector<HistoryEntry>& first, const std::vector<HistoryEntry>& second)
{
    if (first.size() != second.size())
        return false;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i].nodeId != second[i].nodeId || first[i].property.compare(second[i].property) != 0 ||
            !sameValue(first[i].value, second[i].value))
            return false;
    return true;
}

} // namespace kodb::dynblocks
