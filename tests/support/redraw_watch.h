#pragma once

#include <kodb/database/objects/object_reactor.h>
#include <kodb/runtime/host/host_services.h>

#include <vector>

namespace kodb::test {

/// The host's graphics services as far as the redraw of closed entities goes: they remember what they were asked
/// to redraw, in order.
class RedrawRecorder : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits*, bool, std::int64_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    void redrawEntity(const KoDbEntity* entity) override { redrawn.push_back(entity); }
    std::vector<const KoDbEntity*> redrawn;
};

/// A reactor that counts how often it heard that an entity's graphics changed.
class GraphicsWatch : public KoDbEntityReactor
{
public:
    void modifiedGraphics(const KoDbEntity*) override { ++heard; }
    int heard = 0;
};

} // namespace kodb::test
