#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/interop/system_time.h>
#include <kodb/tables/data/data_link.h>

#include "database/objects/object_imp.h"
#include "tables/data/table_data/table_records.h"

#include <string>
#include <vector>

class KoDbDatabase;

namespace kodb::datalink {

/// A link's hold on a target or on its cache: the id of an object in a database, or an object that has none and
/// that the reference then owns. Two references are equal when they name the same object either way.
class ObjectReference
{
public:
    ObjectReference() = default;
    explicit ObjectReference(const KoDbObjectId& id) : mId(id) {}
    ObjectReference(const ObjectReference&) = delete;
    ObjectReference& operator=(const ObjectReference&) = delete;
    ObjectReference(ObjectReference&& other) noexcept;
    ObjectReference& operator=(ObjectReference&& other) noexcept;
    ~ObjectReference() { release(); }

    const KoDbObjectId& id() const { return mId; }
    /// The object held without id, or null.
    KoDbObject* object() const { return mObject; }
    bool isEmpty() const { return mId.isNull() && !mObject; }
    bool refersTo(const KoDbObjectId& id) const;
    bool operator==(const ObjectReference& other) const;

    /// Holds an object that has no id; it is deleted when the reference lets it go.
    void own(KoDbObject* object);
    void setId(const KoDbObjectId& id);
    /// Opens the object: the one held, or the id's in the mode. The reference closes what it opened when it is
    /// released or opened again.
    Tarn::ErrorStatus open(KoDbObject*& object, KoDb::OpenMode mode);
    /// Closes an object that open opened.
    void close();
    /// Closes what it opened, deletes an object held without id, and forgets everything.
    void release();

private:
    KoDbObjectId mId;
    KoDbObject* mObject = nullptr;
    KoDbObject* mOpened = nullptr;
};

/// What the reactors of a database's link manager hear of.
enum class LinkEvent {
    kModified,
    kTargetAdded,
    kTargetRemoved,
};

/// Tells every reactor of the link's manager, in registration order, of an event of the link (with the target
/// for the target events). The link, open for write, is downgraded to read while they run and upgraded again.
void notifyReactors(KoDbDataLink& link, LinkEvent event, const KoDbObjectId& targetId);

/// Asks a target, open for write, to take the link's cache (direction 1) or to hand its linked cells to it
/// (direction 2); eNotApplicable for an object that holds no table data.
Tarn::ErrorStatus updateTarget(KoDbObject& target, KoDbDataLink& link, const KoDbObjectId& linkId,
                               KoDb::UpdateDirection direction, std::uint32_t option);

} // namespace kodb::datalink

/// The state of a KoDbDataLink, and the operations that the table data and the manager call beside the public
/// ones.
class KoDbImpDataLink : public KoDbImpObject
{
public:
    /// Flags of the full update.
    enum UpdateFlag : std::int32_t {
        kLeaveTargetsAlone = 1,   ///< the cache is exchanged with the source only
        kUpdateWithoutTargets = 2 ///< the update runs even when the link feeds no target
    };
    /// The bit of the binary option word that says custom data follows; never kept in the link.
    static constexpr std::int32_t kOptionCustomDataFollows = 0x8;

    explicit KoDbImpDataLink(KoDbDataLink* owner);
    ~KoDbImpDataLink() override;

    static KoDbImpDataLink* of(const KoDbDataLink* link) { return static_cast<KoDbImpDataLink*>(link->imp()); }
    KoDbDataLink* link() const { return static_cast<KoDbDataLink*>(publicObject()); }

    /// Adds a target unless it is one already; with notify, a target with an id is announced to the reactors.
    void addTarget(const KoDbObjectId& id, bool notify);
    /// eKeyNotFound when the id is no target.
    Tarn::ErrorStatus removeTarget(const KoDbObjectId& id);
    /// Records the outcome of an update now, in universal time; a success empties the message.
    Tarn::ErrorStatus setUpdateOutcome(KoDb::UpdateDirection direction, Tarn::ErrorStatus status);
    /// The message text of the stored outcome, in the language of the resources.
    KoString updateStatusText() const;
    /// The full update, with UpdateFlag bits.
    Tarn::ErrorStatus update(KoDb::UpdateDirection direction, std::uint32_t updateOption, std::int32_t flags);
    /// Has every target that opens take the cache or hand its data to it; the answer of the last that answered.
    Tarn::ErrorStatus exchangeWithTargets(KoDb::UpdateDirection direction, std::uint32_t option);
    /// Makes the cache through the adapter when the link has none yet.
    Tarn::ErrorStatus createCache();
    /// Opens the cache, made first when missing; the caller closes it with closeCache.
    Tarn::ErrorStatus openCache(KoDbObject*& cache, KoDb::OpenMode mode);
    void closeCache();
    const kodb::datalink::ObjectReference& cache() const { return mCache; }
    void setUpdateTime(const kodb::platform::SystemTime& time) { mUpdateTime = time; }

    /// The database's link manager, or null for a link outside a database.
    KoDbDataLinkManager* manager() const;

    std::u16string adapterId;
    std::u16string description;
    std::u16string toolTip;
    std::u16string connection;
    std::int32_t option = KoDbDataLink::kOptionCacheInDatabase;
    std::uint32_t updateOption = 0;
    std::int32_t updateDirection = 0;
    kodb::platform::SystemTime mUpdateTime{0, 0, 0, 0, 0, 0, 0, 0};
    Tarn::ErrorStatus updateStatus = Tarn::eDataLinkNotUpdatedYet;
    std::u16string updateMessage;
    std::vector<kodb::datalink::ObjectReference> targets;
    kodb::datalink::ObjectReference mCache;
    KoDbCustomDataMap customData;
    std::u16string name;
    /// The key last found in the owner dictionary, which name() hands out.
    std::u16string dictionaryKey;
};
