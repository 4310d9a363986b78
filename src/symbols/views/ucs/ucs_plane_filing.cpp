// The binary, exchange and round-trip forms of a UCS plane.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/ucs_plane.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

namespace {

// The groups of a plane's round-trip data, in their order: the origin and the two axes, the elevation, the
// optional records and the orthographic view.
enum RoundTripGroup : std::int16_t {
    // Three groups share code 10, so origin, X axis and Y axis are told apart by position alone;
    // zsfInRoundTrip expects the order in which decomposeForSave adds them.
    kTripVector = 10,
    kTripElevation = 146,
    kTripUcs = 340,
    kTripOrthoRef = 341,
    kTripOrthoView = 79,
};

// Points, vectors and the elevation go to exchange files with all their digits.
constexpr std::int32_t kFullPrecision = 16;

KoDbObjectId readHardPointer(KoDbZsfFiler* filer)
{
    // A failed read is not reported from here. The callers end with filerStatus(), so an error has
    // to reach them through the filer.
    KoDbHardPointerId id;
    (void)filer->readHardPointerId(&id);
    return id;
}

KoGeVector3d vectorOf(const resbuf& group)
{
    return {group.resval.rpoint[0], group.resval.rpoint[1], group.resval.rpoint[2]};
}

KoDb::KoDbZsfVersion versionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

KoDb::KoDbZsfVersion versionOf(KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// Hangs a new group at the end of a chain. tail is the address of the link to fill: the caller's
// head for the first group, the last group's rbnext after that, so an empty chain needs no special
// case. When allocation fails, it returns null and leaves chain and tail as they were.
resbuf* appendGroup(resbuf**& tail, std::int16_t code)
{
    resbuf* item = koutNewRb(code);
    if (!item)
        return nullptr;
    *tail = item;
    tail = &item->rbnext;
    return item;
}

void setPoint(resbuf* item, double x, double y, double z)
{
    item->resval.rpoint[0] = x;
    item->resval.rpoint[1] = y;
    item->resval.rpoint[2] = z;
}

} // namespace

bool KoDbUcsPlane::referencesInOldGroups(KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // The first files of version 22, before its 45th maintenance release, kept the references under the codes
    // of plain pointers.
    constexpr std::int32_t kFirstTypedReferencesMaintenance = 45;
    // Only kZsf2000 itself qualifies: maintenance 44 gives true, 45 gives false, and any other
    // version gives false whatever its maintenance number.
    return version == KoDb::kZsf2000 && maintenance < kFirstTypedReferencesMaintenance;
}

// Binary

Tarn::ErrorStatus KoDbUcsPlane::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer->readPoint3d(&mOrigin);
    (void)filer->readVector3d(&mXAxis);
    (void)filer->readVector3d(&mYAxis);
    (void)filer->readDouble(&mElevation);
    // The fields carry no tags in this form, so each read must stand at the same place as its
    // write in zsfOutFields, and a null reference still takes its slot.
    mUcs = readHardPointer(filer);
    mOrthoRef = readHardPointer(filer);
    (void)filer->readInt16(&mOrthoView);
    // The readers here set the count back to zero, so a plane filled from a file does not carry on
    // the count of its former values.
    mLockCount = 0;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The refresh must precede the first write, because it may bring new values to the members; a
    // write moved above it could put an old value beside refreshed ones.
    refresh(AxisRefresh::kFallBackToBase);
    (void)filer->writePoint3d(mOrigin);
    (void)filer->writeVector3d(mXAxis);
    (void)filer->writeVector3d(mYAxis);
    (void)filer->writeDouble(mElevation);
    (void)filer->writeHardPointerId(mUcs);
    (void)filer->writeHardPointerId(mOrthoRef);
    (void)filer->writeInt16(mOrthoView);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::zsfInUCSRec(KoDbZsfFiler* filer)
{
    // A file before kZsf2000 stops after the two axes. The fields it lacks then keep what
    // setIdentity left, not what the plane held before the read.
    setIdentity();
    (void)filer->readPoint3d(&mOrigin);
    (void)filer->readVector3d(&mXAxis);
    (void)filer->readVector3d(&mYAxis);
    if (versionOf(filer) >= KoDb::kZsf2000) {
        (void)filer->readDouble(&mElevation);
        mUcs = readHardPointer(filer);
        mOrthoRef = readHardPointer(filer);
        (void)filer->readInt16(&mOrthoView);
    }
    mLockCount = 0;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::zsfOutUCSRec(KoDbZsfFiler* filer) const
{
    refresh(AxisRefresh::kFallBackToBase);
    (void)filer->writePoint3d(mOrigin);
    (void)filer->writeVector3d(mXAxis);
    (void)filer->writeVector3d(mYAxis);
    if (versionOf(filer) >= KoDb::kZsf2000) {
        (void)filer->writeDouble(mElevation);
        (void)filer->writeHardPointerId(mUcs);
        (void)filer->writeHardPointerId(mOrthoRef);
        (void)filer->writeInt16(mOrthoView);
    }
    return filer->filerStatus();
}

namespace {

// The header may name a record that the file does not hold; the reference is then dropped and reading goes on.
KoDbObjectId readHeaderReference(KoDbZsfFiler* filer)
{
    KoDbHardPointerId id;
    if (filer->readHardPointerId(&id) == Tarn::eUnknownHandle) {
        // Only this one error is cleared. Left in place, it would come back from the final
        // filerStatus() of zsfInHeader and fail the whole header over one missing record.
        if (filer->filerStatus() == Tarn::eUnknownHandle)
            filer->setFilerStatus(Tarn::eOk);
        return KoDbObjectId::kNull;
    }
    return id;
}

} // namespace

// The header has an order of its own: elevation, origin and axes, then the references. mUcs is
// present in every version, while mOrthoRef and mOrthoView are read only from kZsf2000 on.
Tarn::ErrorStatus KoDbUcsPlane::zsfInHeader(KoDbZsfFiler* filer)
{
    (void)filer->readDouble(&mElevation);
    (void)filer->readPoint3d(&mOrigin);
    (void)filer->readVector3d(&mXAxis);
    (void)filer->readVector3d(&mYAxis);
    mUcs = readHeaderReference(filer);
    if (versionOf(filer) >= KoDb::kZsf2000) {
        mOrthoRef = readHeaderReference(filer);
        (void)filer->readInt16(&mOrthoView);
    }
    mLockCount = 0;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::zsfOutHeader(KoDbZsfFiler* filer) const
{
    refresh(AxisRefresh::kFallBackToBase);
    (void)filer->writeDouble(mElevation);
    (void)filer->writePoint3d(mOrigin);
    (void)filer->writeVector3d(mXAxis);
    (void)filer->writeVector3d(mYAxis);
    (void)filer->writeHardPointerId(mUcs);
    if (versionOf(filer) >= KoDb::kZsf2000) {
        (void)filer->writeHardPointerId(mOrthoRef);
        (void)filer->writeInt16(mOrthoView);
    }
    return filer->filerStatus();
}

// Exchange

namespace {

// The group codes of one exchange form.
struct ExchangeCodes
{
    // A point or vector arrives as one group under its first code: a group 110 brings x, y and z
    // of the origin together in rpoint.
    std::int16_t origin;
    std::int16_t xAxis;
    std::int16_t yAxis;
    std::int16_t orthoView;
    bool readsOldElevation;
};

constexpr ExchangeCodes kRecordCodes{110, 111, 112, 79, true};
constexpr ExchangeCodes kUcsRecordCodes{10, 11, 12, 79, true};
// A layout has its origin under 13, where a UCS record has it under 10, so each reader and writer
// must keep to its own table. Group 38 is not accepted as an elevation here.
constexpr ExchangeCodes kLayoutCodes{13, 16, 17, 76, false};

// The groups that every form shares. Files before version 22 kept the two references under other codes, and the
// elevation of the record forms under 38.
constexpr std::int16_t kElevationCode = 146;
constexpr std::int16_t kOldElevationCode = 38;

std::int16_t ucsCodeOf(bool oldReferences)
{
    return oldReferences ? 340 : 345;
}

std::int16_t orthoRefCodeOf(bool oldReferences)
{
    return oldReferences ? 341 : 346;
}

} // namespace

namespace {

// Stores one group in the field that its code names. Groups identify themselves, so they may come
// in any order, and an absent one leaves its field as it was. An unknown code changes no field and
// gives eInvalidZtxCode, by which the caller can tell that the group is not the plane's.
Tarn::ErrorStatus readExchangeGroup(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis, double& elevation,
                                    KoDbObjectId& ucs, KoDbObjectId& orthoRef, std::int16_t& orthoView,
                                    const resbuf& group, const ExchangeCodes& codes, bool oldReferences)
{
    const std::int16_t code = group.restype;
    // One pair of codes is live in a call: with oldReferences set, 340 fills ucs and 345 ends as
    // eInvalidZtxCode; without it, the other way round.
    const std::int16_t ucsCode = ucsCodeOf(oldReferences);
    const std::int16_t refCode = orthoRefCodeOf(oldReferences);
    if (code == codes.origin)
        origin = vectorOf(group).asPoint();
    else if (code == codes.xAxis)
        xAxis = vectorOf(group);
    else if (code == codes.yAxis)
        yAxis = vectorOf(group);
    else if (code == codes.orthoView)
        orthoView = group.resval.rint;
    else if (code == kElevationCode || (code == kOldElevationCode && codes.readsOldElevation))
        elevation = group.resval.rreal;
    else if (code == ucsCode)
        (void)kodbGetObjectId(ucs, group.resval.rlname);
    else if (code == refCode)
        (void)kodbGetObjectId(orthoRef, group.resval.rlname);
    else
        return Tarn::eInvalidZtxCode;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbUcsPlane::ztxInFields(KoDbZtxFiler* filer, const resbuf& group)
{
    mLockCount = 0;
    return readExchangeGroup(mOrigin, mXAxis, mYAxis, mElevation, mUcs, mOrthoRef, mOrthoView, group, kRecordCodes,
                             referencesInOldGroups(filer));
}

Tarn::ErrorStatus KoDbUcsPlane::ztxInUCSRec(KoDbZtxFiler* filer, const resbuf& group)
{
    mLockCount = 0;
    return readExchangeGroup(mOrigin, mXAxis, mYAxis, mElevation, mUcs, mOrthoRef, mOrthoView, group, kUcsRecordCodes,
                             referencesInOldGroups(filer));
}

Tarn::ErrorStatus KoDbUcsPlane::ztxInLayout(KoDbZtxFiler* filer, const resbuf& group)
{
    mLockCount = 0;
    return readExchangeGroup(mOrigin, mXAxis, mYAxis, mElevation, mUcs, mOrthoRef, mOrthoView, group, kLayoutCodes,
                             referencesInOldGroups(filer));
}

Tarn::ErrorStatus KoDbUcsPlane::ztxOutFields(KoDbZtxFiler* filer) const
{
    refresh(AxisRefresh::kFallBackToBase);
    const bool old = referencesInOldGroups(filer);
    (void)filer->writePoint3d(kRecordCodes.origin, mOrigin, kFullPrecision);
    (void)filer->writeVector3d(kRecordCodes.xAxis, mXAxis, kFullPrecision);
    (void)filer->writeVector3d(kRecordCodes.yAxis, mYAxis, kFullPrecision);
    // A null reference is left out, not written as null. This works because the reader goes by
    // code and not by position, as the binary forms do.
    if (!mUcs.isNull())
        (void)filer->writeObjectId(ucsCodeOf(old), mUcs);
    if (!mOrthoRef.isNull())
        (void)filer->writeObjectId(orthoRefCodeOf(old), mOrthoRef);
    (void)filer->writeInt16(kRecordCodes.orthoView, mOrthoView);
    (void)filer->writeDouble(kElevationCode, mElevation, kFullPrecision);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::ztxOutUCSRec(KoDbZtxFiler* filer) const
{
    // A UCS record writes its own values; it mirrors nothing that a refresh could bring.
    (void)filer->writePoint3d(kUcsRecordCodes.origin, mOrigin, kFullPrecision);
    (void)filer->writeVector3d(kUcsRecordCodes.xAxis, mXAxis, kFullPrecision);
    (void)filer->writeVector3d(kUcsRecordCodes.yAxis, mYAxis, kFullPrecision);
    if (versionOf(filer) >= KoDb::kZsf2000) {
        const bool old = referencesInOldGroups(filer);
        if (!mUcs.isNull())
            (void)filer->writeObjectId(ucsCodeOf(old), mUcs);
        if (!mOrthoRef.isNull())
            (void)filer->writeObjectId(orthoRefCodeOf(old), mOrthoRef);
        (void)filer->writeInt16(kUcsRecordCodes.orthoView, mOrthoView);
        (void)filer->writeDouble(kElevationCode, mElevation, kFullPrecision);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUcsPlane::ztxOutLayout(KoDbZtxFiler* filer) const
{
    refresh(AxisRefresh::kFallBackToBase);
    const bool old = referencesInOldGroups(filer);
    // The order differs from ztxOutFields, with the UCS reference and the elevation ahead of the
    // origin; readExchangeGroup does not depend on it.
    if (!mUcs.isNull())
        (void)filer->writeObjectId(ucsCodeOf(old), mUcs);
    (void)filer->writeDouble(kElevationCode, mElevation, kFullPrecision);
    (void)filer->writePoint3d(kLayoutCodes.origin, mOrigin, kFullPrecision);
    (void)filer->writeVector3d(kLayoutCodes.xAxis, mXAxis, kFullPrecision);
    (void)filer->writeVector3d(kLayoutCodes.yAxis, mYAxis, kFullPrecision);
    if (!mOrthoRef.isNull())
        (void)filer->writeObjectId(orthoRefCodeOf(old), mOrthoRef);
    (void)filer->writeInt16(kLayoutCodes.orthoView, mOrthoView);
    return filer->filerStatus();
}

// Round trip

resbuf* KoDbUcsPlane::decomposeForSave() const
{
    // Builds the chain that zsfInRoundTrip reads back. With mUcs set and mOrthoRef null, the codes
    // run 10, 10, 10, 146, 340, 79. The caller gets the head and has to release the chain; null
    // means that a group could not be allocated.
    resbuf* head = nullptr;
    resbuf** tail = &head;
    bool complete = true;
    // After one failed allocation complete stays false and no later call allocates, so the steps
    // below need no error handling of their own and a single test at the end settles the result.
    const auto add = [&](std::int16_t code) -> resbuf* {
        resbuf* item = complete ? appendGroup(tail, code) : nullptr;
        complete = item != nullptr;
        return item;
    };
    if (resbuf* item = add(kTripVector))
        setPoint(item, mOrigin.x, mOrigin.y, mOrigin.z);
    if (resbuf* item = add(kTripVector))
        setPoint(item, mXAxis.x, mXAxis.y, mXAxis.z);
    if (resbuf* item = add(kTripVector))
        setPoint(item, mYAxis.x, mYAxis.y, mYAxis.z);
    if (resbuf* item = add(kTripElevation))
        item->resval.rreal = mElevation;
    if (!mUcs.isNull())
        if (resbuf* item = add(kTripUcs))
            (void)kodbGetKdsName(item->resval.rlname, mUcs);
    if (!mOrthoRef.isNull())
        if (resbuf* item = add(kTripOrthoRef))
            (void)kodbGetKdsName(item->resval.rlname, mOrthoRef);
    if (resbuf* item = add(kTripOrthoView))
        item->resval.rint = mOrthoView;
    if (!complete) {
        (void)koutRelRb(head);
        return nullptr;
    }
    return head;
}

// Reads a plane from the front of a chain that may go on with other data. On success *rest is the
// group after the orthographic view, or null at the chain's end; on failure neither the plane nor
// *rest is touched.
Tarn::ErrorStatus KoDbUcsPlane::zsfInRoundTrip(const resbuf* chain, const resbuf** rest)
{
    const resbuf* at = chain;
    KoGeVector3d values[3];
    for (KoGeVector3d& value : values) {
        if (!at || at->restype != kTripVector)
            return Tarn::eInvalidResBuf;
        value = vectorOf(*at);
        at = at->rbnext;
    }
    if (!at || at->restype != kTripElevation)
        return Tarn::eInvalidResBuf;
    const double elevation = at->resval.rreal;
    at = at->rbnext;
    // An entity name that no longer stands for an object gives a null reference.
    KoDbObjectId ucs;
    KoDbObjectId orthoRef;
    // An optional group is stepped over only if its code matches: for 340, 79 the test for 341
    // fails and at stays on 79. The order is fixed, since a 340 after a 341 would stand where 79
    // is required and give eInvalidResBuf.
    if (at && at->restype == kTripUcs) {
        if (kodbGetObjectId(ucs, at->resval.rlname) != Tarn::eOk)
            ucs.setNull();
        at = at->rbnext;
    }
    if (at && at->restype == kTripOrthoRef) {
        if (kodbGetObjectId(orthoRef, at->resval.rlname) != Tarn::eOk)
            orthoRef.setNull();
        at = at->rbnext;
    }
    if (!at || at->restype != kTripOrthoView)
        return Tarn::eInvalidResBuf;
    // No check follows from here on, so the members change together or, after an earlier return,
    // not at all.
    mOrigin = values[0].asPoint();
    mXAxis = values[1];
    mYAxis = values[2];
    mElevation = elevation;
    mUcs = ucs;
    mOrthoRef = orthoRef;
    mOrthoView = at->resval.rint;
    mLockCount = 0;
    if (rest)
        *rest = at->rbnext;
    return Tarn::eOk;
}

// Field descriptors of the legacy record interface

KoDbUcsPlane::FieldDescriptor* KoDbUcsPlane::getStructStDesc()
{
    // The entries point into this plane, so the array is usable only while the plane lives. It
    // comes from new[] and passes to the caller; the entry with code 0 ends it. A point or vector
    // has entries for x (110) and z (130), none for y.
    return new FieldDescriptor[]{
        {110, &mOrigin.x}, {130, &mOrigin.z}, {111, &mXAxis.x},  {131, &mXAxis.z},   {112, &mYAxis.x}, {132, &mYAxis.z},
        {340, &mUcs},      {341, &mOrthoRef}, {79, &mOrthoView}, {146, &mElevation}, {0, nullptr},
    };
}

KoDbUcsPlane::FieldDescriptor* KoDbUcsPlane::getStructStDescUCSRec(bool oldLayout)
{
    // The old layout lists coordinates alone, the same fields that zsfOutUCSRec writes before
    // kZsf2000.
    if (oldLayout)
        return new FieldDescriptor[]{
            {10, &mOrigin.x}, {30, &mOrigin.z}, {11, &mXAxis.x}, {31, &mXAxis.z},
            {12, &mYAxis.x},  {32, &mYAxis.z},  {0, nullptr},
        };
    return new FieldDescriptor[]{
        {10, &mOrigin.x}, {30, &mOrigin.z},  {11, &mXAxis.x},   {31, &mXAxis.z},    {12, &mYAxis.x}, {32, &mYAxis.z},
        {340, &mUcs},     {341, &mOrthoRef}, {79, &mOrthoView}, {146, &mElevation}, {0, nullptr},
    };
}
