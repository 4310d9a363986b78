#pragma once

#include "database/filers/exchange/ztx_in_filer.h"
#include "formats/ztx/ztx_parser.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kodb::ztx {

class KoDbZtxInController;

/// The input filer over an exchange file: it takes raw groups from the parser, joins the groups of a point into
/// one, and turns the handles of references into ids of the database being read (making the stub of a handle not
/// seen yet, so that references forward resolve when the object arrives).
class KoDbZtxInFiler : public BaseZtxInFiler
{
public:
    KoDbZtxInFiler(KoDbZtxinParser& parser, KoDbDatabase* database);
    ~KoDbZtxInFiler() override;

    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    bool scanForSingleFieldInStream(std::int16_t code, resbuf& item) override;

    /// Hands out copies that the caller frees (for readers that free what they read).
    void setCallerOwnsGroups(bool on)
    {
        mCallerOwns = on;
        setHandingOver(on);
    }

    /// The object's own handle (5, or 105) and its owner (the first 330 outside the lists of 102), looked up
    /// ahead in the record that starts at the parser's position; the position is kept.
    void scanHandleAndOwner(KoDbHandle& handle, KoDbHandle& owner);
    /// The place just after the group read last, from which a record can be read again: valid while the filer
    /// holds no group read ahead, as after the group 0 that names a record.
    KoDbZtxinParser::Mark recordStart() const { return mParser.mark(); }
    /// Goes back to such a place to read the record once more from its start: what was read ahead is dropped, and
    /// the status and entity groups of the first reading are forgotten.
    void returnToRecordStart(const KoDbZtxinParser::Mark& start);
    /// The code of the group read last.
    std::int16_t lastCode() { return current().restype; }
    /// Reads the record ahead as the base reading does, with the same failures at the same places, but straight
    /// from the raw groups: the common entity groups go into the header, the others into the queue.
    Tarn::ErrorStatus prescanOrderIndependentGroups() override;
    /// The text of the record's last subclass marker (group 100), empty when it has none, and its group 70 (0
    /// when it has none), looked up ahead; the position is kept.
    void scanLastSubclassMarker(std::u16string& marker, std::int32_t& flags);
    /// The object that a database gives for a handle, as the reader found it for the record that starts at the
    /// parser's place: a reference of the record to that handle in that database is not looked up again. Forgotten
    /// when the record is done.
    void knowReference(KoDbDatabase* in, KoDbHandle handle, KoDbObjectId id)
    {
        mKnownHandle = handle;
        mKnownId = id;
        mKnownIn = in;
    }
    std::int32_t rewindFiler() override
    {
        mKnownHandle = KoDbHandle();
        return BaseZtxInFiler::rewindFiler();
    }
    /// The database that the records go into may change between sections.
    using BaseZtxInFiler::setDatabase;
    /// While set, the handles of references belong to a file whose objects take new handles in the database:
    /// each is looked up in the map (file handle to the object's new id), and one that the map lacks refers to
    /// nothing. Null again for handles of the database itself.
    void setHandleTranslation(const std::unordered_map<std::uint64_t, KoDbObjectId>* map) { mTranslation = map; }
    /// Where the last group came from, for messages: a line of a text file or an offset of a binary one.
    std::u16string where() const;
    /// The reader whose linetypes entities are given; not owned.
    void setController(KoDbZtxInController* controller) { mController = controller; }
    bool lookupLinetype(const char16_t* name, KoDbObjectId& id) override;

protected:
    Tarn::ErrorStatus readSingleItemFromStream() override;
    /// Keeps the room of a text for the next one.
    void releaseGroup(resbuf& group) override;
    /// Replaces a group read for a caller that frees what it reads by a copy of its own.
    void handOver(resbuf& group) override;

private:
    /// A group that a look ahead decoded, kept with where it starts and ends so that the reading proper need not
    /// decode it again; with the handle that its text gives, once parsed.
    struct Scanned
    {
        std::uint64_t start = 0;
        KoDbZtxinParser::Mark end;
        RawGroup group;
        KoDbHandle handle;
        bool handleParsed = false;
    };

    /// The next raw group, where it lies, with where it starts; `from` is the look ahead's entry that holds it, or
    /// null when it was read now into `room`. Null at the end of the file or on a malformed group.
    const RawGroup* nextRaw(RawGroup& room, std::uint64_t& start, const Scanned*& from);
    /// The group at the parser's place: the one a look ahead decoded there already, else a new reading.
    [[gnu::always_inline]] const RawGroup* readRaw(RawGroup& room, std::uint64_t& start, const Scanned*& from);
    /// A raw group as a result buffer; a reference becomes the id of its object, whose handle `from` may hold.
    Tarn::ErrorStatus takeRaw(const RawGroup& group, resbuf& item, const Scanned* from);
    /// The object that a reference's handle names, made now when not seen yet: eBrokenHandle, with the message set,
    /// when the database cannot give one.
    Tarn::ErrorStatus referencedId(const RawGroup& group, const Scanned* from, KoDbObjectId& id);
    /// The failure of a read that found no group, as the reading proper reports it.
    Tarn::ErrorStatus noGroupRead();
    /// A copy of a text in room of the C heap, which its holder may also free: one of the kept rooms when it fits.
    char16_t* copyText(const std::u16string& text);

    KoDbZtxinParser& mParser;
    RawGroup mRaw;
    RawGroup mAhead;
    const RawGroup* mAheadGroup = nullptr; ///< the group after a point, in mRaw, mAhead or a kept entry
    std::uint64_t mAheadStart = 0;
    const Scanned* mAheadFrom = nullptr;
    std::vector<Scanned> mScanned; ///< entries beyond mScannedCount keep their capacity only
    std::size_t mScannedCount = 0;
    std::size_t mScannedNext = 0;

    std::vector<char16_t*> mSpareTexts; ///< rooms of kSpareTextRoom characters or more, free to take a text
    bool mHaveAhead = false;
    bool mCallerOwns = false;
    const std::unordered_map<std::uint64_t, KoDbObjectId>* mTranslation = nullptr;
    KoDbHandle mKnownHandle; ///< null when no reference is known
    KoDbObjectId mKnownId;
    KoDbDatabase* mKnownIn = nullptr;
    KoDbZtxInController* mController = nullptr;
};

/// A header variable's name as the header knows it: its ASCII letters in capitals, and in files of the release
/// that named the arrowhead variables DIMBLKL and DIMBLKR, those under their present names.
void normaliseHeaderVariableName(std::u16string& name, std::int32_t version);

} // namespace kodb::ztx
