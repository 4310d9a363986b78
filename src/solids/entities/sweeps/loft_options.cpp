/*
 * Holds the settings of a loft together with an owned copy of its input curves, and carries the
 * settings to and from two filer forms and the drawing's loft variables. KoDbLoftOptions is the
 * outer object; it forwards to a KoDbImpLoftOptions, which may be absent when memory ran out, and
 * then reads give defaults and writes do nothing. The curve copies serve to undo a failed edit:
 * takeSnapshot fills them before the edit and takeLoftInputs hands them back after it. They travel
 * with an assignment but are not filed. The setters check nothing; checkOptions judges the
 * combination.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

using namespace kodb::sweeps;

// Loft options

namespace {

// ztxOut writes these codes and ztxIn recognises the fields by them, so changing one makes data
// already written unreadable.
constexpr std::int16_t kLoftNormalGroup = 70;
constexpr std::int16_t kLoftDraftStartGroup = 41;
constexpr std::int16_t kLoftDraftEndGroup = 42;
constexpr std::int16_t kLoftStartMagGroup = 43;
constexpr std::int16_t kLoftEndMagGroup = 44;
constexpr std::int16_t kLoftFirstFlagGroup = 290; // the eight flags follow on, in their stored order

// The bits of LOFTPARAM.
constexpr std::int16_t kParamNoTwist = 1;
// Each setting has a bit of its own, so the values combine by OR and are tested by AND.
constexpr std::int16_t kParamAlignDirection = 2;
constexpr std::int16_t kParamSimplify = 4;
constexpr std::int16_t kParamClosed = 8;
constexpr std::int16_t kParamArcLength = 16;

// Null both without a host and without a working database; the callers answer either case with
// eGeneralModelingFailure.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// For lists that own their entities. Emptying the list afterwards keeps a second call, such as the
// one from the destructor, from deleting them again.
void freeEntities(KoArray<KoDbEntity*>& entities)
{
    for (KoDbEntity* entity : entities)
        delete entity;
    entities.setLogicalLength(0);
}

/// False, with no copy left, when the list has no room for one.
bool cloneEntities(const KoArray<KoDbEntity*>& from, KoArray<KoDbEntity*>& to)
{
    // The target list should start empty, because a failure frees everything in it and not just
    // the copies made here.
    for (const KoDbEntity* entity : from) {
        KoDbEntity* copy = cloneOf(entity);
        // The copy that found no room is not in the list yet, so it is deleted on its own before
        // the list is freed.
        if (to.append(copy) < 0) {
            delete copy;
            freeEntities(to);
            return false;
        }
    }
    return true;
}

} // namespace

KoDbImpLoftOptions::~KoDbImpLoftOptions()
{
    // The options own only the snapshot's copies; the surface's live curves are not theirs to
    // delete.
    freeSnapshot();
}

// Written by hand because the snapshot is held by raw pointers: a member by member copy would
// leave two objects deleting the same curves. A new field has to be added to this list too, or
// copies lose it.
KoDbImpLoftOptions& KoDbImpLoftOptions::operator=(const KoDbImpLoftOptions& other)
{
    if (this == &other)
        return *this;
    draftStart = other.draftStart;
    draftEnd = other.draftEnd;
    draftStartMag = other.draftStartMag;
    draftEndMag = other.draftEndMag;
    arcLengthParam = other.arcLengthParam;
    noTwist = other.noTwist;
    alignDirection = other.alignDirection;
    simplify = other.simplify;
    closed = other.closed;
    closedSections = other.closedSections;
    ruled = other.ruled;
    virtualGuide = other.virtualGuide;
    normal = other.normal;
    // An assignment cannot answer: a snapshot that finds no room leaves the one held.
    (void)takeSnapshot(other.snapshotSections, other.snapshotGuides, other.snapshotPath);
    return *this;
}

// All copies are made in locals first and replace the held snapshot only when complete. A shortage
// therefore leaves the former snapshot whole, and the arguments may even be this object's own
// snapshot lists.
Tarn::ErrorStatus KoDbImpLoftOptions::takeSnapshot(const KoArray<KoDbEntity*>& sections,
                                                   const KoArray<KoDbEntity*>& guides, const KoDbEntity* path)
{
    KoArray<KoDbEntity*> sectionCopies;
    KoArray<KoDbEntity*> guideCopies;
    if (!cloneEntities(sections, sectionCopies) || !cloneEntities(guides, guideCopies)) {
        // cloneEntities empties its own list on failure. If the guides failed, the finished
        // section copies are still to be freed; if the sections failed, this list is already empty
        // and the guides were never tried.
        freeEntities(sectionCopies);
        return Tarn::eOutOfMemory;
    }
    KoDbEntity* pathCopy = cloneOf(path);
    // Nothing of the old snapshot may go before this point, since the path just cloned could be
    // the one it holds.
    freeSnapshot();
    snapshotSections = std::move(sectionCopies);
    snapshotGuides = std::move(guideCopies);
    snapshotPath = pathCopy;
    return Tarn::eOk;
}

void KoDbImpLoftOptions::freeSnapshot()
{
    freeEntities(snapshotSections);
    freeEntities(snapshotGuides);
    delete snapshotPath;
    snapshotPath = nullptr;
}

// Ownership moves from the snapshot to the caller's lists without cloning. The caller's present
// curves are deleted, so no pointer to them may be used afterwards, and the snapshot ends up
// empty.
void kodb::takeLoftInputs(KoDbImpLoftOptions& source, KoArray<KoDbEntity*>& first, KoArray<KoDbEntity*>& second,
                          KoDbEntity*& single)
{
    for (auto [to, from] : {std::pair{&first, &source.snapshotSections}, std::pair{&second, &source.snapshotGuides}}) {
        freeEntities(*to);
        *to = *from;
        // The curves now belong to the target list. They are dropped here without being deleted,
        // or freeSnapshot would later delete them a second time.
        from->setLogicalLength(0);
    }
    delete single;
    single = source.snapshotPath;
    // Cleared for the same reason as the lists: the caller owns the path now.
    source.snapshotPath = nullptr;
}

// Lets the snapshot follow a transform of the object it was taken from. Empty slots are skipped,
// and a snapshot without a path counts as success.
Tarn::ErrorStatus KoDbImpLoftOptions::transformSnapshotBy(const KoGeMatrix3d& transform)
{
    for (const KoArray<KoDbEntity*>* list : {&snapshotSections, &snapshotGuides})
        for (KoDbEntity* entity : *list)
            if (entity)
                if (const Tarn::ErrorStatus status = entity->transformBy(transform); status != Tarn::eOk)
                    return status;
    return snapshotPath ? snapshotPath->transformBy(transform) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLoftOptions::checkOptions(bool displayErrorMessages)
{
    // Only a closed loft that is not ruled and has a normal option is refused; any other mix
    // passes.
    if (!closed || ruled || normal == KoDbLoftOptions::kNoNormal)
        return Tarn::eOk;
    if (displayErrorMessages)
        (void)aprintf(kodb::messageText(normal == KoDbLoftOptions::kUseDraftAngles ? kodb::msg::loftDraftAnglesClosed
                                                                                   : kodb::msg::loftNormalClosed));
    // The conflict is resolved in favour of the normal option. The same call made again therefore
    // answers eOk, because the loft is no longer closed.
    closed = false;
    return Tarn::eInvalidInput;
}

// The values carry no tags in this form, so their order is the format: four doubles, eight flags,
// then the normal option. It must stay in step with zsfOut. Single results are dropped, and the
// filer's status at the end is the answer.
Tarn::ErrorStatus KoDbImpLoftOptions::zsfIn(KoDbZsfFiler* filer)
{
    for (double* value : {&draftStart, &draftEnd, &draftStartMag, &draftEndMag})
        (void)filer->readDouble(value);
    for (bool* flag :
         {&arcLengthParam, &noTwist, &alignDirection, &simplify, &closed, &closedSections, &ruled, &virtualGuide})
        (void)filer->readBool(flag);
    std::int16_t value = 0;
    (void)filer->readInt16(&value);
    // The number is taken over without a range check; setSysvarsFromOptions allows for one outside
    // the known options.
    normal = static_cast<KoDbLoftOptions::NormalOption>(value);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpLoftOptions::zsfOut(KoDbZsfFiler* filer) const
{
    // Any change of order or type here has to be made in zsfIn as well, or each later value is
    // read into the wrong field.
    for (const double value : {draftStart, draftEnd, draftStartMag, draftEndMag})
        (void)filer->writeDouble(value);
    for (const bool flag :
         {arcLengthParam, noTwist, alignDirection, simplify, closed, closedSections, ruled, virtualGuide})
        (void)filer->writeBool(flag);
    (void)filer->writeInt16(static_cast<std::int16_t>(normal));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpLoftOptions::ztxIn(KoDbZtxFiler* filer)
{
    // The index is the group code less 290: code 294 goes to slot 4, which is closed. The order
    // has to match the list in ztxOut.
    bool* const flags[] = {&arcLengthParam, &noTwist,        &alignDirection, &simplify,
                           &closed,         &closedSections, &ruled,          &virtualGuide};
    // Groups may come in any order, and a field whose group is absent keeps its present value. The
    // first group that is not a loft option goes back to the filer for the next reader and ends
    // the loop with success, just as the end of the data does.
    for (;;) {
        resbuf item{};
        bool ended = false;
        if (const Tarn::ErrorStatus read = nextItem(filer, item, ended); read != Tarn::eOk)
            return read;
        if (ended)
            return Tarn::eOk;
        const std::int16_t code = item.restype;
        if (code == kLoftNormalGroup)
            normal = static_cast<KoDbLoftOptions::NormalOption>(item.resval.rint);
        else if (code == kLoftDraftStartGroup)
            draftStart = item.resval.rreal;
        else if (code == kLoftDraftEndGroup)
            draftEnd = item.resval.rreal;
        else if (code == kLoftStartMagGroup)
            draftStartMag = item.resval.rreal;
        else if (code == kLoftEndMagGroup)
            draftEndMag = item.resval.rreal;
        else if (code >= kLoftFirstFlagGroup && code < kLoftFirstFlagGroup + 8)
            *flags[code - kLoftFirstFlagGroup] = truthOf(item);
        else {
            (void)filer->pushBackItem();
            return Tarn::eOk;
        }
    }
}

Tarn::ErrorStatus KoDbImpLoftOptions::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeInt16(kLoftNormalGroup, static_cast<std::int16_t>(normal));
    (void)filer->writeDouble(kLoftDraftStartGroup, draftStart);
    (void)filer->writeDouble(kLoftDraftEndGroup, draftEnd);
    (void)filer->writeDouble(kLoftStartMagGroup, draftStartMag);
    (void)filer->writeDouble(kLoftEndMagGroup, draftEndMag);
    // Counts up by one per flag, so the eight flags take 290 to 297. Inserting a flag anywhere but
    // at the end would shift the codes of those after it.
    std::int16_t code = kLoftFirstFlagGroup;
    for (const bool flag :
         {arcLengthParam, noTwist, alignDirection, simplify, closed, closedSections, ruled, virtualGuide})
        (void)filer->writeBool(code++, flag);
    return filer->filerStatus();
}

namespace {
const KoDbImpLoftOptions& fieldsOf(const KoDbImpLoftOptions* imp)
{
    // Stands in when the outer object has no fields, so the getters need no null test of their
    // own. It is shared by all such objects and const, and the setters never reach it.
    static const KoDbImpLoftOptions defaults;
    return imp ? *imp : defaults;
}
} // namespace

double KoDbLoftOptions::draftStart() const
{
    return fieldsOf(m_imp).draftStart;
}

void KoDbLoftOptions::setDraftStart(double angle)
{
    // Without fields the value is dropped silently, and the getter goes on giving the default. The
    // other setters do the same.
    if (m_imp)
        m_imp->draftStart = angle;
}

double KoDbLoftOptions::draftEnd() const
{
    return fieldsOf(m_imp).draftEnd;
}

void KoDbLoftOptions::setDraftEnd(double angle)
{
    if (m_imp)
        m_imp->draftEnd = angle;
}

double KoDbLoftOptions::draftStartMag() const
{
    return fieldsOf(m_imp).draftStartMag;
}

void KoDbLoftOptions::setDraftStartMag(double magnitude)
{
    if (m_imp)
        m_imp->draftStartMag = magnitude;
}

double KoDbLoftOptions::draftEndMag() const
{
    return fieldsOf(m_imp).draftEndMag;
}

void KoDbLoftOptions::setDraftEndMag(double magnitude)
{
    if (m_imp)
        m_imp->draftEndMag = magnitude;
}

bool KoDbLoftOptions::arcLengthParam() const
{
    return fieldsOf(m_imp).arcLengthParam;
}

void KoDbLoftOptions::setArcLengthParam(bool value)
{
    if (m_imp)
        m_imp->arcLengthParam = value;
}

bool KoDbLoftOptions::noTwist() const
{
    return fieldsOf(m_imp).noTwist;
}

void KoDbLoftOptions::setNoTwist(bool value)
{
    if (m_imp)
        m_imp->noTwist = value;
}

bool KoDbLoftOptions::alignDirection() const
{
    return fieldsOf(m_imp).alignDirection;
}

void KoDbLoftOptions::setAlignDirection(bool value)
{
    if (m_imp)
        m_imp->alignDirection = value;
}

bool KoDbLoftOptions::simplify() const
{
    return fieldsOf(m_imp).simplify;
}

void KoDbLoftOptions::setSimplify(bool value)
{
    if (m_imp)
        m_imp->simplify = value;
}

bool KoDbLoftOptions::closed() const
{
    return fieldsOf(m_imp).closed;
}

// Not checked against the normal option here, so that the two can be set in either order; call
// checkOptions once both are in place.
void KoDbLoftOptions::setClosed(bool value)
{
    if (m_imp)
        m_imp->closed = value;
}

bool KoDbLoftOptions::ruled() const
{
    return fieldsOf(m_imp).ruled;
}

void KoDbLoftOptions::setRuled(bool value)
{
    if (m_imp)
        m_imp->ruled = value;
}

bool KoDbLoftOptions::virtualGuide() const
{
    return fieldsOf(m_imp).virtualGuide;
}

void KoDbLoftOptions::setVirtualGuide(bool value)
{
    if (m_imp)
        m_imp->virtualGuide = value;
}

KoDbLoftOptions::NormalOption KoDbLoftOptions::normal() const
{
    return fieldsOf(m_imp).normal;
}

void KoDbLoftOptions::setNormal(NormalOption option)
{
    if (m_imp)
        m_imp->normal = option;
}

// A shortage gives a null pointer instead of an exception, which is why every use of m_imp in this
// class allows for null.
KoDbLoftOptions::KoDbLoftOptions() : m_imp(new (std::nothrow) KoDbImpLoftOptions) {}

// Delegating to the default constructor gives the copy fields of its own before the assignment
// looks at m_imp.
KoDbLoftOptions::KoDbLoftOptions(const KoDbLoftOptions& other) : KoDbLoftOptions()
{
    *this = other;
}

KoDbLoftOptions::~KoDbLoftOptions()
{
    delete m_imp;
}

KoDbLoftOptions& KoDbLoftOptions::operator=(const KoDbLoftOptions& other)
{
    // If either side has no fields, the target stays as it was. Otherwise the snapshot is cloned
    // along with the settings.
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

// Without fields of its own the object writes the defaults. The variables are set one after
// another, and the first refusal ends the call with those before it already changed.
Tarn::ErrorStatus KoDbLoftOptions::setSysvarsFromOptions()
{
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eGeneralModelingFailure;
    const KoDbImpLoftOptions& fields = fieldsOf(m_imp);
    // With noTwist and closed set and the other two clear, the value is 1 + 8 = 9.
    const auto param = static_cast<std::int16_t>(
        (fields.noTwist ? kParamNoTwist : 0) | (fields.alignDirection ? kParamAlignDirection : 0) |
        (fields.simplify ? kParamSimplify : 0) | (fields.closed ? kParamClosed : 0));
    // Zero stands for a ruled loft, whatever its normal option says. Other lofts store the option
    // plus one, and an option outside the known range is stored as 1.
    std::uint8_t normals = 0;
    if (!fields.ruled)
        normals = fields.normal >= kNoNormal && fields.normal <= kUseDraftAngles
                      ? static_cast<std::uint8_t>(fields.normal + 1)
                      : std::uint8_t{1};
    if (const Tarn::ErrorStatus status = database->setLoftParam(param); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftNormals(normals); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftAng1(fields.draftStart); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftAng2(fields.draftEnd); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftMag1(fields.draftStartMag); status != Tarn::eOk)
        return status;
    return database->setLoftMag2(fields.draftEndMag);
}

// Reads the variables into the fields and then runs checkOptions. A closed loft with a normal
// option is reported to the user and comes out open, yet the call still answers eOk. It also does
// so when there are no fields to fill.
Tarn::ErrorStatus KoDbLoftOptions::setOptionsFromSysvars()
{
    const KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eGeneralModelingFailure;
    if (!m_imp)
        return Tarn::eOk;
    const std::int16_t param = database->loftParam();
    // A value of 5, which is 4 + 1, turns on noTwist and simplify and turns the other flags off.
    m_imp->noTwist = (param & kParamNoTwist) != 0;
    m_imp->alignDirection = (param & kParamAlignDirection) != 0;
    m_imp->simplify = (param & kParamSimplify) != 0;
    m_imp->closed = (param & kParamClosed) != 0;
    m_imp->arcLengthParam = (param & kParamArcLength) != 0;
    const int normals = database->loftNormals();
    m_imp->ruled = normals == 0;
    // Undoes the shift by one: 3 becomes option 2. The value 1, the ruled 0 and anything outside 2
    // to 6 all give kNoNormal.
    m_imp->normal = normals >= 2 && normals <= 6 ? static_cast<NormalOption>(normals - 1) : kNoNormal;
    m_imp->draftStart = database->loftAng1();
    m_imp->draftEnd = database->loftAng2();
    m_imp->draftStartMag = database->loftMag1();
    m_imp->draftEndMag = database->loftMag2();
    (void)m_imp->checkOptions(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLoftOptions::checkOptions(bool displayErrorMessages)
{
    // Without fields there is nothing to contradict, since the defaults are not examined, so the
    // answer is eOk.
    return m_imp ? m_imp->checkOptions(displayErrorMessages) : Tarn::eOk;
}
