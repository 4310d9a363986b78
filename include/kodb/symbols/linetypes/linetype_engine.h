#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

class KoGeCircArc3d;
class KoGeLineSeg3d;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;
class KoGiCommonDraw;
class KoGiImpLinetypeEngine;
class KoGiViewportDraw;
class KoGiWorldDraw;

/// Turns a segment, an arc or a polyline into the dashes of a linetype in a draw. A host that draws linetypes
/// itself does so through its internal services; otherwise the library's own generator draws the dashes, with
/// the widths of a segment as filled quadrilaterals.
class KODB_API KoGiLinetypeEngine : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiLinetypeEngine);

public:
    KoGiLinetypeEngine();
    ~KoGiLinetypeEngine() override;
    KoGiLinetypeEngine(const KoGiLinetypeEngine&) = delete;
    KoGiLinetypeEngine& operator=(const KoGiLinetypeEngine&) = delete;

    /// eNullObjectId for a null linetype. Without a draw nothing is drawn.
    virtual Tarn::ErrorStatus tessellate(const KoGeLineSeg3d& segment, const KoGeMatrix3d& transform, double startWidth,
                                         double endWidth, KoGiCommonDraw* draw, KoDbObjectId linetype,
                                         double linetypeScale);
    /// Only a host's own drawing draws arcs: without one nothing is drawn, eOk.
    virtual Tarn::ErrorStatus tessellate(const KoGeCircArc3d& arc, const KoGeMatrix3d& transform, double startWidth,
                                         double endWidth, KoGiCommonDraw* draw, KoDbObjectId linetype,
                                         double linetypeScale, double extra);
    /// eInvalidInput for fewer than two points or no draw. With `continuous` the pattern runs on across the
    /// vertices; without it each segment starts the pattern anew.
    virtual Tarn::ErrorStatus tessellate(bool continuous, bool second, std::uint32_t count, const KoGePoint3d* points,
                                         KoGiViewportDraw* draw, KoDbObjectId linetype, double linetypeScale,
                                         const KoGeVector3d* normal);
    virtual Tarn::ErrorStatus tessellate(bool continuous, bool second, std::uint32_t count, const KoGePoint3d* points,
                                         KoGiWorldDraw* draw, KoDbObjectId linetype, double linetypeScale,
                                         const KoGeVector3d* normal);

private:
    std::unique_ptr<KoGiImpLinetypeEngine> mImp;
};
