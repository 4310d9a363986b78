#pragma once

// The state of associative dependencies, shared by the files of their topics.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/pers_subent_id.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <memory>
#include <vector>

class KoDbImpAssocDependency : public KoDbImpObject
{
public:
    /// The steps of a dependency's partial-undo records; the values reach undo files.
    enum UndoStep : std::int16_t {
        kUndoStatus = 0,
        kUndoIndex = 1,
        kUndoOwner = 2,
        kUndoPrev = 3,
        kUndoNext = 4,
    };

    explicit KoDbImpAssocDependency(KoDbAssocDependency* owner) : KoDbImpObject(owner) {}
    ~KoDbImpAssocDependency() override;

    KoDbAssocDependency* dependency() const { return static_cast<KoDbAssocDependency*>(publicObject()); }

    virtual Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction);
    virtual bool hasCachedValue() const;
    virtual void setIsReadDependency(bool yesNo);
    virtual void setIsWriteDependency(bool yesNo);
    virtual void setIsObjectStateDependent(bool yesNo);
    virtual void setPriority(std::int32_t newPriority);
    virtual Tarn::ErrorStatus attachToObject(KoDbObjectId objectId);
    virtual Tarn::ErrorStatus detachFromObject();
    virtual Tarn::ErrorStatus updateDependentOnObject();
    virtual bool isRelevantChange() const;
    virtual bool isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const;
    virtual bool isEqualTo(const KoDbAssocDependency* other) const;
    /// The evaluation proper: the body's, the owning action's or the default.
    virtual void evaluate();
    virtual void erased(const KoDbObject* object, bool erasing);
    virtual void modified(const KoDbObject* object);
    virtual void copied(const KoDbObject* object, const KoDbObject* newObject);

    virtual Tarn::ErrorStatus subErase(bool erasing);
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    virtual Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass);

    KoDbZsfFiler* startUndo(UndoStep step) const;
    void setIndex(std::uint32_t newIndex);
    void setPrev(KoDbObjectId id);
    void setNext(KoDbObjectId id);
    /// Takes the dependency out of its object's chain, whose neighbours close around its place; the object's
    /// reactors are not touched.
    void unlinkFromChain(KoDbObjectId before, KoDbObjectId after);
    /// The base test of equality: the same object, the class pair, the index, the flags and the bodies.
    bool baseEquality(const KoDbAssocDependency* other, bool& decided) const;

    KoDbAssocStatus status = kAssocStatusChanged;
    bool isRead = true;
    bool isWrite = false;
    bool isObjectStateDependent = true;
    bool isDelegating = true;
    std::int32_t priority = 0;
    KoDbObjectId dependentOnObject;
    KoDbObjectId prev;
    KoDbObjectId next;
    KoDbObjectId body;
    std::uint32_t index = 0;
};

namespace kodb::assoc {

/// The geometry a geometry dependency keeps of its sub-entities; it owns the curves.
struct SubentGeometryCache
{
    SubentGeometryCache() = default;
    SubentGeometryCache(const SubentGeometryCache&) = delete;
    SubentGeometryCache& operator=(const SubentGeometryCache&) = delete;
    ~SubentGeometryCache() { clear(); }

    void clear();

    std::uint32_t kind = 0; // 0 empty, else the sub-entity type of the items
    std::vector<KoGePoint3d> vertices;
    std::vector<std::unique_ptr<KoGeCurve3d>> edges;
    std::int32_t count() const;
};

} // namespace kodb::assoc

class KoDbImpAssocGeomDependency : public KoDbImpAssocDependency
{
public:
    explicit KoDbImpAssocGeomDependency(KoDbAssocGeomDependency* owner) : KoDbImpAssocDependency(owner) {}
    ~KoDbImpAssocGeomDependency() override;

    KoDbAssocGeomDependency* geomDependency() const { return static_cast<KoDbAssocGeomDependency*>(publicObject()); }

    virtual Tarn::ErrorStatus setSubentity(const KoDbSubentId& subentId);

    bool hasCachedValue() const override;
    bool isRelevantChange() const override;
    bool isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const override;
    bool isEqualTo(const KoDbAssocDependency* other) const override;
    void evaluate() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    std::unique_ptr<KoDbAssocPersSubentId> persSubentId;
    std::unique_ptr<kodb::assoc::SubentGeometryCache> cache;
};

class KoDbImpAssocValueDependency : public KoDbImpAssocDependency
{
public:
    enum ValueUndoStep : std::int16_t {
        kUndoCachedValue = 0,
    };

    explicit KoDbImpAssocValueDependency(KoDbAssocValueDependency* owner) : KoDbImpAssocDependency(owner) {}
    ~KoDbImpAssocValueDependency() override;

    KoDbAssocValueDependency* valueDependency() const { return static_cast<KoDbAssocValueDependency*>(publicObject()); }

    bool hasCachedValue() const override;
    bool isRelevantChange() const override;
    bool isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const override;
    bool isEqualTo(const KoDbAssocDependency* other) const override;
    void evaluate() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    KoString valueName;
    KoDbEvalVariant cachedValue;
};

namespace kodb::assoc {

inline KoDbImpAssocDependency* impOf(const KoDbAssocDependency* dependency)
{
    return static_cast<KoDbImpAssocDependency*>(dependency->imp());
}
inline KoDbImpAssocGeomDependency* impOf(const KoDbAssocGeomDependency* dependency)
{
    return static_cast<KoDbImpAssocGeomDependency*>(dependency->imp());
}
inline KoDbImpAssocValueDependency* impOf(const KoDbAssocValueDependency* dependency)
{
    return static_cast<KoDbImpAssocValueDependency*>(dependency->imp());
}

} // namespace kodb::assoc
