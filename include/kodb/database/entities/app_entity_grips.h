#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>

#include <cstdint>

class KoDbEntity;
class KoDbGripData;
class KoGeVector3d;

/// Grips that an application adds to the entities of a class without deriving from it: a reactor attached to the
/// class through its protocol-reactor manager, whose operations the entity's own grip operations call with the
/// entity. Defined with dynamic blocks, which attach one to block references.
class KODB_API KoDbAppEntityGrips : public KoRxProtocolReactor
{
    KORX_DECLARE_MEMBERS(KoDbAppEntityGrips);

public:
    ~KoDbAppEntityGrips() override;

    /// Appends the reactor's grips of the entity.
    virtual Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                            const KoGeVector3d& viewDirection, std::int32_t flags,
                                            KoDbEntity* entity) = 0;
    /// Moves the reactor's grips whose application data are given.
    virtual Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                               std::int32_t flags, KoDbEntity* entity) = 0;
    /// The grip framework is done with the grips the reactor issued for the entity.
    virtual void gripStatus(std::int32_t status, KoDbEntity* entity) = 0;

protected:
    KoDbAppEntityGrips();
};
