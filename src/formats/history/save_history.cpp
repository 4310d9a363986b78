// The drawing history: saves, change records of objects, and the revision history section.

#include "formats/history/save_history.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/interop/utf8.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace kodb::history {

namespace {

// Filed right after the control word. A reader that meets another value skips the history, reports
// success and asks for a full save.
constexpr std::uint32_t kHistoryVersion = 0;

// The order of the fields is the file layout, so any change here needs the same change in
// readRecord.
void writeRecord(KoHsOutFiler& out, const KoHsHistoryItem& record)
{
    (void)out.writeInt32(record.saveNumber);
    (void)out.writeInt32(static_cast<std::int32_t>(record.flags));
    (void)out.writeInt64(static_cast<std::int64_t>(record.saveTime));
    (void)out.writeInt64(static_cast<std::int64_t>(record.userTime));
    (void)out.writeInt64(static_cast<std::int64_t>(record.kernelTime));
    (void)out.writeInt32(static_cast<std::int32_t>(record.versionGuid.data1));
    (void)out.writeInt16(static_cast<std::int16_t>(record.versionGuid.data2));
    (void)out.writeInt16(static_cast<std::int16_t>(record.versionGuid.data3));
    for (const std::uint8_t byte : record.versionGuid.data4)
        (void)out.writeUInt8(byte);
    // A record without texts files an empty list, because readRecord expects a list in every
    // record.
    if (record.applications)
        record.applications->write(out);
    else
        KoHsAppList().write(out);
}

// Mirrors writeRecord field by field. A record that was filed without texts comes back with an
// empty list, not a null one.
KoHsHistoryItem readRecord(KoHsInFiler& in)
{
    KoHsHistoryItem record;
    record.saveNumber = in.readInt32();
    record.flags = static_cast<std::uint32_t>(in.readInt32());
    record.saveTime = static_cast<std::uint64_t>(in.readInt64());
    record.userTime = static_cast<std::uint64_t>(in.readInt64());
    record.kernelTime = static_cast<std::uint64_t>(in.readInt64());
    record.versionGuid.data1 = static_cast<std::uint32_t>(in.readInt32());
    record.versionGuid.data2 = static_cast<std::uint16_t>(in.readInt16());
    record.versionGuid.data3 = static_cast<std::uint16_t>(in.readInt16());
    for (std::uint8_t& byte : record.versionGuid.data4)
        byte = in.readUInt8();
    auto applications = std::make_shared<KoHsAppList>();
    applications->read(in);
    record.applications = std::move(applications);
    return record;
}

/// Writes into a drawing filer whose failures throw.
std::string format(const char* pattern, ...)
{
    // vsnprintf cuts longer output, so a formatted line holds at most 255 characters.
    char buffer[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

} // namespace

// The texts are copied, not shared. Records are made by copying the template, and a later change
// to its texts must not reach saves already recorded.
KoHsHistoryItem::KoHsHistoryItem(const KoHsHistoryItem& other)
    : saveTime(other.saveTime), userTime(other.userTime), kernelTime(other.kernelTime), saveNumber(other.saveNumber),
      applications(other.applications ? std::make_shared<KoHsAppList>(*other.applications) : nullptr),
      flags(other.flags), versionGuid(other.versionGuid)
{}

KoHsHistoryItem& KoHsHistoryItem::operator=(const KoHsHistoryItem& other)
{
    if (this != &other) {
        // The copy is made first because it allocates and may throw; this record is then still
        // unchanged.
        KoHsHistoryItem copy(other);
        saveTime = copy.saveTime;
        userTime = copy.userTime;
        kernelTime = copy.kernelTime;
        saveNumber = copy.saveNumber;
        applications = std::move(copy.applications);
        flags = copy.flags;
        versionGuid = copy.versionGuid;
    }
    return *this;
}

// Makes the list on first use; until then a record without texts holds a null pointer.
KoHsAppList& KoHsHistoryItem::applicationList()
{
    if (!applications)
        applications = std::make_shared<KoHsAppList>();
    return *applications;
}

bool operator==(const KoHsHistoryItem& a, const KoHsHistoryItem& b)
{
    return a.saveTime == b.saveTime && a.userTime == b.userTime && a.kernelTime == b.kernelTime &&
           a.saveNumber == b.saveNumber && a.flags == b.flags && a.versionGuid == b.versionGuid &&
           a.applications == b.applications;
}

// Each save gives an object a path of its own below its previous record, so following the parents
// from the latest node walks back through all its changes. A modification in save 258 (0x102)
// takes the labels 1, 2, 1, 0, 0.
std::int32_t KoHsChangeSequenceList::addRecord(std::int32_t previous, Kind kind, std::int32_t saveNumber)
{
    std::int32_t node = addChild(previous, static_cast<std::uint8_t>(kind));
    setValue(node, kind);
    for (int i = 0; i < 4; ++i) {
        node = addChild(node, static_cast<std::uint8_t>(static_cast<std::uint32_t>(saveNumber) >> (8 * i)));
        setValue(node, saveNumber);
    }
    return node;
}

// Climbs four parents from the last save number byte to the kind node, whose parent ends the
// record before. Pass nodes that addRecord returned, and ignore the outputs on false, since some
// may already be set.
bool KoHsChangeSequenceList::recordAt(std::int32_t node, std::int32_t& kind, std::int32_t& saveNumber,
                                      std::int32_t& previous) const
{
    // Node 0 is the root and stands for "no record".
    if (node <= 0 || node >= nodeCount())
        return false;
    // Each of the four byte nodes holds the whole save number, so it need not be put together from
    // the labels.
    saveNumber = value(node);
    std::int32_t kindNode = node;
    for (int i = 0; i < 4 && kindNode > 0; ++i)
        kindNode = parent(kindNode);
    // The root was reached in fewer than five nodes, so no full record ends here.
    if (kindNode <= 0)
        return false;
    kind = value(kindNode);
    previous = parent(kindNode);
    if (previous < 0)
        return false;
    return kind >= kModified && kind <= kErased;
}

// The key is the bytes of the stream name. The reference stays good after the pointer is moved
// into the trie, because the move hands over ownership and leaves the map where it is.
KoHsInstanceMap& KoHsSaveHistory::instanceMap(const std::string& streamName)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(streamName.data());
    if (const KoHsInstanceMapPtr* found = maps.find(key, streamName.size()))
        return **found;
    auto made = std::make_shared<KoHsInstanceMap>();
    KoHsInstanceMap& map = *made;
    maps.insert(key, streamName.size(), std::move(made));
    return map;
}

// Gives null for an unknown stream and adds nothing, so that a const history can be searched.
const KoHsInstanceMap* KoHsSaveHistory::findInstanceMap(const std::string& streamName) const
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(streamName.data());
    const KoHsInstanceMapPtr* found = maps.find(key, streamName.size());
    return found ? found->get() : nullptr;
}

void KoHsSaveHistory::write(KoHsOutFiler& out) const
{
    (void)out.writeComment("\n\nKoHsHistoryList::write()\n");
    (void)out.writeInt32(static_cast<std::int32_t>(list.saveCounter));
    (void)out.writeInt32(static_cast<std::int32_t>(list.secondValue));
    (void)out.writeInt32(static_cast<std::int32_t>(list.currentSaveNumber));
    // The default record goes ahead of the count because read needs it to construct the array
    // before it stores any element.
    writeRecord(out, list.items.defaultValue());
    const std::int32_t count = list.count();
    (void)out.writeInt32(count);
    for (std::int32_t i = 0; i < count; ++i)
        writeRecord(out, list.items.at(i));
    // The change records must precede the maps: read translates the node numbers in the maps
    // through the change records it has just read.
    changes.write(out);
    maps.write(out);
}

// Throws KoHsException on damage and may then leave this object half filled, so the caller reads
// into a fresh one.
void KoHsSaveHistory::read(KoHsInFiler& in)
{
    list = KoHsHistoryList();
    list.saveCounter = static_cast<std::uint32_t>(in.readInt32());
    list.secondValue = static_cast<std::uint32_t>(in.readInt32());
    list.currentSaveNumber = static_cast<std::uint32_t>(in.readInt32());
    list.items = KoHsLargeArray<KoHsHistoryItem>(readRecord(in));
    const std::int32_t count = in.readInt32();
    // A record takes at least a few bytes: a count beyond what is left is damage.
    if (count < 0 || static_cast<std::uint64_t>(count) > in.bytesLeft())
        throw KoHsException(20);
    for (std::int32_t i = 0; i < count; ++i)
        list.items.set(i, readRecord(in));
    changes.read(in);
    maps.read(in);
    // The maps name change records by the numbers they had when written.
    for (KoHsTrieIterator<KoHsInstanceMapPtr> at(maps); !at.done(); at.next()) {
        // A stream may be filed without a map, which reads back as a null pointer.
        const KoHsInstanceMapPtr& map = at.value();
        if (!map)
            continue;
        // The new values are gathered first and stored after the walk, so that the trie is not
        // changed under its iterator.
        std::vector<std::pair<std::vector<std::uint8_t>, KoHsInstanceInfo>> translated;
        for (KoHsTrieIterator<KoHsInstanceInfo> object(*map); !object.done(); object.next()) {
            KoHsInstanceInfo info = object.value();
            // Node 0 means that the object has no change record, so there is nothing to translate.
            if (info.node > 0) {
                info.node = changes.nodeForFiledNumber(info.node);
                // The map names a change record that was not among those read, which makes the
                // whole history damaged.
                if (info.node < 0)
                    throw KoHsException(20);
            }
            translated.emplace_back(object.key(), info);
        }
        for (const auto& [key, info] : translated)
            map->insert(key.data(), key.size(), info);
    }
}

// Makes an empty history on first use; existing() gives null instead when there is none.
KoHsSaveHistory& DrawingHistory::history()
{
    if (!mHistory)
        mHistory = std::make_unique<KoHsSaveHistory>();
    return *mHistory;
}

// The model that recordSave copies into the list. Labels and application texts set between saves
// gather here until the next save takes them.
KoHsHistoryItem& DrawingHistory::templateRecord()
{
    if (!mTemplate) {
        mTemplate = std::make_unique<KoHsHistoryItem>();
        mTemplate->saveNumber = 1;
    }
    return *mTemplate;
}

// Charges the record with the processor time used since the last charge and stamps it with the
// present time. With a user mark of 500, a user time of 800 and 100 already on the record, the
// record ends at 400, or at 300 when started anew.
void DrawingHistory::chargeTimes(KoHsHistoryItem& record, bool startAnew)
{
    std::uint64_t kernel = 0, user = 0;
    kodb::platform::processTimes(kernel, user);
    if (startAnew) {
        record.userTime = 0;
        record.kernelTime = 0;
    }
    // The values are unsigned, so a reading below the mark counts as 0 and does not wrap to a huge
    // time.
    record.userTime += user >= mUserMark ? user - mUserMark : 0;
    record.kernelTime += kernel >= mKernelMark ? kernel - mKernelMark : 0;
    // The marks move on at every charge, so that no stretch of time is charged twice.
    mUserMark = user;
    mKernelMark = kernel;
    record.saveTime = kodb::platform::universalNow().ticks;
}

// Must run before recordObjects, which stamps the change records with the save number settled
// here. With endSave after each save and no labels or modes set, saves 1 to 4 get records of their
// own and save 5 reuses record 4.
Tarn::ErrorStatus DrawingHistory::recordSave(const std::u16string& versionGuidText)
{
    kodb::platform::Guid guid;
    // A text that is no GUID is replaced by a new GUID; the call fails only when that cannot be
    // made either, and nothing has changed by then.
    if (!kodb::platform::guidFromText(versionGuidText, guid) && !kodb::platform::newGuid(guid))
        return Tarn::eInvalidInput;
    KoHsHistoryList& list = history().list;
    // A further call within the same save updates its record and adds none; endSave clears the
    // mark.
    if (mRecorded && list.count() > 0) {
        KoHsHistoryItem& last = list.items.slot(list.count() - 1);
        chargeTimes(last, false);
        last.versionGuid = guid;
        return Tarn::eInvalidOpenState;
    }
    KoHsHistoryItem& model = templateRecord();
    list.reused = false;
    bool reused = false;
    // The first three saves each get a new, labeled record; reuse is considered from the fourth
    // on.
    if (list.count() > 2) {
        KoHsHistoryItem& last = list.items.slot(list.count() - 1);
        const std::uint32_t mode = mControl & kModeBits;
        // Mode 3 turns into 5 at this save. At the next one, mode 5 labels the last record, which
        // forces a new record, and falls back to 1. The other bits of the control word stay as
        // they are.
        if (mode == 3) {
            mControl = (mControl & ~0x2u) | 0x4u;
        } else if (mode == 5) {
            last.flags |= KoHsHistoryItem::kLabeled;
            mControl = (mControl & ~0x6u) | 0x1u;
        }
        if (!last.labeled()) {
            // Taking over the model overwrites the whole record, so its number and the times
            // gathered so far are put aside and restored. The reused record thus adds up the time
            // of all the saves it stands for.
            const std::int32_t number = last.saveNumber;
            const std::uint64_t user = last.userTime, kernel = last.kernelTime;
            last = model;
            last.saveNumber = number;
            last.userTime = user;
            last.kernelTime = kernel;
            list.reused = true;
            reused = true;
            chargeTimes(last, false);
        }
    } else {
        model.flags |= KoHsHistoryItem::kLabeled;
    }
    if (!reused) {
        // With a counter of 7 the new record gets number 8. A reused record leaves the counter
        // alone.
        ++list.saveCounter;
        list.currentSaveNumber = list.saveCounter;
        model.saveNumber = static_cast<std::int32_t>(list.saveCounter);
        // Asking for the slot one past the last record appends it and raises count() by one.
        KoHsHistoryItem& made = list.items.slot(list.count());
        made = model;
        chargeTimes(made, true);
    }
    list.items.slot(list.count() - 1).versionGuid = guid;
    // After a reuse this is the number of the reused record, so its objects are recorded under
    // that number again.
    list.currentSaveNumber = static_cast<std::uint32_t>(list.items.at(list.count() - 1).saveNumber);
    mRecorded = true;
    return Tarn::eOk;
}

// Spreads the eight bytes over ten labels, highest byte first, with bytes 2 and 1 split into half
// bytes, the low half first. Handle 0x1A2B3C gives 0, 0, 0, 0, 0, 0x0A, 0x01, 0x0B, 0x02, 0x3C.
void digestKey(std::uint64_t handle, std::uint8_t (&key)[10])
{
    const auto byte = [handle](int i) { return static_cast<std::uint8_t>(handle >> (8 * i)); };
    key[0] = byte(7);
    key[1] = byte(6);
    key[2] = byte(5);
    key[3] = byte(4);
    key[4] = byte(3);
    key[5] = byte(2) & 0x0F;
    key[6] = byte(2) >> 4;
    key[7] = byte(1) & 0x0F;
    key[8] = byte(1) >> 4;
    key[9] = byte(0);
}

// The digest is what noteWritten later compares the saved record with.
void DrawingHistory::noteRead(std::uint64_t handle, const SHA1Result& digest)
{
    std::uint8_t key[10];
    digestKey(handle, key);
    mDigests.insert(key, sizeof key, digest);
}

void DrawingHistory::noteWritten(std::uint64_t handle, const SHA1Result& digest, bool modifiedMark)
{
    std::uint8_t key[10];
    digestKey(handle, key);
    // The comparison must come before the insert below, which replaces the digest found here.
    const SHA1Result* before = mDigests.find(key, sizeof key);
    // Without a digest from before, the object's own mark of a change decides.
    const bool changed = before ? !(*before == digest) : modifiedMark;
    mDigests.insert(key, sizeof key, digest);
    // recordObjects uses the changed mark just for objects the history already knows; an unknown
    // one is recorded as added either way.
    mWritten.push_back({handle, changed});
}

// The label lasts for one save, while the application texts stay in the template for later saves.
// The list of written objects is cleared here too, in case recordObjects did not run.
void DrawingHistory::endSave()
{
    mRecorded = false;
    if (mTemplate)
        mTemplate->flags &= ~KoHsHistoryItem::kLabeled;
    mWritten.clear();
}

// Works on the template, so the mark reaches the record of the next save, new or reused, and no
// earlier one.
void DrawingHistory::setLabeled(bool labeled)
{
    KoHsHistoryItem& model = templateRecord();
    if (labeled)
        model.flags |= KoHsHistoryItem::kLabeled;
    else
        model.flags &= ~KoHsHistoryItem::kLabeled;
}

std::u16string DrawingHistory::applicationText(const kodb::platform::Guid& guid)
{
    if (!mApplications)
        mApplications = std::make_unique<KoHsHistoryItem>();
    const auto bytes = kodb::platform::guidBytes(guid);
    const std::u16string* text = mApplications->applicationList().find(bytes.data(), bytes.size());
    return text ? *text : std::u16string();
}

void DrawingHistory::setApplicationText(const kodb::platform::Guid& guid, const std::u16string& text)
{
    if (!mApplications)
        mApplications = std::make_unique<KoHsHistoryItem>();
    // The texts are kept twice: here to answer applicationText, and in the template to be copied
    // into the record.
    const auto bytes = kodb::platform::guidBytes(guid);
    mApplications->applicationList().insert(bytes.data(), bytes.size(), text);
    // The next save takes the texts with it.
    templateRecord().applicationList().insert(bytes.data(), bytes.size(), text);
}

void DrawingHistory::resetApplications()
{
    if (!mApplications)
        mApplications = std::make_unique<KoHsHistoryItem>();
    // Saves already recorded keep their texts, since they hold copies.
    mApplications->applications.reset();
    if (mTemplate)
        mTemplate->applications.reset();
}

// The control word and the version are written plainly, and just the history goes through the
// run-length coding; read depends on the same split.
Tarn::ErrorStatus DrawingHistory::write(KoDbZsfFiler& filer) const
{
    try {
        KoHsDbOutFilerWrapper wrapper(filer);
        (void)wrapper.writeInt32(static_cast<std::int32_t>(mControl));
        if (keeps()) {
            (void)wrapper.writeInt32(static_cast<std::int32_t>(kHistoryVersion));
            KoHsLongRLEOutFiler coded(wrapper);
            coded.enable();
            // With no history made yet an empty one is written, because the set bit promises the
            // reader one.
            if (mHistory)
                mHistory->write(coded);
            else
                KoHsSaveHistory().write(coded);
            // The coder has to be flushed while the wrapper still exists, or values it holds back
            // would not reach the file.
            coded.flushAndDisable();
        }
    } catch (const KoHsException&) {
        return Tarn::eFilerError;
    }
    // A failure may also show in the filer's own status without an exception.
    return filer.filerStatus();
}

Tarn::ErrorStatus DrawingHistory::read(const std::vector<std::uint8_t>& bytes, std::size_t position, bool& fullSave)
{
    fullSave = false;
    try {
        KoHsKoFsReader in(bytes, position);
        mControl = static_cast<std::uint32_t>(in.readInt32());
        // With the bit clear the section ends after the control word, and a history already in
        // memory is left alone.
        if (!keeps())
            return Tarn::eOk;
        if (static_cast<std::uint32_t>(in.readInt32()) != kHistoryVersion) {
            fullSave = true;
            return Tarn::eOk;
        }
        // The history is read aside and replaces the present one only when it was read to its end.
        auto read = std::make_unique<KoHsSaveHistory>();
        KoHsLongRLEInFiler coded(in);
        coded.enable();
        read->read(coded);
        coded.disable();
        mHistory = std::move(read);
    } catch (const KoHsException&) {
        // Any earlier history goes as well, so the next save starts a new one. The control word is
        // not reset.
        mHistory.reset();
        mTemplate.reset();
        mRecorded = false;
        return Tarn::eFilerError;
    }
    return Tarn::eOk;
}

std::string DrawingHistory::dump() const
{
    KoHsSimpleTextFiler text;
    if (!mHistory)
        return {};
    const KoHsHistoryList& list = mHistory->list;
    if (list.count() > 0)
        if (const auto& applications = list.items.at(list.count() - 1).applications)
            for (KoHsTrieIterator<std::u16string> at(*applications); !at.done(); at.next()) {
                std::array<std::uint8_t, 16> bytes{};
                // A key shorter than 16 bytes is filled up with zeros, and a longer one is cut.
                std::copy_n(at.key().begin(), std::min<std::size_t>(16, at.key().size()), bytes.begin());
                const kodb::platform::Guid guid = kodb::platform::guidFromBytes(bytes);
                text.print(format("\nAppInfo GUID %08" PRIx32 " %04x %04x %02x %02x %02x %02x   AppInfoStr: %s",
                                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                                  guid.data4[3], kodb::platform::utf8FromUtf16(at.value()).c_str()));
            }
    // Looks the map up without making it, so a history with no recorded objects prints no handles.
    if (const KoHsInstanceMap* objects = mHistory->findInstanceMap(kObjectsStream))
        for (KoHsTrieIterator<KoHsInstanceInfo> at(*objects); !at.done(); at.next()) {
            const std::uint64_t handle = at.keyAsNumber();
            const auto byte = [handle](int i) { return static_cast<unsigned>(handle >> (8 * i)) & 0xFF; };
            text.print(format("\nObj Handle: %02x%02x%02x%02x %02x%02x%02x%02x SeqID: %d", byte(7), byte(6), byte(5),
                              byte(4), byte(3), byte(2), byte(1), byte(0), at.value().node));
        }
    text.print("\n\nKoHsSaveHistory Data:\n----------------\n\n");
    // The same routine that files the history, given a text filer, so the dump follows the order
    // of the file.
    mHistory->write(text);
    return text.text();
}

} // namespace kodb::history
