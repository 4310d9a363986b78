// The multiline: construction, its values and the public forms of its vertex editing.

#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "entities/multilines/mline_imp.h"

// Implements the multiline's public methods over KoDbImpMline, which holds the style reference,
// the flags, the normal and the vertices. Getters assert read access and answer from that object.
// Setters change it after asking for write access, either unconditionally or only for a multiline
// that lives in a database. Changing the justification or the scale also places the vertices
// again, while edits of vertices are passed on to methods of the same names on the implementation
// object.
KORX_CONS_DEFINE_MEMBERS(KoDbMline, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"MLINE",
                         .appName = u"Plexibase Classes")

namespace {

// A multiline in a database records its state for undo before it changes; one outside a database has nothing to
// record.
void writeEnableIfResident(KoDbMline& mline)
{
    if (!mline.objectId().isNull())
        mline.assertWriteEnabled();
}

} // namespace

// The implementation object is made here with a pointer back to this entity and handed to the base
// class; mlineImp() finds it again from the entity.
KoDbMline::KoDbMline() : KoDbEntity(new KoDbImpMline(this)) {}

KoDbMline::~KoDbMline() = default;

KoDbImpMline* KoDbMline::mlineImp() const
{
    return KoDbImpMline::of(this);
}

Tarn::ErrorStatus KoDbMline::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the result is still eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x87F5CF8F, 0xA06D, 0x498F, {0xA0, 0x5F, 0xE5, 0x20, 0xE6, 0xB5, 0x70, 0xDB}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::setStyle(const KoDbObjectId& styleId)
{
    assertReadEnabled();
    KoDbImpMline* imp = mlineImp();
    // A style can be given only while none is set; a second one is refused even if it is the same.
    // A null id passes this test, and the status of the open call below decides about it.
    if (!styleId.isNull() && !imp->styleRef.styleId.isNull())
        return Tarn::eInvalidInput;
    KoDbObject* object = nullptr;
    // Opening with the style's class descriptor checks that the id names a multiline style. Only
    // the id is kept, so the object is closed again at once.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, styleId, KoDb::kForRead, KoDbMlineStyle::desc());
    if (status != Tarn::eOk)
        return status;
    (void)object->close();
    // Asked for only after the checks, so that a refused style records nothing for undo and leaves
    // the multiline as it was.
    writeEnableIfResident(*this);
    imp->styleRef.styleId = styleId;
    return Tarn::eOk;
}

KoDbObjectId KoDbMline::style() const
{
    assertReadEnabled();
    return mlineImp()->styleRef.styleId;
}

Tarn::ErrorStatus KoDbMline::setJustification(char justification)
{
    KoDbImpMline* imp = mlineImp();
    // An unchanged value returns before write access is asserted, so setting it again neither
    // records undo nor recomputes anything.
    if (imp->styleRef.justification == static_cast<std::int8_t>(justification))
        return Tarn::eOk;
    assertWriteEnabled();
    imp->styleRef.justification = static_cast<std::int8_t>(justification);
    // The offsets change with it: every vertex is placed again now, so that nothing filed or measured before
    // the next drawing keeps the old ones.
    imp->recomputeGeometry();
    return Tarn::eOk;
}

char KoDbMline::justification() const
{
    assertReadEnabled();
    return static_cast<char>(mlineImp()->styleRef.justification);
}

Tarn::ErrorStatus KoDbMline::setScale(double scale)
{
    KoDbImpMline* imp = mlineImp();
    if (imp->styleRef.scale == scale)
        return Tarn::eOk;
    assertWriteEnabled();
    // No range is checked: zero and negative values are stored as given. A negative scale puts the
    // elements on the other side of the path, which the drawing of round caps takes into account.
    imp->styleRef.scale = scale;
    imp->recomputeGeometry();
    return Tarn::eOk;
}

double KoDbMline::scale() const
{
    assertReadEnabled();
    return mlineImp()->styleRef.scale;
}

Tarn::ErrorStatus KoDbMline::setNormal(const KoGeVector3d& normal)
{
    writeEnableIfResident(*this);
    KoDbImpMline* imp = mlineImp();
    const double tolerance = KoGeContext::gTol.equalPoint();
    // Both sides are squared, which spares a square root. A vector too short to have a direction
    // still changes the multiline: the normal becomes the z axis although an error is returned.
    if (normal.lengthSqrd() < tolerance * tolerance) {
        imp->normalVector = KoGeVector3d::kZAxis;
        return Tarn::eAmbiguousInput;
    }
    // Stored at unit length, whatever the length of the argument.
    imp->normalVector = normal.normal();
    return Tarn::eOk;
}

KoGeVector3d KoDbMline::normal() const
{
    assertReadEnabled();
    return mlineImp()->normalVector;
}

void KoDbMline::getPlane(KoGePlane& plane) const
{
    assertReadEnabled();
    plane = mlineImp()->plane();
}

Tarn::ErrorStatus KoDbMline::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    assertReadEnabled();
    plane = mlineImp()->plane();
    // The answer is fixed, since a multiline has one normal and so lies in one plane, even with a
    // single vertex.
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::appendSeg(const KoGePoint3d& point)
{
    writeEnableIfResident(*this);
    // This object is not read here. Its lifetime spans the edit and ends only after the result has
    // been computed, so it has to stay declared before the call.
    kodb::MlineStyleUse use;
    return mlineImp()->appendSeg(point);
}

Tarn::ErrorStatus KoDbMline::removeLastSeg(KoGePoint3d& lastPoint)
{
    writeEnableIfResident(*this);
    kodb::MlineStyleUse use;
    return mlineImp()->removeLastSeg(lastPoint);
}

Tarn::ErrorStatus KoDbMline::moveVertexAt(int index, const KoGePoint3d& point)
{
    writeEnableIfResident(*this);
    kodb::MlineStyleUse use;
    return mlineImp()->moveVertexAt(index, point);
}

Tarn::ErrorStatus KoDbMline::setClosedMline(bool closed)
{
    assertWriteEnabled();
    kodb::MlineStyleUse use;
    return mlineImp()->setClosedMline(closed);
}

bool KoDbMline::closedMline() const
{
    assertReadEnabled();
    return mlineImp()->closed();
}

void KoDbMline::setSupressStartCaps(bool suppress)
{
    assertWriteEnabled();
    // The bit records suppression, so a clear bit means that the caps the style asks for are
    // drawn.
    mlineImp()->setFlag(KoDbImpMline::kSuppressStartCaps, suppress);
}

bool KoDbMline::supressStartCaps() const
{
    assertReadEnabled();
    return (mlineImp()->flags & KoDbImpMline::kSuppressStartCaps) != 0;
}

void KoDbMline::setSupressEndCaps(bool suppress)
{
    assertWriteEnabled();
    mlineImp()->setFlag(KoDbImpMline::kSuppressEndCaps, suppress);
}

bool KoDbMline::supressEndCaps() const
{
    assertReadEnabled();
    return (mlineImp()->flags & KoDbImpMline::kSuppressEndCaps) != 0;
}

int KoDbMline::numVertices() const
{
    assertReadEnabled();
    return mlineImp()->numVertices();
}

KoGePoint3d KoDbMline::vertexAt(int index) const
{
    assertReadEnabled();
    const KoDbImpMline* imp = mlineImp();
    // An index out of range gives the base point instead of an error: with three vertices, index 3
    // or -1 does so. Callers that must tell the cases apart compare with numVertices() first.
    return index >= 0 && index < imp->numVertices() ? imp->vertices[index].point : imp->basePoint;
}

KoGeVector3d KoDbMline::axisAt(int index) const
{
    assertReadEnabled();
    const KoDbImpMline* imp = mlineImp();
    // Out of range, the normal stands in for the direction, and miterAt does the same for the
    // miter.
    return index >= 0 && index < imp->numVertices() ? imp->vertices[index].direction : imp->normalVector;
}

KoGeVector3d KoDbMline::miterAt(int index) const
{
    assertReadEnabled();
    const KoDbImpMline* imp = mlineImp();
    return index >= 0 && index < imp->numVertices() ? imp->vertices[index].miter : imp->normalVector;
}

Tarn::ErrorStatus KoDbMline::getParametersAt(int index, KoArray<KoGeDoubleArray*>& parameters) const
{
    assertReadEnabled();
    KoDbImpMline* imp = mlineImp();
    if (index < 0 || index >= imp->numVertices())
        return Tarn::eInvalidIndex;
    // The pointers lead to the multiline's own lists, one for each element: the caller must not
    // delete them, and they hold only until the vertices or their lists change. They are appended
    // after whatever the array already contains.
    for (KoGeDoubleArray& list : imp->vertices[index].lists)
        parameters.append(&list);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::setParametersAt(int index, const KoArray<KoGeDoubleArray*>& parameters)
{
    KoDbImpMline* imp = mlineImp();
    // Checked before write access is asked for, so a bad index leaves no undo record.
    if (index < 0 || index >= imp->numVertices())
        return Tarn::eInvalidIndex;
    writeEnableIfResident(*this);
    std::vector<KoGeDoubleArray>& lists = imp->vertices[index].lists;
    lists.clear();
    // A list's position is its element's number, so a null entry becomes an empty list rather than
    // being skipped, which would shift the lists after it to the wrong elements.
    for (const KoGeDoubleArray* list : parameters)
        lists.push_back(list ? *list : KoGeDoubleArray());
    return Tarn::eOk;
}
