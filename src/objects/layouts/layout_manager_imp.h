#pragma once

#include <kodb/objects/layouts/layout_manager.h>

#include <string>
#include <vector>

class KoDbAuditInfo;
class KoDbBlockTable;
class KoDbDatabase;
class KoDbEntity;
class KoDbImpLayout;
class KoDbLayout;

namespace kodb {

/// A clip entity of a non-rectangular viewport, with the viewport, its number and a frozen value.
struct ViewportClip
{
    KoDbObjectId clipEntity;
    KoDbObjectId viewport;
    std::int16_t number = 0;
    std::int16_t frozen = 0;
};

struct ViewportClips
{
    std::vector<ViewportClip> entries;
};

/// Registers the clip entity of a viewport of the database: the viewport's entry takes the entity and number, or
/// a new entry is put first with the frozen value clear. A null entity removes the viewport's entry.
void registerViewportClip(KoDbDatabase& database, KoDbObjectId viewport, KoDbObjectId clipEntity, std::int16_t number);
/// The entry of a clip entity in its database; null for none.
ViewportClip* viewportClipOf(KoDbObjectId clipEntity);

/// The block of the database's model space, or of its current paper space; null without a database.
KoDbObjectId spaceBlock(const KoDbDatabase* database, bool model);
/// The layout of a block record; null when the block does not open or has none.
KoDbObjectId layoutOfBlock(KoDbObjectId block);
/// The ids of the layouts of the layout dictionary, in its order.
std::vector<KoDbObjectId> layoutIds(const KoDbDatabase* database);
/// The id of the named layout ("Model" in any case names the model layout); null when there is none.
KoDbObjectId layoutNamed(KoDbDatabase* database, const char16_t* name);
/// The viewport of a record of the viewport-entity table; null when the record does not open.
KoDbObjectId viewportOfRecord(KoDbObjectId recordId);
/// Frees the process's layout manager when it was ever made; the library's shut-down calls it.
void releaseLayoutManager();
/// The database given, or the host's working database for none.
KoDbDatabase* layoutDatabase(KoDbDatabase* database);
/// Makes the block of a paper-space layout the current paper space.
Tarn::ErrorStatus switchPaperSpace(KoDbDatabase& database, KoDbObjectId block);
/// Whether a name may name a new layout: a valid symbol name of at most kMaxLayoutNameLength characters;
/// eRenameInvalidLayoutName for none or a longer one.
Tarn::ErrorStatus checkNewLayoutName(const char16_t* name);
/// Adds a new block for a layout to the block table open for write; the status on failure.
Tarn::ErrorStatus addLayoutBlock(KoDbBlockTable& table, KoDbObjectId& id);

} // namespace kodb

/// The library's layout manager: one object for the process.
class KoDbLayoutManagerImp : public KoDbLayoutManager
{
public:
    static KoDbLayoutManagerImp& instance();

    Tarn::ErrorStatus setCurrentLayout(const char16_t* name) override;
    Tarn::ErrorStatus setCurrentLayoutId(KoDbObjectId layoutId) override;
    char16_t* getActiveLayoutName(bool allowModel) override;
    KoDbObjectId getActiveLayoutBlockId() override;
    KoDbLayout* findLayoutNamed(const char16_t* name, bool leaveOpenForWrite, KoDbDatabase* database,
                                Tarn::ErrorStatus* status = nullptr) override;
    Tarn::ErrorStatus copyLayout(const char16_t* copyName, const char16_t* newName,
                                 KoDbDatabase* database = nullptr) override;
    Tarn::ErrorStatus deleteLayout(const char16_t* name, KoDbDatabase* database = nullptr) override;
    Tarn::ErrorStatus createLayout(const char16_t* name, KoDbObjectId& layoutId, KoDbObjectId& blockTableRecordId,
                                   KoDbDatabase* database = nullptr) override;
    Tarn::ErrorStatus renameLayout(const char16_t* oldName, const char16_t* newName,
                                   KoDbDatabase* database = nullptr) override;
    Tarn::ErrorStatus cloneLayout(KoDbLayout* layout, const char16_t* newName, std::int32_t newTabOrder,
                                  KoDbDatabase* database = nullptr) override;
    KoDbObjectId viewportOfClipEntity(KoDbObjectId clipEntityId) override;
    bool isViewportNumberClipped(std::int32_t number) override;
    std::int32_t countLayouts(KoDbDatabase* database = nullptr) override;
    void addReactor(KoDbLayoutManagerReactor* reactor) override;
    void removeReactor(KoDbLayoutManagerReactor* reactor) override;
    Tarn::ErrorStatus setCurrentLayoutId(KoDbObjectId layoutId, KoDbDatabase* database) override;

    /// The base name followed by the first free number, a copy (new[]) for the caller.
    static char16_t* getNextNewLayoutName(KoDbDatabase* database);
    /// The layout that takes over when the current one goes; null when there is none.
    static KoDbObjectId findFirstNonactiveLayout(KoDbDatabase* database);
    /// Stores the header's paper-space values in the current paper-space layout before a save.
    static Tarn::ErrorStatus saveCurrentLayoutSettings(KoDbDatabase* database);
    /// Repairs the layout dictionary and the links between layouts and blocks after a read.
    static Tarn::ErrorStatus convertLayout(KoDbDatabase* database);

    /// Tells every reactor of an event through the reactor's member for it, `send<&KoDbLayoutManagerReactor::
    /// layoutCreated>(name, id)`. A reactor may remove itself while it is told.
    template <auto Event, typename... Args>
    static void send(const Args&... args)
    {
        const std::vector<KoDbLayoutManagerReactor*> reactors = instance().mReactors;
        for (KoDbLayoutManagerReactor* reactor : reactors)
            (reactor->*Event)(args...);
    }

private:
    KoDbLayoutManagerImp() = default;

    std::vector<KoDbLayoutManagerReactor*> mReactors;
};

namespace kodb {

inline constexpr std::int32_t kMaxLayouts = 256;
inline constexpr std::size_t kMaxLayoutNameLength = 255;
inline constexpr const char16_t* kModelLayoutName = u"Model";

/// Makes the layout of a paper-space layout inserted into another drawing as the block `block`: a copy of the
/// source layout's values under the source's name, or, when the destination has a layout of that name, under
/// the next new name, a hyphen and the source's name; placed after the last tab. eMaxLayouts, or the status of
/// adding it.
Tarn::ErrorStatus makeInsertedLayout(KoDbDatabase& destination, KoDbObjectId sourceLayout, KoDbObjectId block,
                                     KoDbObjectId& layoutId);

/// When the current paper space changes from the block of one layout to that of another: the former layout
/// takes the header's paper-space values and the process-wide view state, and the header and that state take
/// the new layout's.
void handOverPaperSpace(KoDbObjectId formerLayout, KoDbObjectId nextLayout);
/// When such a change is undone: the view state is the restored layout's again.
void restorePaperSpaceState(KoDbObjectId layout);

/// Judges every entry of the layout dictionary: "Not a layout", "BTR doesn't exist" (its block is gone for good)
/// and "BTR doesn't point back" each count one error; when fixing, the entry is removed and counts one fix.
void auditLayoutDictionary(KoDbDatabase& database, KoDbAuditInfo& info);

/// After a read: connects the header's viewport-entity table to the paper-space layout, or makes one and fills it
/// from the layout's viewports or, without those, from the viewports of paper space; the viewports learn their
/// records.
Tarn::ErrorStatus setupPaperSpaceVXTable(KoDbDatabase& database);

/// Takes every group off an entity's persistent reactors, so that a copy belongs to none of its source's groups.
void cleanItOfAllGroups(KoDbEntity& entity);

/// Copies the paper-space values of one layout into another.
void copyLayoutValues(const KoDbImpLayout& from, KoDbImpLayout& to);

/// The default name of a layout index: "Model" for 0, else the base name followed by the index.
std::u16string defaultLayoutName(std::int32_t index);

} // namespace kodb
