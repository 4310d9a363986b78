#pragma once

// The stored form of the geometry library's planes, lines, circles and NURBS curves inside the records of
// constraint groups. Readers check every count against what is there before they allocate.

#include <kodb/foundation/basics/error_status.h>

class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeCircArc3d;
class KoGeLine3d;
class KoGeNurbCurve3d;
class KoGePlane;

class KoGeZsfIO
{
public:
    static Tarn::ErrorStatus outFields(KoDbZsfFiler* filer, const KoGePlane& plane);
    static Tarn::ErrorStatus inFields(KoDbZsfFiler* filer, KoGePlane& plane);
    static Tarn::ErrorStatus outFields(KoDbZsfFiler* filer, const KoGeLine3d& line);
    static Tarn::ErrorStatus inFields(KoDbZsfFiler* filer, KoGeLine3d& line);
    static Tarn::ErrorStatus outFields(KoDbZsfFiler* filer, const KoGeCircArc3d& circle);
    static Tarn::ErrorStatus inFields(KoDbZsfFiler* filer, KoGeCircArc3d& circle);
    static Tarn::ErrorStatus outFields(KoDbZsfFiler* filer, const KoGeNurbCurve3d& curve);
    static Tarn::ErrorStatus inFields(KoDbZsfFiler* filer, KoGeNurbCurve3d& curve);
};

class KoGeZtxIO
{
public:
    static Tarn::ErrorStatus outFields(KoDbZtxFiler* filer, const KoGePlane& plane);
    static Tarn::ErrorStatus inFields(KoDbZtxFiler* filer, KoGePlane& plane);
    static Tarn::ErrorStatus outFields(KoDbZtxFiler* filer, const KoGeLine3d& line);
    static Tarn::ErrorStatus inFields(KoDbZtxFiler* filer, KoGeLine3d& line);
    static Tarn::ErrorStatus outFields(KoDbZtxFiler* filer, const KoGeCircArc3d& circle);
    static Tarn::ErrorStatus inFields(KoDbZtxFiler* filer, KoGeCircArc3d& circle);
    static Tarn::ErrorStatus outFields(KoDbZtxFiler* filer, const KoGeNurbCurve3d& curve);
    static Tarn::ErrorStatus inFields(KoDbZtxFiler* filer, KoGeNurbCurve3d& curve);
};
