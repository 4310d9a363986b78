#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/objects/layouts/plot_settings.h>

#include <cstdint>
#include <span>
#include <vector>

class KoDbImpLayout;
class KoGePoint2d;
class KoGePoint3d;
class KoGeVector3d;

/// One sheet of a drawing: the model layout "Model" or a paper-space layout. A layout is a page set-up with a
/// name, a place among the tabs, the block table record that holds its entities (which points back to it), its
/// own copies of the paper-space variables, the list of its viewports and the viewport-entity table that numbers
/// them. Layouts are the entries of the dictionary "TARN_LAYOUT"; the layout manager (kodbLayoutManager) makes,
/// copies, renames, deletes and activates them.
class KODB_API KoDbLayout : public KoDbPlotSettings
{
    KORX_DECLARE_MEMBERS(KoDbLayout);

public:
    /// A paper-space layout not yet placed: tab order -1, limits (0, 0) to (12, 9), PSLTSCALE on, PLIMCHECK off.
    KoDbLayout();
    ~KoDbLayout() override;

    virtual KoDbObjectId getBlockTableRecordId() const;
    /// A plain store; the block's link back is the caller's (addToLayoutDict makes both).
    virtual Tarn::ErrorStatus setBlockTableRecordId(KoDbObjectId id);
    /// Adds the layout to the database's layout dictionary under its name, gives a layout not yet placed the
    /// tab after the last, links it with the block and the block with it. The dictionary's or the block's open
    /// status; a refused entry is fatal.
    virtual Tarn::ErrorStatus addToLayoutDict(KoDbDatabase* database, KoDbObjectId blockTableRecordId);

    /// The name; null while there is none. The second form hands out a copy (new[]) or null.
    const char16_t* getLayoutName() const;
    Tarn::ErrorStatus getLayoutName(char16_t*& name) const;
    /// eRenameIsModelSpace for the model layout; eOk at once for the same name; the name check's failure; the
    /// owner dictionary's open status; eRenameLayoutAlreadyExists when another entry holds the name.
    virtual Tarn::ErrorStatus setLayoutName(const char16_t* name);

    std::int32_t getTabOrder() const;
    virtual void setTabOrder(std::int32_t order);
    /// Kept for the host's tab bar: needs no write access and does not mark the layout changed.
    bool getTabSelected() const;
    virtual void setTabSelected(bool selected);

    void getLimits(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight) const;
    void getExtents(KoGePoint3d& minimum, KoGePoint3d& maximum) const;
    /// The viewports of the layout, the overall one first.
    KoArray<KoDbObjectId> getViewportArray() const;

    /// Whether all annotative objects show in the layout; false outside a database.
    bool annoAllVisible() const;
    Tarn::ErrorStatus setAnnoAllVisible(bool on);

    /// The thumbnail, a device-independent bitmap (header, colour table, image) in its extension dictionary.
    /// setThumbnail takes the bytes of one: eInvalidInput when they are fewer than the header says.
    Tarn::ErrorStatus setThumbnail(std::span<const std::uint8_t> bitmap);
    Tarn::ErrorStatus getThumbnail(std::vector<std::uint8_t>& bitmap) const;

    /// Makes the paper space of a layout whose viewport table is empty: the table's first two records and the
    /// overall viewport, whose id goes to `paperViewportId` when given. eNoDatabase, eInvalidContext.
    Tarn::ErrorStatus initialize(KoDbObjectId* paperViewportId = nullptr);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// A layout copied under a name of its own (a named wblock) takes that name.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

    KoDbImpLayout* layoutImp() const;

protected:
    Tarn::ErrorStatus subClose() override;
};

/// The values that the last rotate, scale, copy, move and stretch used in a layout. A getter given null answers
/// the default (0 for angles, 1 for scale and lengths, the zero vector); a setter given null does nothing and
/// otherwise needs the layout open for write.
struct KODB_API KoDbLayoutLastData
{
    static double lastRotationAngle(const KoDbLayout* layout);
    static void setLastRotationAngle(KoDbLayout* layout, double value);
    static double lastReferenceAngle(const KoDbLayout* layout);
    static void setLastReferenceAngle(KoDbLayout* layout, double value);
    static double lastReferenceNewAngle(const KoDbLayout* layout);
    static void setLastReferenceNewAngle(KoDbLayout* layout, double value);
    static double lastScale(const KoDbLayout* layout);
    static void setLastScale(KoDbLayout* layout, double value);
    static double lastReferenceLength(const KoDbLayout* layout);
    static void setLastReferenceLength(KoDbLayout* layout, double value);
    static double lastReferenceNewLength(const KoDbLayout* layout);
    static void setLastReferenceNewLength(KoDbLayout* layout, double value);
    static KoGeVector3d lastCopyDisp(const KoDbLayout* layout);
    static void setLastCopyDisp(KoDbLayout* layout, const KoGeVector3d& value);
    static KoGeVector3d lastMoveDisp(const KoDbLayout* layout);
    static void setLastMoveDisp(KoDbLayout* layout, const KoGeVector3d& value);
    static KoGeVector3d lastStretchDisp(const KoDbLayout* layout);
    static void setLastStretchDisp(KoDbLayout* layout, const KoGeVector3d& value);
};
