#include "database/entities/colors/complex_property_setter.h"

namespace kodb {

namespace {

Tarn::ErrorStatus applyTo(KoDbObjectId id, const AbstractComplexEntityPropertySetter& setter)
{
    KoDbEntity* entity = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus status = setter.apply(entity, false);
    const Tarn::ErrorStatus closed = entity->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace

Tarn::ErrorStatus applyToSubEntities(Tarn::ErrorStatus headerStatus, bool doSubents,
                                     const AbstractComplexEntityPropertySetter& setter,
                                     std::span<const KoDbObjectId> subEntities, KoDbObjectId sequenceEnd)
{
    if (headerStatus != Tarn::eOk || !doSubents)
        return headerStatus;
    for (KoDbObjectId id : subEntities) {
        const Tarn::ErrorStatus status = applyTo(id, setter);
        if (status != Tarn::eOk)
            return status;
    }
    return sequenceEnd.isNull() ? Tarn::eOk : applyTo(sequenceEnd, setter);
}

Tarn::ErrorStatus applyToSubEntities(Tarn::ErrorStatus headerStatus, bool doSubents,
                                     const AbstractComplexEntityPropertySetter& setter,
                                     std::span<KoDbEntity* const> subEntities)
{
    if (headerStatus != Tarn::eOk || !doSubents)
        return headerStatus;
    for (KoDbEntity* entity : subEntities) {
        if (!entity)
            return Tarn::eNullObjectPointer;
        const Tarn::ErrorStatus status = setter.apply(entity, false);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace kodb
