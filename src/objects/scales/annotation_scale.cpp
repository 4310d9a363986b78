/*
 * Implements annotation scales as thin handles over a KoDbScale, which is either a database object
 * named by id or a private one made on the first write. Getters and setters go through readScale
 * and writeScale, which pick the bound scale whenever an id is set. Binding to an id drops the
 * private scale, so the two sources do not compete. A view adds a viewport id and reuses the unit
 * accessors, but refuses to read or set a name.
 */
#include <kodb/objects/scales/annotation_scale.h>

#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "objects/scales/scale_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContext, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScale, KoDbObjectContext)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleView, KoDbAnnotationScale)

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

/// The end of an id's forwarding chain; null when a link has no target.
KoDbObjectId chainEnd(KoDbObjectId id)
{
    // A null or invalid id is returned as given, before its stub is touched.
    if (id.isNull() || !id.isValid())
        return id;
    KoDbStub* stub = id.stub();
    // A damaged chain may loop; no real chain is anywhere near this long.
    for (int guard = 0; stub && stub->isForwarding(); ++guard)
        stub = guard < 1024 ? stub->forwarded() : nullptr;
    // The stub is null here if a link had no target or if the chain still forwarded after 1024
    // links. The resulting null id is what matchScaleId tests for before comparing.
    return KoDbObjectId(stub);
}

/// Runs `read` on the scale object: the bound one opened for read, else the own one.
template <class Read>
Tarn::ErrorStatus readScale(const KoDbImpAnnotationScale* imp, Read read, bool& found)
{
    // With neither a bound nor an own scale, found stays false, read does not run and the status
    // is still eOk. The caller's starting values then become the answer: an empty name, units of
    // 1.0, not temporary.
    found = false;
    if (!imp->scaleId().isNull()) {
        KoDbObjectPointer<KoDbScale> scale(imp->scaleId(), KoDb::kForRead);
        // A bound scale that cannot be opened is an error; there is no fallback to the own scale.
        if (scale.status() != Tarn::eOk)
            return scale.status();
        found = true;
        read(*scale.object());
        return Tarn::eOk;
    }
    if (const KoDbScale* own = imp->ownScale()) {
        found = true;
        read(*own);
    }
    return Tarn::eOk;
}

/// Runs `write` on the scale object: the bound one opened for write, else the own one, made when missing.
template <class Write>
Tarn::ErrorStatus writeScale(KoDbImpAnnotationScale* imp, Write write)
{
    if (!imp->scaleId().isNull()) {
        KoDbObjectPointer<KoDbScale> scale(imp->scaleId(), KoDb::kForWrite);
        if (scale.status() != Tarn::eOk)
            return scale.status();
        return write(*scale.object());
    }
    // ownScaleForWrite returns null only when an id is set, which the branch above has already
    // handled, so the dereference holds.
    return write(*imp->ownScaleForWrite());
}

} // namespace

KoDbObjectContext::~KoDbObjectContext() = default;

KoDbImpAnnotationScale::~KoDbImpAnnotationScale()
{
    delete mOwnScale;
}

// Binds to a scale in the database, or unbinds with a null id. In either case values held in a
// private scale are not carried over, and mOwnScale ends up null.
void KoDbImpAnnotationScale::setScaleId(KoDbObjectId id)
{
    mScaleId = id;
    if (!mOwnScale)
        return;
    // An own scale that has meanwhile become the very object being bound to belongs to the
    // database, so it is closed and not deleted. One outside any database is owned here and is
    // deleted.
    if (!mOwnScale->objectId().isNull() && mOwnScale->objectId() == id)
        (void)mOwnScale->close();
    else if (!mOwnScale->database())
        delete mOwnScale;
    mOwnScale = nullptr;
}

// Creates the private scale on first use. While an id is set it returns null, so that no second
// set of values can arise beside the bound scale.
KoDbScale* KoDbImpAnnotationScale::ownScaleForWrite()
{
    if (!mScaleId.isNull())
        return nullptr;
    if (!mOwnScale)
        mOwnScale = new KoDbScale;
    return mOwnScale;
}

namespace kodb {

// The caller owns the returned object. The id is not checked here; a scale that cannot be opened
// shows up as an error status from the first getter or setter.
KoDbAnnotationScale* newBoundAnnotationScale(KoDbObjectId scaleId)
{
    auto* scale = new KoDbAnnotationScale;
    scale->imp()->setScaleId(scaleId);
    return scale;
}

} // namespace kodb

KoDbAnnotationScale::KoDbAnnotationScale() : mImp(new KoDbImpAnnotationScale(this)) {}

// Creates no implementation object, leaving that to the derived constructor. The accessors use
// mImp without a check, so a class that picks this constructor must set mImp in its own.
KoDbAnnotationScale::KoDbAnnotationScale(bool) {}

KoDbAnnotationScale::~KoDbAnnotationScale()
{
    delete mImp;
}

Tarn::ErrorStatus KoDbAnnotationScale::getName(KoString& name) const
{
    bool found = false;
    KoString result;
    // The name is collected in a local first, so the caller's string changes only on eOk. The
    // other getters follow the same pattern.
    const Tarn::ErrorStatus status = readScale(
        mImp, [&](const KoDbScale& scale) { result = scale.scaleName(); }, found);
    if (status == Tarn::eOk)
        name = result;
    return status;
}

Tarn::ErrorStatus KoDbAnnotationScale::setName(const KoString& name)
{
    return writeScale(mImp, [&](KoDbScale& scale) { return scale.setScaleName(name); });
}

// The identifier is the bound scale's object id as a number. matchScaleId and the view's
// constructor and copyFrom turn such a number back into an id.
std::int64_t KoDbAnnotationScale::uniqueIdentifier() const
{
    return static_cast<std::int64_t>(mImp->scaleId().asValue());
}

KoString KoDbAnnotationScale::collectionName() const
{
    return KoString(kAnnotationScales);
}

Tarn::ErrorStatus KoDbAnnotationScale::getPaperUnits(double& units) const
{
    bool found = false;
    double value = 1.0;
    const Tarn::ErrorStatus status = readScale(
        mImp, [&](const KoDbScale& scale) { value = scale.paperUnits(); }, found);
    if (status == Tarn::eOk)
        units = value;
    return status;
}

Tarn::ErrorStatus KoDbAnnotationScale::setPaperUnits(double units)
{
    return writeScale(mImp, [&](KoDbScale& scale) { return scale.setPaperUnits(units); });
}

Tarn::ErrorStatus KoDbAnnotationScale::getDrawingUnits(double& units) const
{
    bool found = false;
    double value = 1.0;
    const Tarn::ErrorStatus status = readScale(
        mImp, [&](const KoDbScale& scale) { value = scale.drawingUnits(); }, found);
    if (status == Tarn::eOk)
        units = value;
    return status;
}

Tarn::ErrorStatus KoDbAnnotationScale::setDrawingUnits(double units)
{
    return writeScale(mImp, [&](KoDbScale& scale) { return scale.setDrawingUnits(units); });
}

Tarn::ErrorStatus KoDbAnnotationScale::getScale(double& scale) const
{
    bool found = false;
    double value = 1.0;
    const Tarn::ErrorStatus status = readScale(
        mImp, [&](const KoDbScale& object) { value = object.scale(); }, found);
    if (status != Tarn::eOk)
        return status;
    // A ratio of zero is replaced by 1.0, so the caller gets a usable factor along with
    // eNotApplicable. When the scale cannot be opened, the output is left alone.
    if (value == 0.0) {
        scale = 1.0;
        return Tarn::eNotApplicable;
    }
    scale = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotationScale::getIsTemporaryScale(bool& isTemporary) const
{
    bool found = false;
    bool value = false;
    const Tarn::ErrorStatus status = readScale(
        mImp, [&](const KoDbScale& scale) { value = scale.isTemporaryScale(); }, found);
    if (status == Tarn::eOk)
        isTemporary = value;
    return status;
}

bool KoDbAnnotationScale::matchScaleId(std::int64_t id) const
{
    const KoDbObjectId own = mImp->scaleId();
    // Equal values match at once, without looking at the stubs; this is also the only way an
    // unbound scale can match.
    if (static_cast<std::uint64_t>(id) == own.asValue())
        return true;
    if (own.isNull())
        return false;
    // The number comes from the caller, so it goes through the checked conversion, and one that
    // yields a null id is no match.
    const KoDbObjectId given = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(id));
    if (given.isNull())
        return false;
    const KoDbObjectId ownEnd = chainEnd(own);
    const KoDbObjectId givenEnd = chainEnd(given);
    // One id must be the end of the other's chain. If the own id 5 forwards to 9, a given 9
    // matches, and the reverse holds as well. Two different ids that merely forward to a common
    // third one do not match.
    return (!ownEnd.isNull() && ownEnd == given) || (!givenEnd.isNull() && givenEnd == own);
}

// Copying into an unbound scale stops before the temporary flag, which only a scale in a database can carry:
// name and units are what a copy is for, and a refusal here would make every clone of a scale fail.
Tarn::ErrorStatus KoDbAnnotationScale::copyFrom(const KoRxObject* other)
{
    const KoDbAnnotationScale* source = KoDbAnnotationScale::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    // Both pointers are declared outside the branches so that the bound scales stay open until the
    // copying below is done.
    KoDbObjectPointer<KoDbScale> boundTarget;
    KoDbScale* target = nullptr;
    if (!mImp->scaleId().isNull()) {
        if (boundTarget.open(mImp->scaleId(), KoDb::kForWrite) != Tarn::eOk)
            return boundTarget.status();
        target = boundTarget.object();
    } else {
        target = mImp->ownScaleForWrite();
    }
    KoDbObjectPointer<KoDbScale> boundSource;
    const KoDbScale* from = nullptr;
    if (!source->mImp->scaleId().isNull()) {
        if (boundSource.open(source->mImp->scaleId(), KoDb::kForRead) != Tarn::eOk)
            return boundSource.status();
        from = boundSource.object();
    } else {
        from = source->mImp->ownScale();
    }
    // A source that has no scale at all is not an error: nothing is copied and the result is eOk.
    // An unbound target has by then already been given its own scale with default values.
    if (!target || !from)
        return Tarn::eOk;
    // The fields are copied one by one and the first refusal stops the rest. Those set before it
    // keep their new values, so a failed copy can be partial.
    Tarn::ErrorStatus status = target->setScaleName(from->scaleName());
    if (status == Tarn::eOk)
        status = target->setPaperUnits(from->paperUnits());
    if (status == Tarn::eOk)
        status = target->setDrawingUnits(from->drawingUnits());
    if (status == Tarn::eOk && target->database())
        status = target->setIsTemporaryScale(from->isTemporaryScale());
    return status;
}

// The bool argument only selects the base constructor that leaves mImp to be set here.
KoDbAnnotationScaleView::KoDbAnnotationScaleView() : KoDbAnnotationScale(true)
{
    mImp = new KoDbImpAnnotationScaleView(this);
}

KoDbAnnotationScaleView::KoDbAnnotationScaleView(std::int64_t scaleId, const KoDbObjectId& viewportId)
    : KoDbAnnotationScaleView()
{
    // Zero stands for no scale and leaves the view unbound; other values pass through the checked
    // conversion.
    if (scaleId != 0)
        mImp->setScaleId(KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(scaleId)));
    (void)setViewportId(viewportId);
}

KoDbAnnotationScaleView::~KoDbAnnotationScaleView() = default;

KoDbObjectId KoDbAnnotationScaleView::viewportId() const
{
    // The cast relies on the view's constructors having put a KoDbImpAnnotationScaleView into
    // mImp.
    return static_cast<KoDbImpAnnotationScaleView*>(mImp)->viewportId;
}

Tarn::ErrorStatus KoDbAnnotationScaleView::setViewportId(const KoDbObjectId& viewportId)
{
    // An invalid id is stored as null, so readers need to test for null only. The call reports eOk
    // in that case too.
    static_cast<KoDbImpAnnotationScaleView*>(mImp)->viewportId =
        !viewportId.isNull() && viewportId.isValid() ? viewportId : KoDbObjectId::kNull;
    return Tarn::eOk;
}

// Clears the caller's string even though it reports failure, unlike the base getter, which leaves
// its output alone on an error.
Tarn::ErrorStatus KoDbAnnotationScaleView::getName(KoString& name) const
{
    name.setEmpty();
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAnnotationScaleView::setName(const KoString&)
{
    return Tarn::eNotImplementedYet;
}

KoString KoDbAnnotationScaleView::collectionName() const
{
    return KoString(kAnnotationScaleViews);
}

// Unlike the base version this copies no values: the view is bound to the same scale object as the
// source, so later changes to that scale show in both. A source that is a plain annotation scale
// has no viewport, and the view's viewport id becomes null.
Tarn::ErrorStatus KoDbAnnotationScaleView::copyFrom(const KoRxObject* other)
{
    const KoDbAnnotationScale* source = KoDbAnnotationScale::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    mImp->setScaleId(KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(source->uniqueIdentifier())));
    const KoDbAnnotationScaleView* view = KoDbAnnotationScaleView::cast(other);
    return setViewportId(view ? view->viewportId() : KoDbObjectId::kNull);
}
