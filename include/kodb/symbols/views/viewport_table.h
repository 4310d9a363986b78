#pragma once

#include <kodb/symbols/views/abstract_view_record.h>

/// The name of the records that make up the configuration of tiled viewports on the screen.
inline constexpr const char16_t* kodbActiveViewportName = u"*Active";

/// One tiled viewport of model space: the view of its base class, its place on the screen (in fractions 0 to 1),
/// its snap, grid and UCS-icon settings, and its own UCS. Records of one name form a configuration. setName takes
/// "*Active" always; another name must be a symbol name, except "*Multiple" and "*TempConfig".
class KoDbAuditInfo;
class KODB_API KoDbViewportTableRecord : public KoDbAbstractViewTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbViewportTableRecord);

public:
    KoDbViewportTableRecord();
    ~KoDbViewportTableRecord() override;

    KoGePoint2d lowerLeftCorner() const;
    void setLowerLeftCorner(const KoGePoint2d& point);
    KoGePoint2d upperRightCorner() const;
    void setUpperRightCorner(const KoGePoint2d& point);
    bool ucsFollowMode() const;
    void setUcsFollowMode(bool follow);
    std::uint16_t circleSides() const;
    void setCircleSides(std::uint16_t sides);
    bool iconEnabled() const;
    void setIconEnabled(bool enabled);
    bool iconAtOrigin() const;
    void setIconAtOrigin(bool atOrigin);
    bool gridEnabled() const;
    void setGridEnabled(bool enabled);
    KoGePoint2d gridIncrements() const;
    void setGridIncrements(const KoGePoint2d& increments);
    bool snapEnabled() const;
    void setSnapEnabled(bool enabled);
    bool isometricSnapEnabled() const;
    void setIsometricSnapEnabled(bool enabled);
    std::int16_t snapPair() const;
    void setSnapPair(std::int16_t pair);
    double snapAngle() const;
    void setSnapAngle(double angle);
    KoGePoint2d snapBase() const;
    void setSnapBase(const KoGePoint2d& base);
    KoGePoint2d snapIncrements() const;
    void setSnapIncrements(const KoGePoint2d& increments);
    std::int16_t gridMajor() const;
    void setGridMajor(std::int16_t frequency);
    bool isGridBoundToLimits() const;
    void setGridBoundToLimits(bool bound);
    bool isGridAdaptive() const;
    void setGridAdaptive(bool adaptive);
    bool isGridSubdivisionRestricted() const;
    void setGridSubdivisionRestricted(bool restricted);
    bool isGridFollow() const;
    void setGridFollow(bool follow);
    bool isUcsSavedWithViewport() const;
    void setUcsPerViewport(bool saved);

    /// The viewport's own UCS.
    const KoDbUcsPlane& ucsPlane() const;
    void setUcsPlane(const KoDbUcsPlane& plane);

    /// The host's graphics view of this viewport (its node is the drawable's): transient, never filed, set without
    /// a write check.
    void* gsView() const;
    void setGsView(void* view);

    /// The number of the host's window that shows this viewport, while model space is current (TILEMODE on); 0
    /// otherwise, and when no window shows it.
    std::int16_t number() const;

    /// A tiled viewport draws model space.
    bool worldDraw(KoGiWorldDraw* draw) override;
    /// Hands the graphics system the viewport's visual style, background, lighting, tone operator and the
    /// drawing's render settings.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

    /// Replacing the background keeps the old one as the previous background of its kind.
    Tarn::ErrorStatus setBackground(KoDbObjectId backgroundId);
    /// The previous background of a kind (5 solid, 6 gradient, 7 image, 11 sky; 0 the kind replaced last), kept
    /// in the xrecord "CRVX_XREC_BACKGROUND_INFO"; null for another kind.
    KoDbObjectId previousBackground(std::int32_t type = 0) const;
    Tarn::ErrorStatus setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type, bool forcedSwitch = false);
    bool previousBackgroundForcedSwitch() const;

    /// Before a save in an older format, parks what the format cannot hold in round-trip sections; the record
    /// itself is saved.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The view's audit, then the corners, snap and grid and the UCS plane. A record of a configuration of
    /// several whose corners are invalid is erased when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
};

class KoDbViewportTableIterator;

/// The tiled viewports of a database. Names need not be unique: the records of one name form a configuration,
/// and those named "*Active" the one on the screen.
class KODB_API KoDbViewportTable : public KoDbAbstractViewTable
{
    KORX_DECLARE_MEMBERS(KoDbViewportTable);

public:
    KoDbViewportTable();
    ~KoDbViewportTable() override;

    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbViewportTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    /// Appends without checking that the name is free.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbSymbolTableRecord* record);
    Tarn::ErrorStatus add(KoDbSymbolTableRecord* record);
    /// Appends a record that is in the database already; eNullObjectId for one that is not.
    Tarn::ErrorStatus addExisting(KoDbSymbolTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbViewportTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Before a save in an older format, parks what the format cannot hold in round-trip sections; the record
    /// itself is saved.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    /// Copy, clone and purge filers take the last "*Active" configuration along as references.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
};

class KODB_API KoDbViewportTableIterator : public KoDbAbstractViewTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbViewportTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbViewportTable;
    KoDbViewportTableIterator() = default;
};

/// The "*Active" record of a database with TILEMODE on; null otherwise or when it cannot be found.
KODB_API KoDbObjectId kodbGetCurVportTableRecordId(KoDbDatabase* database);
