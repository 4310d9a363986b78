#pragma once

// The shell into which a solid or gradient fill collects the triangles of the fill tessellator.

#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include "entities/hatches/hatch_imp.h"

#include <cstdint>
#include <vector>

class KoGiGeometry;
class KoGiSubEntityTraits;

/// A shell under construction. Each triangle of a solid fill becomes one face with the visibility of its edges; a
/// gradient triangle is cut until the colours at the corners of its pieces follow the gradient within 0.03 of its
/// parameter. The shell is drawn in pieces of at most about 500,000 vertices or face entries.
class KoGradientTesselateCallbackData
{
public:
    KoGradientTesselateCallbackData(const KoDbImpHatch& hatch, KoGiGeometry& geometry, KoGiSubEntityTraits& traits);
    virtual ~KoGradientTesselateCallbackData();
    KoGradientTesselateCallbackData(const KoGradientTesselateCallbackData&) = delete;
    KoGradientTesselateCallbackData& operator=(const KoGradientTesselateCallbackData&) = delete;

    /// The box over which a gradient runs.
    void setBox(const KoGePoint2d& lower, const KoGePoint2d& upper);
    /// Points are carried by the transform when it is given.
    void setTransform(const KoGeMatrix3d& transform);

    /// One triangle of the fill (the tessellator's callback).
    static void triangle(void* data, double x1, double y1, double x2, double y2, double x3, double y3,
                         std::int32_t visible12, std::int32_t visible23, std::int32_t visible31);
    void addTriangle(double x1, double y1, double x2, double y2, double x3, double y3, std::int32_t visible12,
                     std::int32_t visible23, std::int32_t visible31);
    /// Draws what was collected and empties the shell.
    void flush();

    const std::vector<KoGePoint3d>& vertices() const { return mVertices; }
    const std::vector<std::int32_t>& faces() const { return mFaces; }
    const std::vector<KoCmEntityColor>& colors() const { return mColors; }

private:
    double parameterAt(double x, double y) const;
    std::int32_t appendVertex(double x, double y, double t);
    void appendFace(std::int32_t p, std::int32_t q, std::int32_t r);
    void subdivide(std::int32_t p, std::int32_t q, std::int32_t r, double tp, double tq, double tr);

    const KoDbImpHatch& mHatch;
    KoGiGeometry* mGeometry;
    KoGiSubEntityTraits* mTraits;
    bool mGradient;
    KoGePoint2d mLower;
    KoGePoint2d mUpper;
    KoGeMatrix3d mTransform;
    bool mTransformed = false;
    KoCmColor mStart;
    KoCmColor mEnd;
    float mCosine = 1.0f;
    float mSine = 0.0f;
    kodb::GradientFunctionRef mFunction;
    std::int32_t mSubdivisions = 0;
    std::vector<KoGePoint3d> mVertices;
    std::vector<std::int32_t> mFaces;
    std::vector<KoCmEntityColor> mColors;
    std::vector<std::uint8_t> mVisibilities;
};

/// The number of segments of a boundary circle drawn without a viewport.
int hatchCircleSegments();
