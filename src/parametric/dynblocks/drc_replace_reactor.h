#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/runtime/classes/rx_event.h>

#include <utility>
#include <vector>

/// Completes the replacement of a destination's record by its copy under the duplicate-record rule "replace". The
/// clone puts the copy in the record's place at once, under the record's id, so that everything the clone
/// translates reaches the copy; what needs the clone translated is done here when the clone ends: the copy takes
/// the record's extended data and extension dictionary, a block keeps its own evaluation graph and takes the
/// record's annotative and paper-orientation states, and the references of a block that became annotative get
/// the scales in use. When the clone is aborted, the record takes its id back and the copy is erased with the
/// other clones. One process-wide instance listens to the event object while it holds records.
class DrcReplaceReactor : public KoRxEventReactor
{
public:
    /// The instance.
    static DrcReplaceReactor& instance();

    ~DrcReplaceReactor() override;
    DrcReplaceReactor(const DrcReplaceReactor&) = delete;
    DrcReplaceReactor& operator=(const DrcReplaceReactor&) = delete;

    /// Records a copy that took the place of a record in the clone of the map: newId is the id the copy was made
    /// under, which the replaced record holds now; replacedId the record's id, which the copy holds now. With
    /// takeData false the end leaves both records as they are and only an abort acts. The first record makes the
    /// reactor listen.
    void add(KoDbIdMapping* idMap, KoDbObjectId newId, KoDbObjectId replacedId, bool takeData = true);
    /// Takes the room of one more record and starts listening, so that the next add, and the end or abort that
    /// takes the records, find the memory they need; false when there is none.
    bool makeRoomForOne() noexcept;
    /// Drops the records of a map that goes, unapplied: a map whose destination went first hears neither the end
    /// nor the abort of its clone, and its records must not pass to a later map at its address.
    void forget(const KoDbIdMapping& idMap) noexcept;
    /// The number of records held, of every clone.
    std::size_t pendingCount() const { return mPending.size(); }
    /// What the end of the map's clone failed to do once the clone stood (the first failure of the references'
    /// representations made again from a replaced block), taken: eOk when nothing failed. The end itself cannot
    /// answer it; the operation that ended the clone gives it to its caller.
    Tarn::ErrorStatus takeFailure(const KoDbIdMapping& idMap) noexcept;

    void abortDeepClone(KoDbIdMapping& idMap) override;
    void endDeepClone(KoDbIdMapping& idMap) override;

private:
    struct Pending
    {
        const KoDbIdMapping* idMap = nullptr;
        KoDbObjectId newId;
        KoDbObjectId replacedId;
        bool takeData = true;
    };

    DrcReplaceReactor() = default;
    /// Takes the records of the map out of the list, last first; stops listening when none are left.
    std::vector<Pending> takeRecords(const KoDbIdMapping& idMap);

    std::vector<Pending> mPending;
    // Room for the records that an end or an abort takes out, kept as large as the list.
    std::vector<Pending> mTaken;
    std::vector<std::pair<const KoDbIdMapping*, Tarn::ErrorStatus>> mFailures;
    bool mListening = false;
};
