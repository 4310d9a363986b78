/*
 * Keeps the state of a section entity (a line of vertices, a vertical direction, two heights and a
 * view side) valid while callers edit it. The public class checks arguments and write access, then
 * works on an implementation object whose single vertex list holds the section line and, in the
 * closed states, two back line points at its end. A change of state moves those two points into
 * the list or out to a saved pair, so index limits and counts depend on the state. Replaced or
 * added vertices are first corrected, then validated, and rolled back when refused. For a section
 * in a database, naming, live sectioning and closing also go through the section manager, which is
 * opened for the call and closed after it.
 */
#include <kodb/attachments/sections/section.h>

#include <kodb/attachments/sections/section_manager.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "attachments/sections/section_geometry.h"
#include "attachments/sections/section_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <cstring>

KORX_CONS_DEFINE_MEMBERS(KoDbSection, KoDbEntity, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = 1025, .ztxName = u"SECTIONOBJECT", .appName = u"Plexibase Classes")

namespace {

constexpr double kPi = 3.141592653589793;

KoDbImpSection* impOf(const KoDbSection* section)
{
    return KoDbImpSection::of(section);
}

// Coincident points give a zero vector here instead of a normalized one, so callers recognise a
// missing direction by its zero length.
KoGeVector3d unit(const KoGeVector3d& vector)
{
    return vector.isZeroLength() ? KoGeVector3d() : vector.normal();
}

/// Whether the turn from the reference direction to the vector, about the axis, runs backwards.
bool runsBackwards(const KoGeVector3d& reference, const KoGeVector3d& vector, const KoGeVector3d& axis)
{
    // A zero vector has no angle to the reference. It counts as forward, which leaves coincident
    // points for validateVertices to refuse.
    if (vector.isZeroLength())
        return false;
    // The turn about the axis can exceed half a circle, hence the upper bound as well as the
    // lower. Exactly 90 degrees is still forward, so a step square to the reference is accepted,
    // while 112 or 180 degrees runs backwards.
    const double angle = reference.angleTo(vector, axis);
    return angle > kPi / 2 && angle < 3 * kPi / 2;
}

} // namespace

// ---- geometric helpers shared by the section's rooms

namespace kodb::section {

// Projects the point on the infinite line. The direction need not have unit length, because the
// dot product is divided by its squared length: point (8,5), origin (10,0) and direction (0,2)
// give 10 / 4 = 2.5 and the foot (10,5). The foot may be the same variable as the point, as
// fixBackwardSegments does, since the sum is complete before it is assigned. On false the foot is
// untouched.
bool footOnLine(const KoGePoint3d& point, const KoGePoint3d& origin, const KoGeVector3d& direction, KoGePoint3d& foot)
{
    const double length2 = direction.dotProduct(direction);
    if (length2 <= 1e-24)
        return false;
    foot = origin + direction * ((point - origin).dotProduct(direction) / length2);
    return true;
}

// Solves for the closest points of two infinite lines, p + u*s and q + v*t. With p (0,10), u
// (1,0), q (10,0) and v (0,1), both s and t come out as 10 and the result is (10,10). The output
// is written on success alone.
bool intersectLines(const KoGePoint3d& p, const KoGeVector3d& u, const KoGePoint3d& q, const KoGeVector3d& v,
                    KoGePoint3d& at)
{
    const KoGeVector3d w = p - q;
    const double a = u.dotProduct(u);
    const double b = u.dotProduct(v);
    const double c = v.dotProduct(v);
    const double d = u.dotProduct(w);
    const double e = v.dotProduct(w);
    // Equals a * c times the squared sine of the angle between the lines, so comparing it with
    // 1e-12 * a * c makes the parallel test independent of vector length. It refuses angles whose
    // sine is about 1e-6 or less.
    const double denominator = a * c - b * b;
    if (a <= 1e-24 || c <= 1e-24 || std::fabs(denominator) <= 1e-12 * a * c)
        return false;
    const double s = (b * e - c * d) / denominator;
    const double t = (a * e - b * d) / denominator;
    const KoGePoint3d onFirst = p + u * s;
    const KoGePoint3d onSecond = q + v * t;
    // Lines in space can pass each other without meeting. The closest points must therefore agree
    // within the tolerance before one of them counts as an intersection.
    if (!onFirst.isEqualTo(onSecond, KoGeTol(1e-6, 1e-6)))
        return false;
    at = onFirst;
    return true;
}

} // namespace kodb::section

// ---- the reference by id or pointer

KoDbObjectId KoDbIdOrObject::effectiveId() const
{
    // The id wins over the pointer. An object that is held by pointer and is not yet in a database
    // gives a null id, the same answer as an empty reference.
    if (!mId.isNull())
        return mId;
    return mObject ? mObject->objectId() : KoDbObjectId::kNull;
}

// Compares across the two ways of holding a reference: one side may have the id and the other the
// pointer to the object with that id. Two empty references count as equal, and the null checks
// keep an empty one from matching an object whose id is still null.
bool KoDbIdOrObject::denotes(const KoDbIdOrObject& other) const
{
    if (isEmpty() && other.isEmpty())
        return true;
    if (!mId.isNull() && mId == other.mId)
        return true;
    if (mObject && mObject == other.mObject)
        return true;
    if (!mId.isNull() && other.mObject && other.mObject->objectId() == mId)
        return true;
    return !other.mId.isNull() && mObject && mObject->objectId() == other.mId;
}

Tarn::ErrorStatus KoDbIdOrObject::open(KoDbObject*& object, KoDb::OpenMode mode, bool& opened) const
{
    // Tells the caller whether it has to close the object. It stays false for a held pointer,
    // which is handed out as it is, without applying the mode; closing that one would end an open
    // that was not made here.
    opened = false;
    if (mObject) {
        object = mObject;
        return Tarn::eOk;
    }
    if (mId.isNull())
        return Tarn::eNullObjectId;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, mId, mode);
    opened = status == Tarn::eOk;
    return status;
}

// Deletes an owned object that has no database id and closes one that has, because a database
// resident belongs to its database. All members are cleared afterwards, so a second call does
// nothing.
void KoDbIdOrObject::release()
{
    mId = KoDbObjectId::kNull;
    if (mOwned && mObject) {
        if (mObject->objectId().isNull())
            delete mObject;
        else
            (void)mObject->close();
    }
    mObject = nullptr;
    mOwned = false;
}

// ---- counts, directions and measures

KoDbImpSection::KoDbImpSection(KoDbSection* section) : KoDbImpEntity(section)
{
    (void)indicatorFillColor.setColorIndex(9);
    // The settings start as a plain heap object held by pointer. attachToStub later hands them to
    // the database and keeps the id instead; until then the destructor is responsible for them.
    settings = KoDbIdOrObject(new KoDbSectionSettings);
    settings.setOwned(true);
}

KoDbImpSection::~KoDbImpSection()
{
    // Settings that never joined a database are the section's alone.
    if (settings.id().isNull() && settings.object() && settings.object()->objectId().isNull())
        delete settings.object();
}

// Leaves out the two back line points in the closed states. For six closed vertices there are four
// section line vertices, three section line segments and, with the closing one, six segments in
// all. The clamps keep short lists from giving negative counts.
int KoDbImpSection::sectionLineCount() const
{
    return isClosed() ? std::max(count() - 2, 0) : count();
}

int KoDbImpSection::sectionLineSegmentCount() const
{
    return std::max(isClosed() ? count() - 3 : count() - 1, 0);
}

int KoDbImpSection::segmentCount() const
{
    return isClosed() ? count() : std::max(count() - 1, 0);
}

// Four in a closed state means two section line vertices plus the two back line points.
bool KoDbImpSection::hasEnoughVertices() const
{
    return count() >= (isClosed() ? 4 : 2);
}

KoGeVector3d KoDbImpSection::firstSegmentDirection() const
{
    return hasEnoughVertices() ? unit(vertices[1] - vertices[0]) : KoGeVector3d();
}

// The direction along X with the vertical along Z gives +Y. The product is not normalized, so it
// has unit length only while the first segment is perpendicular to the vertical direction, and it
// is zero when there are too few vertices.
KoGeVector3d KoDbImpSection::normal() const
{
    return -firstSegmentDirection().crossProduct(verticalDirection);
}

// The view side is kept as one flag relative to the normal, so it turns with the first segment
// when vertices are edited.
KoGeVector3d KoDbImpSection::viewingDirection() const
{
    return (flags & kViewAlongNormal) ? normal() : -normal();
}

// The modulo makes the last vertex lead back to the first, which supplies the closing segment of a
// boundary. The list must not be empty; loops over an open line stop at segmentCount and do not
// reach the wrap.
KoGePoint3d KoDbImpSection::segmentEnd(int segment) const
{
    return vertices[static_cast<std::size_t>((segment + 1) % count())];
}

KoGeVector3d KoDbImpSection::segmentDirection(int segment) const
{
    return unit(segmentEnd(segment) - vertices[static_cast<std::size_t>(segment)]);
}

KoGeVector3d KoDbImpSection::segmentNormal(int segment) const
{
    return unit(-segmentDirection(segment).crossProduct(verticalDirection));
}

// Measures along the first segment's direction, not along the path: the line (0,0), (10,0), (10,5)
// has width 10.
double KoDbImpSection::width() const
{
    if (!hasEnoughVertices())
        return 0.0;
    const KoGePoint3d& last = vertices[static_cast<std::size_t>(sectionLineCount() - 1)];
    return std::fabs((last - vertices[0]).dotProduct(segmentDirection(0)));
}

// Takes the furthest section line vertex along the viewing direction, measured from vertex 0. The
// search starts at zero, so vertices on the near side do not count, and a straight line of two
// vertices has no depth.
double KoDbImpSection::depth() const
{
    if (sectionLineCount() < 3)
        return 0.0;
    const KoGeVector3d view = viewingDirection();
    double deepest = 0.0;
    for (int i = 0; i < sectionLineCount(); ++i)
        deepest = std::max(deepest, (vertices[static_cast<std::size_t>(i)] - vertices[0]).dotProduct(view));
    return deepest;
}

// In the closed states the pair is the tail of the vertex list; in the plane state it is the copy
// put aside by detachBackLine, which may be empty.
std::vector<KoGePoint3d> KoDbImpSection::backLinePoints() const
{
    if (isClosed())
        return count() >= 4 ? std::vector<KoGePoint3d>(vertices.end() - 2, vertices.end()) : std::vector<KoGePoint3d>();
    return savedBackLine;
}

std::vector<KoGePoint3d> KoDbImpSection::subItemPoints(std::int32_t mask, bool close) const
{
    std::int32_t lineBit = KoDbSection::kSubItemSectionLine;
    std::int32_t backBit = KoDbSection::kSubItemBackLine;
    KoGeVector3d offset;
    // One level is served per call: the plain bits take precedence over the top bits, and the top
    // bits over the bottom ones. A mask without any of these bits ends in the bottom case and
    // yields no points.
    if ((mask & (KoDbSection::kSubItemSectionLine | KoDbSection::kSubItemBackLine)) == 0) {
        if (mask & (KoDbSection::kSubItemSectionLineTop | KoDbSection::kSubItemBackLineTop)) {
            lineBit = KoDbSection::kSubItemSectionLineTop;
            backBit = KoDbSection::kSubItemBackLineTop;
            offset = verticalDirection * topHeight;
        } else {
            lineBit = KoDbSection::kSubItemSectionLineBottom;
            backBit = KoDbSection::kSubItemBackLineBottom;
            offset = -verticalDirection * bottomHeight;
        }
    }
    std::vector<KoGePoint3d> points;
    if (mask & lineBit)
        points.insert(points.end(), vertices.begin(), vertices.begin() + sectionLineCount());
    if (mask & backBit) {
        const std::vector<KoGePoint3d> back = backLinePoints();
        // A back line asked for by itself can be joined to the ends of the section line. For the
        // line (0,0), (10,0) with back points (10,10), (0,10) the result is (10,0), (10,10),
        // (0,10), (0,0). When the section line is requested too, its vertices are already in the
        // list.
        const bool closeIt = close && !(mask & lineBit) && back.size() == 2 && sectionLineCount() > 0;
        if (closeIt)
            points.push_back(vertices[static_cast<std::size_t>(sectionLineCount() - 1)]);
        points.insert(points.end(), back.begin(), back.end());
        if (closeIt)
            points.push_back(vertices[0]);
    }
    for (KoGePoint3d& point : points)
        point += offset;
    return points;
}

// ---- the vertex rules

bool KoDbImpSection::fixBackwardSegments(int first, int last)
{
    // Moves section line vertices so that no segment runs against the first one, which sets the
    // reference direction and is itself never adjusted. Vertices are changed in place even if a
    // later one fails, so a caller working on a range has to keep its own copy for a rollback, as
    // setVertices does.
    const int lineCount = sectionLineCount();
    if (lineCount < 3)
        return true;
    if (first < 0)
        first = 0;
    // In a closed state an index past the section line means a back line point, to which this rule
    // does not apply.
    if (first >= lineCount)
        return isClosed();
    if (last < 0 || last >= lineCount)
        last = lineCount - 1;
    if (first > last)
        return false;
    const KoGeVector3d d = firstSegmentDirection();
    const KoGeVector3d m = normal();
    const KoGeVector3d& z = verticalDirection;
    // Vertices 0 and 1 define the direction, hence the start at 2. For a range that ends before 2,
    // such as an insertion at index 0, the loop does nothing and the call succeeds.
    for (int i = std::max(first, 2); i <= last; ++i) {
        KoGePoint3d p = vertices[static_cast<std::size_t>(i)];
        const KoGePoint3d q = vertices[static_cast<std::size_t>(i - 1)];
        // A backward step is replaced by one square to the first segment: after (0,0), (10,0), the
        // vertex (8,5) turns by about 112 degrees and is moved to (10,5).
        if (runsBackwards(d, p - q, z) && !kodb::section::footOnLine(p, q, m, p))
            return false;
        // The segment leaving the vertex is tested with the position corrected above. The last
        // section line vertex is left out, because what follows it in a closed state is the back
        // line.
        if (i != lineCount - 1) {
            const KoGePoint3d r = vertices[static_cast<std::size_t>(i + 1)];
            if (runsBackwards(d, r - p, z) && !kodb::section::footOnLine(p, r, m, p))
                return false;
        }
        vertices[static_cast<std::size_t>(i)] = p;
    }
    return true;
}

// Checks the list as the current state reads it, so enterClosedState switches the state before
// calling. It changes nothing and leaves the rollback to the caller.
bool KoDbImpSection::validateVertices() const
{
    const int n = count();
    if (n < 2)
        return false;
    // Coincident neighbours are refused; in a closed state this includes the last point against
    // the first.
    for (int i = 0; i < segmentCount(); ++i)
        if (vertices[static_cast<std::size_t>(i)].isEqualTo(segmentEnd(i)))
            return false;
    if (n < 3)
        return true;
    for (int i = 0; i + 1 < n; ++i) {
        const KoGePoint3d& a = vertices[static_cast<std::size_t>(i)];
        const KoGePoint3d& b = vertices[static_cast<std::size_t>(i + 1)];
        if (i + 2 < n) {
            const KoGeVector3d here = b - a;
            const KoGeVector3d next = vertices[static_cast<std::size_t>(i + 2)] - b;
            // Parallel but not codirectional means the path folds back over itself at this vertex.
            if (here.isParallelTo(next) && !here.isCodirectionalTo(next))
                return false;
        }
        const KoGeLineSeg3d segment(a, b);
        // Starts two segments on, since neighbouring segments share a vertex and would be reported
        // as intersecting.
        for (int j = i + 2; j <= n - 2; ++j) {
            const KoGeLineSeg3d other(vertices[static_cast<std::size_t>(j)], vertices[static_cast<std::size_t>(j + 1)]);
            KoGePoint3d at;
            if (segment.intersectWith(other, at))
                return false;
        }
    }
    return true;
}

// Removes the vertex between two parallel section line segments. The index stays put after a
// removal so that the longer segment is compared with the next one: (0,0), (5,0), (10,0), (15,0)
// shrinks to (0,0), (15,0). Back line points are outside the segment count and are kept.
void KoDbImpSection::mergeParallelSegments()
{
    int i = 0;
    while (i + 1 < sectionLineSegmentCount()) {
        const KoGeVector3d here = vertices[static_cast<std::size_t>(i + 1)] - vertices[static_cast<std::size_t>(i)];
        const KoGeVector3d next = vertices[static_cast<std::size_t>(i + 2)] - vertices[static_cast<std::size_t>(i + 1)];
        if (here.isParallelTo(next))
            vertices.erase(vertices.begin() + i + 1);
        else
            ++i;
    }
}

void KoDbImpSection::computeDefaultBackLine(KoGePoint3d& behindLast, KoGePoint3d& behindFirst)
{
    // These values are taken before a vertex may be added below, so the width is that of the line
    // as the caller left it.
    const KoGeVector3d view = viewingDirection();
    const KoGeVector3d d = firstSegmentDirection();
    const double w = width();
    const double deep = depth();
    const int lineCount = sectionLineCount();
    if (lineCount >= 3) {
        const KoGeVector3d last =
            vertices[static_cast<std::size_t>(lineCount - 1)] - vertices[static_cast<std::size_t>(lineCount - 2)];
        // A side running along the view from such an end would continue or cover the last segment.
        // A short extra segment, 5 percent of the width, gives the side its own starting point.
        // The section must still be in the plane state here, so that index -1 appends at the end.
        if (last.isParallelTo(view))
            (void)section()->addVertex(-1, vertices[static_cast<std::size_t>(lineCount - 1)] + d * (0.05 * w));
    }
    const KoGePoint3d p0 = vertices[0];
    const KoGePoint3d pn = vertices[static_cast<std::size_t>(sectionLineCount() - 1)];
    behindFirst = p0 + view * (deep > w ? 1.5 * deep : w);
    // The far corner lies where the back line meets the side drawn from the last vertex along the
    // view. If the two do not meet, the width is laid off from the first corner instead.
    if (!kodb::section::intersectLines(behindFirst, d, pn, view, behindLast))
        behindLast = behindFirst + d * w;
}

void KoDbImpSection::enterClosedState()
{
    // Expects the plane state and at least two vertices; setState ensures both and sets the final
    // state afterwards. The saved pair is tried first, so a user's back line survives a round trip
    // through the plane state.
    const bool fromSaved = savedBackLine.size() == 2;
    if (fromSaved) {
        vertices.insert(vertices.end(), savedBackLine.begin(), savedBackLine.end());
        savedBackLine.clear();
        // The section line changed since the back line was kept aside: a back line that no longer closes a
        // valid boundary gives way to the default one.
        state = KoDbSection::kStateBoundary;
        // The temporary boundary state makes the check include the closing segment from the last
        // back point to vertex 0.
        const bool valid = validateVertices();
        state = KoDbSection::kStatePlane;
        if (valid)
            return;
        vertices.resize(vertices.size() - 2);
    }
    savedBackLine.clear();
    KoGePoint3d behindLast;
    KoGePoint3d behindFirst;
    computeDefaultBackLine(behindLast, behindFirst);
    // The point behind the last vertex comes first, so that the list runs round the boundary:
    // (0,0), (10,0), (10,10), (0,10).
    vertices.push_back(behindLast);
    vertices.push_back(behindFirst);
}

// Undoes enterClosedState by moving the two tail points to the saved pair. Below four vertices
// there is no complete section line with a back line to split.
void KoDbImpSection::detachBackLine()
{
    if (count() < 4)
        return;
    savedBackLine.assign(vertices.end() - 2, vertices.end());
    vertices.resize(vertices.size() - 2);
}

void KoDbImpSection::setLiveFlag(bool live)
{
    // Switching off clears just the flag; the visual styles made below remain in the database.
    if (!live) {
        flags &= ~kLive;
        return;
    }
    flags |= kLive;
    // These values stand when the settings cannot be opened or are of another class, so the styles
    // are set up in either case.
    std::int32_t foregroundFace = 50;
    std::int32_t foregroundEdge = 50;
    std::int32_t fillFace = 0;
    KoDbObject* object = nullptr;
    bool opened = false;
    if (settings.open(object, KoDb::kForRead, opened) == Tarn::eOk) {
        if (const KoDbSectionSettings* values = KoDbSectionSettings::cast(object)) {
            foregroundFace =
                values->faceTransparency(KoDbSectionSettings::kTypeLive, KoDbSectionSettings::kGeomForeground);
            foregroundEdge =
                values->edgeTransparency(KoDbSectionSettings::kTypeLive, KoDbSectionSettings::kGeomForeground);
            fillFace = values->faceTransparency(KoDbSectionSettings::kTypeLive, KoDbSectionSettings::kGeomFill);
        }
        if (opened)
            (void)object->close();
    }
    KoDbDatabase* database = kodb::sectionDatabaseOf(*section());
    (void)kodb::getOrCreateSectionVisualStyle(database, u"KoLiveSectionForeground", foregroundFace, foregroundEdge,
                                              true);
    (void)kodb::getOrCreateSectionVisualStyle(database, u"KoLiveSectionPreview", foregroundFace, foregroundEdge, true);
    (void)kodb::getOrCreateSectionVisualStyle(database, u"KoLiveSectionFill", fillFace, -50, true);
}

void KoDbImpSection::attachToStub(KoDbStub* stub, bool newObject)
{
    // The base class goes first, because the database and object id used below depend on the
    // attachment.
    KoDbImpEntity::attachToStub(stub, newObject);
    KoDbDatabase* drawing = database();
    if (!newObject || !drawing)
        return;
    mergeParallelSegments();
    // Adding the settings passes them to the database. They are then owned by the section's id,
    // closed, and referred to by id, which keeps the destructor from deleting them. If adding
    // fails, the pointer stays and the section remains responsible.
    if (settings.id().isNull() && settings.object()) {
        KoDbObject* held = settings.object();
        KoDbObjectId id;
        if (drawing->addKoDbObject(id, held) == Tarn::eOk) {
            (void)held->setOwnerId(objectId());
            (void)held->close();
            settings = KoDbIdOrObject(id);
        }
    }
    if (section()->isWriteEnabled()) {
        KoDbSectionManager* manager = nullptr;
        if (kodb::getObjectSectionManager(this, manager, KoDb::kForWrite) == Tarn::eOk) {
            (void)KoDbImpSectionManager::of(manager)->registerSection(section());
            (void)manager->close();
        }
    }
    (void)kodb::getSectionVisualStyle(*section(), true);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The layer is created just for the host's working database, not for a drawing that is
    // processed in the background.
    if (host && host->workingDatabase() == drawing) {
        KoDbObjectId defpoints;
        (void)ensureDefpointsLayer(drawing, defpoints);
    }
}

// ---- the public class

KoDbSection::KoDbSection() : KoDbEntity(new KoDbImpSection(this)) {}

// Takes the points as given, without the correction and checks of setVertices. Parallel neighbours
// are merged when the section joins a database.
KoDbSection::KoDbSection(const KoGePoint3dArray& points, const KoGeVector3d& verticalDirection) : KoDbSection()
{
    KoDbImpSection* imp = impOf(this);
    for (int i = 0; i < points.length(); ++i)
        imp->vertices.push_back(points[i]);
    imp->verticalDirection = unit(verticalDirection);
}

// The points and vertical direction must be in place first, since the view is judged against the
// normal derived from them. A refused direction leaves the view flag unchanged, as the status is
// dropped.
KoDbSection::KoDbSection(const KoGePoint3dArray& points, const KoGeVector3d& verticalDirection,
                         const KoGeVector3d& viewingDirection)
    : KoDbSection(points, verticalDirection)
{
    (void)setViewingDirection(viewingDirection);
}

KoDbSection::~KoDbSection() = default;

Tarn::ErrorStatus KoDbSection::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x7C239DAB, 0xBC87, 0x45F3, {0xB7, 0xB1, 0xFC, 0xC1, 0x54, 0x1A, 0x23, 0x5B}};
    return Tarn::eOk;
}

KoDbSection::State KoDbSection::state() const
{
    return static_cast<State>(impOf(this)->state);
}

Tarn::ErrorStatus KoDbSection::setState(State state)
{
    KoDbImpSection* imp = impOf(this);
    // Asking for the current state succeeds without needing write access.
    if (state == imp->state)
        return Tarn::eOk;
    if (state != kStatePlane && state != kStateBoundary && state != kStateVolume)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The back line is handled just on the way into or out of the plane state; boundary and volume
    // share the same vertex list, so a change between them leaves it alone. The state is assigned
    // last, because both helpers rely on the old one.
    if (imp->state == kStatePlane && imp->count() >= 2)
        imp->enterClosedState();
    else if (state == kStatePlane)
        imp->detachBackLine();
    imp->state = state;
    return Tarn::eOk;
}

const char16_t* KoDbSection::getName() const
{
    return impOf(this)->name.kwszPtr();
}

Tarn::ErrorStatus KoDbSection::getName(KoString& name) const
{
    name = impOf(this)->name;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::getName(char16_t*& name) const
{
    const char16_t* text = getName();
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // The caller receives an array of its own and must free it with delete[]. The extra element
    // holds the terminator, which the copy includes.
    name = new char16_t[length + 1];
    std::char_traits<char16_t>::copy(name, text, length + 1);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::setName(const char16_t* name)
{
    if (const Tarn::ErrorStatus status = kodb::validateSymbolName(name, 0); status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    KoDbDatabase* drawing = database();
    // Without a database there is no section manager to consult, so the checked name is stored
    // directly. Otherwise the manager's answer is the result.
    if (!drawing) {
        impOf(this)->name = name;
        return Tarn::eOk;
    }
    KoDbSectionManager* manager = nullptr;
    if (const Tarn::ErrorStatus status = kodb::getObjectSectionManager(imp(), manager, KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = KoDbImpSectionManager::of(manager)->addSection(this, name, false, false);
    (void)manager->close();
    return status;
}

int KoDbSection::numVertices() const
{
    return impOf(this)->count();
}

Tarn::ErrorStatus KoDbSection::getVertex(int index, KoGePoint3d& point) const
{
    const KoDbImpSection* imp = impOf(this);
    if (index < 0 || index >= imp->count())
        return Tarn::eInvalidInput;
    point = imp->vertices[static_cast<std::size_t>(index)];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::getVertices(KoGePoint3dArray& points) const
{
    kodb::WholeAppend handed(points);
    handed.addAll(impOf(this)->vertices);
    return handed.status();
}

Tarn::ErrorStatus KoDbSection::setVertices(const KoGePoint3dArray& points)
{
    KoDbImpSection* imp = impOf(this);
    // In a closed state the last two points are taken as the back line, hence the minimum of four.
    if (points.length() < (imp->isClosed() ? 4 : 2))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The old list is kept until the new one has been accepted, since the correction may already
    // have moved some points when a check fails.
    std::vector<KoGePoint3d> held = std::move(imp->vertices);
    imp->vertices.clear();
    for (int i = 0; i < points.length(); ++i)
        imp->vertices.push_back(points[i]);
    if (!imp->fixBackwardSegments(0, -1) || !imp->validateVertices()) {
        imp->vertices = std::move(held);
        return Tarn::eInvalidInput;
    }
    // Merging has to follow validation: parallel here also covers opposite directions, and by now
    // validateVertices has refused segments that fold back.
    imp->mergeParallelSegments();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::addVertex(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpSection* imp = impOf(this);
    // A new vertex belongs to the section line: in the closed states it goes in front of the back line.
    if (imp->isClosed() && (index < 0 || index > imp->sectionLineCount()))
        index = imp->sectionLineCount();
    // In the plane state -1 or an index past the end means append.
    if (index < 0 || index >= imp->count())
        index = imp->count();
    imp->vertices.insert(imp->vertices.begin() + index, point);
    if (imp->count() < 2)
        return Tarn::eOk;
    // The correction is limited to the new vertex, so removing that one vertex restores the list
    // exactly.
    if (!imp->fixBackwardSegments(index, index) || !imp->validateVertices()) {
        imp->vertices.erase(imp->vertices.begin() + index);
        return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::removeVertex(int index)
{
    KoDbImpSection* imp = impOf(this);
    // Vertex 0 and the back line points cannot be removed; indexes from 1 to the end of the
    // section line are accepted.
    if (index < 1 || index >= imp->count() || (imp->isClosed() && index >= imp->sectionLineCount()))
        return Tarn::eInvalidInput;
    // A section line keeps at least two vertices.
    if (imp->sectionLineCount() <= 2)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    imp->vertices.erase(imp->vertices.begin() + index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::setVertex(int index, const KoGePoint3d& point)
{
    KoDbImpSection* imp = impOf(this);
    if (index < 0 || index >= imp->count())
        return Tarn::eInvalidInput;
    // The first segment supplies the direction for the normal, view and plane, so it must not
    // shrink to nothing.
    if (index == 1 && point.isEqualTo(imp->vertices[0]))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The target is passed on as a displacement from the vertex's present position.
    return imp->moveVertex(index, point - imp->vertices[static_cast<std::size_t>(index)], false);
}

double KoDbSection::height(Height which) const
{
    if (which == kHeightTop)
        return impOf(this)->topHeight;
    if (which == kHeightBottom)
        return impOf(this)->bottomHeight;
    return 0.0;
}

Tarn::ErrorStatus KoDbSection::setHeight(Height which, double value)
{
    // Both heights are positive distances from the section line, the bottom one measured
    // downwards. Negative values and values below 1e-6 are refused.
    if (std::fabs(value) < 1e-6 || value < 0.0 || (which != kHeightTop && which != kHeightBottom))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    (which == kHeightTop ? impOf(this)->topHeight : impOf(this)->bottomHeight) = value;
    return Tarn::eOk;
}

KoGeVector3d KoDbSection::verticalDirection() const
{
    return impOf(this)->verticalDirection;
}

Tarn::ErrorStatus KoDbSection::setVerticalDirection(const KoGeVector3d& direction)
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    KoDbImpSection* imp = impOf(this);
    // With the first segment square to the vertical, normal() has unit length. The condition
    // applies once that segment exists.
    if (imp->count() >= 2 && !direction.isPerpendicularTo(unit(imp->vertices[1] - imp->vertices[0])))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    imp->verticalDirection = direction.normal();
    return Tarn::eOk;
}

KoGeVector3d KoDbSection::normal() const
{
    return impOf(this)->normal();
}

KoGeVector3d KoDbSection::viewingDirection() const
{
    return impOf(this)->viewingDirection();
}

Tarn::ErrorStatus KoDbSection::setViewingDirection(const KoGeVector3d& direction)
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    KoDbImpSection* imp = impOf(this);
    if (imp->count() < 2)
        return Tarn::eInvalidContext;
    // A section can look along its normal or against it and nowhere else. Oblique directions are
    // refused before write access is asked for.
    const KoGeVector3d along = imp->normal();
    if (direction.isCodirectionalTo(along)) {
        assertWriteEnabled();
        imp->flags |= KoDbImpSection::kViewAlongNormal;
    } else if (direction.isCodirectionalTo(-along)) {
        assertWriteEnabled();
        imp->flags &= ~KoDbImpSection::kViewAlongNormal;
    } else {
        return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

// The axes are the first segment's direction and the vertical direction. Their cross product
// points against normal(), not along it.
Tarn::ErrorStatus KoDbSection::plane(KoGeVector3d& uAxis, KoGeVector3d& vAxis) const
{
    const KoDbImpSection* imp = impOf(this);
    if (!imp->hasEnoughVertices())
        return Tarn::eInvalidInput;
    uAxis = imp->firstSegmentDirection();
    vAxis = imp->verticalDirection;
    return Tarn::eOk;
}

bool KoDbSection::isLiveSectionEnabled() const
{
    return (impOf(this)->flags & KoDbImpSection::kLive) != 0;
}

Tarn::ErrorStatus KoDbSection::enableLiveSection(bool enable)
{
    // Read before the manager runs, because the flag may have changed by the time it is needed
    // below.
    const bool wasLive = isLiveSectionEnabled();
    KoDbDatabase* drawing = database();
    if (!drawing)
        return Tarn::eNotInDatabase;
    assertWriteEnabled();
    KoDbSectionManager* manager = nullptr;
    if (const Tarn::ErrorStatus status = kodb::getObjectSectionManager(imp(), manager, KoDb::kForRead);
        status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = KoDbImpSectionManager::of(manager)->setLiveSection(this, enable);
    (void)manager->close();
    // subClose regenerates sectioned objects while the flag is set. After switching off it no
    // longer sees the flag, so the objects are regenerated here.
    if (status == Tarn::eOk && wasLive && !enable)
        (void)kodbRegenSectionableObjects(this);
    return status;
}

std::int32_t KoDbSection::indicatorTransparency() const
{
    return impOf(this)->indicatorTransparency;
}

Tarn::ErrorStatus KoDbSection::setIndicatorTransparency(std::int32_t transparency)
{
    if (transparency < 1 || transparency > 100)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    impOf(this)->indicatorTransparency = transparency;
    (void)kodb::updateSectionVisualStyle(*this, kodb::getSectionVisualStyle(*this, false));
    return Tarn::eOk;
}

KoCmColor KoDbSection::indicatorFillColor() const
{
    return impOf(this)->indicatorFillColor;
}

Tarn::ErrorStatus KoDbSection::setIndicatorFillColor(const KoCmColor& color)
{
    // The index limit of 256 is skipped for colors given by value, where the index does not select
    // the color.
    if (color.colorMethod() != KoCmEntityColor::kByColor && color.colorIndex() > 256)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    impOf(this)->indicatorFillColor = color;
    (void)kodb::updateSectionVisualStyle(*this, kodb::getSectionVisualStyle(*this, false));
    return Tarn::eOk;
}

KoDbObjectId KoDbSection::getSettings() const
{
    // Null as long as the settings are held by pointer, which is the case before the section joins
    // a database. The overload below reaches them in both cases.
    return impOf(this)->settings.id();
}

Tarn::ErrorStatus KoDbSection::getSettings(KoDbSectionSettings*& settings, KoDb::OpenMode mode) const
{
    settings = nullptr;
    KoDbObject* object = nullptr;
    bool opened = false;
    if (const Tarn::ErrorStatus status = impOf(this)->settings.open(object, mode, opened); status != Tarn::eOk)
        return status;
    settings = KoDbSectionSettings::cast(object);
    // An object of another class is closed again if it was opened here, and the caller's pointer
    // stays null.
    if (!settings) {
        if (opened)
            (void)object->close();
        return Tarn::eNotThatKindOfClass;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::subClose()
{
    // Both answers describe the open that is ending, so they are taken before the base class
    // closes the entity.
    const bool changed = isWriteEnabled() || isUndoing();
    const bool undoRedraw = isUndoing() && isModifiedGraphics();
    const Tarn::ErrorStatus status = KoDbEntity::subClose();
    KoDbDatabase* drawing = database();
    if (!drawing)
        return status;
    if (changed) {
        KoDbSectionManager* manager = nullptr;
        if (kodb::getObjectSectionManager(imp(), manager, KoDb::kForWrite) == Tarn::eOk) {
            KoDbImpSectionManager* list = KoDbImpSectionManager::of(manager);
            // An erased section leaves the manager's list, and any other changed one is
            // registered, which also brings back a section whose erasure has been undone.
            if (isErased())
                (void)list->removeSection(this);
            else
                (void)list->registerSection(this);
            (void)manager->close();
        }
    }
    // The second condition covers an undo that changed the graphics and left the live flag
    // cleared, where the flag alone would not call for a regeneration.
    if (isLiveSectionEnabled() || undoRedraw)
        (void)kodbRegenSectionableObjects(this);
    return status;
}
