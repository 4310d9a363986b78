#include "entities/curves/curve/simple_entity_values.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/geometry/linear/context.h>

namespace kodb {
KoGeVector3d storedNormal(const KoDbImpEntity& entity)
{
    KoGeVector3d normal;
    entity.normal(normal.x, normal.y, normal.z);
    return normal;
}

void storeSimpleNormal(KoDbImpEntity& entity, const KoGeVector3d& normal)
{
    // Nearly every normal read back is exactly +Z: it lies a unit from zero and none from +Z, which the tests below
    // would find too under any tolerance from zero up to below one.
    const double tolerance = KoGeContext::gTol.equalVector();
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0 && tolerance >= 0.0 && tolerance < 1.0) {
        entity.storeNormalState(KoDbImpEntity::kNormalPlusZ);
        return;
    }
    if (normal.isEqualTo(KoGeVector3d::kIdentity)) {
        entity.storeNormalState(KoDbImpEntity::kNormalZero);
        return;
    }
    if (normal.isEqualTo(KoGeVector3d::kZAxis)) {
        entity.storeNormalState(KoDbImpEntity::kNormalPlusZ);
        return;
    }
    const KoGeVector3d unit = normal.normal();
    entity.storeNormal(unit.x, unit.y, unit.z);
}

void resetSimpleNormal(KoDbImpEntity& entity)
{
    if (entity.normalState() != KoDbImpEntity::kNormalStored)
        entity.storeNormalState(KoDbImpEntity::kNormalPlusZ);
    else
        storeSimpleNormal(entity, KoGeVector3d::kZAxis);
}

Tarn::ErrorStatus writeCompactThickness(KoDbZsfFiler* filer, const KoDbImpEntity& entity)
{
    FilerWrites out(*filer);
    return writeCompactThickness(out, entity);
}

Tarn::ErrorStatus writeCompactNormal(KoDbZsfFiler* filer, const KoDbImpEntity& entity)
{
    FilerWrites out(*filer);
    return writeCompactNormal(out, entity);
}

Tarn::ErrorStatus readCompactThickness(KoDbZsfFiler* filer, double& thickness)
{
    FilerReads in(*filer);
    return readCompactThickness(in, thickness);
}

Tarn::ErrorStatus readCompactNormal(KoDbZsfFiler* filer, bool& plusZ, KoGeVector3d& normal)
{
    FilerReads in(*filer);
    return readCompactNormal(in, plusZ, normal);
}

void storeCompactNormal(KoDbImpEntity& entity, bool plusZ, const KoGeVector3d& normal)
{
    if (plusZ)
        resetSimpleNormal(entity);
    else
        storeSimpleNormal(entity, normal);
}

} // namespace kodb
