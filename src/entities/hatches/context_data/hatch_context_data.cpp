// The per-scale and per-view data of hatches and the object-context protocol that keeps them.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_loop_filing.h"
#include "objects/scales/held_context_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Keeps what a hatch needs for one annotation scale or one view of it: boundary loops, pattern,
// pattern scale and angle direction, and for a view also the evaluated hatch lines. A view's data
// extends a scale's data, so its filing, copying and context matching run the scale part first and
// then add the viewport part. The lines are a cache: the line queries go through refresh, which
// evaluates the hatch again when the data is marked pending or the hatch's current scale data has
// changed. They rest as differences in one block and are unpacked into two point arrays while
// being edited. The protocol class at the end finds, creates and removes these data in their
// collections, building a view's data from the scale data on first request.
KORX_CONS_DEFINE_MEMBERS(KoDbHatchScaleContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_HATCHSCALECONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbHatchViewContextData, KoDbHatchScaleContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_HATCHVIEWCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextHatchPE, KoDbObjectContextPE)

namespace {

// Scale data belong to the first collection and view data to the second. The protocol methods
// choose their path by comparing a context's collection name with these strings.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

// Several names share a number: 90 is both the loop count and a loop's type, 290 both a loop's
// geometry flag and the evaluation flag, 10 both directions. A group's place in the record tells
// which one is meant, so the writing order has to stay in step with the readers.
enum GroupCode : std::int16_t {
    kGroupAngleReference = 10,
    kGroupViewDirection = 10,
    kGroupPatternScale = 40,
    kGroupTwist = 51,
    kGroupLoopCount = 90,
    kGroupLoopType = 90,
    kGroupNoGeometry = 290,
    kGroupPassedOver = 291,
    kGroupEvaluationFlag = 290,
    kGroupViewport = 330,
};
// The group that a refused exchange record names as the one it expected.
constexpr std::int16_t kGroupExpectedInstead = kGroupPatternScale;

// Used both for the view direction and for the twist. A twist that moves by 0.00005 counts as the
// same view, one that moves by 0.0002 as a changed one.
constexpr double kViewTolerance = 0.0001;

} // namespace

// The compressed lines

void KoCompressedHatch::encode(const std::vector<KoGePoint2d>& starts, const std::vector<KoGePoint2d>& ends)
{
    // Lines beyond the shorter array have no partner point and are left out.
    const std::size_t n = std::min(starts.size(), ends.size());
    // A line takes four doubles: the step of its start from the previous start, then the step of
    // its end from the previous end. Starts (1,1) and (3,4) are kept as (1,1) and (2,3), the first
    // being measured from a default point.
    mBlock.assign(4 * n, 0.0);
    KoGePoint2d s0, e0;
    for (std::size_t i = 0; i < n; ++i) {
        double* record = &mBlock[4 * i];
        record[0] = starts[i].x - s0.x;
        record[1] = starts[i].y - s0.y;
        record[2] = ends[i].x - e0.x;
        record[3] = ends[i].y - e0.y;
        s0 = starts[i];
        e0 = ends[i];
    }
}

// Adds the steps up again from the same default point that encode measured from. Both output
// arrays are resized to the line count, so what they held before is replaced.
void KoCompressedHatch::decode(std::vector<KoGePoint2d>& starts, std::vector<KoGePoint2d>& ends) const
{
    const int n = numLines();
    starts.resize(n);
    ends.resize(n);
    KoGePoint2d s, e;
    for (int i = 0; i < n; ++i) {
        const double* record = &mBlock[4 * i];
        s.set(s.x + record[0], s.y + record[1]);
        e.set(e.x + record[2], e.y + record[3]);
        starts[i] = s;
        ends[i] = e;
    }
}

// A record holds differences, so reaching one line means summing the records up to it, and the
// cost grows with the index. To walk the whole hatch, decode once instead. The outputs stay
// untouched when the index is out of range.
bool KoCompressedHatch::lineAt(int index, KoGePoint2d& start, KoGePoint2d& end) const
{
    if (index < 0 || index >= numLines())
        return false;
    KoGePoint2d s, e;
    for (int i = 0; i <= index; ++i) {
        const double* record = &mBlock[4 * i];
        s.set(s.x + record[0], s.y + record[1]);
        e.set(e.x + record[2], e.y + record[3]);
    }
    start = s;
    end = e;
    return true;
}

// Which data keep a loop's geometry: annotative loops per scale, paper-oriented ones per view.

bool KoDbImpHatchScaleContextData::keepsGeometry(std::int32_t type) const
{
    // A loop without the annotative flag keeps its geometry neither here nor in the view data;
    // both then hold just its type. An annotative loop goes to the view data if it is also
    // oriented to paper, otherwise here.
    return (type & KoDbHatch::kIsAnnotative) != 0 && (type & KoDbHatch::kOrientToPaper) == 0;
}

bool KoDbImpHatchViewContextData::keepsGeometry(std::int32_t type) const
{
    return (type & KoDbHatch::kIsAnnotative) != 0 && (type & KoDbHatch::kOrientToPaper) != 0;
}

// Brings the cached lines up to date and does nothing when they already are. Without a hatch it
// returns at once, so the queries then answer from the lines held at that moment.
void KoDbImpHatchViewContextData::refresh(const KoDbHatch* hatch)
{
    if (!hatch || !hatch->imp())
        return;
    auto* view = KoDbHatchViewContextData::cast(publicObject());
    // The lines are those of this view and its scale, whatever view is current.
    KoDbHatchViewContextData* evaluated = view;
    const KoDbHatchEvaluationLock lock(hatch, evaluated);
    // Scale data are compared by address with those of the last evaluation. A hatch that has moved
    // to other scale data is therefore evaluated again even if nobody marked this data pending.
    const KoDbHatchScaleContextData* scale = hatch->hatchImp()->currentScaleData();
    if (scale != madeFrom)
        pending = true;
    if (!pending)
        return;
    madeFrom = scale;
    std::vector<KoGePoint2d> starts;
    std::vector<KoGePoint2d> ends;
    lastStatus = hatch->hatchImp()->evaluateInto(*view, starts, ends);
    // The evaluated lines replace the encoded block, and the unpacked arrays are dropped with it.
    // Had they stayed open, numLines and lineAt would go on answering from the old lines. Edits
    // made to the open arrays end here too.
    lines.encode(starts, ends);
    opened = false;
    openStarts.clear();
    openEnds.clear();
    // Lines that memory ran short for are not the hatch's answer: the next ask evaluates them again.
    pending = lastStatus == Tarn::eOutOfMemory;
}

// Unpacks the lines for editing. From then on the arrays are the ones read and changed, while the
// encoded block keeps its former content until compressHatch or another encode. The flag is set
// last, so a decode that throws leaves the data closed.
void KoDbImpHatchViewContextData::open()
{
    if (opened)
        return;
    lines.decode(openStarts, openEnds);
    opened = true;
}

int KoDbImpHatchViewContextData::numLines() const
{
    return opened ? static_cast<int>(openStarts.size()) : lines.numLines();
}

bool KoDbImpHatchViewContextData::lineAt(int index, KoGePoint2d& start, KoGePoint2d& end) const
{
    if (!opened)
        return lines.lineAt(index, start, end);
    // The two arrays are bounded by the shorter one, so an index is accepted just where both a
    // start and an end exist.
    if (index < 0 || index >= static_cast<int>(std::min(openStarts.size(), openEnds.size())))
        return false;
    start = openStarts[static_cast<std::size_t>(index)];
    end = openEnds[static_cast<std::size_t>(index)];
    return true;
}

// Hands out copies from whichever form is current. Open arrays are cut to their common length, so
// both outputs have equal size.
void KoDbImpHatchViewContextData::allLines(std::vector<KoGePoint2d>& starts, std::vector<KoGePoint2d>& ends) const
{
    if (!opened) {
        lines.decode(starts, ends);
        return;
    }
    const std::size_t n = std::min(openStarts.size(), openEnds.size());
    starts.assign(openStarts.begin(), openStarts.begin() + static_cast<std::ptrdiff_t>(n));
    ends.assign(openEnds.begin(), openEnds.begin() + static_cast<std::ptrdiff_t>(n));
}

// The scale data

KoDbHatchScaleContextData::KoDbHatchScaleContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpHatchScaleContextData(this))
{}

// Lets the view class pass its own, derived implementation object down to the base, so that one
// object carries both the scale and the view part.
KoDbHatchScaleContextData::KoDbHatchScaleContextData(KoDbImpHatchScaleContextData* imp)
    : KoDbAnnotScaleObjectContextData(imp)
{}

KoDbHatchScaleContextData::~KoDbHatchScaleContextData() = default;

// The cast holds because both constructors of this class hand the base a scale implementation or
// one derived from it. A new subclass has to keep to that.
KoDbImpHatchScaleContextData* KoDbHatchScaleContextData::scaleImp() const
{
    return static_cast<KoDbImpHatchScaleContextData*>(imp());
}

int KoDbHatchScaleContextData::numLoops() const
{
    return static_cast<int>(scaleImp()->loops.size());
}

std::int32_t KoDbHatchScaleContextData::loopTypeAt(int index) const
{
    // An index out of range gives 0, which is also the value of a type with no flag set. Check
    // against numLoops where the difference matters.
    if (index < 0 || index >= numLoops())
        return 0;
    return scaleImp()->loops[index].type();
}

Tarn::ErrorStatus KoDbHatchScaleContextData::setLoopTypeAt(int index, std::int32_t type)
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoHatchBoundaryLoop& loop = scaleImp()->loops[index];
    // Whether a boundary object lacks this scale is worked out by updateLoopScaleSupport, not
    // chosen by the caller. The bit is therefore taken out of the given type and carried over from
    // the stored loop.
    loop.setType((type & ~KoDbHatch::kDoesNotSupportScale) | (loop.type() & KoDbHatch::kDoesNotSupportScale));
    return setModified(true);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::getLoopAt(int index, KoHatchBoundaryLoop& loop) const
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    // The copy has the type, and the geometry if this kind of data keeps it. Loops that came in
    // through keptLoop have no boundary ids; those are found in the hatch's own loops.
    loop = scaleImp()->loops[index];
    return Tarn::eOk;
}

namespace {

// What a data keeps of a loop given to it: the type always, with whether an annotative boundary object lacks the
// data's scale; the geometry where its kind keeps it; never the ids.
KoHatchBoundaryLoop keptLoop(const KoDbHatchScaleContextData& owner, const KoDbImpHatchScaleContextData& data,
                             const KoHatchBoundaryLoop& loop)
{
    // The order matters: the scale check reads the boundary ids, so it has to run before they are
    // emptied below.
    KoHatchBoundaryLoop kept(loop);
    (void)kodb::updateLoopScaleSupport(kept, &owner);
    if (!data.keepsGeometry(kept.type())) {
        // The type is saved across the release and written back, so the kept loop has its full
        // flags whatever releasing the geometry does to them.
        const std::int32_t type = kept.type();
        kept.releaseGeometry();
        kept.setType(type);
    }
    kept.ids.setLogicalLength(0);
    return kept;
}

} // namespace

namespace kodb {

// Sets or clears the flag that says an annotative boundary object of the loop does not have the
// data's scale. The loop has to come with its boundary ids; with none the flag is cleared.
Tarn::ErrorStatus updateLoopScaleSupport(KoHatchBoundaryLoop& loop, const KoDbHatchScaleContextData* data)
{
    if (!data)
        return Tarn::eInvalidInput;
    bool lacking = false;
    // The scale context is created just for annotative loops that have ids, and this pointer owns
    // it. When it is null the search below does not start and the loop counts as supported.
    const std::unique_ptr<KoDbObjectContext> scale(
        (loop.type() & KoDbHatch::kIsAnnotative) != 0 && !loop.ids.isEmpty() ? data->context() : nullptr);
    for (int i = 0; scale && !lacking && i < loop.ids.length(); ++i) {
        KoDbObjectPointer<KoDbObject> object(loop.ids[i], KoDb::kForRead);
        // A boundary object that cannot be opened tells nothing about its scales, so it is passed
        // over rather than counted as lacking.
        if (object.status() != Tarn::eOk)
            continue;
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(object.object());
        const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object.object());
        // One object that is annotative and does not have the scale is enough, and it ends the
        // search. An object that is not annotative never sets the flag.
        lacking = annotative && annotative->annotative(object.object()) && contexts &&
                  !contexts->hasContext(object.object(), *scale);
    }
    loop.setType(lacking ? loop.type() | KoDbHatch::kDoesNotSupportScale
                         : loop.type() & ~KoDbHatch::kDoesNotSupportScale);
    return Tarn::eOk;
}

} // namespace kodb

// The result points into the stored loop: its polyline if it has one, otherwise its edges. It
// stays the property of this data and must not be used after the loops are changed.
const void* KoDbHatchScaleContextData::loopPtrAt(int index) const
{
    if (index < 0 || index >= numLoops())
        return nullptr;
    const KoHatchBoundaryLoop& loop = scaleImp()->loops[static_cast<std::size_t>(index)];
    if (loop.polyline())
        return loop.polyline();
    return loop.edges();
}

// Works out the scale support flag of the stored loops again, for instance after a boundary object
// gained or lost a scale.
Tarn::ErrorStatus KoDbHatchScaleContextData::setSupportsContext(const KoDbHatch* hatch)
{
    if (!hatch || !hatch->imp())
        return Tarn::eInvalidInput;
    const std::vector<KoHatchBoundaryLoop>& own = hatch->hatchImp()->loops;
    // The stored loops have no ids, so they are paired by index with the hatch's own loops, up to
    // the shorter of the two lists. A probe with the stored type and the hatch's ids is checked in
    // place of the stored loop.
    for (int i = 0; i < numLoops() && i < static_cast<int>(own.size()); ++i) {
        KoHatchBoundaryLoop probe;
        probe.setType(loopTypeAt(i));
        probe.ids = own[static_cast<std::size_t>(i)].ids;
        (void)kodb::updateLoopScaleSupport(probe, this);
        // Write access is asserted and the change recorded just when the flag really differs, so
        // data that is already right can be open for read.
        if (probe.type() != loopTypeAt(i)) {
            assertWriteEnabled();
            scaleImp()->loops[static_cast<std::size_t>(i)].setType(probe.type());
            (void)setModified(true);
        }
    }
    return Tarn::eOk;
}

// Replaces the loops with newly traced ones. There has to be exactly one for each loop of the
// hatch, in the same order, since the flags are matched by index.
Tarn::ErrorStatus KoDbHatchScaleContextData::updateHatchBoundary(const KoDbHatch* hatch,
                                                                 const std::vector<KoHatchBoundaryLoop>& loops)
{
    if (!hatch || !hatch->imp() || hatch->hatchImp()->loops.size() != loops.size())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const std::vector<KoHatchBoundaryLoop>& own = hatch->hatchImp()->loops;
    std::vector<KoHatchBoundaryLoop> kept;
    kept.reserve(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        KoHatchBoundaryLoop copy(loops[i]);
        // The hatch's own loop gives the flags except one: whether the loop is a polyline depends
        // on the new geometry and comes from the new loop. An own loop flagged as polyline that is
        // now traced as edges loses that flag and keeps the rest.
        copy.setType((own[i].type() & ~KoDbHatch::kPolyline) | (loops[i].type() & KoDbHatch::kPolyline));
        kodb::refreshAnnotativeFlags(copy);
        kept.push_back(keptLoop(*this, *scaleImp(), copy));
    }
    // The new list is built complete before it replaces the old one, so an exception on the way
    // leaves the former loops in place.
    scaleImp()->loops = std::move(kept);
    return setModified(true);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::appendLoop(const KoHatchBoundaryLoop& loop)
{
    return insertLoopAt(numLoops(), loop);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::insertLoopAt(int index, const KoHatchBoundaryLoop& loop)
{
    // An index equal to the loop count is valid here and appends, which is how appendLoop uses it.
    // The other index methods stop one below.
    if (index < 0 || index > numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    scaleImp()->loops.insert(scaleImp()->loops.begin() + index, keptLoop(*this, *scaleImp(), loop));
    return setModified(true);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::setLoopAt(int index, const KoHatchBoundaryLoop& loop)
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    // Like insertion, replacement goes through keptLoop, so ids are dropped and geometry stays
    // just where this kind of data keeps it.
    scaleImp()->loops[index] = keptLoop(*this, *scaleImp(), loop);
    return setModified(true);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::removeLoopAt(int index)
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    scaleImp()->loops.erase(scaleImp()->loops.begin() + index);
    return setModified(true);
}

// Starts over with the given number of default loops. The existing loops are discarded even when
// the count grows, so fill the new ones with setLoopAt afterwards.
Tarn::ErrorStatus KoDbHatchScaleContextData::setNumLoops(int count)
{
    if (count < 0)
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    scaleImp()->loops.clear();
    scaleImp()->loops.resize(count);
    return setModified(true);
}

double KoDbHatchScaleContextData::patternScale() const
{
    return scaleImp()->patternScale;
}

Tarn::ErrorStatus KoDbHatchScaleContextData::setPatternScale(double scale)
{
    assertWriteEnabled();
    scaleImp()->patternScale = scale;
    return setModified(true);
}

// Copies a pattern and proves the copy complete by comparing the number of lines and of dashes in
// each line. A shorter copy means that memory ran out, and it is turned into an exception so that
// nobody works on part of a pattern.
KoHatchPattern kodb::wholePattern(const KoHatchPattern& pattern)
{
    KoHatchPattern copy(pattern);
    bool whole = copy.length() == pattern.length();
    for (int i = 0; whole && i < copy.length(); ++i)
        whole = copy[i].dashes.length() == pattern[i].dashes.length();
    if (!whole)
        throw std::bad_alloc();
    return copy;
}

// Returns a checked copy and can therefore throw std::bad_alloc; setHatchPattern and copyFrom turn
// the same failure into a status.
KoHatchPattern KoDbHatchScaleContextData::hatchPattern() const
{
    return kodb::wholePattern(scaleImp()->pattern);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::setHatchPattern(const KoHatchPattern& pattern)
{
    assertWriteEnabled();
    // Copied aside first: a copy that finds no room leaves the data with the pattern it had, where an assignment
    // would have emptied it.
    KoHatchPattern copy;
    try {
        copy = kodb::wholePattern(pattern);
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    scaleImp()->pattern = std::move(copy);
    return setModified(true);
}

double KoDbHatchScaleContextData::patternBaseAngle(const KoGeVector3d& normal, double fallback) const
{
    const KoGeVector3d& reference = scaleImp()->angleReference;
    // The reference is either a direction of unit length or the zero vector, which means that no
    // angle is stored. Testing against 0.5 tells the two apart without an exact comparison.
    if (reference.length() < 0.5)
        return fallback;
    // The angle is measured about the normal from the normal's perpendicular vector, the same
    // start that setPatternBaseAngle turns from. An angle of 0.3 stored with one normal thus reads
    // back as 0.3 with that normal, up to rounding.
    return normal.perpVector().angleTo(reference, normal);
}

Tarn::ErrorStatus KoDbHatchScaleContextData::setPatternBaseAngle(double angle, const KoGeVector3d& normal)
{
    assertWriteEnabled();
    KoGeVector3d reference = normal.perpVector();
    reference.rotateBy(angle, normal);
    // The angle is kept as a direction in space rather than as a number, so that transformBy can
    // carry it along with the hatch.
    scaleImp()->angleReference = reference;
    return setModified(true);
}

// Carries the stored angle direction along. Without one there is nothing to change, and write
// access is not asked for.
Tarn::ErrorStatus KoDbHatchScaleContextData::transformBy(const KoGeMatrix3d& transform)
{
    KoGeVector3d& reference = scaleImp()->angleReference;
    if (reference.length() > 0.5) {
        assertWriteEnabled();
        reference.transformBy(transform);
        // A transform that scales would change the length, and a strong reduction would bring it
        // below the 0.5 that marks a missing reference. Normalizing keeps it at one.
        reference.normalize();
        return setModified(true);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatchScaleContextData::transformBy(int index, const KoGeMatrix2d& transform, bool mirror)
{
    assertWriteEnabled();
    kodb::transformLoopGeometry(scaleImp()->loops[static_cast<std::size_t>(index)], transform, mirror);
    return setModified(true);
}

namespace kodb {

// Applies a plane transform to the line families of a pattern. With a uniform scale by 2, a
// family's angle stays, its base and offset double, and a dash of 0.5 becomes 1.0.
void transformPattern(KoHatchPattern& pattern, const KoGeMatrix2d& transform)
{
    for (int i = 0; i < pattern.length(); ++i) {
        KoHatchPatLine& line = pattern[i];
        KoGeVector2d direction(std::cos(line.angle), std::sin(line.angle));
        direction.transformBy(transform);
        line.angle = direction.angle();
        // The base is a point and follows the translation of the transform. Direction and offset
        // are vectors and take just its linear part.
        KoGePoint2d base(line.baseX, line.baseY);
        base.transformBy(transform);
        line.baseX = base.x;
        line.baseY = base.y;
        KoGeVector2d offset(line.offsetX, line.offsetY);
        offset.transformBy(transform);
        line.offsetX = offset.x;
        line.offsetY = offset.y;
        // The direction had length one before the transform, so its length now is the stretch
        // along this family's own lines. Under an unequal scale two families can therefore get
        // different dash factors.
        const double stretch = direction.length();
        if (stretch != 1.0)
            for (int j = 0; j < line.dashes.length(); ++j)
                line.dashes[j] *= stretch;
    }
}

// The pattern is turned just for an annotative hatch that lies parallel to the view plane of a
// known viewport. A null hatch or a data without a viewport gives false.
bool turnsForPaper(const KoDbHatch* hatch, const KoDbImpHatchViewContextData& data)
{
    const KoDbAnnotativeObjectPE* annotative = hatch ? KoDbAnnotativeObjectPE::of(hatch) : nullptr;
    return annotative && annotative->annotative(const_cast<KoDbHatch*>(hatch)) && !data.viewportId.isNull() &&
           hatch->normal().isParallelTo(data.viewDirection);
}

void turnPatternForPaper(const KoDbHatch& hatch, KoDbImpHatchViewContextData& data, double angle)
{
    // Turns by the difference between the hatch's pattern angle and the wanted angle plus the
    // view's twist. With a pattern angle of 0.5, a wanted angle of 0.2 and a twist of 0.1, the
    // families turn by 0.2.
    transformPattern(data.pattern, KoGeMatrix2d::rotation(hatch.patternAngle() - (angle + data.twist)));
}

} // namespace kodb

Tarn::ErrorStatus KoDbHatchScaleContextData::transformPatternBy(const KoGeMatrix2d& transform)
{
    KoHatchPattern& pattern = scaleImp()->pattern;
    // An empty pattern is reported before write access is asserted, so a caller can tell that
    // there was nothing to turn.
    if (pattern.isEmpty())
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    kodb::transformPattern(pattern, transform);
    return setModified(true);
}

// Takes over loops, pattern, pattern scale and angle direction, then lets the base class copy its
// part and returns that status. The source has to be scale data or derived from it.
Tarn::ErrorStatus KoDbHatchScaleContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbHatchScaleContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    KoDbImpHatchScaleContextData& to = *scaleImp();
    const KoDbImpHatchScaleContextData& from = *source->scaleImp();
    // Copied aside first: a copy that finds no room leaves the data as it was, where one made in place would have
    // left it with fewer loops or line families than its source.
    std::vector<KoHatchBoundaryLoop> loops;
    KoHatchPattern pattern;
    try {
        loops = from.loops;
        pattern = kodb::wholePattern(from.pattern);
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    to.loops = std::move(loops);
    to.patternScale = from.patternScale;
    to.pattern = std::move(pattern);
    to.angleReference = from.angleReference;
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// Writes the base part, pattern, pattern scale, angle direction and loop count, then per loop its
// type, a flag and perhaps its geometry. zsfInFields reads in the same order, so a change here
// needs its match there. Single write results are dropped, as the filer's status is returned at
// the end.
Tarn::ErrorStatus KoDbHatchScaleContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpHatchScaleContextData& data = *scaleImp();
    kodb::zsfOutPattern(filer, data.pattern);
    (void)filer->writeDouble(data.patternScale);
    (void)filer->writeVector3d(data.angleReference);
    (void)filer->writeInt32(static_cast<std::int32_t>(data.loops.size()));
    // The flag is true when no geometry follows, so the reader knows whether to look for it before
    // the next loop's type.
    for (const KoHatchBoundaryLoop& loop : data.loops) {
        (void)filer->writeInt32(loop.type());
        (void)filer->writeBool(!loop.hasGeometry());
        if (loop.hasGeometry())
            kodb::zsfOutLoopGeometry(filer, loop);
    }
    return filer->filerStatus();
}

// Nothing is stored unless the whole record was read.
Tarn::ErrorStatus KoDbHatchScaleContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoHatchPattern pattern;
    if (kodb::zsfInPattern(filer, pattern) != Tarn::eOk)
        return filer->filerStatus();
    double scale = 1.0;
    KoGeVector3d reference(0.0, 0.0, 0.0);
    (void)filer->readDouble(&scale);
    // Records of class version 0 have a bool in the place of the angle direction. It has to be
    // read to keep the position, then it is dropped. The direction stays zero, so patternBaseAngle
    // gives its caller's fallback.
    if (scaleImp()->classVersion == 0) {
        bool dropped = false;
        (void)filer->readBool(&dropped);
    } else {
        (void)filer->readVector3d(&reference);
    }
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The count is checked against what the record can hold before loops are built from it.
    // Widening to 64 bits keeps the product from overflowing: 2,000,000,000 loops give
    // 4,000,000,000, more than a 32-bit signed integer holds.
    if (count < 0 || !kodb::zsfRecordHolds(filer, std::uint64_t(count) * 2)) {
        filer->setFilerStatus(Tarn::eZsfNeedsRecovery);
        return filer->filerStatus();
    }
    std::vector<KoHatchBoundaryLoop> loops;
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::int32_t type = 0;
        // Starts out as true, so geometry is read just when the record plainly says that it is
        // there.
        bool noGeometry = true;
        (void)filer->readInt32(&type);
        (void)filer->readBool(&noGeometry);
        KoHatchBoundaryLoop loop;
        loop.setType(type);
        if (!noGeometry && kodb::zsfInLoopGeometry(filer, type, loop) != Tarn::eOk)
            return filer->filerStatus();
        loops.push_back(std::move(loop));
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Reached just when the filer has reported no error. The values read so far were held in
    // locals, so the earlier returns leave this class's own fields as they were.
    KoDbImpHatchScaleContextData& data = *scaleImp();
    data.pattern = std::move(pattern);
    data.patternScale = scale;
    data.angleReference = reference;
    data.loops = std::move(loops);
    return Tarn::eOk;
}

// Text counterpart of zsfOutFields with the same order of values. The subclass marker has to match
// the name ztxInFields looks for.
Tarn::ErrorStatus KoDbHatchScaleContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpHatchScaleContextData& data = *scaleImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbHatchObjectContextData");
    kodb::ztxOutPattern(filer, data.pattern);
    (void)filer->writeDouble(kGroupPatternScale, data.patternScale);
    (void)filer->writeVector3d(kGroupAngleReference, data.angleReference);
    (void)filer->writeInt32(kGroupLoopCount, static_cast<std::int32_t>(data.loops.size()));
    for (const KoHatchBoundaryLoop& loop : data.loops) {
        (void)filer->writeInt32(kGroupLoopType, loop.type());
        (void)filer->writeBool(kGroupNoGeometry, !loop.hasGeometry());
        if (loop.hasGeometry())
            kodb::ztxOutLoopGeometry(filer, loop);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHatchScaleContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus base = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return base;
    // Without this class's marker nothing is read, the fields keep their values and the filer's
    // status is the answer.
    if (!filer->atSubclassData(u"KoDbHatchObjectContextData"))
        return filer->filerStatus();
    kodb::ZtxSequence in(filer);
    KoHatchPattern pattern;
    if (!kodb::ztxInPattern(in, pattern))
        return in.status();
    // The scale and the direction may come in either order, group 291 is passed over; the loop count ends them.
    double scale = 1.0;
    // Stays zero if the record has no angle direction, which reads later as no stored angle. It is
    // read as a point and turned into a vector when stored.
    KoGePoint3d reference(0.0, 0.0, 0.0);
    for (;;) {
        if (in.peek(kGroupPatternScale))
            scale = in.real();
        else if (in.peek(kGroupAngleReference))
            reference = in.point3d();
        else if (in.peek(kGroupPassedOver))
            continue;
        else if (in.peek(kGroupLoopCount))
            break;
        else if (!in.next(kGroupPatternScale))
            return in.status();
    }
    const std::int32_t count = in.int32();
    // A negative count refuses the record. A large one reserves nothing in advance: the list grows
    // by one loop after that loop's groups have been found, so a short record ends the reading.
    if (count < 0)
        return (void)in.refuse(), in.status();
    std::vector<KoHatchBoundaryLoop> loops;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!in.next(kGroupLoopType))
            return in.status();
        KoHatchBoundaryLoop loop;
        loop.setType(in.int32());
        if (!in.next(kGroupNoGeometry))
            return in.status();
        // Zero means that geometry follows, the reverse of what the value suggests at first sight,
        // in line with the flag written by ztxOutFields.
        if (in.int16() == 0 && !kodb::ztxInLoopGeometry(in, loop.type(), loop))
            return in.status();
        loops.push_back(std::move(loop));
    }
    KoDbImpHatchScaleContextData& data = *scaleImp();
    data.pattern = std::move(pattern);
    data.patternScale = scale;
    data.angleReference = reference.asVector();
    data.loops = std::move(loops);
    return Tarn::eOk;
}

// The view data

KoDbHatchViewContextData::KoDbHatchViewContextData() : KoDbHatchScaleContextData(new KoDbImpHatchViewContextData(this))
{}

KoDbHatchViewContextData::~KoDbHatchViewContextData() = default;

// Both parts live in one implementation object, so this is the same pointer that scaleImp returns,
// seen as the derived type.
KoDbImpHatchViewContextData* KoDbHatchViewContextData::viewImp() const
{
    return static_cast<KoDbImpHatchViewContextData*>(imp());
}

KoDbObjectId KoDbHatchViewContextData::viewportId() const
{
    return viewImp()->viewportId;
}

KoGeVector3d KoDbHatchViewContextData::viewDirection() const
{
    return viewImp()->viewDirection;
}

double KoDbHatchViewContextData::twistAngle() const
{
    return viewImp()->twist;
}

bool KoDbHatchViewContextData::evaluatePending() const
{
    return viewImp()->pending;
}

// The lines are a cache of the hatch, not a change of the data: no write check.
Tarn::ErrorStatus KoDbHatchViewContextData::setEvaluateHatch(bool pending, bool flag)
{
    // Clearing the mark keeps the present lines until something sets it again or refresh meets
    // other scale data. Setting it does not evaluate at once; the next line query does.
    viewImp()->pending = pending;
    viewImp()->evaluationFlag = flag;
    return Tarn::eOk;
}

// A query that can be costly: it may evaluate the whole hatch before counting. With a null hatch
// it counts the lines already held.
int KoDbHatchViewContextData::numHatchLines(const KoDbHatch* hatch)
{
    viewImp()->refresh(hatch);
    return viewImp()->numLines();
}

// Refreshes the lines and copies them into the caller's arrays, replacing what these held.
Tarn::ErrorStatus KoDbHatchViewContextData::getHatchLinesData(const KoDbHatch* hatch, KoGePoint2dArray& starts,
                                                              KoGePoint2dArray& ends)
{
    viewImp()->refresh(hatch);
    std::vector<KoGePoint2d> s, e;
    viewImp()->allLines(s, e);
    starts.setLogicalLength(0);
    ends.setLogicalLength(0);
    starts.setPhysicalLength(static_cast<int>(s.size()));
    ends.setPhysicalLength(static_cast<int>(e.size()));
    for (std::size_t i = 0; i < s.size(); ++i) {
        starts.append(s[i]);
        ends.append(e[i]);
    }
    // The arrays are checked after filling because an append that found no room leaves them short.
    // Both are then emptied, so a caller gets complete pairs or none.
    if (static_cast<std::size_t>(starts.length()) != s.size() || static_cast<std::size_t>(ends.length()) != e.size()) {
        starts.setLogicalLength(0);
        ends.setLogicalLength(0);
        return Tarn::eOutOfMemory;
    }
    // The status is that of the last evaluation, so the arrays can hold lines although the result
    // is not eOk.
    return viewImp()->lastStatus;
}

Tarn::ErrorStatus KoDbHatchViewContextData::getHatchLineDataAt(const KoDbHatch* hatch, int index, KoGePoint2d& start,
                                                               KoGePoint2d& end)
{
    viewImp()->refresh(hatch);
    // Lines worked out short of memory are not the hatch's: a line missing from them is not out of range.
    if (viewImp()->lastStatus == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    return viewImp()->lineAt(index, start, end) ? Tarn::eOk : Tarn::eInvalidIndex;
}

// Tells whether the last evaluation succeeded, after bringing it up to date. A hatch that
// evaluated well to no lines at all is still valid.
bool KoDbHatchViewContextData::isValidHatchLines(const KoDbHatch* hatch)
{
    viewImp()->refresh(hatch);
    return viewImp()->lastStatus == Tarn::eOk;
}

// Changes one line of the held set without refreshing first. The change lasts until the next
// evaluation replaces the lines.
Tarn::ErrorStatus KoDbHatchViewContextData::setHatchLineDataAt(int index, const KoGePoint2d& start,
                                                               const KoGePoint2d& end)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    if (data.opened) {
        if (index < 0 || index >= static_cast<int>(data.openStarts.size()))
            return Tarn::eInvalidIndex;
        data.openStarts[static_cast<std::size_t>(index)] = start;
        if (static_cast<std::size_t>(index) < data.openEnds.size())
            data.openEnds[static_cast<std::size_t>(index)] = end;
        return Tarn::eOk;
    }
    std::vector<KoGePoint2d> starts, ends;
    // An encoded line is stored relative to the one before, so changing one also changes the
    // record after it. Start values 1, 3, 6 are kept as 1, 2, 3; setting the second to 4 makes
    // them 1, 3, 2. The whole set is therefore decoded, changed and encoded again.
    data.lines.decode(starts, ends);
    if (index < 0 || index >= static_cast<int>(starts.size()))
        return Tarn::eInvalidIndex;
    starts[static_cast<std::size_t>(index)] = start;
    ends[static_cast<std::size_t>(index)] = end;
    data.lines.encode(starts, ends);
    return Tarn::eOk;
}

// Adds to the unpacked arrays, opening them if needed. The encoded block does not get the new line
// until compressHatch runs.
Tarn::ErrorStatus KoDbHatchViewContextData::appendHatchLine(const KoGePoint2d& start, const KoGePoint2d& end)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    data.open();
    // The limit is the largest number of lines held: with a limit of 3, the fourth append is
    // refused and the three lines stay.
    if (data.openStarts.size() >= static_cast<std::size_t>(data.lineLimit))
        return Tarn::eHatchTooDense;
    data.openStarts.push_back(start);
    data.openEnds.push_back(end);
    return Tarn::eOk;
}

// Prepares for a series of appendHatchLine calls. The block is cleared before opening, so closed
// data unpack to empty arrays; arrays that are already open keep their lines.
Tarn::ErrorStatus KoDbHatchViewContextData::initCompression()
{
    KoDbImpHatchViewContextData& data = *viewImp();
    data.lines.clear();
    data.open();
    return Tarn::eOk;
}

// Writes the open arrays into the encoded block but leaves them open. Call freeUncompressedHatch
// afterwards to give their memory back. With closed data there is nothing to do.
Tarn::ErrorStatus KoDbHatchViewContextData::compressHatch()
{
    KoDbImpHatchViewContextData& data = *viewImp();
    if (!data.opened)
        return Tarn::eOk;
    try {
        data.lines.encode(data.openStarts, data.openEnds);
    } catch (const std::bad_alloc&) {
        // When the block finds no room it is emptied, while the open arrays still hold the lines.
        data.lines.clear();
        return Tarn::eHatchTooDense;
    }
    return Tarn::eOk;
}

// Closes the arrays and goes back to the encoded lines.
Tarn::ErrorStatus KoDbHatchViewContextData::freeUncompressedHatch()
{
    KoDbImpHatchViewContextData& data = *viewImp();
    // The open lines are encoded here just when the block is empty. If it already has lines, those
    // stand, so edits to open arrays need a compressHatch before this call. A failed encode
    // returns with the arrays still open.
    if (data.opened && data.lines.numLines() == 0)
        if (const Tarn::ErrorStatus status = compressHatch(); status != Tarn::eOk)
            return status;
    data.opened = false;
    // Assigning empty vectors gives the memory back, where clear would keep the capacity.
    data.openStarts = {};
    data.openEnds = {};
    return Tarn::eOk;
}

// Cuts the open arrays to the length or fills them up with default points. A negative length
// counts as 0.
Tarn::ErrorStatus KoDbHatchViewContextData::setLogicalLength(int length)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    data.open();
    const auto n = static_cast<std::size_t>(std::max(length, 0));
    data.openStarts.resize(n);
    data.openEnds.resize(n);
    return Tarn::eOk;
}

// Sets the capacity of the open arrays. A length below the present number of lines also cuts them:
// 10 lines with a length of 4 leave the first 4.
Tarn::ErrorStatus KoDbHatchViewContextData::setPhysicalLength(int length)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    data.open();
    const auto n = static_cast<std::size_t>(std::max(length, 0));
    if (data.openStarts.size() > n) {
        data.openStarts.resize(n);
        data.openEnds.resize(std::min(data.openEnds.size(), n));
    }
    // Shrinking comes before reserving, since the other way round it could give the reserved room
    // back.
    data.openStarts.shrink_to_fit();
    data.openEnds.shrink_to_fit();
    data.openStarts.reserve(n);
    data.openEnds.reserve(n);
    // The encoded lines go as well at length 0, so opening the data again later does not bring
    // them back.
    if (n == 0)
        data.lines.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatchViewContextData::setGrowLength(int)
{
    // The arrays grow by doubling; only taking the lines out is left to do.
    viewImp()->open();
    return Tarn::eOk;
}

// Compares the stored view with the viewport and takes over the new direction and twist when they
// differ. A second call without a further change therefore gives false. The pending mark is not
// touched here.
bool KoDbHatchViewContextData::viewChanged(const KoDbHatch*)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    if (data.viewportId.isNull())
        return false;
    // A viewport that cannot be opened counts as unchanged, and the last known direction and twist
    // stay in use.
    KoDbObjectPointer<KoDbViewport> viewport(data.viewportId, KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return false;
    const KoGeVector3d direction = viewport->viewDirection();
    const double twist = viewport->twistAngle();
    if (direction.isEqualTo(data.viewDirection, KoGeTol(kViewTolerance, kViewTolerance)) &&
        std::fabs(twist - data.twist) <= kViewTolerance)
        return false;
    data.viewDirection = direction;
    data.twist = twist;
    return true;
}

// Turns the pattern for the paper orientation where turnsForPaper allows it; otherwise it succeeds
// without a change. The lines were made with the former pattern, so they are marked for a new
// evaluation.
Tarn::ErrorStatus KoDbHatchViewContextData::rotateHatchPattern(const KoDbHatch* hatch, double angle)
{
    KoDbImpHatchViewContextData& data = *viewImp();
    if (!kodb::turnsForPaper(hatch, data))
        return Tarn::eOk;
    assertWriteEnabled();
    kodb::turnPatternForPaper(*hatch, data, angle);
    data.pending = true;
    data.evaluationFlag = false;
    return setModified(true);
}

Tarn::ErrorStatus KoDbHatchViewContextData::setHatchLinesData(const KoGePoint2dArray& starts,
                                                              const KoGePoint2dArray& ends)
{
    // Starts and ends pair up by index, so arrays of different length are refused before anything
    // is changed.
    if (starts.length() != ends.length())
        return Tarn::eInvalidInput;
    viewImp()->lines.encode(std::vector<KoGePoint2d>(starts.begin(), starts.end()),
                            std::vector<KoGePoint2d>(ends.begin(), ends.end()));
    viewImp()->opened = false;
    viewImp()->openStarts.clear();
    viewImp()->openEnds.clear();
    // Lines given from outside count as evaluated. They stand until the data is marked pending or
    // refresh finds that the hatch uses other scale data.
    viewImp()->pending = false;
    viewImp()->lastStatus = Tarn::eOk;
    return Tarn::eOk;
}

// Marks the lines for evaluation even when the base call fails. The old pattern is then still in
// place, so this costs at most a repeated evaluation.
Tarn::ErrorStatus KoDbHatchViewContextData::setHatchPattern(const KoHatchPattern& pattern)
{
    const Tarn::ErrorStatus status = KoDbHatchScaleContextData::setHatchPattern(pattern);
    viewImp()->pending = true;
    viewImp()->evaluationFlag = false;
    return status;
}

// Builds a new context from the scale and viewport ids, which the caller has to delete. Null is
// returned just when both ids are null; one of them is enough.
KoDbObjectContext* KoDbHatchViewContextData::context() const
{
    const KoDbObjectId scale = viewImp()->scaleId;
    if (scale.isNull() && viewImp()->viewportId.isNull())
        return nullptr;
    return new KoDbAnnotationScaleView(static_cast<std::int64_t>(scale.asValue()), viewImp()->viewportId);
}

// A context that is not a scale view is left to the scale data, and the viewport part then stays
// as it is.
Tarn::ErrorStatus KoDbHatchViewContextData::setContext(const KoDbObjectContext& context)
{
    const auto* view = KoDbAnnotationScaleView::cast(&context);
    if (!view)
        return KoDbHatchScaleContextData::setContext(context);
    assertWriteEnabled();
    const auto value = static_cast<std::uint64_t>(view->uniqueIdentifier());
    // The context carries the scale's object id as an integer, as context() puts it there. Zero
    // stands for no scale and becomes the null id.
    viewImp()->scaleId = value == 0 ? KoDbObjectId::kNull : KoDbObjectId::fromCheckedValue(value);
    viewImp()->viewportId = view->viewportId();
    // The defaults are set first and stay in force when there is no viewport or it cannot be
    // opened, so no direction or twist of the former viewport is left behind.
    viewImp()->viewDirection = KoGeVector3d::kZAxis;
    viewImp()->twist = 0.0;
    if (!viewImp()->viewportId.isNull()) {
        KoDbObjectPointer<KoDbViewport> viewport(viewImp()->viewportId, KoDb::kForRead);
        if (viewport.status() == Tarn::eOk) {
            viewImp()->viewDirection = viewport->viewDirection();
            viewImp()->twist = viewport->twistAngle();
        }
    }
    return setModified(true);
}

bool KoDbHatchViewContextData::matchesContext(const KoDbObjectContext& context) const
{
    if (!KoDbHatchScaleContextData::matchesContext(context))
        return false;
    const auto* view = KoDbAnnotationScaleView::cast(&context);
    // A plain scale context has no viewport to compare, so for it the match of the scale decides.
    // A scale view also has to name the same viewport.
    return !view || view->viewportId() == viewImp()->viewportId;
}

// Reads the scale id and then the viewport id, in the order zsfOutContext writes them. The new
// context passes to the caller, also when the returned status is an error.
Tarn::ErrorStatus KoDbHatchViewContextData::zsfInContext(KoDbZsfFiler* filer, KoDbObjectContext*& context)
{
    KoDbHardPointerId scale;
    KoDbSoftPointerId viewport;
    (void)filer->readHardPointerId(&scale);
    (void)filer->readSoftPointerId(&viewport);
    context = new KoDbAnnotationScaleView(static_cast<std::int64_t>(scale.asValue()), viewport);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHatchViewContextData::zsfOutContext(KoDbZsfFiler* filer) const
{
    (void)filer->writeHardPointerId(viewImp()->scaleId);
    (void)filer->writeSoftPointerId(viewImp()->viewportId);
    return filer->filerStatus();
}

// Copies the scale part first and the view part after it succeeded, so a failure in the first
// leaves the view fields alone.
Tarn::ErrorStatus KoDbHatchViewContextData::copyFrom(const KoRxObject* other)
{
    // Only a view data of this very class has the view part to copy.
    const auto* source = KoDbHatchViewContextData::cast(other);
    // The cast alone would also let in classes derived from this one, so the class itself is
    // compared as well.
    if (!source || other->isA() != KoDbHatchViewContextData::desc())
        return Tarn::eIllegalEntityType;
    const Tarn::ErrorStatus status = KoDbHatchScaleContextData::copyFrom(other);
    if (status != Tarn::eOk)
        return status;
    KoDbImpHatchViewContextData& to = *viewImp();
    const KoDbImpHatchViewContextData& from = *source->viewImp();
    to.viewportId = from.viewportId;
    to.viewDirection = from.viewDirection;
    to.twist = from.twist;
    to.evaluationFlag = from.evaluationFlag;
    to.lines = from.lines;
    to.lastStatus = from.lastStatus;
    // The lines are made again for the copy's own hatch when first asked for.
    to.pending = true;
    return Tarn::eOk;
}

// Appends viewport, direction, twist and evaluation flag to the scale part. The lines are not
// written; zsfInFields marks them for evaluation instead.
Tarn::ErrorStatus KoDbHatchViewContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbHatchScaleContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeSoftPointerId(viewImp()->viewportId);
    (void)filer->writeVector3d(viewImp()->viewDirection);
    (void)filer->writeDouble(viewImp()->twist);
    (void)filer->writeBool(viewImp()->evaluationFlag);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHatchViewContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbHatchScaleContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbSoftPointerId viewport;
    KoGeVector3d direction;
    double twist = 0.0;
    bool flag = false;
    (void)filer->readSoftPointerId(&viewport);
    (void)filer->readVector3d(&direction);
    (void)filer->readDouble(&twist);
    (void)filer->readBool(&flag);
    // The four values are read into locals and checked together, so a failed read leaves the view
    // fields unchanged.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpHatchViewContextData& data = *viewImp();
    data.viewportId = viewport;
    data.viewDirection = direction;
    data.twist = twist;
    data.evaluationFlag = flag;
    // Lines held from before belong to the former content. Both forms are emptied and the data
    // marked, so the next query evaluates the hatch.
    data.pending = true;
    data.lines.clear();
    data.opened = false;
    data.openStarts.clear();
    data.openEnds.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatchViewContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbHatchScaleContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbHatchViewContextData");
    (void)filer->writeObjectId(kGroupViewport, viewImp()->viewportId);
    (void)filer->writeVector3d(kGroupViewDirection, viewImp()->viewDirection);
    (void)filer->writeDouble(kGroupTwist, viewImp()->twist);
    (void)filer->writeBool(kGroupEvaluationFlag, viewImp()->evaluationFlag);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHatchViewContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus base = KoDbHatchScaleContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbHatchViewContextData"))
        return filer->filerStatus();
    KoDbObjectId viewport;
    // These defaults apply to groups that the record leaves out: a view along the Z axis, no
    // twist, no viewport and the flag off.
    KoGeVector3d direction = KoGeVector3d::kZAxis;
    double twist = 0.0;
    bool flag = false;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // The groups may come in any order, and a repeated one overrides the value before it.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        if (item.restype == kGroupViewport) {
            // A handle that cannot be resolved gives a null viewport instead of failing the whole
            // record.
            if (kodbGetObjectId(viewport, item.resval.rlname) != Tarn::eOk)
                viewport = KoDbObjectId::kNull;
        } else if (item.restype == kGroupViewDirection) {
            direction.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        } else if (item.restype == kGroupTwist) {
            twist = item.resval.rreal;
        } else if (item.restype == kGroupEvaluationFlag) {
            flag = item.resval.rint != 0;
        } else {
            // The view's groups end the record (what follows, extended data or the next object, stops the read
            // before this): any other group is refused, the data left as it was.
            return kodb::refuseZtxGroup(filer, kGroupExpectedInstead);
        }
    }
    KoDbImpHatchViewContextData& data = *viewImp();
    data.viewportId = viewport;
    data.viewDirection = direction;
    data.twist = twist;
    data.evaluationFlag = flag;
    // As after reading the binary form, the old lines are dropped and made again on demand.
    data.pending = true;
    data.lines.clear();
    data.opened = false;
    data.openStarts.clear();
    data.openEnds.clear();
    return Tarn::eOk;
}

// The protocol

bool KoDbObjectContextHatchPE::supportsCollection(const KoDbObject* object, const KoString& collectionName) const
{
    return collectionName == KoString(kAnnotationScaleViews) ||
           KoDbObjectContextPE::supportsCollection(object, collectionName);
}

Tarn::ErrorStatus KoDbObjectContextHatchPE::addContext(KoDbObject* object, const KoDbObjectContext& context,
                                                       KoDbObjectContextData* templateData) const
{
    auto* hatch = KoDbHatch::cast(object);
    // An annotative loop without boundary objects has nothing to take its geometry at the new scale from.
    if (!hatch || !hatch->imp() || hatch->hatchImp()->annoNonAssociative())
        return Tarn::eInvalidInput;
    // Asked before the base call, because afterwards the context would be found in either case. An
    // existing scale needs no new boundary or lines.
    const bool had = context.collectionName() == KoString(kAnnotationScales) && hasContext(object, context);
    const Tarn::ErrorStatus status = KoDbObjectContextPE::addContext(object, context, templateData);
    if (status != Tarn::eOk || had)
        return status;
    // At a new scale annotative boundary objects give their loops anew, which the host traces; an annotative hatch
    // makes its lines anew.
    KoDbImpHatch& h = *hatch->hatchImp();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // The host is asked to trace the boundary by object id, so this way is open just to a hatch
    // that has one. Otherwise the lines are evaluated directly below.
    if (h.hasAnnotativeBoundaries() && internal && !hatch->objectId().isNull()) {
        internal->updateHatchBoundary(hatch->objectId());
        return status;
    }
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(hatch);
    if (h.hasAnnotativeBoundaries() || (annotative && annotative->annotative(hatch)))
        h.evaluateHatch1(false);
    return status;
}

// Picks the source of new data: a given template first, then the view path for the view
// collection, and for other collections the hatch itself with the submanager's default data as a
// model. The caller owns the result.
KoDbObjectContextData* KoDbObjectContextHatchPE::createContextData(const KoDbObject* object,
                                                                   const KoString& collectionName,
                                                                   const KoDbObjectContext* context,
                                                                   KoDbObjectContextData* templateData,
                                                                   const KoDbContextDataSubManager* subManager) const
{
    const KoDbHatch* hatch = KoDbHatch::cast(object);
    if (!hatch)
        return nullptr;
    if (templateData) {
        // A copy of the template fails only for want of room: told as no data, it would read as a context the hatch
        // cannot take.
        KoRxObject* copy = templateData->clone();
        if (!copy)
            throw std::bad_alloc();
        return KoDbObjectContextData::cast(copy);
    }
    if (collectionName == KoString(kAnnotationScaleViews))
        return createViewContextData(object, context);
    if (!hatch->imp())
        return nullptr;
    const KoDbObjectContextData* fallback = subManager ? subManager->getDefaultContextData() : nullptr;
    return hatch->hatchImp()->createContextData(KoDbHatchScaleContextData::cast(fallback), collectionName, context);
}

KoDbHatchViewContextData* KoDbObjectContextHatchPE::createViewContextData(const KoDbObject* object,
                                                                          const KoDbObjectContext* context) const
{
    const KoDbHatch* hatch = KoDbHatch::cast(object);
    // View data are derived from scale data, so the scale collection is consulted here although
    // the result belongs to the view collection. Without its submanager there is nothing to build
    // from and null is returned.
    KoDbContextDataSubManager* scales =
        hatch && hatch->imp() ? getContextDataSubManager(object, KoString(kAnnotationScales), true, true) : nullptr;
    if (!scales)
        return nullptr;
    // The view's scale, or the default without one.
    const KoDbObjectContextData* scale =
        context ? scales->getContextData(*context, true) : scales->getDefaultContextData();
    return KoDbHatchViewContextData::cast(hatch->hatchImp()->createContextData(
        KoDbHatchScaleContextData::cast(scale), KoString(kAnnotationScaleViews), context));
}

// Removes the context, and once the last annotation scale is gone sets the pattern scale of the
// default data back to 1.0. The count is taken after the removal, so removing one of two scales
// leaves the pattern scale alone.
Tarn::ErrorStatus KoDbObjectContextHatchPE::removeContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeContext(object, context);
    const KoString collection(kAnnotationScales);
    if (status == Tarn::eOk && context.collectionName() == collection && numContexts(object, collection) == 0)
        if (auto* data = KoDbHatchScaleContextData::cast(getDefaultContextData(object, collection, true)))
            (void)data->setPatternScale(1.0);
    return status;
}

Tarn::ErrorStatus KoDbObjectContextHatchPE::removeAllContexts(KoDbObject* object, const KoString& collectionName) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeAllContexts(object, collectionName);
    // With all scales gone the default data get the same pattern scale of 1.0 as in removeContext.
    // Clearing the view collection does not touch it.
    if (status == Tarn::eOk && collectionName == KoString(kAnnotationScales))
        if (auto* data = KoDbHatchScaleContextData::cast(getDefaultContextData(object, collectionName, true)))
            (void)data->setPatternScale(1.0);
    return status;
}

// For a scale view this lookup also creates: data that are missing are built and added, so asking
// can change the view collection. Other collections go to the base class.
KoDbObjectContextData* KoDbObjectContextHatchPE::getContextData(const KoDbObject* object,
                                                                const KoDbObjectContext& context) const
{
    if (!object)
        return nullptr;
    if (context.collectionName() != KoString(kAnnotationScaleViews))
        return KoDbObjectContextPE::getContextData(object, context);
    KoDbContextDataSubManager* views = getContextDataSubManager(object, context, true, true);
    if (!views)
        return nullptr;
    if (KoDbObjectContextData* kept = views->getContextData(context, false))
        return kept;
    KoDbHatchViewContextData* made = createViewContextData(object, &context);
    // The submanager takes over the new data when adding succeeds. If it refuses them they are
    // deleted here, and whatever it offers as a fallback is returned.
    if (made && views->addContextData(made) != Tarn::eOk) {
        delete made;
        return views->getContextData(context, true);
    }
    return made;
}

namespace {

bool sameScale(const KoDbObjectContext& a, const KoDbObjectContext& b)
{
    // An identifier of 0 means no scale, so two contexts that both lack one do not count as equal.
    return a.uniqueIdentifier() != 0 && a.uniqueIdentifier() == b.uniqueIdentifier();
}

} // namespace

// Finds the view data to use now, trying in order a sole existing view, the data of the current
// view, and new data made for it. The default data answer when the hatch has nothing annotative or
// no current view is known.
KoDbObjectContextData* KoDbObjectContextHatchPE::getCurrentContextData(const KoDbObject* object,
                                                                       const KoString& collectionName,
                                                                       bool singleView) const
{
    if (collectionName != KoString(kAnnotationScaleViews))
        return KoDbObjectContextPE::getCurrentContextData(object, collectionName, singleView);
    const KoDbHatch* hatch = KoDbHatch::cast(object);
    KoDbContextDataSubManager* views =
        hatch && hatch->imp() ? getContextDataSubManager(object, collectionName, true, true) : nullptr;
    if (!views)
        return nullptr;
    const KoDbImpHatch& h = *hatch->hatchImp();
    // While its drawing is saved a hatch shows one view.
    const KoDbGlobals* globals = hatch->database() ? getGlobalsOf(hatch->database()) : nullptr;
    const bool single = singleView || (globals && globals->savingDrawing()) || h.annoNonAssociative();
    // The short cut needs exactly one view. With none or several the search goes on below, with
    // single still ruling out the creation of new data.
    if (single && views->numContexts(false) == 1)
        return views->getContextData(0, false);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(hatch);
    // Neither the hatch nor its boundary depends on the scale, so one set of view data serves all
    // views.
    if (!(annotative && annotative->annotative(const_cast<KoDbHatch*>(hatch))) && !h.hasAnnotativeBoundaries())
        return views->getDefaultContextData();
    const std::unique_ptr<KoDbObjectContext> current(views->currentContext(object));
    if (!current)
        return views->getDefaultContextData();
    if (KoDbObjectContextData* kept = views->getContextData(*current, false))
        return kept;
    // With a single view wanted, data of another viewport will do if they have the current scale.
    // Failing that the default is used, and nothing is added to the collection.
    if (single) {
        for (int i = 0; i < views->numContexts(false); ++i) {
            KoDbObjectContextData* data = views->getContextData(i, false);
            const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
            if (context && sameScale(*context, *current))
                return data;
        }
        return views->getDefaultContextData();
    }
    KoDbHatchViewContextData* made = createViewContextData(object, current.get());
    if (!made)
        return views->getDefaultContextData();
    KoDbDatabase* drawing = hatch->database();
    if (drawing && !drawing->xrefBlockId().isNull()) {
        // A hatch of an external reference sees the view at the scale of its own current scale data.
        const KoDbHatchScaleContextData* scale = h.currentScaleData();
        const std::unique_ptr<KoDbObjectContext> own(scale ? scale->context() : nullptr);
        // The scale of the view context is replaced by the hatch's own and the context set again
        // on the new data. If that copy fails, the data keep the scale they were created with.
        if (auto* view = KoDbAnnotationScaleView::cast(current.get()); view && own)
            if (view->copyFrom(own.get()) == Tarn::eOk)
                (void)made->setContext(*view);
    }
    // Ownership passes with a successful add, as in getContextData; after a refusal the new data
    // are deleted and the nearest match is returned.
    if (views->addContextData(made) != Tarn::eOk) {
        delete made;
        return views->getContextData(*current, true);
    }
    return made;
}

KoDbObjectContextDataManager* KoDbObjectContextHatchPE::contextDataManager(const KoDbObject* object, bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbHatch>(object, &KoDbHatch::hatchImp);
    // The update runs on the manager just found and its status is dropped, so the caller gets the
    // manager even if the update fails. A hatch without a manager gives null.
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextHatchPE::saveContextDataManager(KoDbObject* object,
                                                                   KoDbObjectContextDataManager* manager) const
{
    // Storing uses the same member of the hatch implementation as contextDataManager, so a manager
    // saved here is the one found there.
    return kodb::storeHeldContextManager<KoDbHatch>(object, manager, &KoDbHatch::hatchImp);
}
