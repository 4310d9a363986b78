#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/platform/export.h>

struct erstruc;
class KoDbBlockTableRecord;

/// The entity that opens the entity list of a block table record. It carries no geometry; in exchange files it
/// carries the block's name, origin, flags, path and description, which belong to its record. It cannot be erased
/// on its own.
class KODB_API KoDbBlockBegin : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockBegin);

public:
    KoDbBlockBegin();
    ~KoDbBlockBegin() override;

    /// The record the block begin belongs to, fetched without opening it. A block begin without an owner, or
    /// whose owner has no object, makes a record of its own and holds it until setOwnerId names the real one; the
    /// block begin owns that record.
    KoDbBlockTableRecord* ownerRecord();
    /// Gives the block begin its record. A record that the block begin held until now (while it had no owner in
    /// a database; ownerId answers null then) hands its entities to the new owner and is deleted.
    Tarn::ErrorStatus setOwnerId(KoDbObjectId ownerId) override;
    void subSetDatabaseDefaults(KoDbDatabase* database) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The legacy record carries the record's origin, name and path.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    void xmitPropagateModify() const override;
    /// The entity's own audit; in the first pass a marker found standing in an entity list is beyond repair.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// The entity that closes the entity list of a block table record. It cannot be erased on its own.
class KODB_API KoDbBlockEnd : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockEnd);

public:
    KoDbBlockEnd();
    ~KoDbBlockEnd() override;

    void subSetDatabaseDefaults(KoDbDatabase* database) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    void xmitPropagateModify() const override;
    /// The entity's own audit; in the first pass a marker found standing in an entity list is beyond repair.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// The entity that closes the sub-entities of a complex entity: the attributes of a block reference, the
/// vertices of an old-style polyline. It cannot be erased on its own.
class KODB_API KoDbSequenceEnd : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbSequenceEnd);

public:
    KoDbSequenceEnd();
    ~KoDbSequenceEnd() override;

    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    void xmitPropagateModify() const override;
    /// The entity's own audit, or none for a sequence end without a living owner.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;
};
