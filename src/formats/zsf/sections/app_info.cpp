// The application information of a drawing: texts under application keys.

#include "formats/zsf/sections/app_info.h"

#include <kodb/database/core/database.h>

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/file_state.h"

#include <cstring>

namespace kodb::zsf {

const std::uint8_t kAppInfoHistorySentinel[32] = {0x53, 0xDE, 0x38, 0x1D, 0xEC, 0x43, 0x21, 0xCA, 0x96, 0x19, 0xE1,
                                                  0xE2, 0x17, 0x1A, 0x2A, 0x67, 0x3B, 0xD9, 0x7F, 0xF7, 0x3C, 0xBB,
                                                  0xCE, 0x08, 0xA0, 0x53, 0xD8, 0xED, 0xD2, 0x8D, 0xC5, 0xC7};

namespace {

constexpr const std::uint8_t (&kHistorySentinel)[32] = kAppInfoHistorySentinel;
constexpr char16_t kListName[] = u"AppInfoDataList";
constexpr std::uint32_t kListVersion = 3;
constexpr std::uint32_t kHistoryVersion = 0;
constexpr std::uint32_t kMinimumListVersion = 2;
// Every entry takes at least its key and two count words.
constexpr std::size_t kSmallestEntry = 16 + 2;

// The keys under which a save records who wrote the file.
constexpr kodb::platform::Guid kProvenanceKey{
    0x25F0D0B8, 0xD7A1, 0x4993, {0xB2, 0xFA, 0x9B, 0xF9, 0x28, 0x6F, 0xA1, 0xFD}};
constexpr kodb::platform::Guid kVersionKey{
    0xF348D81B, 0x0ACC, 0x4D3E, {0xBA, 0xB1, 0xCF, 0x81, 0xF7, 0xB4, 0x50, 0xB3}};
constexpr char16_t kProvenanceText[] = u"Saved by the drawing database engine of this product family.";
constexpr char16_t kVersionText[] = u"17.2.711.0";

void writeAppInfoDataList(KoDbFastZsfFiler& out, const AppInfoList& list)
{
    writeSectionString(out, kListName);
    (void)out.writeUInt32(static_cast<std::uint32_t>(list.size()));
    for (const auto& [key, text] : list) {
        (void)out.writeUInt32(key.data1);
        (void)out.writeUInt16(key.data2);
        (void)out.writeUInt16(key.data3);
        (void)out.writeBytes(key.data4.data(), 8);
        writeSectionString(out, text);
    }
}

// Reads one section's list into the database's list. Damaged entries are passed over; a failed stream ends the
// list.
Tarn::ErrorStatus readAppInfoDataList(ZsfFileInt& file, Section section, std::uint32_t minimumVersion,
                                      const std::uint8_t* sentinel, std::size_t sentinelBytes, AppInfoList& list)
{
    std::vector<std::uint8_t> bytes;
    if (!file.hasSection(section))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = file.readSection(section, bytes); status != Tarn::eOk)
        return status;
    KoDbFastZsfFiler in(std::move(bytes));
    for (std::size_t i = 0; i < sentinelBytes; ++i) {
        std::uint8_t byte = 0;
        if (in.readUInt8(&byte) != Tarn::eOk || byte != sentinel[i])
            return Tarn::eInvalidInput;
    }
    std::uint32_t version = 0;
    if (in.readUInt32(&version) != Tarn::eOk || version < minimumVersion)
        return Tarn::eOk;
    std::u16string name;
    std::uint32_t count = 0;
    if (readSectionString(in, name) != Tarn::eOk || in.readUInt32(&count) != Tarn::eOk)
        return Tarn::eOk;
    if (count == 0 || name != kListName)
        return Tarn::eOk;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (in.remaining() < kSmallestEntry)
            break;
        kodb::platform::Guid key;
        (void)in.readUInt32(&key.data1);
        (void)in.readUInt16(&key.data2);
        (void)in.readUInt16(&key.data3);
        (void)in.readBytes(key.data4.data(), 8);
        std::u16string text;
        if (readSectionString(in, text) != Tarn::eOk || in.filerStatus() != Tarn::eOk)
            break;
        setAppInfo(list, key, std::move(text));
    }
    return Tarn::eOk;
}

} // namespace

void setAppInfo(AppInfoList& list, const kodb::platform::Guid& key, std::u16string text)
{
    for (auto& entry : list)
        if (entry.first == key) {
            entry.second = std::move(text);
            return;
        }
    list.emplace_back(key, std::move(text));
}

void writeSectionString(KoDbFastZsfFiler& out, const std::u16string& text)
{
    const std::uint64_t count = text.size() + 1;
    if (count >= 0xFFFF) {
        (void)out.writeUInt16(0xFFFF);
        (void)out.writeUInt32(0);
        (void)out.writeUInt32(static_cast<std::uint32_t>(count));
    } else {
        (void)out.writeUInt16(static_cast<std::uint16_t>(count));
    }
    for (const char16_t c : text)
        (void)out.writeUInt16(static_cast<std::uint16_t>(c));
    (void)out.writeUInt16(0);
}

Tarn::ErrorStatus readSectionString(KoDbFastZsfFiler& in, std::u16string& text)
{
    std::uint16_t shortCount = 0;
    if (in.readUInt16(&shortCount) != Tarn::eOk)
        return in.filerStatus();
    std::uint64_t count = shortCount;
    if (shortCount == 0xFFFF) {
        std::uint32_t unused = 0, longCount = 0;
        (void)in.readUInt32(&unused);
        if (in.readUInt32(&longCount) != Tarn::eOk)
            return in.filerStatus();
        count = longCount;
    }
    // The count comes from the file: it must fit the bytes that are left.
    if (count * 2 > in.remaining()) {
        in.setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    for (char16_t& c : units) {
        std::uint16_t unit = 0;
        (void)in.readUInt16(&unit);
        c = static_cast<char16_t>(unit);
    }
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    text.assign(units.c_str());
    return Tarn::eOk;
}

Tarn::ErrorStatus writeAppInfoSections(KoDbDatabase& database, ZsfFileInt& file)
{
    DrawingFileState& state = fileStateOf(database);
    setAppInfo(state.appInfo, kProvenanceKey, state.savedByThisLibrary ? kProvenanceText : u"");
    setAppInfo(state.appInfo, kVersionKey, kVersionText);
    KoDbFastZsfFiler list;
    (void)list.writeUInt32(kListVersion);
    writeAppInfoDataList(list, state.appInfo);
    if (list.filerStatus() != Tarn::eOk)
        return list.filerStatus();
    if (const Tarn::ErrorStatus status = file.writeSection(Section::appInfo, list.bytes()); status != Tarn::eOk)
        return status;
    KoDbFastZsfFiler history;
    (void)history.writeBytes(kHistorySentinel, sizeof kHistorySentinel);
    (void)history.writeUInt32(kHistoryVersion);
    writeAppInfoDataList(history, state.appInfo);
    if (history.filerStatus() != Tarn::eOk)
        return history.filerStatus();
    return file.writeSection(Section::appInfoHistory, history.bytes());
}

Tarn::ErrorStatus readAppInfoDataListSection(KoDbDatabase& database, ZsfFileInt& file)
{
    const auto v = static_cast<std::int32_t>(file.version());
    if (v <= KoDb::kZsf2004)
        return Tarn::eOk;
    DrawingFileState& state = fileStateOf(database);
    if (file.hasSection(Section::appInfoHistory))
        return readAppInfoDataList(file, Section::appInfoHistory, kHistoryVersion, kHistorySentinel,
                                   sizeof kHistorySentinel, state.appInfo);
    if (v <= KoDb::kZsf2007)
        return Tarn::eOk;
    if (!file.hasSection(Section::appInfo))
        return Tarn::eInvalidInput;
    return readAppInfoDataList(file, Section::appInfo, kMinimumListVersion, nullptr, 0, state.appInfo);
}

} // namespace kodb::zsf
