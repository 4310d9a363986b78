// The binary and exchange records of a multiline.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/multilines/mline_style.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "entities/multilines/mline_imp.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// The group codes of the multiline in the exchange format.
#include "entities/multilines/mline_groups.h"
// Passed along with the points, vectors and break parameters in ztxOutFields; the scale is written
// without it.
constexpr std::int32_t kFullPrecision = 32;
// A style name is compared on this many characters.
constexpr std::size_t kStyleNameLength = 32;

// Vectors arrive in the same three reals and are converted from this point by the caller.
KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

} // namespace

// The entity's own fields come first in the record. If they fail, the filer's error is preferred
// to the returned one.
Tarn::ErrorStatus KoDbMline::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    return mlineImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbMline::zsfInFields(KoDbZsfFiler* filer)
{
    KoDbImpMline* imp = mlineImp();
    // The reader below appends vertices, so old ones must go first or a second read into the same
    // object would add to them.
    imp->vertices.clear();
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    return imp->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbImpMline::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The order and width of these writes are the record's layout. KoDbImpMline::zsfInFields reads
    // the same values in the same order, so a change here needs its counterpart there.
    const int elements = numLists();
    (void)filer->writeHardPointerId(KoDbHardPointerId(styleRef.styleId));
    (void)filer->writeDouble(styleRef.scale);
    (void)filer->writeInt8(styleRef.justification);
    (void)filer->writePoint3d(basePoint);
    (void)filer->writeVector3d(normalVector);
    (void)filer->writeUInt16(flags);
    (void)filer->writeInt8(static_cast<std::int8_t>(elements));
    // The results of the writes above are dropped; this one decides whether the vertices are
    // begun.
    Tarn::ErrorStatus status = filer->writeInt32(numVertices());
    for (const KoDbMlineVertex& vertex : vertices) {
        if (status != Tarn::eOk)
            break;
        (void)filer->writePoint3d(vertex.point);
        (void)filer->writeVector3d(vertex.direction);
        status = filer->writeVector3d(vertex.miter);
        // Every vertex writes one entry for each element, even where it has no list, because the
        // reader expects exactly that many. With two elements, the first holding two values and
        // the second no list, the record gets 2, both values, 0 for the fill, then 0 and 0.
        for (int e = 0; e < elements && status == Tarn::eOk; ++e) {
            const KoGeDoubleArray* list = vertex.list(e);
            const int count = list ? list->length() : 0;
            status = filer->writeInt16(static_cast<std::int16_t>(count));
            for (int k = 0; k < count && status == Tarn::eOk; ++k)
                status = filer->writeDouble((*list)[k]);
            // Area-fill parameters are not kept.
            if (status == Tarn::eOk)
                status = filer->writeInt16(0);
        }
    }
    return status;
}

// Vertices are read one by one as their values arrive, so a count that promises more than the record holds
// allocates nothing beyond what is there; a vertex cut short is not kept.
Tarn::ErrorStatus KoDbImpMline::zsfInFields(KoDbZsfFiler* filer)
{
    KoDbHardPointerId style;
    Tarn::ErrorStatus status = filer->readHardPointerId(&style);
    // A file whose style handle cannot be resolved still loads: the error is counted on the
    // database, if there is one, and the filer's status is reset so that reading can go on.
    if (status == Tarn::eUnknownHandle && filer->isFileFiler()) {
        if (KoDbDatabase* database = mline()->database())
            database->imp()->countError();
        filer->resetFilerStatus();
        status = Tarn::eOk;
    }
    styleRef.styleId = style;
    (void)filer->readDouble(&styleRef.scale);
    (void)filer->readInt8(&styleRef.justification);
    (void)filer->readPoint3d(&basePoint);
    (void)filer->readVector3d(&normalVector);
    (void)filer->readUInt16(&flags);
    std::int8_t elements = 0;
    std::int32_t count = 0;
    (void)filer->readInt8(&elements);
    status = filer->readInt32(&count);
    if (status != Tarn::eOk)
        return status;
    // A negative count cannot be a length; it is refused before any loop depends on it.
    if (elements < 0 || count < 0)
        return Tarn::eInvalidInput;
    for (std::int32_t i = 0; i < count; ++i) {
        // Built up locally and moved into the multiline only when all its lists have arrived.
        KoDbMlineVertex vertex;
        (void)filer->readPoint3d(&vertex.point);
        (void)filer->readVector3d(&vertex.direction);
        status = filer->readVector3d(&vertex.miter);
        for (int e = 0; e < elements && status == Tarn::eOk; ++e) {
            std::int16_t size = 0;
            status = filer->readInt16(&size);
            // A size below zero would pass through the loop as an empty list, so it is turned into
            // an error here.
            if (status == Tarn::eOk && size < 0)
                status = Tarn::eInvalidInput;
            KoGeDoubleArray list;
            for (int k = 0; k < size && status == Tarn::eOk; ++k) {
                double value = 0.0;
                // A list read short would move the element's breaks.
                if ((status = filer->readDouble(&value)) == Tarn::eOk && list.append(value) < 0)
                    status = Tarn::eOutOfMemory;
            }
            // Fill parameters are read and thrown away. The writer puts a count of 0, but where a
            // record does hold some they must be consumed, or the next list's size would be taken
            // from the middle of them. A count of zero or less reads nothing.
            std::int16_t fill = 0;
            if (status == Tarn::eOk)
                status = filer->readInt16(&fill);
            for (int k = 0; k < fill && status == Tarn::eOk; ++k) {
                double dropped = 0.0;
                status = filer->readDouble(&dropped);
            }
            // The list is added even after a failure, which does no harm to the result: the status
            // check below then drops the whole vertex.
            vertex.lists.push_back(std::move(list));
        }
        if (status != Tarn::eOk)
            return status;
        vertices.push_back(std::move(vertex));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMline::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return mlineImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbMline::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // Without the class's own subclass marker nothing of the multiline is read, and the filer's
    // status alone decides the result.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbMline"))
        return filer->filerStatus();
    return mlineImp()->ztxInFields(filer);
}

Tarn::ErrorStatus KoDbImpMline::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMline");
    KoDbMlineStyle* object = nullptr;
    // The record carries the style's name beside its id, so the style has to be opened. If that
    // fails, the writing ends with only the marker put out. The name is written before the close,
    // while the object is still open.
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, styleRef.styleId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupStyleName, object->name());
    (void)object->close();

    const int elements = numLists();
    (void)filer->writeObjectId(kGroupStyleId, styleRef.styleId);
    (void)filer->writeDouble(kGroupScale, styleRef.scale);
    (void)filer->writeInt8(kGroupJustification, styleRef.justification);
    (void)filer->writeInt16(kGroupFlags, static_cast<std::int16_t>(flags));
    (void)filer->writeInt16(kGroupVertexCount, static_cast<std::int16_t>(numVertices()));
    (void)filer->writeInt16(kGroupElementCount, static_cast<std::int16_t>(elements));
    (void)filer->writePoint3d(kGroupBasePoint, basePoint, kFullPrecision);
    status = filer->writeVector3d(kodb::ztx::kNormal, normalVector, kFullPrecision);
    for (const KoDbMlineVertex& vertex : vertices) {
        (void)filer->writePoint3d(kGroupVertex, vertex.point, kFullPrecision);
        (void)filer->writeVector3d(kGroupDirection, vertex.direction, kFullPrecision);
        status = filer->writeVector3d(kGroupMiter, vertex.miter, kFullPrecision);
        // Parameters carry no mark of the vertex or element they belong to. Only the order and the
        // counts tie them together, so a missing list still writes its 0.
        for (int e = 0; e < elements; ++e) {
            const KoGeDoubleArray* list = vertex.list(e);
            const int count = list ? list->length() : 0;
            (void)filer->writeInt16(kGroupParameterCount, static_cast<std::int16_t>(count));
            for (int k = 0; k < count; ++k)
                (void)filer->writeDouble(kGroupParameter, (*list)[k], kFullPrecision);
            status = filer->writeInt16(kGroupFillCount, 0);
        }
    }
    // When the last write succeeded, the filer's own status has the final word.
    return status == Tarn::eOk ? filer->filerStatus() : status;
}

namespace {

// A multiline's exchange groups as they come: flat lists of points, vectors, counts and parameters, of which the
// vertices are built at the end.
struct MlineGroups
{
    // The initial values stand for groups that do not occur in the record. Without a vertex count,
    // for instance, it stays 0 and no vertices are built.
    double scale = 1.0;
    std::int8_t justification = 0;
    std::uint16_t flags = 0;
    int vertexCount = 0;
    int elementCount = 0;
    KoGePoint3d base{0.0, 0.0, 0.0};
    KoGeVector3d normal{0.0, 0.0, 0.0};
    KoDbObjectId styleId;
    std::u16string styleName;
    std::vector<KoGePoint3d> points;
    std::vector<KoGeVector3d> directions;
    std::vector<KoGeVector3d> miters;
    // One count for each element of each vertex, with all their parameters laid end to end. Counts
    // 2, 3 with parameters 0, 0, 0, 0, 5 mean a first list of 0, 0 and a second of 0, 0, 5.
    std::vector<int> counts;
    std::vector<double> parameters;
};

void readMlineGroups(KoDbZtxFiler* filer, MlineGroups& groups)
{
    resbuf item{};
    // Ends when the filer has no further item or at a group that is not the multiline's. A single
    // value that occurs twice keeps the later one, while points, vectors, counts and parameters
    // add up in the order they come.
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupFlags: groups.flags = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupVertexCount: groups.vertexCount = item.resval.rint; break;
        case kGroupElementCount: groups.elementCount = item.resval.rint; break;
        case kGroupParameterCount: groups.counts.push_back(item.resval.rint); break;
        // Fill groups are ignored, but they have to be named: in the default branch they would end
        // the reading in the middle of the vertices.
        case kGroupFillCount:
        case kGroupFillParameter: break;
        case kodb::ztx::kNormal: groups.normal = pointOf(item).asVector(); break;
        case kGroupStyleId:
            // An entity name that leads to no object gives a null id rather than an error at this
            // point.
            if (kodbGetObjectId(groups.styleId, item.resval.rlname) != Tarn::eOk)
                groups.styleId = KoDbObjectId::kNull;
            break;
        case kGroupJustification: groups.justification = static_cast<std::int8_t>(item.resval.rint); break;
        case kGroupStyleName:
            // A null string becomes an empty name, since a string cannot be assigned from a null
            // pointer.
            groups.styleName = item.resval.rstring ? item.resval.rstring : u"";
            groups.styleName.resize(std::min(groups.styleName.size(), kStyleNameLength - 1));
            break;
        case kGroupBasePoint: groups.base = pointOf(item); break;
        case kGroupVertex: groups.points.push_back(pointOf(item)); break;
        case kGroupDirection: groups.directions.push_back(pointOf(item).asVector()); break;
        case kGroupMiter: groups.miters.push_back(pointOf(item).asVector()); break;
        case kGroupScale: groups.scale = item.resval.rreal; break;
        case kGroupParameter: groups.parameters.push_back(item.resval.rreal); break;
        default:
            // The multiline's groups end at the first that is not its own; it goes back to the filer.
            (void)filer->pushBackItem();
            return;
        }
    }
}

// The vertices that the lists hold, never taking more than arrived: a record that promises more is cut short where
// its values end.
std::vector<KoDbMlineVertex> verticesOf(const MlineGroups& groups)
{
    std::vector<KoDbMlineVertex> vertices;
    // A record that promises 5 vertices but brings 4 points, 4 directions and 3 miters gives 3.
    // The caller has already refused negative counts, which the cast would turn into huge ones.
    const std::size_t available = std::min({static_cast<std::size_t>(groups.vertexCount), groups.points.size(),
                                            groups.directions.size(), groups.miters.size()});
    // Both cursors run on through all vertices and are not set back for the next one, as the lists
    // they walk are flat.
    std::size_t nextCount = 0;
    std::size_t nextParameter = 0;
    const std::vector<int>& counts = groups.counts;
    for (std::size_t i = 0; i < available; ++i) {
        KoDbMlineVertex vertex;
        vertex.point = groups.points[i];
        const KoGeVector3d& direction = groups.directions[i];
        const KoGeVector3d& miter = groups.miters[i];
        // Directions and miters are brought to unit length, as distances along a segment are
        // multiplied by them. A vector of no length cannot be normalised and stays as it is.
        vertex.direction = direction.isZeroLength() ? direction : direction.normal();
        vertex.miter = miter.isZeroLength() ? miter : miter.normal();
        for (int e = 0; e < groups.elementCount; ++e) {
            // The negative test must come before the cast to an unsigned type. The subtraction
            // cannot wrap, because nextParameter only advances over parameters already found to be
            // there. Returning here drops the vertex in progress and keeps the complete ones
            // before it.
            if (nextCount >= counts.size() || counts[nextCount] < 0 ||
                groups.parameters.size() - nextParameter < static_cast<std::size_t>(counts[nextCount]))
                return vertices;
            KoGeDoubleArray list;
            // There is no status to return from here, so a failed append is thrown.
            for (int k = 0; k < counts[nextCount]; ++k)
                if (list.append(groups.parameters[nextParameter++]) < 0)
                    throw std::bad_alloc();
            ++nextCount;
            vertex.lists.push_back(std::move(list));
        }
        vertices.push_back(std::move(vertex));
    }
    return vertices;
}

} // namespace

// A multiline that has its style already keeps it: the groups must name the same style, by id and by name.
Tarn::ErrorStatus KoDbImpMline::ztxInFields(KoDbZtxFiler* filer)
{
    // Everything is gathered and checked before the multiline is touched, so each early return
    // below leaves it as it was.
    MlineGroups groups;
    readMlineGroups(filer, groups);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (groups.vertexCount < 0 || groups.elementCount < 0) {
        filer->setError(Tarn::eInvalidZtxCode, u"");
        return Tarn::eInvalidZtxCode;
    }

    // A multiline without a style skips these checks and takes the id from the groups.
    if (!styleRef.styleId.isNull()) {
        if (groups.styleId != styleRef.styleId) {
            filer->setError(Tarn::eInvalidZtxCode, u"");
            return Tarn::eInvalidZtxCode;
        }
        KoDbMlineStyle* object = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, styleRef.styleId, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        // The name is copied because the style is closed before the comparison.
        std::u16string own = object->name();
        (void)object->close();
        own.resize(std::min(own.size(), kStyleNameLength));
        if (own != groups.styleName.substr(0, kStyleNameLength)) {
            filer->setError(Tarn::eInvalidZtxCode, u"");
            return Tarn::eInvalidZtxCode;
        }
    }

    styleRef.styleId = groups.styleId;
    styleRef.scale = groups.scale;
    styleRef.justification = groups.justification;
    flags = groups.flags;
    basePoint = groups.base;
    normalVector = groups.normal;
    // Replaces the old vertices, so reading again does not add to them. A record cut short gives
    // fewer vertices and is not reported as an error here.
    vertices = verticesOf(groups);
    return filer->filerStatus();
}
