#pragma once

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotation_grips.h>

#include "database/entities/entity_imp.h"
#include "entities/hatches/loops/hatch_boundary_set.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KoDbObjectContextDataManager;
class KoDbHandle;
class KoGeCurve2d;
struct resbuf;
class KoGeMatrix2d;
class KoDbAnnotationScale;
class KoDbObjectContext;
class KoDbObjectContextData;
class KoString;
class KoGiCommonDraw;
class KoGiGeometry;
class KoGiSubEntityTraits;
class HatchOopsWatcher;

class KoDbExtents;

namespace kodb {

/// The gradient of a hatch: a named function of our table over the fill's box, turned by the angle, between the
/// colours of its stops.
struct HatchGradient
{
    KoDbHatch::GradientPatternType type = KoDbHatch::kPreDefinedGradient;
    std::u16string name;
    double angle = 0.0;
    bool oneColorMode = false;
    float shadeTint = 0.0f;
    float shift = 0.0f;
    std::vector<KoCmColor> colors;
    std::vector<float> values;
};

/// One function of the gradient table, resolved from its name: (u, v) of [0, 1] x [0, 1] to t of [0, 1]. Without a
/// function (a name of none) t is 0.5.
struct GradientFunctionRef
{
    double (*function)(double u, double v) = nullptr;
    bool inverted = false;
    bool shifted = false;
    double operator()(double u, double v) const;
};

/// The function of a name of the table (without "SHIFTED"), in its shifted form when asked.
GradientFunctionRef gradientFunction(std::u16string_view name, bool shifted);
/// Whether the named gradient spreads from a centre (the spherical and hemispherical ones and their inverses).
bool gradientIsRadial(std::u16string_view name);
/// t at a point of the plane: its place (u, v) in the fill's box, turned back about (0.5, 0.5) by the angle whose
/// cosine and sine are given, clamped to the box and taken through the function.
double gradientParameterAt(const GradientFunctionRef& function, double x, double y, const KoGePoint2d& boxMin,
                           const KoGePoint2d& boxMax, float cosine, float sine);

/// Loops of the hatch as the pattern evaluation and the fill take them: the type bits and the geometry.
struct LoopView
{
    std::int32_t type = 0;
    const KoHatchPolyline* polyline = nullptr;
    const KoHatchEdgeList* edges = nullptr;
};

} // namespace kodb

/// One 2D box per loop, in loop order: the lower-left and upper-right corners.
struct KoHatchBoxArray
{
    KoGePoint2dArray minPoints;
    KoGePoint2dArray maxPoints;
    Tarn::ErrorStatus appendBox(const KoGePoint2d& min, const KoGePoint2d& max)
    {
        minPoints.append(min);
        maxPoints.append(max);
        return Tarn::eOk;
    }
    int length() const { return minPoints.length(); }
};

/// The fields of a hatch. Its pattern lives in its annotation-scale data, its lines in its view data; the origin
/// in the "TARN" extended data. The setters here store without write enabling; the public class write-enables
/// first.
class KoDbImpHatch : public KoDbImpEntity
{
public:
    explicit KoDbImpHatch(KoDbHatch* owner);
    ~KoDbImpHatch() override;

    KoDbHatch* hatch() const { return static_cast<KoDbHatch*>(publicEntity()); }

    KoDbHatch::HatchObjectType objectType = KoDbHatch::kHatchObject;
    double elevation = 0.0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    bool associative = false;
    bool solidFill = false;
    std::u16string patternName;
    double patternAngle = 0.0;
    /// The scale of a predefined or custom pattern and the spacing of a user-defined one.
    double patternScale = 1.0;
    bool patternDouble = false;
    KoDbHatch::HatchPatternType patternType = KoDbHatch::kUserDefined;
    KoDbHatch::HatchStyle style = KoDbHatch::kNormal;
    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray seedPoints;
    double pixelSize = 0.0;
    /// The density limit holds for the first evaluation after the pattern was set.
    bool densityCheck = true;
    bool lineGeneration = true;
    /// Set by a transform, reported to the host with the next close.
    bool moved = false;
    /// Set while the hatch is being attached to its boundary objects; the host hears nothing meanwhile.
    bool boundaryReactorsUnderConstruction = false;
    /// Boundary objects that an attach could not reach yet, the hatch having no id: they are reached at its
    /// first close in a drawing.
    bool boundaryAttachPending = false;
    /// Watches the boundary objects after the associativity was taken away; none at first.
    std::unique_ptr<HatchOopsWatcher> watcher;
    /// The anchors last handed out for the annotation scales, kept until the grips are done with.
    std::vector<std::unique_ptr<AnnotationGripAppData>> annotationAnchors;
    kodb::HatchGradient gradient;

    // The per-scale and per-view data

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    /// Takes over the manager; the one held before is the caller's to delete.
    void setContextManager(KoDbObjectContextDataManager* manager) { mContextManager = manager; }
    /// The data of the current annotation scale, made when missing; null only without the protocol.
    KoDbHatchScaleContextData* currentScaleData() const;
    KoDbHatchScaleContextData* defaultScaleData() const;
    /// The data of the current view, made when missing.
    KoDbHatchViewContextData* currentViewData() const;
    /// Calls `visit` on every scale and view data of the hatch, defaults included; the walk itself allocates nothing.
    void forEachData(const std::function<void(KoDbHatchScaleContextData&)>& visit) const;
    /// The pattern of the current annotation scale.
    KoHatchPattern currentPattern() const;
    /// Gives every data the pattern and its base angle, scaled about the origin by its own pattern scale.
    /// eOutOfMemory, every data keeping the pattern it had, when there is no room for it.
    Tarn::ErrorStatus storePattern(const KoHatchPattern& pattern, double baseAngle);

    // Annotation (hatch_annotative.cpp)

    /// After the annotative flag changed: the hatch's entry in the list of hatches to update follows; becoming
    /// annotative adds the current scale and scales every other data's pattern by the ratio of the scales; becoming
    /// not annotative removes every scale and view, or, with annotative boundaries, gives every data the current
    /// scale's pattern. eOk.
    Tarn::ErrorStatus annotativeChanged(bool annotative);
    /// An annotative hatch makes its lines anew; another takes the scale as a context (an external reference's copy
    /// of it in a hatch of a reference). The status of making that copy.
    Tarn::ErrorStatus annoScaleChanged(const KoDbAnnotationScale& scale);
    /// Takes over the scales of the listed hatch scale data with their patterns and pattern scales; the others take
    /// the last one's pattern, sized by the ratio of the scales. The lines are made anew.
    void inheritContexts(const KoArray<KoDbObjectContextData*>& list);
    /// Lists the hatch with its drawing's objects to update while it has annotative boundaries, and takes it off
    /// otherwise.
    void updateAnnoUpdateEntry() const;
    /// A new data of the collection for the context, from the default scale data when given: a view data with its
    /// pattern turned for the view; a scale data sized for its scale when the hatch is annotative. Null for
    /// another collection. The data takes the hatch's loops.
    KoDbObjectContextData* createContextData(const KoDbHatchScaleContextData* defaultData,
                                             const KoString& collectionName, const KoDbObjectContext* context) const;

    // The view data against the drawing's views (hatch_annotative.cpp)

    /// For a hatch that is annotative or has annotative boundaries: one view data for each annotation-scale view of
    /// the drawing and for each scale of the hatch that no view shows; repeats and data of views that are gone go.
    /// An annotation scale that a view shows is added to a hatch that is not annotative but has annotative
    /// boundaries. eInvalidInput without the protocols or a drawing; eOk.
    Tarn::ErrorStatus syncViewContexts();
    /// After syncViewContexts, every view data but the current one traces its loops again from the boundary objects
    /// and makes its lines anew. The last failure, else eOk.
    Tarn::ErrorStatus updateAnnotativeBoundaries();
    /// For a layout exported at the scale: each annotative loop takes the geometry of the data of that scale (the
    /// defaults when none has it); the loops whose objects lack that scale are dropped unless all do; a hatch left
    /// without annotative loops that is not annotative loses its scales and views. Whether an annotative loop was
    /// found.
    bool updateBoundariesForExportLayout(double scale);
    /// Each view data whose viewport now looks otherwise: a hatch without annotative boundaries gives it the
    /// pattern of its scale turned for the view and is queued for regeneration; one with them, in an external
    /// reference, rebuilds that view's data, and otherwise has the references of its block queued.
    void viewChanged();
    /// Rebuilds the data of a view for a hatch of an external reference: a clone of the hatch and its boundary
    /// objects in the host drawing traces the loops as the view sees them there, and the hatch takes the clone's
    /// data of the view and of its scale. eOk, doing nothing, for a hatch without id or outside a loaded reference;
    /// eInvalidInput without the protocol; else the status of the last step.
    Tarn::ErrorStatus updateXrefViewContext(const KoDbObjectContext& context);

    // Pattern lines (hatch_evaluation.cpp)

    /// Every view's lines are out of date; the flag is kept with them.
    void evaluateHatch1(bool flag) const;
    /// Computes the lines of the view data: eOk, or the evaluation's failure with no lines.
    Tarn::ErrorStatus evaluateInto(KoDbHatchViewContextData& view, std::vector<KoGePoint2d>& starts,
                                   std::vector<KoGePoint2d>& ends);
    /// Whether the view shows every annotative object, so that loops of objects without its scale are drawn too.
    bool annoAllVisibleIn(const KoDbHatchViewContextData& view) const;
    /// The number of lines a pattern would give over the extents (INT32_MAX at most).
    std::int32_t estimateNumHatchLines() const;

    // Loops (hatch_loops.cpp)

    /// The loop that holds loop i's geometry (and `type` its type): the loop itself, or for a loop of an
    /// annotative boundary object the data of the current scale or view that keeps it. Null outside the loops.
    const KoHatchBoundaryLoop* getRawLoopDataAt(int index, std::int32_t& type) const;
    /// The loop as the files keep it: for a loop of an annotative boundary object the type and geometry of the
    /// current data (the loop's own when the data keep no geometry), the type's polyline bit matching the geometry
    /// written. The index must be valid.
    const KoHatchBoundaryLoop& filedLoopAt(int index, std::int32_t& type) const;
    /// The loops to hatch or fill for the hatch style.
    std::vector<kodb::LoopView> loopsForStyle() const;
    /// Inserts the loop, marks it duplicate when it repeats an earlier one, keeps the scale data's loops in
    /// step. eInvalidIndex outside 0 to the number of loops.
    Tarn::ErrorStatus insertLoop(int index, KoHatchBoundaryLoop loop);
    /// Removes the loop from the hatch and from every data; needs no memory, so that it can take an insertion back
    /// when memory has run out. eInvalidIndex outside the loops.
    Tarn::ErrorStatus removeLoop(int index);
    /// The 2D box of one loop; false without geometry.
    static bool loopBox(const KoHatchBoundaryLoop& loop, KoGePoint2d& min, KoGePoint2d& max);
    /// The extents of all loops; false without loops.
    bool extents2d(KoGePoint2d& min, KoGePoint2d& max) const;
    /// The same for a query that answers a status: eInvalidInput without loops, eOutOfMemory when the curves a loop
    /// is measured by find no memory.
    Tarn::ErrorStatus measuredExtents2d(KoGePoint2d& min, KoGePoint2d& max) const;
    /// Sets kNotClosed on loops not traced from a point whose geometry does not close.
    void checkLoopsGeometry();
    /// A polyline loop marked closed, or edges each of which ends where the next (the first after the last) starts.
    static bool isClosedLoop(const KoHatchBoundaryLoop& loop);
    /// Appends the closed loops that the boundary objects give: those that close by themselves each their own, the
    /// others together. Each takes `loopType` (with kTextbox for a box, kDerived on an associative hatch, without
    /// kExternal when asked); an associative hatch sets the seed point of its last traced loop to `seed` and gives
    /// the loop the ids of loop `inheritFrom` (unless `resetReactors`, which detaches the hatch from them instead,
    /// or `clearExternal`), then `further`, each once. Open loops are left out; eOk.
    Tarn::ErrorStatus appendLoop2(std::int32_t loopType, const KoArray<KoDbObjectId>& ids,
                                  const KoArray<KoDbObjectId>& further, int inheritFrom, const KoGePoint2d& seed,
                                  bool resetReactors, bool clearExternal);
    /// Maps every loop and seed point through the 2D matrix (bulges turn with a mirror).
    void transformLoops(const KoGeMatrix2d& transform, bool mirror);
    /// Carries the hatch through a map that need not keep shapes, such as a non-uniform scale: circular arcs become
    /// elliptical arcs and polyline loops edge loops (also those the scale data keep), and each scale's pattern is
    /// mapped; a map that keeps shapes in the plane also turns and grows the pattern angle and scale. The lines are
    /// made anew; the status of taking the map into the plane.
    Tarn::ErrorStatus reshapeBy(const KoGeMatrix3d& transform);
    /// Maps the pattern of the data (the current scale's, made when missing, for none); eOk.
    Tarn::ErrorStatus transformContextPattern(const KoGeMatrix2d& transform, KoDbHatchScaleContextData* data);

    // Loops by nesting (hatch_loop_classes.cpp): each wants one box per loop, else eInvalidInput.

    /// The islands directly inside each external loop, and the loops inside those that lie outside them.
    Tarn::ErrorStatus findOutermostLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const;
    /// The topmost loops, and the loops directly inside them that lie inside none of them.
    Tarn::ErrorStatus findExternalLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const;
    /// The text boxes that lie inside an even number (not 0) of loops of their external loop's group.
    Tarn::ErrorStatus findTextIslandLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const;
    /// The boundary ids of the loops whose type shares a bit with the mask, last loop and id first.
    Tarn::ErrorStatus findLoopTypeBoundaryIds(KoArray<KoDbObjectId>& ids, std::int32_t typeMask) const;
    bool hasAnnotativeBoundaries() const;
    bool annoNonAssociative() const;
    /// Whether some loop's boundary objects now earn another annotative bit than the loop has.
    bool annoBoundariesHaveChanged() const;
    /// Gives each loop the bits of its nesting (external, outermost, text island) from the three finds.
    void classifyLoops();
    /// The boxes of the loops in order (an empty box for a loop without geometry).
    KoHatchBoxArray loopBoxes() const;
    /// The first vertex of a polyline loop, the start of an edge loop's first edge.
    KoGePoint2d firstPointOf(int index) const;

    /// Removes the loop and, for an associative hatch, the seed point of a loop traced from one.
    Tarn::ErrorStatus removeLoopAt2(int index);
    /// The loop's boundary objects become the ids given; an associative hatch moves to them. eInvalidIndex outside the
    /// loops.
    Tarn::ErrorStatus setAssocObjIdsAt(int index, const KoArray<KoDbObjectId>& ids);
    /// Detaches the hatch from its boundary objects; with `modify` also forgets their ids and clears the associative
    /// flag. eOk.
    Tarn::ErrorStatus removeAssociativity(bool modify);
    /// Adds the hatch to (or removes it from) the persistent reactors of each object that opens.
    void resetLoopReactors(const KoArray<KoDbObjectId>& ids, bool add) const;
    void setBoundaryReactorsUnderConstruction(bool underConstruction)
    {
        boundaryReactorsUnderConstruction = underConstruction;
    }
    Tarn::ErrorStatus addOopsWatcher();
    Tarn::ErrorStatus removeOopsWatcher();
    Tarn::ErrorStatus restoreAssocFromOopsWatcher();
    /// A watcher read back from an undo record, one list per loop; none for no list.
    Tarn::ErrorStatus readOopsWatcher(std::vector<KoArray<KoDbObjectId>> lists);
    /// Makes the hatch a reactor of the boundary objects of all its loops when an attach waited for its id.
    void attachPendingBoundary();
    const KoGePoint2dArray& hatchSeedPoints() const { return seedPoints; }

    // The host (hatch_host_notices.cpp)

    /// Tells the host's internal services that the hatch (`changed` null or the hatch; a pending move goes with it
    /// and is cleared) or one of its boundary objects changed, or that an undo replays it. Only for a hatch of the
    /// working drawing.
    void notifyHost(const KoDbObject* changed);
    /// The notices of the link to the boundary objects, for a hatch whose drawing is a host document's.
    enum LinkNotice : std::int32_t { kIdsTraded = 2, kLinkChanged = 3 };
    /// Tells the host's internal services that the link changed, or that the hatch traded its id with `other`.
    void sendLinkNotice(LinkNotice notice, KoDbObjectId other) const;
    /// Says on the command line that the hatch let go of its boundary, when the host asks for that, the hatch
    /// belongs to the host's working drawing and lies in model or paper space.
    void tellOfLostAssociativity() const;
    /// Whether some loop is oriented to paper, so that the lines follow the view.
    bool followsView() const;
    /// Lists the hatch with its drawing's reactor of view-dependent hatches while it follows the view and is not
    /// erased, and takes it off otherwise.
    void registerForViewChanges();

    // Re-tracing (hatch_retrace.cpp)

    /// Rebuilds every loop from its boundary objects less the excluded ones, in loop order: a loop traced from a
    /// seed point is traced again from its seed (the first seed when there are fewer seeds than such loops), another
    /// is made again from its objects; a loop that repeats one made before is left out. `seeds` receives the seed
    /// points less those whose loops are gone, `tracedIds` the objects of the loops traced again (last first) and
    /// `deadEnds` the objects at which the traces turned back (see traceDerivedLoop). The provider (the library's own
    /// when null) is asked before each trace; its break, or a failed trace of an external loop, ends everything with
    /// no loops. eInvalidInput for an annotative hatch that is not associative, one outside the working drawing, or
    /// when no loop was rebuilt; eOutOfMemory, with no loops, when a list of ids or seeds found no room.
    Tarn::ErrorStatus traceHatchBoundary(std::vector<KoHatchBoundaryLoop>& loops, const KoArray<KoDbObjectId>& excluded,
                                         KoGePoint2dArray& seeds, KoArray<KoDbObjectId>& tracedIds,
                                         KoArray<KoDbObjectId>& deadEnds,
                                         std::unique_ptr<KoDbGetset> provider = nullptr) const;
    /// The loops traced from one seed, the one around the seed first, each naming the objects given. The provider
    /// gets the set of those objects, which it may change, and a second set: each object it puts there adds its own
    /// loops after the traced ones. `deadEnds` receives the objects at which the trace turned back because they lead
    /// nowhere from inside the region (without a region, every such object). eUserBreak when the provider or the host
    /// breaks off, eInvalidInput when no loop came out.
    Tarn::ErrorStatus traceDerivedLoop(const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed, KoDbGetset& provider,
                                       KoArray<KoDbObjectId>& deadEnds, std::vector<KoHatchBoundaryLoop>& found) const;
    /// Replaces the loops by the given ones, gives them the bits of their nesting and the check of their ends, and
    /// makes the lines of the current view: the status of that evaluation. An empty list ends the associativity and
    /// gives eInvalidInput.
    Tarn::ErrorStatus updateHatchBoundary(std::vector<KoHatchBoundaryLoop> loops);

    // Which data belong together (hatch_scale_lookups.cpp). Each walks the data as they stand, locking no scale; a
    // collection without data of its own yields its default data.

    /// Every per-scale data: those of the annotation scales, then those of the views. The count of the former.
    int everyScaleData(std::vector<KoDbHatchScaleContextData*>& list) const;
    /// The view data whose context the data matches; a view data without context only for a data without one.
    KoDbHatchViewContextData* viewDataOfScale(const KoDbObjectContextData& data) const;
    /// The first annotation-scale data that matches the context of the view data; one without context only when the
    /// view data has no scale (no context, or one of identifier 0). Null when there is none.
    KoDbHatchScaleContextData* scaleDataOfView(const KoDbObjectContextData& view) const;

    // Plane

    KoGeMatrix3d planeToWorld() const;
    KoGePoint3d toWorld(const KoGePoint2d& point) const;
    KoGePoint2d toPlane(const KoGePoint3d& point) const;

    // The pattern by name (hatch_pattern.cpp)

    Tarn::ErrorStatus setPattern(KoDbHatch::HatchPatternType type, const char16_t* name);
    /// Gives every scale the table's lines; eInvalidInput for no table.
    Tarn::ErrorStatus setHatchPattern(const pd_pat* table, double angle);
    /// "SOLID", with ",_O" for the outer and ",_I" for the ignore style.
    void setSolidPatternName();
    KoGePoint2d originPoint() const;
    Tarn::ErrorStatus setOriginPoint(const KoGePoint2d& origin);

    // Gradient (hatch_gradient.cpp)

    /// The function of the gradient's name, shifted when the shift is not 0.
    kodb::GradientFunctionRef gradientFunction() const;
    /// The colours a gradient runs between: its first two stops, or blue and white without two.
    void interpolationColors(KoCmColor& start, KoCmColor& end) const;
    /// Each channel start + (end - start) t, truncated toward zero.
    static KoCmColor colorAtParameter(double t, const KoCmColor& start, const KoCmColor& end);
    /// The colour of the gradient at a point of the plane, over the given box of the fill.
    KoCmColor gradientColorAt(const KoGePoint2d& point, const KoGePoint2d& boxMin, const KoGePoint2d& boxMax) const;

    // Drawing (hatch_drawing.cpp)

    /// Draws the lines or the fill; `worldDraw` when no viewport is current. A fill follows its curves within the
    /// deviation (a thousandth of the loops' size when it is 0).
    bool draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool forExplode, bool worldDraw,
              double deviation = 0.0) const;
    bool drawFill(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool worldDraw, double deviation) const;
    /// Fills the loops as one shell; false when they make no face.
    bool fillLoops(const std::vector<kodb::LoopView>& loops, KoGiGeometry& geometry, KoGiSubEntityTraits& traits,
                   bool worldDraw, double deviation) const;
    /// The deviation the draw asks for curves at the centre of a fill; 0 for a pattern hatch or one without loops.
    double drawDeviation(const KoGiCommonDraw& draw) const;

    // Filing (hatch_filing.cpp, hatch_exchange.cpp)

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// A gradient kept in round-trip data by a save for an older format comes back.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;
    void takeBackGradient(std::int32_t version);
    /// Reads the round-trip list "R14_HATCH_DATA" into the hatch, boundary handles looked up in the drawing:
    /// eInvalidInput for a list whose head is not the marker or whose items are missing, of other codes or of counts
    /// it cannot hold, or that names an edge of no known kind; eIllegalReplacement when it names another hatch or a
    /// boundary object the drawing lacks. The hatch changes only when the whole list was read.
    Tarn::ErrorStatus decomposeKDSList(const resbuf* chain, KoDbDatabase* drawing, const KoDbHandle& handle);

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
};

namespace kodb {

/// The curves of a loop as a flat list for the line iterator: edges as they are, polyline segments as segments
/// or their bulge arcs. The curves are new and the caller's.
void appendLoopCurves(const LoopView& loop, std::vector<std::unique_ptr<KoGeCurve2d>>& curves);
/// The box of a loop, at Z 0: a polyline's exact one with its bulges (its vertices when that cannot be had); for
/// edges, the ends of line segments, five points a quarter of the angle apart on each arc (a closed one from 0 to
/// a full turn) and the control points of splines. The empty box for a loop without points.
KoDbExtents getLoopExtents(const LoopView& loop);
/// Sets kDoesNotSupportScale on an annotative loop with boundary objects when one of them is annotative and lacks
/// the data's scale, and clears it otherwise. eInvalidInput (the loop unchanged) without data.
Tarn::ErrorStatus updateLoopScaleSupport(KoHatchBoundaryLoop& loop, const KoDbHatchScaleContextData* data);
/// Gives the loop the bits its boundary objects earn: kIsAnnotative for an annotative one (with kIsAnnotativeBlock
/// for a block reference and kOrientToPaper when it is oriented to paper), kForceAnnoAllVisible for one that must
/// be seen at every scale. Objects that do not open earn nothing.
void refreshAnnotativeFlags(KoHatchBoundaryLoop& loop);
/// Maps the loop's vertices or edges; a mirroring map turns the bulges round.
void transformLoopGeometry(KoHatchBoundaryLoop& loop, const KoGeMatrix2d& transform, bool mirror);
/// Whether a point lies inside the loop: -1 inside, 1 outside, 0 on the boundary.
int pointInLoop(const KoGePoint2d& point, const LoopView& loop);
/// Inserts a closed polyline loop at the index, marked kPolyline by the caller when it wants; eInvalidIndex outside
/// the loops. No vertices make an empty loop, as a loop whose boundary objects give its geometry later.
Tarn::ErrorStatus insertPolylineLoop(KoDbHatch& hatch, int index, std::int32_t loopType,
                                     const KoGePoint2dArray& vertices, const KoGeDoubleArray& bulges);

} // namespace kodb

class KoDbGlobals;
class KoDbObjectContext;
class KoDbObjectContextCollection;

/// Binds the hatch's two annotation collections to the contexts of the data being evaluated for as long as it
/// lives, so that the evaluation reads the pattern and the loops of that view and its scale. A collection that
/// was locked already is unlocked first and locked again to its former context at the end.
class KoDbHatchEvaluationLock
{
public:
    /// The view data given, or the hatch's current one when none is (handed back); the scale follows the view.
    KoDbHatchEvaluationLock(const KoDbHatch* hatch, KoDbHatchViewContextData*& view);
    /// The two data given; nothing is locked unless both are, and the scale only after the view.
    KoDbHatchEvaluationLock(const KoDbHatch* hatch, const KoDbHatchScaleContextData* scale,
                            const KoDbHatchViewContextData* view);
    ~KoDbHatchEvaluationLock();
    KoDbHatchEvaluationLock(const KoDbHatchEvaluationLock&) = delete;
    KoDbHatchEvaluationLock& operator=(const KoDbHatchEvaluationLock&) = delete;

private:
    struct Pin
    {
        KoDbObjectContextCollection* collection = nullptr;
        KoDbObjectContext* former = nullptr;
        bool pinned = false;
    };
    bool pin(Pin& pin, const char16_t* collection, const KoDbObjectContextData* data);
    static void release(Pin& pin);

    const KoDbHatch* mHatch;
    Pin mView;
    Pin mScale;
};

/// Raises the blocking flag of a document's globals while it lives and gives back the value it found, so that
/// guards nest.
class PlantBlocker
{
public:
    explicit PlantBlocker(KoDbGlobals* globals);
    /// The globals of the drawing's document.
    explicit PlantBlocker(const KoDbDatabase* database);
    ~PlantBlocker();
    PlantBlocker(const PlantBlocker&) = delete;
    PlantBlocker& operator=(const PlantBlocker&) = delete;

private:
    KoDbGlobals* mGlobals;
    std::uint8_t mSaved = 0;
};
