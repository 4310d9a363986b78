#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbEntity;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The name of a sub-entity of an entity in a form that survives edits and can be stored; given the entity it
/// answers with the transient ids it stands for. It is stored as its class name followed by its fields, so that
/// a reader makes an object of the right class.
class KODB_API KoDbAssocPersSubentId : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocPersSubentId);

public:
    KoDbAssocPersSubentId() = default;
    ~KoDbAssocPersSubentId() override;

    /// The transient ids the id stands for on the entity, the list emptied first: eOutOfMemory, with none, when the
    /// list cannot take them.
    virtual Tarn::ErrorStatus getTransientSubentIds(const KoDbEntity* entity,
                                                    KoArray<KoDbSubentId>& transientSubentIds) const = 0;
    virtual std::uint32_t subentType(const KoDbEntity* entity) const = 0;
    /// The number of ids that getTransientSubentIds gives.
    virtual int transientSubentCount(const KoDbEntity* entity) const;
    virtual bool isNull() const = 0;
    /// The same object: true; a null entity or other: false; else whether both are of one class.
    virtual bool isEqualTo(const KoDbEntity* entity, const KoDbAssocPersSubentId* other) const;
    using KoRxObject::isEqualTo;
    /// Adjusts the id after its entity was mirrored, through the entity's protocol. eOk for a null id,
    /// eInvalidInput without an entity, eNotHandled without the protocol.
    virtual Tarn::ErrorStatus mirror(const KoDbEntity* entity);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo);

    /// Reads a stored id: its class name, then its fields into `persSubentId`, which is replaced by a new object
    /// unless it is of that class already (the caller owns it). eMakeMeProxy for a name that names no class
    /// derived from this one.
    static Tarn::ErrorStatus createObjectAndZsfInFields(KoDbZsfFiler* filer, KoDbAssocPersSubentId*& persSubentId);
    static Tarn::ErrorStatus createObjectAndZtxInFields(KoDbZtxFiler* filer, KoDbAssocPersSubentId*& persSubentId);
};

/// Keeps the transient id itself, for entities whose sub-entities are numbered stably.
class KODB_API KoDbAssocSimplePersSubentId : public KoDbAssocPersSubentId
{
    KORX_DECLARE_MEMBERS(KoDbAssocSimplePersSubentId);

public:
    KoDbAssocSimplePersSubentId() = default;
    explicit KoDbAssocSimplePersSubentId(const KoDbSubentId& subentId) : mSubentId(subentId) {}
    ~KoDbAssocSimplePersSubentId() override;

    const KoDbSubentId& subentId() const { return mSubentId; }

    Tarn::ErrorStatus getTransientSubentIds(const KoDbEntity* entity,
                                            KoArray<KoDbSubentId>& transientSubentIds) const override;
    std::uint32_t subentType(const KoDbEntity* entity) const override;
    int transientSubentCount(const KoDbEntity* entity) const override;
    bool isNull() const override;
    bool isEqualTo(const KoDbEntity* entity, const KoDbAssocPersSubentId* other) const override;
    using KoRxObject::isEqualTo;
    /// The index is stored as 32 bits and read back sign-extended.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;

private:
    KoDbSubentId mSubentId;
};

/// Names the one edge of a curve that has exactly one, without an index.
class KODB_API KoDbAssocSingleEdgePersSubentId : public KoDbAssocPersSubentId
{
    KORX_DECLARE_MEMBERS(KoDbAssocSingleEdgePersSubentId);

public:
    KoDbAssocSingleEdgePersSubentId() = default;
    ~KoDbAssocSingleEdgePersSubentId() override;

    Tarn::ErrorStatus getTransientSubentIds(const KoDbEntity* entity,
                                            KoArray<KoDbSubentId>& transientSubentIds) const override;
    std::uint32_t subentType(const KoDbEntity* entity) const override;
    int transientSubentCount(const KoDbEntity* entity) const override;
    bool isNull() const override;
};
