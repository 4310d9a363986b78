#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbCurve;
class KoDbSpline;

/// The conversion of a spline into a polyline that approximates it, which the polylines provide: precision 0 to
/// 99 (a negative one takes the limit that maxSegments allows), the precision that maxSegments allows given back
/// through precisionLimit when asked (-1 when no limit is needed). A new lightweight polyline for a planar spline
/// (or a 2D polyline when kodbPlineType is 0), a 3D polyline otherwise; the caller owns it. eInvalidInput for a
/// spline without data or a maxSegments below the number of control points less two.
KODB_API Tarn::ErrorStatus kodbSplineToPolyline(const KoDbSpline& spline, KoDbCurve*& polyline, int precision,
                                                int* precisionLimit, std::uint32_t maxSegments);

/// Process-wide choices of that conversion: 0 makes 2D polylines instead of lightweight ones (2 by default); 1
/// gives the lightweight polyline's vertices the bulges of the turns between them (0 by default).
KODB_API std::int32_t& kodbPlineType();
KODB_API std::int32_t& kodbPlineConvertMode();
