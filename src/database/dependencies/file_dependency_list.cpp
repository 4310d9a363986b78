/*
 * Turns the dependency list into the bytes of a drawing section and back. The section holds a
 * count of feature names and the names, then a count of entries, each with four texts followed by
 * its numbers, all little-endian. saveList enters the active external references, predicts the
 * section's size, writes through ListWriter and compares. loadList reads through ListReader, maps
 * the section's feature numbers onto mFeatures and appends to mEntries. Both remember the
 * database's update date at the end, unless loadList gives up before the entries.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>

#include "database/core/database_imp.h"
#include "database/dependencies/dependency_entry.h"

#include <cstring>

using Entry = KoDbFileDependencyManager::Entry;

namespace {

// From this format version on the list's texts are UTF-16; before it, text of the system's ANSI code page.
constexpr const char16_t* kUnknownFeature = u"Tarn:Unknown";
// The fixed part of an entry: feature position, time stamp, size, graphics flag, count and four text lengths.
constexpr std::size_t kEntryFixedBytes = 4 + 4 + 4 + 2 + 4 + 4 * 4;

// The conversion runs twice: without a buffer it tells the size, then it fills a string of that
// size. Empty input, or a size that is not positive, gives an empty string.
std::string toAnsi(const std::u16string& text)
{
    if (text.empty())
        return {};
    const std::uint32_t codePage = kodb::systemCodePage();
    const auto count = static_cast<std::int32_t>(text.size());
    const std::int32_t size = WideCharToMultiByteVUD(codePage, 0, text.c_str(), count, nullptr, 0);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    (void)WideCharToMultiByteVUD(codePage, 0, text.c_str(), count, bytes.data(), size);
    return bytes;
}

std::u16string fromAnsi(const char* bytes, std::size_t count)
{
    if (count == 0)
        return {};
    const std::uint32_t codePage = kodb::systemCodePage();
    const auto length = static_cast<std::int32_t>(count);
    const std::int32_t units = MultiByteVUDToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (units <= 0)
        return {};
    std::u16string text(static_cast<std::size_t>(units), u'\0');
    (void)MultiByteVUDToWideChar(codePage, 0, bytes, length, text.data(), units);
    return text;
}

// Appends to a vector that the caller owns and must keep alive. The format version fixes, for the
// writer's whole life, whether texts go out as UTF-16 or in the ANSI code page.
class ListWriter
{
public:
    ListWriter(std::vector<std::uint8_t>& out, std::int32_t version)
        : mOut(out), mUnicode(!KoDb::kodbIsOlderZsfVersion(version))
    {}

    // Has to agree with text() byte for byte, apart from the length field, because saveList
    // compares the size predicted here with the size written. Lengths are in bytes, not
    // characters: "abc" counts 6 in UTF-16.
    static std::size_t textBytes(const std::u16string& text, bool unicode)
    {
        return unicode ? text.size() * 2 : toAnsi(text).size();
    }

    void int32(std::int32_t value) { little(static_cast<std::uint32_t>(value), 4); }
    void int16(std::int16_t value) { little(static_cast<std::uint16_t>(value), 2); }
    void text(const std::u16string& value)
    {
        if (mUnicode) {
            int32(static_cast<std::int32_t>(value.size() * 2));
            for (char16_t unit : value)
                little(unit, 2);
            return;
        }
        const std::string bytes = toAnsi(value);
        int32(static_cast<std::int32_t>(bytes.size()));
        mOut.insert(mOut.end(), bytes.begin(), bytes.end());
    }

private:
    // Lowest byte first, whatever the machine's own order: 0x0102 in two bytes is stored as 02 01,
    // and an int16 of -1 as FF FF.
    void little(std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            mOut.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t>& mOut;
    bool mUnicode;
};

// Reads the section's items; every read checks what is left before it takes anything.
class ListReader
{
public:
    ListReader(std::span<const std::uint8_t> data, std::int32_t version)
        : mData(data), mUnicode(!KoDb::kodbIsOlderZsfVersion(version))
    {}

    // The subtraction cannot wrap, since mAt moves only after a check against this value.
    std::size_t left() const { return mData.size() - mAt; }

    bool int32(std::int32_t& value)
    {
        std::uint32_t raw = 0;
        if (!little(raw, 4))
            return false;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    bool int16(std::int16_t& value)
    {
        std::uint32_t raw = 0;
        if (!little(raw, 2))
            return false;
        value = static_cast<std::int16_t>(raw);
        return true;
    }
    bool text(std::u16string& value)
    {
        // A bad length is refused before anything is allocated. After a failure the position may
        // already be past the length field, so the caller has to stop reading, as readEntry and
        // loadList do.
        std::int32_t length = 0;
        if (!int32(length) || length < 0 || static_cast<std::size_t>(length) > left())
            return false;
        const auto count = static_cast<std::size_t>(length);
        const auto* bytes = reinterpret_cast<const char*>(mData.data() + mAt);
        if (mUnicode) {
            if (count % 2 != 0)
                return false;
            value.resize(count / 2);
            for (std::size_t i = 0; i < count / 2; ++i)
                value[i] = static_cast<char16_t>(mData[mAt + 2 * i] | (mData[mAt + 2 * i + 1] << 8));
        } else {
            value = fromAnsi(bytes, count);
        }
        mAt += count;
        return true;
    }

private:
    bool little(std::uint32_t& value, std::size_t bytes)
    {
        if (left() < bytes)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(mData[mAt + i]) << (8 * i);
        mAt += bytes;
        return true;
    }

    std::span<const std::uint8_t> mData;
    std::size_t mAt = 0;
    bool mUnicode;
};

// Also cuts at a colon, so C:plan.dwg gives plan.dwg.
std::u16string fileNameOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\:");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The order of the reads is the order of the fields in the section and has to match saveList. The
// chain stops at the first item that fails, leaving the entry partly filled; the comma expressions
// store one number before the next is read.
bool readEntry(ListReader& in, Entry& entry, std::int32_t& featureIndex)
{
    std::int32_t timeStamp = 0;
    std::int32_t size = 0;
    return in.text(entry.fullFileName) && in.text(entry.foundPath) && in.text(entry.fingerprint) &&
           in.text(entry.version) && in.int32(featureIndex) && in.int32(timeStamp) &&
           (entry.timeStamp = static_cast<std::uint32_t>(timeStamp), in.int32(size)) &&
           (entry.fileSize = static_cast<std::uint32_t>(size), in.int16(entry.affectsGraphics)) &&
           in.int32(entry.referenceCount);
}

} // namespace

// The external references come first because createEntry can add entries and features, and the
// counts and the predicted size must include them.
Tarn::ErrorStatus KoDbFileDependencyManager::saveList(std::vector<std::uint8_t>& section, std::int32_t formatVersion)
{
    // Every loaded external reference keeps the entry of the file its drawing was read from.
    if (const KoDbImpDatabase* imp = mDatabase ? KoDbImpDatabase::of(mDatabase) : nullptr)
        for (KoDbDatabase* xref = imp->xDbs(); xref; xref = KoDbImpDatabase::of(xref)->xDbs())
            if (const char16_t* path = KoDbImpDatabase::of(xref)->originalXrefFullPath();
                path && xref->isAnActiveXref())
                (void)createEntry(u"Tarn:XRef", path, true, true);
    const bool unicode = !KoDb::kodbIsOlderZsfVersion(formatVersion);
    std::size_t expected = 8;
    for (const std::u16string& feature : mFeatures)
        expected += 4 + ListWriter::textBytes(feature, unicode);
    std::int32_t ownCount = 0;
    for (const auto& entry : mEntries) {
        // Entries merged from referenced drawings are numbered from 0x10001 and stay out of this
        // drawing's section. The writing loop must skip the same ones, or ownCount would not match
        // what follows it.
        if (entry->index >= kodb::kOwnIndexLimit)
            continue;
        ++ownCount;
        // Measures the version that the writing loop will store, as that loop puts a non-empty
        // currentVersion in place of version.
        expected +=
            kEntryFixedBytes + ListWriter::textBytes(entry->fullFileName, unicode) +
            ListWriter::textBytes(entry->foundPath, unicode) + ListWriter::textBytes(entry->fingerprint, unicode) +
            ListWriter::textBytes(entry->currentVersion.empty() ? entry->version : entry->currentVersion, unicode);
    }

    section.clear();
    section.reserve(expected);
    ListWriter out(section, formatVersion);
    out.int32(static_cast<std::int32_t>(mFeatures.size()));
    for (const std::u16string& feature : mFeatures)
        out.text(feature);
    out.int32(ownCount);
    for (auto& entry : mEntries) {
        // Done before the index test, so merged entries are cleared too. The next createEntry for
        // the file then counts as its first mention since the save.
        entry->confirmed = false;
        if (entry->index >= kodb::kOwnIndexLimit)
            continue;
        // What was last found becomes what the drawing records.
        if (!entry->currentVersion.empty())
            entry->version = entry->currentVersion;
        // Zero means that the last look did not find the file or that none was made; the recorded
        // stamp and size then stay.
        if (entry->currentTimeStamp != 0) {
            entry->timeStamp = entry->currentTimeStamp;
            entry->fileSize = entry->currentSize;
        }
        out.text(entry->fullFileName);
        out.text(entry->foundPath);
        out.text(entry->fingerprint);
        out.text(entry->version);
        out.int32(entry->featurePosition);
        out.int32(static_cast<std::int32_t>(entry->timeStamp));
        out.int32(static_cast<std::int32_t>(entry->fileSize));
        out.int16(entry->affectsGraphics);
        out.int32(entry->referenceCount);
    }
    stampWithDatabaseDate();
    // On a mismatch the section is already filled and the entries already updated.
    return section.size() == expected ? Tarn::eOk : Tarn::eFilerError;
}

// Appends to what is listed already. A fault in the feature table or in either count returns
// before any entry is added; a fault inside an entry keeps those read before it and still reports
// eFilerError.
Tarn::ErrorStatus KoDbFileDependencyManager::loadList(std::span<const std::uint8_t> section, std::int32_t formatVersion,
                                                      bool merge)
{
    ListReader in(section, formatVersion);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int32_t featureCount = 0;
    // Each feature takes at least its length, each entry at least its fixed part: larger counts cannot be right.
    if (!in.int32(featureCount) || featureCount < 0 || static_cast<std::size_t>(featureCount) > in.left() / 4)
        return Tarn::eFilerError;
    // Translates the section's feature numbers into positions in mFeatures, which may differ. If
    // the list holds Tarn:Text and the section names Tarn:XRef, then Tarn:Text, this becomes 1, 0,
    // so an entry with feature number 1 gets position 0.
    std::vector<std::int32_t> positions;
    positions.reserve(static_cast<std::size_t>(featureCount));
    for (std::int32_t i = 0; i < featureCount; ++i) {
        std::u16string feature;
        if (!in.text(feature))
            return Tarn::eFilerError;
        positions.push_back(featurePosition(feature));
    }
    std::int32_t entryCount = 0;
    // An entry's fixed part is 34 bytes, so with 100 bytes left a count of 3 is refused.
    if (!in.int32(entryCount) || entryCount < 0 || static_cast<std::size_t>(entryCount) > in.left() / kEntryFixedBytes)
        return Tarn::eFilerError;

    for (std::int32_t i = 0; i < entryCount; ++i) {
        auto entry = std::make_unique<Entry>();
        std::int32_t featureIndex = -1;
        if (!readEntry(in, *entry, featureIndex)) {
            status = Tarn::eFilerError;
            break;
        }
        // A feature number outside the section's table does not reject the entry; it is filed
        // under the unknown feature.
        entry->featurePosition = featureIndex >= 0 && featureIndex < featureCount
                                     ? positions[static_cast<std::size_t>(featureIndex)]
                                     : featurePosition(kUnknownFeature);
        entry->feature = mFeatures[static_cast<std::size_t>(entry->featurePosition)];
        entry->fileName = fileNameOf(entry->fullFileName);
        // Serves until a look finds the file. The current stamp is still zero, which makes refresh
        // go to the disk even when cached information is allowed.
        entry->foundFile = entry->fullFileName;
        if (merge) {
            // The entry listed first wins, whether it is the drawing's own or was merged earlier.
            if (find(entry->feature.c_str(), entry->fullFileName.c_str()))
                continue;
            entry->index = mNextMergedIndex++;
        } else {
            entry->index = mNextIndex++;
        }
        mEntries.push_back(std::move(entry));
    }
    stampWithDatabaseDate();
    return status;
}
