#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/tables/data/data_adapter.h>

#include <cstdint>

class KoDbDataLinkManager;
class KoDbImpDataLink;
class KoDbImpDataLinkManager;
class KoValue;

namespace kodb::platform {
struct SystemTime;
}

namespace KoDb {

/// The direction of a data link update; stored with the link.
enum UpdateDirection : std::int32_t {
    kUpdateDirectionSourceToData = 1, ///< from the outside source into the drawing
    kUpdateDirectionDataToSource = 2, ///< from the drawing back to the source
};

/// What a data link update carries over; stored with the link. Bits the link does not name here are handed
/// through to its adapter and its targets unchanged.
enum UpdateOption : std::uint32_t {
    kUpdateOptionNone = 0,
    kUpdateOptionSkipFormat = 0x20000,
    kUpdateOptionUpdateRowHeight = 0x40000,
    kUpdateOptionUpdateColumnWidth = 0x80000,
    kUpdateOptionAllowSourceUpdate = 0x100000,     ///< without it nothing is written back to the source
    kUpdateOptionForceFullSourceUpdate = 0x200000, ///< write back even cells that were not modified
    kUpdateOptionOverwriteContentModifiedAfterUpdate = 0x400000,
    kUpdateOptionOverwriteFormatModifiedAfterUpdate = 0x800000,
    kUpdateOptionIncludeXrefs = 0x2000000, ///< the database-wide update reaches bound references
    kUpdateOptionSkipFormatAfterFirstUpdate = 0x4000000,
};

} // namespace KoDb

/// A named link between table data of a drawing and an outside data source. The link knows nothing of the
/// source's format: it names the adapter that serves it and keeps a connection string that only the adapter
/// reads, with options, the outcome of its last update, custom data and the table objects it feeds (its targets).
/// An update asks the adapter to read the source into the link's cache object (or write it from there) and hands
/// the cache to every target.
///
/// Links live in the data link dictionary of their database and are made, found and removed through the
/// database's KoDbDataLinkManager. Whether data may be written back to the source is the link's own decision:
/// only an update option of the link that holds kUpdateOptionAllowSourceUpdate allows it, whatever a caller's
/// option says.
class KODB_API KoDbDataLink : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbDataLink);

public:
    /// Option bits of the link.
    enum Option : std::int32_t {
        kOptionCacheInDatabase = 0x2, ///< the cache joins the link's database and is filed with the link
    };

    KoDbDataLink();
    ~KoDbDataLink() override;

    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

    /// The key under which the link's dictionary holds it; for a link outside a dictionary, the name it keeps.
    /// Empty rather than null.
    const char16_t* name() const;
    /// eInvalidInput for null or a name that is no valid symbol name. A link in a database without owner keeps
    /// the name and answers eOwnerNotSet; one in a dictionary renames its entry (eDuplicateKey when the name is
    /// taken).
    Tarn::ErrorStatus setName(const char16_t* name);
    const char16_t* description() const;
    /// Null empties it.
    Tarn::ErrorStatus setDescription(const char16_t* description);
    /// A copy of the tool tip shown for linked cells.
    KoString getToolTip() const;
    /// Null empties it.
    Tarn::ErrorStatus setToolTip(const char16_t* toolTip);
    const char16_t* dataAdapterId() const;
    /// eInvalidInput for null or empty.
    Tarn::ErrorStatus setDataAdapterId(const char16_t* adapterId);
    const char16_t* connectionString() const;
    /// Null or empty empties it. A change tells the reactors of the database's link manager; setting the text
    /// the link has already changes nothing and needs no write access.
    Tarn::ErrorStatus setConnectionString(const char16_t* connectionString);
    /// The Option bits.
    std::int32_t option() const;
    Tarn::ErrorStatus setOption(std::int32_t option);
    /// The KoDb::UpdateOption bits of the link, or-ed into every update.
    std::uint32_t updateOption() const;
    Tarn::ErrorStatus setUpdateOption(std::uint32_t updateOption);

    /// The outcome of the last update (eDataLinkNotUpdatedYet before any), with its direction (0 before any),
    /// its time in universal time (all zero before any) and its message, each copied to a non-null argument.
    Tarn::ErrorStatus getUpdateStatus(KoDb::UpdateDirection* direction, kodb::platform::SystemTime* time,
                                      KoString* message) const;
    /// The message about the last update; null empties it. A successful update empties it too.
    Tarn::ErrorStatus setUpdateStatus(const char16_t* message);

    /// A copy of the value under the key: eInvalidInput for a null key or value, eKeyNotFound without one.
    Tarn::ErrorStatus getCustomData(const char16_t* key, KoValue* value) const;
    /// Stores a copy under the key; a null value removes the key (eKeyNotFound when there is none).
    /// eInvalidInput for a null key.
    Tarn::ErrorStatus setCustomData(const char16_t* key, const KoValue* value);

    /// Appends the ids of the targets that have one, in the order they were added, without emptying the array;
    /// answers how many.
    std::int32_t getTargets(KoArray<KoDbObjectId>& targets) const;
    /// False without adapter id or when the adapter cannot be found; else the adapter's answer.
    bool isValid();
    /// The adapter's list of source files: eDataLinkInvalidAdapterId without adapter id, the adapter manager's
    /// status when the adapter cannot be found.
    Tarn::ErrorStatus getSourceFiles(KoDb::DataLinkGetSourceContext context, KoArray<KoString>& names);
    /// Asks the adapter to rewrite the source paths, answering as getSourceFiles does.
    Tarn::ErrorStatus repathSourceFiles(const char16_t* basePath, KoDb::PathOption pathOption);
    /// Direction 1 reads the source into the cache and hands it to every target; direction 2 first collects the
    /// targets' data into the cache and writes it to the source, which the link's own update option must allow
    /// (eDataLinkSourceUpdateNotAllowed otherwise, recording nothing). eInvalidInput for another direction; eOk,
    /// doing nothing, without targets. The outcome is recorded in the link with the current time. The option is
    /// or-ed with the link's own.
    Tarn::ErrorStatus update(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A write-block clone into another database's data link dictionary, named by the map's duplicate-record
    /// rule; other clones as any object.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

protected:
    /// For derived classes that bring their own implementation object.
    explicit KoDbDataLink(KoDbImpDataLink* imp);
};

/// Hears of changes of the data links of a database and of their targets. Hosts implement it and register it with
/// kodbAddReactor; the manager does not own it and ignores what it answers.
class KODB_API KoDbDataLinkManagerReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataLinkManagerReactor);

public:
    KoDbDataLinkManagerReactor();
    ~KoDbDataLinkManagerReactor() override;

    /// The link's connection string changed.
    virtual Tarn::ErrorStatus dataLinkModified(const KoDbObjectId& linkId);
    virtual Tarn::ErrorStatus targetAdded(const KoDbObjectId& linkId, const KoDbObjectId& targetId);
    virtual Tarn::ErrorStatus targetRemoved(const KoDbObjectId& linkId, const KoDbObjectId& targetId);
};

/// The data links of one database (KoDbDatabase::getDataLinkManager), which are the entries of its dictionary
/// "TARN_DATALINK", keyed by name. The dictionary is made by the first link added; the database owns the manager.
/// Failures of the dictionary are answered unchanged.
class KODB_API KoDbDataLinkManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataLinkManager);

public:
    /// A manager of no database.
    KoDbDataLinkManager();
    ~KoDbDataLinkManager() override;

    /// Makes a link of that adapter and connection string (name and description may be null) and adds it; the
    /// new link is closed and its id given, or deleted on failure. eInvalidInput for a null or empty adapter id.
    Tarn::ErrorStatus createDataLink(const char16_t* adapterId, const char16_t* name, const char16_t* description,
                                     const char16_t* connectionString, KoDbObjectId& id);
    /// Makes the link the entry of its name: eInvalidInput for null, the name check's status for an invalid
    /// name, eDuplicateKey when the name is taken (the link stays outside the database). The caller keeps the
    /// link open and closes it.
    Tarn::ErrorStatus addDataLink(KoDbDataLink* link, KoDbObjectId& id);
    Tarn::ErrorStatus addDataLink(KoDbDataLink* link);
    /// Removes the entry of that id from the dictionary.
    Tarn::ErrorStatus removeDataLink(const KoDbObjectId& id);
    /// Removes the entry of that name and gives its id; eInvalidInput for null.
    Tarn::ErrorStatus removeDataLink(const char16_t* name, KoDbObjectId& id);
    Tarn::ErrorStatus getDataLink(const char16_t* name, KoDbObjectId& id) const;
    /// Opens the link of that name; null on failure.
    Tarn::ErrorStatus getDataLink(const char16_t* name, KoDbDataLink*& link, KoDb::OpenMode mode) const;
    /// 0 when the database has no data links yet; the dictionary is not made.
    std::int32_t dataLinkCount() const;
    /// Appends the id of every link in the dictionary's order; answers how many.
    std::int32_t getDataLink(KoArray<KoDbObjectId>& ids) const;
    /// Updates each link once (a repeated id at its last place); links that do not open are passed over. The
    /// outcome of each is recorded in the link; the answer is eOk.
    Tarn::ErrorStatus update(const KoArray<KoDbObjectId>& ids, KoDb::UpdateDirection direction,
                             KoDb::UpdateOption updateOption);
    /// Updates every link of the database so.
    Tarn::ErrorStatus update(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption);

    KoDbImpDataLinkManager* imp() const { return mImp; }

private:
    friend class KoDbImpDataLinkManager;
    KoDbImpDataLinkManager* mImp;
};

/// Registers a reactor with the manager: eInvalidInput without manager or reactor, eOk (once) for one registered
/// already.
KODB_API Tarn::ErrorStatus kodbAddReactor(KoDbDataLinkManager* manager, KoDbDataLinkManagerReactor* reactor);
/// eInvalidInput without manager; eKeyNotFound for a reactor not registered.
KODB_API Tarn::ErrorStatus kodbRemoveReactor(KoDbDataLinkManager* manager, KoDbDataLinkManagerReactor* reactor);
/// Sets the link's last update time to 1 September 2004, 21:00:00.000 (a Wednesday); eInvalidInput for a link
/// without its implementation.
KODB_API Tarn::ErrorStatus kodbResetUpdateTime(KoDbDataLink* link);
