// Gradients through formats that have none: saved in the formats of 1998 to 2004, a gradient hatch is a solid fill in
// its first stop's colour whose gradient waits in the round-trip sections "Gradient1" and, when long, "Gradient4".
// Before 1998 a hatch is saved as a reference to a block of its lines.

#include <kodb/database/core/database.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>

#include "database/filers/round_trip.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/hatch_older_form.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char16_t* kWholeSection = u"Gradient1";
constexpr const char16_t* kNameSection = u"Gradient4";
constexpr std::uint32_t kNumbersAndName = 2;
constexpr std::uint32_t kNumbers = 3;
constexpr std::uint32_t kName = 4;
// A block this long or longer is split, the name apart.
constexpr std::uint32_t kLongestWholeBlock = 128;

bool withoutGradients(std::int32_t version)
{
    return version >= KoDb::kZsfR14 && version <= KoDb::kZsf2004;
}

bool keepSection(KoDbHatch& hatch, const char16_t* name, std::uint32_t kind, std::int32_t version)
{
    std::uint32_t size = 0;
    if (kodbSerializeOutGradient(&hatch, nullptr, size, kind, version) != Tarn::eOk)
        return false;
    std::vector<unsigned char> block(size);
    if (kodbSerializeOutGradient(&hatch, block.data(), size, kind, version) != Tarn::eOk)
        return false;
    return KoXrecRoundTrip::putSectionBinary(&hatch, name, block.data(), static_cast<std::int32_t>(size)) ==
           KoXrecRoundTrip::eOk;
}

// A section's bytes, fed to the hatch; a broken block leaves the hatch as it was.
void readSection(KoDbHatch& hatch, const char16_t* name)
{
    void* bytes = nullptr;
    std::int32_t size = 0;
    if (KoXrecRoundTrip::yankSectionBinary(&hatch, name, bytes, size) != KoXrecRoundTrip::eOk)
        return;
    std::uint32_t given = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    (void)kodbSerializeInGradient(&hatch, bytes, given);
    std::free(bytes);
}

} // namespace

// The save runs in a transaction that it aborts: the colour and the sections go back when it ends.
KoDbObject* KoDbHatch::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
    const auto v = static_cast<std::int32_t>(version);
    // The formats before 1998 hold no hatches: a reference to a block of its lines stands for the hatch.
    if (v < KoDb::kZsfR14) {
        assertWriteEnabled();
        delete standIn;
        replaceId.setNull();
        exchangeXData = true;
        return kodb::hatchForOlderFormat(*this, v);
    }
    if (!withoutGradients(v) || !isGradient() || !database())
        return standIn;
    assertWriteEnabled();
    // A gradient that has no stops yet keeps the hatch's own colour.
    const kodb::HatchGradient& g = hatchImp()->gradient;
    if (!g.colors.empty())
        (void)setColorIndex(g.colors.front().colorIndex());
    std::uint32_t size = 0;
    if (kodbSerializeOutGradient(this, nullptr, size, kNumbersAndName, v) != Tarn::eOk)
        return standIn;
    if (size < kLongestWholeBlock) {
        (void)keepSection(*this, kWholeSection, kNumbersAndName, v);
    } else if (keepSection(*this, kWholeSection, kNumbers, v)) {
        (void)keepSection(*this, kNameSection, kName, v);
    }
    return standIn;
}

void KoDbImpHatch::takeBackGradient(std::int32_t version)
{
    if (!withoutGradients(version) || !database())
        return;
    KoDbHatch& self = *hatch();
    readSection(self, kWholeSection);
    readSection(self, kNameSection);
    if (objectType == KoDbHatch::kGradientObject)
        setSolidPatternName();
}

Tarn::ErrorStatus KoDbImpHatch::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    takeBackGradient(version);
    return KoDbImpEntity::ztxInFromVersion(version, maintenance);
}
