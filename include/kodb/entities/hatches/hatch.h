#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoCmColor;
class KoDbImpHatch;
class KoDbRegion;
class KoDbHandle;
class KoDbSSet;
class KoDbIdMapping;
struct resbuf;
class KoGePlane;

/// A pattern table as the pattern reader makes it and `KoDbHatch::setHatchPattern` takes it: a name (empty from the
/// reader), the hatch style its name's suffix asks for, whether the name had no leading '*', and the line families,
/// each in radians with its base point and offset in the hatch plane and at most six dashes.
struct KODB_API pd_pat
{
    struct Line
    {
        double angle = 0.0;
        double baseX = 0.0;
        double baseY = 0.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
        /// Always 1.0; nothing reads it.
        double unused = 1.0;
        std::int16_t numDashes = 0;
        double dashes[6] = {};
    };

    /// At most 14 characters and the terminator.
    char16_t name[15] = {};
    /// 0 normal, 1 outer, 2 ignore.
    std::int16_t style = 0;
    /// 0 when the name was given with a leading '*', else 1.
    std::int16_t star = 1;
    /// The lines the table holds: at most as many as `lines` has.
    std::int16_t numLines = 0;
    KoArray<Line> lines;

    /// Appends a line and counts it.
    bool append(const Line& line);
};

namespace kodb::platform {
struct Guid;
}

/// A planar entity that fills the area bounded by closed loops with the lines of a pattern, a solid fill or a
/// colour gradient.
///
/// The hatch lies in the plane through (0, 0, elevation) of the coordinate system of its normal; loops, seed points
/// and the pattern origin are 2D values in that system. Its pattern lies in its annotation-scale data (the default
/// data of a plain hatch) and the pattern lines it draws in its view data: they are computed when first asked for
/// after a change and kept compressed, never filed. The origin of the pattern is kept in the hatch's extended data
/// of the application "TARN".
///
/// What it adds to the promises of the entity:
/// - `getPlane`: the hatch plane, always planar.
/// - `transformBy`: any conformal transform (uniform scale, rotation, mirror, move); a non-uniform one gives
///   eCannotScaleNonUniformly and a transform out of the plane eInvalidInput, changing nothing.
/// - `getGripPoints`: one grip, the centre of the loops' extents; eInvalidInput without loops.
/// - `moveGripPointsAt`: moves the whole hatch.
/// - `getOsnapPoints`: the ends and the middle of the hatch line that the selection marker names (line i has
///   marker i + 1), and the centre of the extents as the insertion snap.
/// - `explode`: the pattern lines as lines, a dot as a line without length; nothing (eOk) when the pattern gives
///   no line; eNotApplicable for a solid fill or a gradient; the evaluation's failure when it was stopped (too
///   dense, a break).
class KODB_API KoDbHatch : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbHatch);

public:
    enum HatchObjectType : std::int32_t { kHatchObject = 0, kGradientObject = 1 };
    /// The bits of a loop's type. kNotClosed and kTextIsland are set by the loop check and the boundary
    /// builder; kDuplicate when an added loop repeats an earlier one.
    enum HatchLoopType : std::int32_t {
        kDefault = 0,
        kExternal = 0x1,
        kPolyline = 0x2,
        kDerived = 0x4,
        kTextbox = 0x8,
        kOutermost = 0x10,
        kNotClosed = 0x20,
        kSelfIntersecting = 0x40,
        kTextIsland = 0x80,
        kDuplicate = 0x100,
        kIsAnnotative = 0x200,
        kDoesNotSupportScale = 0x400,
        kForceAnnoAllVisible = 0x800,
        kOrientToPaper = 0x1000,
        kIsAnnotativeBlock = 0x2000,
    };
    enum HatchEdgeType : std::int32_t { kLine = 1, kCirArc = 2, kEllArc = 3, kSpline = 4 };
    enum HatchPatternType : std::int32_t { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };
    enum HatchStyle : std::int32_t { kNormal = 0, kOuter = 1, kIgnore = 2 };
    enum GradientPatternType : std::int32_t { kPreDefinedGradient = 0, kUserDefinedGradient = 1 };

    KoDbHatch();
    ~KoDbHatch() override;

    // The plane

    double elevation() const;
    Tarn::ErrorStatus setElevation(double elevation);
    KoGeVector3d normal() const;
    /// Stores the normal as a unit vector.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    // The pattern

    HatchObjectType hatchObjectType() const;
    /// Makes the hatch a pattern hatch or a gradient. A gradient is a solid fill; it keeps its pattern name "SOLID".
    Tarn::ErrorStatus setHatchObjectType(HatchObjectType type);
    bool isGradient() const;
    bool isHatch() const;
    bool isSolidFill() const;
    HatchPatternType patternType() const;
    /// The pattern's name, upper case, at most 34 characters.
    const char16_t* patternName() const;
    /// Loads the pattern: "SOLID" makes a solid fill; a user-defined type (or the name "_U") makes parallel lines
    /// at the pattern angle and spacing, doubled when asked; any other name is read from the host's pattern files.
    /// A style suffix (",_O", ",_I", ",_N") sets the hatch style. eInvalidInput, changing nothing, when the pattern
    /// is found nowhere or its definition is broken; eOutOfMemory, changing nothing, when memory runs out, as the
    /// pattern's file is opened or read among the ways; eNotApplicable for a gradient.
    Tarn::ErrorStatus setPattern(HatchPatternType type, const char16_t* name);
    /// Stores whether the hatch is filled solid; its pattern and name stay (setPattern with "SOLID" makes a complete
    /// solid fill). eNotApplicable for a gradient.
    Tarn::ErrorStatus setHatchSolidFill(bool solid);
    /// Gives every scale the table's lines, each scale at its own pattern scale about the origin, with `angle` as the
    /// direction of pattern angle 0, and makes the lines anew. eInvalidInput for no table.
    Tarn::ErrorStatus setHatchPattern(const pd_pat* table, double angle);
    Tarn::ErrorStatus setHatchPattern(const pd_pat* table) { return setHatchPattern(table, 0.0); }
    double patternAngle() const;
    /// The next setPattern takes the angle; eNotApplicable for a gradient.
    Tarn::ErrorStatus setPatternAngle(double angle);
    /// The scale of a predefined or custom pattern; the spacing of a user-defined one is the same value.
    double patternScale() const;
    /// eInvalidInput for a value not greater than 0, eNotApplicable for a gradient.
    Tarn::ErrorStatus setPatternScale(double scale);
    double patternSpace() const;
    Tarn::ErrorStatus setPatternSpace(double space);
    bool patternDouble() const;
    Tarn::ErrorStatus setPatternDouble(bool isDouble);
    HatchStyle hatchStyle() const;
    Tarn::ErrorStatus setHatchStyle(HatchStyle style);
    /// The line families of the pattern of the current annotation scale.
    int numPatternDefinitions() const;
    /// eNotApplicable for a gradient, eInvalidInput for an index outside the families; the dashes are appended.
    Tarn::ErrorStatus getPatternDefinitionAt(int index, double& angle, double& baseX, double& baseY, double& offsetX,
                                             double& offsetY, KoGeDoubleArray& dashes) const;
    /// The origin of the pattern lines in the hatch plane: (0, 0) unless set.
    KoGePoint2d originPoint() const;
    /// Keeps the other items of the hatch's "TARN" extended data; the next setPattern takes the origin.
    Tarn::ErrorStatus setOriginPoint(const KoGePoint2d& origin);

    // The loops

    int numLoops() const;
    /// 0 for an index outside the loops.
    std::int32_t loopTypeAt(int index) const;
    /// The polyline form: appends the vertices (the first again at the end of a closed loop) and the bulges.
    /// eInvalidIndex outside the loops, eNotApplicable for an edge loop.
    Tarn::ErrorStatus getLoopAt(int index, std::int32_t& loopType, KoGePoint2dArray& vertices,
                                KoGeDoubleArray& bulges) const;
    /// The edge form: appends the curves (still the hatch's) and their kinds. eNotApplicable for a polyline loop.
    Tarn::ErrorStatus getLoopAt(int index, std::int32_t& loopType, KoArray<const KoGeCurve2d*>& edges,
                                KoArray<std::int32_t>& edgeTypes) const;
    /// A copy of the whole loop.
    Tarn::ErrorStatus getLoopAt(int index, KoHatchBoundaryLoop& loop) const;
    /// A polyline loop, closed when its last vertex repeats its first (else open, as a solid fill refuses);
    /// eInvalidInput without vertices.
    Tarn::ErrorStatus appendLoop(std::int32_t loopType, const KoGePoint2dArray& vertices,
                                 const KoGeDoubleArray& bulges);
    /// An edge loop of curves in the hatch plane, each a KoGeLineSeg2d, KoGeCircArc2d, KoGeEllipArc2d or
    /// KoGeNurbCurve2d as its edge type says; the hatch takes the curves over. eInvalidInput, taking nothing,
    /// for an empty list, a list of another length than the types, or a curve not of its type.
    Tarn::ErrorStatus appendLoop(std::int32_t loopType, const KoArray<KoGeCurve2d*>& edges,
                                 const KoArray<std::int32_t>& edgeTypes);
    /// A loop made from boundary objects: lines, arcs, circles, ellipses, splines and polylines whose ends meet,
    /// or one closed curve. eInvalidInput when they form not exactly one closed loop.
    Tarn::ErrorStatus appendLoop(std::int32_t loopType, const KoArray<KoDbObjectId>& ids);
    /// Traces the boundary around a point from the objects given (lines, arcs, circles, ellipses, splines,
    /// polylines), which may touch or cross: the smallest region around the point becomes an external loop picked
    /// by the point, and with `detectIslands` the outlines of the groups of objects directly inside it become its
    /// islands. A loop of lines and circular arcs only is a polyline loop, any other an edge loop; an associative
    /// hatch keeps the objects that each loop runs along as its boundary objects. A point on the boundary is taken
    /// as though picked just beside it, on the left of the piece it lies on, else on the right. Adding nothing, it
    /// answers eInvalidInput when the objects give no curve, when every way round ends where a curve meets no
    /// other, or when no region lies around the point; eUserBreak when the host breaks off. `deadEnds`, when given,
    /// receives each once the objects at which a walk round the region turns back because they lead nowhere from
    /// inside it; when no region lies around the point, every object that leads nowhere.
    Tarn::ErrorStatus traceBoundary(const KoGePoint3d& point, const KoArray<KoDbObjectId>& ids, bool detectIslands,
                                    KoArray<KoDbObjectId>* deadEnds = nullptr);
    /// As appendLoop, at the index; eInvalidIndex outside 0 to numLoops(), the curves of an edge loop then deleted.
    Tarn::ErrorStatus insertLoopAt(int index, std::int32_t loopType, const KoGePoint2dArray& vertices,
                                   const KoGeDoubleArray& bulges);
    Tarn::ErrorStatus insertLoopAt(int index, std::int32_t loopType, const KoArray<KoGeCurve2d*>& edges,
                                   const KoArray<std::int32_t>& edgeTypes);
    Tarn::ErrorStatus insertLoopAt(int index, std::int32_t loopType, const KoArray<KoDbObjectId>& ids);
    /// eInvalidIndex outside the loops.
    Tarn::ErrorStatus removeLoopAt(int index);
    /// n loops without geometry; eInvalidIndex for n < 0.
    Tarn::ErrorStatus setNumLoops(int count);
    /// Clears the bit on every loop, then sets it on the listed ones; eInvalidInput, changing nothing, for an empty
    /// list or an index outside the loops.
    Tarn::ErrorStatus setLoopsFlag(const KoArray<int>& indices, HatchLoopType bit);
    /// Sets kNotClosed on each loop not traced from a point whose ends do not meet (1e-6), and clears it on the
    /// others; eOk.
    Tarn::ErrorStatus checkLoopsGeometry();
    /// The box of one loop; eInvalidIndex outside the loops, eInvalidInput for a loop without geometry.
    Tarn::ErrorStatus findLoopBoxAt(int index, KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const;
    /// The 2D box of all loops; eInvalidInput without loops.
    Tarn::ErrorStatus getGeomExtents2d(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const;

    // Associativity

    bool associative() const;
    /// An associative hatch is a persistent reactor of its boundary objects and follows their changes.
    Tarn::ErrorStatus setAssociative(bool isAssociative);
    /// The boundary objects of every loop, each once, appended to the array; eOutOfMemory, with the array as it was,
    /// when it cannot grow.
    Tarn::ErrorStatus getAssocObjIds(KoArray<KoDbObjectId>& ids) const;
    /// eInvalidIndex outside the loops, leaving the array as it was.
    Tarn::ErrorStatus getAssocObjIdsAt(int loopIndex, KoArray<KoDbObjectId>& ids) const;
    /// Seed point of loop i, when it was picked by one and the hatch is associative.
    bool getSeedPoint(int loopIndex, KoGePoint2d& point) const;
    int numSeedPoints() const;
    /// eOutOfMemory, the seed points as they were, when there is no memory for them.
    Tarn::ErrorStatus setHatchSeedPoints(const KoGePoint2dArray& points);
    /// Forgets the boundary objects of every loop, detaching the hatch from them; the associative flag stays.
    Tarn::ErrorStatus removeAssocObjIds();
    /// Around the erase and unerase of boundary objects: an associative hatch keeps watching the objects of its
    /// loops (eNotApplicable when it is not associative), lets go of them, or takes them back as boundary. The
    /// restore gives eNotApplicable for an associative hatch, without a watcher, or when the loops changed in
    /// number; when one of the watched objects is still erased it drops the watcher and stays non-associative.
    Tarn::ErrorStatus addOopsWatcher();
    Tarn::ErrorStatus removeOopsWatcher();
    Tarn::ErrorStatus restoreAssocFromOopsWatcher();
    bool hasOopsWatcher() const;

    // The pattern lines

    /// Sets the type as it is, without loading a pattern.
    Tarn::ErrorStatus setPatternType(HatchPatternType type);
    /// Keeps at most 34 characters, upper case; loads nothing.
    Tarn::ErrorStatus setPatternName(const char16_t* name);
    /// Gives up the lines of every view; the next read computes them again.
    Tarn::ErrorStatus removeHatchLines();
    /// Marks the lines of every view out of date (each is computed when next asked for) or, with `now`, computes
    /// those of the current view at once and returns that evaluation's status.
    Tarn::ErrorStatus evaluateHatch(bool now = false);
    /// 0 for a solid fill or gradient.
    int numHatchLines() const;
    /// eInvalidIndex outside the lines, eNotApplicable for a solid fill or gradient.
    Tarn::ErrorStatus getHatchLineDataAt(int index, KoGePoint2d& start, KoGePoint2d& end) const;
    /// The lines of the current view; the evaluation's failure (eHatchTooDense, eUserBreak, ...) when they could not
    /// be made, eNotApplicable for a solid fill or gradient.
    Tarn::ErrorStatus getHatchLinesData(KoGePoint2dArray& starts, KoGePoint2dArray& ends) const;
    bool lineGenerationEnabled() const;
    /// Returns the previous value.
    bool setLineGenerationEnabled(bool enabled);

    // Gradients

    GradientPatternType gradientType() const;
    const char16_t* gradientName() const;
    /// Makes the hatch draw the named gradient of the library's table (LINEAR, CYLINDER, INVCYLINDER, SPHERICAL,
    /// INVSPHERICAL, HEMISPHERICAL, INVHEMISPHERICAL, CURVED, INVCURVED); eNullHandle for another name,
    /// eNotImplementedYet for a user-defined type, eInvalidInput for a name of more than 32 characters.
    Tarn::ErrorStatus setGradient(GradientPatternType type, const char16_t* name);
    double gradientAngle() const;
    Tarn::ErrorStatus setGradientAngle(double angle);
    double gradientShift() const;
    /// The shifted form of the gradient is drawn when the shift is not 0. eInvalidInput outside 0 to 1.
    Tarn::ErrorStatus setGradientShift(float shift);
    float getShadeTintValue() const;
    /// eInvalidInput outside 0 to 1.
    Tarn::ErrorStatus setShadeTintValue(float value);
    /// Stores the tint and gives the second stop the first's hue and saturation at the tint's lightness.
    /// eInvalidContext unless one-colour mode is on with two stops; eInvalidInput outside 0 to 1.
    Tarn::ErrorStatus setShadeTintValueAndColor2(float value);
    bool getGradientOneColorMode() const;
    Tarn::ErrorStatus setGradientOneColorMode(bool oneColor);
    /// The stops, still the hatch's: a count, the colours and their positions.
    Tarn::ErrorStatus getGradientColors(std::uint32_t& count, const KoCmColor*& colors, const float*& values) const;
    /// eInvalidInput for fewer than two stops.
    Tarn::ErrorStatus setGradientColors(std::uint32_t count, const KoCmColor* colors, const float* values);
    /// The colour of the gradient at a point of the hatch plane (world coordinates are taken into the plane).
    Tarn::ErrorStatus evaluateGradientColorAt(const KoGePoint3d& point, KoCmColor& color) const;
    /// The colour at the gradient's parameter `value` (0 to 1) between its first two stops, or blue and white when it
    /// has fewer; each channel truncated toward zero. eOk.
    Tarn::ErrorStatus evaluateGradientColorAt(float value, KoCmColor& color) const;

    // The area

    /// The filled area as a region of the solid modeler: the loops' regions combined as the style fills them (text
    /// boxes and, in the normal style, every loop cut out of what they overlap; in the outer style islands
    /// subtracted). New and the caller's; null when a loop makes no single region, there is no external loop, or
    /// the modeler is not loaded.
    KoDbRegion* getRegionArea() const;
    /// The area of getRegionArea; eInvalidInput (area 0) without such a region.
    Tarn::ErrorStatus getArea(double& area) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Where the pattern lines meet the other entity: with a marker only line marker - 1 (eInvalidIndex for a marker
    /// below 1), else every line, their points gathered; eNotApplicable for a solid fill or gradient.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// Takes every field of another hatch; eInvalidInput for another kind of object.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// The boundary objects of both hatches name each hatch by its new id; eIllegalReplacement when the other
    /// object is no hatch (after the ids were swapped), eNoDatabase outside a drawing.
    Tarn::ErrorStatus subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict) override;
    /// The hatch leaves the boundary objects it had and joins those the map gives it.
    Tarn::ErrorStatus swapReferences(const KoDbIdMapping& idMap) override;
    /// Edge n (the sub-entity type edge) is pattern line n - 1 of the current view, as a new line in world
    /// coordinates that the caller owns; null for another path.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// A solid fill whose graphics were not marked changed stays unmarked by a new layer, linetype or material.
    Tarn::ErrorStatus setLayer(KoDbObjectId layerId, bool doSubents = true, bool allowHiddenLayer = false) override;
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    /// Marker n of an edge picks pattern line n of the current view: one path, the hatch and edge n.
    /// eInvalidInput for a marker outside 1 to numHatchLines(), eNotApplicable for another kind.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeFastTransform& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The anchors of an annotative hatch at the centre of its extents: one for the current scale in model space,
    /// one per scale in paper space, each tagged with its scale. eInvalidInput without extents, eNotImplementedYet
    /// for a hatch that is not annotative. The hatch keeps the anchors until gripStatus(1).
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// For formats of 1998 to 2004, which have no gradients: a gradient hatch shows in its first stop's colour and
    /// keeps its gradient in its round-trip data, which a read of such a file takes back.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    void modifiedGraphics(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing = true) override;

    KoDbImpHatch* hatchImp() const;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
};

/// Whether the hatch is a solid fill (a gradient is one too).
KODB_API bool kodbHatchSolidFill(const KoDbHatch* hatch);
/// Appends the hatch's seed points.
KODB_API void kodbHatchSeedPoints(const KoDbHatch* hatch, KoGePoint2dArray& points);
/// Makes `segments` the source of the number of segments of a boundary circle that a fill draws without a viewport
/// (36 by default; null takes the default back). Only while the host has no internal services; otherwise nothing
/// changes.
KODB_API void kodbSetHatchCircleTessellationCallBack(int (*segments)());
/// The hatch's setHatchSolidFill for callers that hold its pointer.
KODB_API Tarn::ErrorStatus kodbSetHatchSolidFill(KoDbHatch* hatch, bool solid);
/// The gradient as a block that formats without gradient fields keep: kind 2 numbers and name, 3 numbers only, 4
/// the name only. With a null buffer only the size is given; `version` is the format the colours are written for.
KODB_API Tarn::ErrorStatus kodbSerializeOutGradient(const KoDbHatch* hatch, void* buffer, std::uint32_t& size,
                                                    std::uint32_t kind, int version);
/// Takes the gradient from a block of `size` bytes: every count and length is checked against it, and a block that
/// does not hold what it says (eInvalidInput) leaves the hatch as it was. size receives the block's own size.
KODB_API Tarn::ErrorStatus kodbSerializeInGradient(KoDbHatch* hatch, const void* buffer, std::uint32_t& size);
/// Empties the hatch's pattern at every scale.
KODB_API void kodbClearPattern(KoDbHatch* hatch);
/// A polyline or edge loop with boundary objects at the index; every id must be valid (eInvalidInput), the index
/// within 0 to numLoops() (eInvalidIndex).
KODB_API Tarn::ErrorStatus kodbInsertLoopAt(KoDbHatch* hatch, int index, std::int32_t loopType,
                                            const KoGePoint2dArray& vertices, const KoGeDoubleArray& bulges,
                                            const KoArray<KoDbObjectId>& ids);
KODB_API Tarn::ErrorStatus kodbInsertLoopAt(KoDbHatch* hatch, int index, std::int32_t loopType,
                                            const KoArray<KoGeCurve2d*>& edges, const KoArray<std::int32_t>& edgeTypes,
                                            const KoArray<KoDbObjectId>& ids);
/// Setters for callers that hold the hatch's pointer: the hatch's own operations.
KODB_API Tarn::ErrorStatus kodbSetPatternType(KoDbHatch* hatch, KoDbHatch::HatchPatternType type);
KODB_API Tarn::ErrorStatus kodbSetPatternName(KoDbHatch* hatch, const char16_t* name);
KODB_API Tarn::ErrorStatus kodbSetHatchSeedPoints(KoDbHatch* hatch, const KoGePoint2dArray& points);
KODB_API Tarn::ErrorStatus kodbSetNumLoops(KoDbHatch* hatch, int count);
KODB_API Tarn::ErrorStatus kodbSetHatchPattern(KoDbHatch* hatch, const pd_pat* table, double angle);
/// Rebuilds a hatch from the round-trip list "R14_HATCH_DATA" that a drawing keeps for a hatch it holds as a block,
/// boundary handles looked up in the drawing; `handle` is the handle the list must name, when it names one. The
/// hatch must be open for write. eInvalidInput for a list whose head is not the marker or whose items are missing,
/// of other codes or of counts it cannot hold, or that names an edge of no known kind; eIllegalReplacement for a
/// list of another hatch or a boundary object the drawing lacks. The hatch changes only when the whole list was
/// read.
KODB_API Tarn::ErrorStatus kodbDecomposeKDSList(KoDbHatch* hatch, const resbuf* chain, KoDbDatabase* drawing,
                                                const KoDbHandle& handle);
/// Takes out of a set of candidates for further traces what a traced boundary used up: nothing when `traced`, the
/// objects the boundary runs along, is empty; else every block reference, multiline and region among the candidates
/// (they bound through what they hold), and every entry of an object of `traced`.
KODB_API void removeBoundaryEntities(KoDbSSet& set, const KoArray<KoDbObjectId>& traced);
/// Whether a pattern name names the user-defined pattern: "_U" alone or followed by a comma.
KODB_API bool isHatchPatternNameSimple(const char16_t* name);
