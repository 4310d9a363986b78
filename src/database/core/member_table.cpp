#include <kodb/database/core/member_table.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>

#include <cstring>

namespace {

using Descriptor = LayoutMemberDescriptor;

template <class T>
T load(const void* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <class T>
void store(void* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

bool copiesBytes(std::int32_t type)
{
    return (type >= 4 && type <= 10) || (type >= 12 && type <= 15) || type == 20 || type == 21 || type == 33 ||
           type == 34;
}

// A variable of a narrow kind widens with its sign.
bool readNarrow(const Descriptor& entry, std::int32_t& value)
{
    switch (entry.globalKind) {
    case Descriptor::kInt8: value = load<std::int8_t>(entry.global); return true;
    case Descriptor::kInt16: value = load<std::int16_t>(entry.global); return true;
    default: return false;
    }
}

std::int32_t integerFromGlobal(const Descriptor& entry, Descriptor::GlobalKind ownKind)
{
    std::int32_t value = 0;
    if (entry.globalKind == ownKind)
        return load<std::int32_t>(entry.global);
    return readNarrow(entry, value) ? value : 0;
}

// A byte variable is taken as it is; the integer kinds give 1 for any value but 0.
std::uint8_t booleanFromGlobal(const Descriptor& entry)
{
    std::int32_t value = 0;
    switch (entry.globalKind) {
    case Descriptor::kInt32: return load<std::int32_t>(entry.global) != 0 ? 1 : 0;
    case Descriptor::kByte: return load<std::uint8_t>(entry.global);
    default: return readNarrow(entry, value) && value != 0 ? 1 : 0;
    }
}

// Writes an integer into a variable of the kinds that the member type accepts, narrowing as the variable stores.
void integerToGlobal(const Descriptor& entry, std::int32_t value, Descriptor::GlobalKind ownKind, bool takesByte)
{
    if (entry.globalKind == ownKind)
        store<std::int32_t>(entry.global, value);
    else if (entry.globalKind == Descriptor::kInt8)
        store<std::int8_t>(entry.global, static_cast<std::int8_t>(value));
    else if (entry.globalKind == Descriptor::kInt16)
        store<std::int16_t>(entry.global, static_cast<std::int16_t>(value));
    else if (takesByte && entry.globalKind == Descriptor::kByte)
        store<std::uint8_t>(entry.global, value != 0 ? 1 : 0);
}

void freeOwned(KoDbLegacySettingsRecord& record)
{
    for (char16_t*& text : record.texts) {
        void* buffer = text;
        koutDelBuffer(buffer);
        text = nullptr;
    }
    delete record.record;
    record.record = nullptr;
    delete record.color;
    record.color = nullptr;
}

void copySettings(KoDbLegacySettingsRecord& destination, const KoDbLegacySettingsRecord& source)
{
    if (&destination == &source)
        return;
    freeOwned(destination);
    destination.colorIndex = source.colorIndex;
    std::memcpy(destination.values, source.values, sizeof destination.values);
    for (int i = 0; i < KoDbLegacySettingsRecord::kTextCount; ++i)
        (void)koutUpdString(source.texts[i], destination.texts[i]);
    if (source.record)
        destination.record = new KoDbLegacyMemberRecord(*source.record);
    if (source.color) {
        destination.color = new KoCmColor(*source.color);
    } else {
        destination.color = new KoCmColor;
        (void)destination.color->setColorIndex(static_cast<std::uint16_t>(source.colorIndex));
    }
}

void globalToMember(const Descriptor& entry, std::uint8_t* member)
{
    switch (entry.memberType) {
    case Descriptor::kInteger: store(member, integerFromGlobal(entry, Descriptor::kInt32)); return;
    case Descriptor::kOtherInteger: store(member, integerFromGlobal(entry, Descriptor::kOtherInt32)); return;
    case Descriptor::kColor:
        (void)reinterpret_cast<KoCmColor*>(member)->setColorIndex(load<std::uint16_t>(entry.global));
        return;
    case Descriptor::kHandle:
        reinterpret_cast<KoDbHandle*>(member)->copyFromOldType(static_cast<const std::uint8_t*>(entry.global));
        return;
    case Descriptor::kLegacyRecord:
        *reinterpret_cast<KoDbLegacyMemberRecord*>(member) = *static_cast<const KoDbLegacyMemberRecord*>(entry.global);
        return;
    case Descriptor::kBoolean: store<std::uint8_t>(member, booleanFromGlobal(entry)); return;
    case Descriptor::kSettingsRecord:
        copySettings(*reinterpret_cast<KoDbLegacySettingsRecord*>(member),
                     *static_cast<const KoDbLegacySettingsRecord*>(entry.global));
        return;
    default:
        if (copiesBytes(entry.memberType))
            std::memcpy(member, entry.global, static_cast<std::size_t>(entry.size));
        return;
    }
}

void memberToGlobal(const Descriptor& entry, const std::uint8_t* member)
{
    switch (entry.memberType) {
    case Descriptor::kInteger: integerToGlobal(entry, load<std::int32_t>(member), Descriptor::kInt32, true); return;
    case Descriptor::kOtherInteger:
        integerToGlobal(entry, load<std::int32_t>(member), Descriptor::kOtherInt32, false);
        return;
    case Descriptor::kColor:
        store<std::int16_t>(entry.global,
                            static_cast<std::int16_t>(reinterpret_cast<const KoCmColor*>(member)->colorIndex()));
        return;
    case Descriptor::kHandle:
        reinterpret_cast<const KoDbHandle*>(member)->copyToOldType(static_cast<std::uint8_t*>(entry.global));
        return;
    case Descriptor::kLegacyRecord:
        *static_cast<KoDbLegacyMemberRecord*>(entry.global) = *reinterpret_cast<const KoDbLegacyMemberRecord*>(member);
        return;
    case Descriptor::kBoolean: {
        const std::uint8_t value = load<std::uint8_t>(member);
        if (entry.globalKind == Descriptor::kByte)
            store<std::uint8_t>(entry.global, value);
        else
            integerToGlobal(entry, value, Descriptor::kInt32, false);
        return;
    }
    case Descriptor::kSettingsRecord:
        copySettings(*static_cast<KoDbLegacySettingsRecord*>(entry.global),
                     *reinterpret_cast<const KoDbLegacySettingsRecord*>(member));
        return;
    default:
        if (copiesBytes(entry.memberType))
            std::memcpy(entry.global, member, static_cast<std::size_t>(entry.size));
        return;
    }
}

} // namespace

Tarn::ErrorStatus copyGlobalsToLocals(void* locals, int count, const LayoutMemberDescriptor* table)
{
    auto* base = static_cast<std::uint8_t*>(locals);
    for (int i = 0; i < count; ++i)
        if (table[i].globalKind != Descriptor::kSkipped)
            globalToMember(table[i], base + table[i].offset);
    return Tarn::eOk;
}

Tarn::ErrorStatus copyLocalsToGlobals(const void* locals, int count, const LayoutMemberDescriptor* table)
{
    const auto* base = static_cast<const std::uint8_t*>(locals);
    for (int i = 0; i < count; ++i)
        if (table[i].globalKind != Descriptor::kSkipped)
            memberToGlobal(table[i], base + table[i].offset);
    return Tarn::eOk;
}
