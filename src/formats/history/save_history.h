#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/basics/sha1.h>
#include <kodb/platform/interop/guid.h>

#include "formats/history/trie.h"

#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbZsfFiler;

namespace kodb::history {

/// The texts that applications gave a save, by the 16 bytes of their GUIDs.
using KoHsAppList = KoHsTrie<std::u16string>;

/// One save of the drawing.
struct KoHsHistoryItem
{
    static constexpr std::uint32_t kLabeled = 0x10000000;

    std::uint64_t saveTime = 0; ///< file-time ticks, universal
    std::uint64_t userTime = 0;
    std::uint64_t kernelTime = 0;
    std::int32_t saveNumber = 0;
    std::shared_ptr<KoHsAppList> applications;
    std::uint32_t flags = 0;
    kodb::platform::Guid versionGuid;

    KoHsHistoryItem() = default;
    KoHsHistoryItem(const KoHsHistoryItem& other);
    KoHsHistoryItem& operator=(const KoHsHistoryItem& other);
    bool labeled() const { return (flags & kLabeled) != 0; }
    KoHsAppList& applicationList();
    friend bool operator==(const KoHsHistoryItem& a, const KoHsHistoryItem& b);
};

/// The saves in order, with the counters that number them.
struct KoHsHistoryList
{
    KoHsLargeArray<KoHsHistoryItem> items;
    std::uint32_t saveCounter = 0;
    std::uint32_t secondValue = 0;
    std::uint32_t currentSaveNumber = 0;
    bool reused = false;

    std::int32_t count() const { return items.highestIndex() + 1; }
};

/// Per object: the node of its latest change record, and whether the current save met and recorded it.
struct KoHsInstanceInfo
{
    std::int32_t node = 0;
    std::uint8_t seen = 0;
    std::uint8_t recorded = 0;
    friend bool operator==(const KoHsInstanceInfo&, const KoHsInstanceInfo&) = default;
};

/// The objects of one stream by their handles.
using KoHsInstanceMap = KoHsTrie<KoHsInstanceInfo>;
using KoHsInstanceMapPtr = std::shared_ptr<KoHsInstanceMap>;

template <>
struct KoHsTrieValueFiling<KoHsInstanceInfo>
{
    static void write(KoHsOutFiler& out, const KoHsInstanceInfo& value) { (void)out.writeInt32(value.node); }
    static void read(KoHsInFiler& in, KoHsInstanceInfo& value) { value = {in.readInt32(), 0, 0}; }
};

template <>
struct KoHsTrieValueFiling<KoHsInstanceMapPtr>
{
    static void write(KoHsOutFiler& out, const KoHsInstanceMapPtr& value)
    {
        (void)out.writeComment("\n\ntemplate<> write(KoHsInstanceMap*, filer)\n");
        (void)out.writeUInt8(value ? 1 : 0);
        if (value)
            value->write(out);
    }
    static void read(KoHsInFiler& in, KoHsInstanceMapPtr& value)
    {
        value.reset();
        if (in.readUInt8() == 0)
            return;
        value = std::make_shared<KoHsInstanceMap>();
        value->read(in);
    }
};

template <>
struct KoHsTrieValueFiling<SHA1Result>
{
    static void write(KoHsOutFiler& out, const SHA1Result& value) { (void)out.writeBytes(value.bytes, 20); }
    static void read(KoHsInFiler& in, SHA1Result& value)
    {
        const std::vector<std::uint8_t> bytes = in.readBytes();
        if (bytes.size() != 20)
            throw KoHsException(20);
        std::copy(bytes.begin(), bytes.end(), value.bytes);
    }
};

/// The change records of every object: a record is a path of five nodes below the object's previous record (the
/// root for its first): the kind's label holding the kind, then the save number's four bytes, lowest first,
/// each holding the save number.
class KoHsChangeSequenceList : public KoHsTrie<std::int32_t>
{
public:
    enum Kind : std::int32_t { kModified = 1, kAdded = 2, kErased = 3 };

    KoHsChangeSequenceList() : KoHsTrie<std::int32_t>(-1, true, true) {}
    /// Adds a record below a node (0 for none) and gives its last node.
    std::int32_t addRecord(std::int32_t previous, Kind kind, std::int32_t saveNumber);
    /// The kind and save number of the record whose last node this is, and the node of the record before it
    /// (0 for none); false when the node ends no record.
    bool recordAt(std::int32_t node, std::int32_t& kind, std::int32_t& saveNumber, std::int32_t& previous) const;
};

/// The whole history of a drawing: its saves and the change records of its objects.
struct KoHsSaveHistory
{
    KoHsHistoryList list;
    KoHsChangeSequenceList changes;
    KoHsTrie<KoHsInstanceMapPtr> maps;

    /// The map of a stream's objects, made when missing.
    KoHsInstanceMap& instanceMap(const std::string& streamName);
    const KoHsInstanceMap* findInstanceMap(const std::string& streamName) const;

    void write(KoHsOutFiler& out) const;
    /// Replaces the history by the one read; node numbers in the maps are translated to the nodes read.
    void read(KoHsInFiler& in);
};

/// The stream name whose objects the history follows.
inline constexpr const char* kObjectsStream = "TARN_KODBOBJECTS";

/// The history a database keeps while bit 0 of its control word is set.
class DrawingHistory
{
public:
    static constexpr std::uint32_t kKeepHistory = 0x1;
    static constexpr std::uint32_t kModeBits = 0x7;

    std::uint32_t controlWord() const { return mControl; }
    void setControlWord(std::uint32_t word) { mControl = word; }
    bool keeps() const { return (mControl & kKeepHistory) != 0; }
    KoHsSaveHistory& history();
    const KoHsSaveHistory* existing() const { return mHistory.get(); }

    /// Opens the record of the current save: a new one, or the last one again while saves are not labeled.
    /// eInvalidOpenState when the save was recorded already (its times and GUID are brought up to date).
    Tarn::ErrorStatus recordSave(const std::u16string& versionGuidText);
    /// Notes an object written by the save, with the digest of its record.
    void noteWritten(std::uint64_t handle, const SHA1Result& digest, bool modifiedMark);
    /// Notes the digest of an object record read from the drawing file.
    void noteRead(std::uint64_t handle, const SHA1Result& digest);
    /// Adds the change records of the save: objects added or changed, and those of the history that the drawing
    /// no longer holds (isGone tells).
    template <typename Gone>
    void recordObjects(Gone isGone);
    /// The save is over: its marks are cleared.
    void endSave();

    void setLabeled(bool labeled);
    /// The application record's texts, by GUID.
    std::u16string applicationText(const kodb::platform::Guid& guid);
    void setApplicationText(const kodb::platform::Guid& guid, const std::u16string& text);
    void resetApplications();

    /// The section: the control word and, while the history is kept, its version 0 and the history.
    Tarn::ErrorStatus write(KoDbZsfFiler& filer) const;
    /// Reads the section's history from the bytes after its three leading values. An unknown version is
    /// skipped and asks for a full save (fullSave). A damaged history is dropped: eFilerError.
    Tarn::ErrorStatus read(const std::vector<std::uint8_t>& bytes, std::size_t position, bool& fullSave);
    /// The history as text: the last save's applications, the objects with their latest change records, and the
    /// whole history one value a line.
    std::string dump() const;

private:
    KoHsHistoryItem& templateRecord();
    void chargeTimes(KoHsHistoryItem& record, bool startAnew);
    void recordChangesOfSave();

    std::uint32_t mControl = 0;
    std::unique_ptr<KoHsSaveHistory> mHistory;
    std::uint64_t mUserMark = 0;
    std::uint64_t mKernelMark = 0;
    std::unique_ptr<KoHsHistoryItem> mTemplate;
    bool mRecorded = false;
    std::unique_ptr<KoHsHistoryItem> mApplications;
    struct Written
    {
        std::uint64_t handle;
        bool changed;
    };
    std::vector<Written> mWritten;
    KoHsTrie<SHA1Result> mDigests;
};

/// The key of an object's record digest, from its handle.
void digestKey(std::uint64_t handle, std::uint8_t (&key)[10]);

template <typename Gone>
void DrawingHistory::recordObjects(Gone isGone)
{
    KoHsSaveHistory& all = history();
    KoHsInstanceMap& map = all.instanceMap(kObjectsStream);
    const auto save = static_cast<std::int32_t>(all.list.currentSaveNumber);
    const auto addRecord = [&](std::int32_t node, std::uint64_t handle, KoHsChangeSequenceList::Kind kind) {
        std::int32_t kindNow = 0, saveNow = -1, previous = 0;
        KoHsInstanceInfo info;
        if (const KoHsInstanceInfo* found = map.valueAt(node))
            info = *found;
        // A save recorded once more (a reused record) keeps the record it gave the object.
        if (info.node > 0 && all.changes.recordAt(info.node, kindNow, saveNow, previous) && saveNow == save)
            return;
        info.node = all.changes.addRecord(info.node, kind, save);
        info.recorded = 1;
        std::uint8_t key[8];
        handleKey(handle, key);
        map.insert(key, 8, info);
    };
    for (const Written& written : mWritten) {
        std::uint8_t key[8];
        handleKey(written.handle, key);
        const std::int32_t node = map.KoHsTrieBase::find(key, 8);
        if (!map.valueAt(node))
            addRecord(node, written.handle, KoHsChangeSequenceList::kAdded);
        else if (written.changed)
            addRecord(node, written.handle, KoHsChangeSequenceList::kModified);
    }
    std::vector<std::uint64_t> gone;
    for (KoHsTrieIterator<KoHsInstanceInfo> at(map); !at.done(); at.next()) {
        std::int32_t kind = 0, number = 0, previous = 0;
        if (all.changes.recordAt(at.value().node, kind, number, previous) && kind != KoHsChangeSequenceList::kErased &&
            isGone(at.keyAsNumber()))
            gone.push_back(at.keyAsNumber());
    }
    for (const std::uint64_t handle : gone) {
        std::uint8_t key[8];
        handleKey(handle, key);
        addRecord(map.KoHsTrieBase::find(key, 8), handle, KoHsChangeSequenceList::kErased);
    }
    mWritten.clear();
}

} // namespace kodb::history
