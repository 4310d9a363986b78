// The binary filing of a block reference and of a multiple insert. Drawing files of format 22 and later carry the
// scale factors in a short form; every other filer gets them as three doubles.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>

#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/compact_values.h"
#include "database/objects/object_imp.h"
#include "objects/scales/context_data_filing.h"

#include <cmath>

namespace {

// Files a reference as a run of untagged values, so the reading methods must take them in exactly
// the order in which the writing ones put them. The inner class handles placement, block and
// attributes; the outer methods put the entity's data before that and the context data after it,
// and a multiple insert adds its grid last. The scale codes are shared by writeScale and readScale
// and tell which factors follow. Their numbers are part of the stored form, so changing one would
// make existing drawings read wrongly.
enum ScaleCode : std::uint32_t {
    kScaleGiven = 0,
    kScaleUnitX = 1,
    kScaleUniform = 2,
    kScaleIdentity = 3,
};

// Picks the shortest form by exact comparison: (1, 1, 1) is identity, (2, 2, 2) uniform, (1, 2, 3)
// unit x and (2, 3, 2) given. A NaN equals nothing, itself included, so a scale with one is never
// taken for uniform.
ScaleCode scaleCodeOf(const KoGeScale3d& s)
{
    const bool uniform = s.sx == s.sy && s.sy == s.sz;
    if (uniform)
        return s.sx == 1.0 ? kScaleIdentity : kScaleUniform;
    return s.sx == 1.0 ? kScaleUnitX : kScaleGiven;
}

// A z factor that is no usable number is read as 0, and a negative zero as 0.
double saneZScale(double z)
{
    // Zero is excluded from the isnormal test because it is not a normal number either; without
    // that, only denormal values would be meant but zero would match too. The limits themselves
    // pass: 1e100 is kept.
    if (!std::isfinite(z) || (z != 0.0 && !std::isnormal(z)) || z > 1e100 || z < -1e100)
        return 0.0;
    return z == 0.0 ? 0.0 : z;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockReference::writeScale(KoDbZsfFiler* filer) const
{
    const KoGeScale3d& s = mPlacement.scale;
    if (!kodb::filesCompactly(filer))
        return filer->writeScale3d(s);
    const ScaleCode code = scaleCodeOf(s);
    (void)kodb::writeTwoBitCode(filer, code);
    // The x factor is stored only where the code does not already say that it is 1.
    if (code == kScaleGiven || code == kScaleUniform)
        (void)kodb::writeRawDouble(filer, s.sx);
    // The y and z factors are filed with x as their default. For (2, 3, 2) the code is followed by
    // a raw 2, then 3 and 2, each against the default 2.
    if (code == kScaleGiven || code == kScaleUnitX) {
        (void)kodb::writeDoubleWithDefault(filer, s.sy, s.sx);
        (void)kodb::writeDoubleWithDefault(filer, s.sz, s.sx);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpBlockReference::readScale(KoDbZsfFiler* filer, KoGeScale3d& s) const
{
    if (!kodb::filesCompactly(filer))
        return filer->readScale3d(&s);
    std::uint32_t code = kScaleGiven;
    Tarn::ErrorStatus status = kodb::readTwoBitCode(filer, code);
    // Unit x and identity store no x factor, so 1 must be in place before y and z are read against
    // it.
    s.sx = 1.0;
    if (status == Tarn::eOk && (code == kScaleGiven || code == kScaleUniform))
        status = kodb::readRawDouble(filer, s.sx);
    if (status == Tarn::eOk && (code == kScaleGiven || code == kScaleUnitX)) {
        status = kodb::readDoubleWithDefault(filer, s.sy, s.sx);
        if (status == Tarn::eOk)
            status = kodb::readDoubleWithDefault(filer, s.sz, s.sx);
    } else {
        // Uniform and identity repeat x in the other two factors. A failed read can come here as
        // well; the status returned below tells the two apart.
        s.sy = s.sz = s.sx;
    }
    return status != Tarn::eOk ? status : filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpBlockReference::zsfOutFields(KoDbZsfFiler* filer) const
{
    // A filer that only looks for references gets no geometry, yet the ids below are written for
    // it too.
    if (!kodb::onlySeeksReferences(filer, false)) {
        (void)filer->writePoint3d(mPlacement.positionInEcs);
        (void)writeScale(filer);
        (void)filer->writeDouble(mPlacement.rotation);
        (void)filer->writeVector3d(mNormal);
    }
    (void)filer->writeHardPointerId(mBlock);
    Tarn::ErrorStatus status = filer->writeBool(mHasAttributes);
    // The reader decides by the flag just written whether a list and a sequence end follow, so
    // both sides must branch on it alike.
    if (mHasAttributes) {
        status = mAttributes.zsfOutFields(filer);
        if (status == Tarn::eOk)
            status = filer->writeHardOwnershipId(sequenceEndId());
    }
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// Values are read into locals and stored only when all of them arrived, so that a damaged record leaves the
// reference as it was.
Tarn::ErrorStatus KoDbImpBlockReference::zsfInFields(KoDbZsfFiler* filer)
{
    const bool fromFile = filer->isFileFiler();
    KoDbBlockPlacement read = mPlacement;
    KoGeVector3d normal = mNormal;
    // An id-translating filer brings no geometry. The locals then still hold the reference's own
    // values, and storing them below changes nothing.
    if (filer->filerType() != KoDb::kIdXlateFiler) {
        (void)filer->readPoint3d(&read.positionInEcs);
        (void)readScale(filer, read.scale);
        (void)filer->readDouble(&read.rotation);
        const Tarn::ErrorStatus status = filer->readVector3d(&normal);
        if (status != Tarn::eOk)
            return status;
        // Done after readScale, so it covers the short form and the three plain doubles alike.
        read.scale.sz = saneZScale(read.scale.sz);
    }
    KoDbHardPointerId block;
    Tarn::ErrorStatus status = filer->readHardPointerId(&block);
    // The status has to be reset here, or the check of the filer further down would still fail the
    // whole record. Filers other than file filers get the error back.
    if (status == Tarn::eUnknownHandle && fromFile) {
        // A block that the file does not hold: the reference stays, showing nothing.
        filer->resetFilerStatus();
        block = KoDbHardPointerId();
        status = Tarn::eOk;
    }
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    bool hasAttributes = false;
    status = filer->readBool(&hasAttributes);
    if (status != Tarn::eOk)
        return status;
    KoDbHardOwnershipId sequenceEnd;
    if (hasAttributes) {
        status = mAttributes.zsfInFields(filer);
        if (status == Tarn::eOk)
            status = filer->readHardOwnershipId(&sequenceEnd);
        if (status != Tarn::eOk)
            return status;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();

    mPlacement = read;
    mNormal = normal;
    // Must come before mBlock is replaced, as it keeps the id from before translation. The null
    // test preserves the first such id if translation runs again.
    if (mAwaitsBlockList && filer->filerType() == KoDb::kIdXlateFiler && mUntranslatedBlock.isNull())
        mUntranslatedBlock = mBlock;
    mBlock = block;
    mHasAttributes = hasAttributes;
    mRegenQueued = false;
    mRegenViewport = KoDbObjectId::kNull;
    if (hasAttributes) {
        setSequenceEndId(sequenceEnd);
        // A sequence end already in memory learns whose it is.
        KoDbObject* end = nullptr;
        // Only an end already resident is opened, so reading a reference does not pull its
        // sequence end into memory. The null test on the id comes before its stub is used, and
        // without an id of its own the reference has no owner to give.
        if (fromFile && !sequenceEnd.isNull() && !objectId().isNull() && sequenceEnd.stub()->residentObject() &&
            sequenceEnd.stub()->getObject(end) == Tarn::eOk && end && end->ownerId() != objectId())
            (void)end->imp()->setOwnerId(objectId());
    } else
        setNoSequenceEnd();
    // A reference to the terminator block, to which the resolution of references points what must draw nothing,
    // stays off that block's list.
    const KoDbImpDatabase* database = KoDbImpDatabase::of(this->database());
    const bool terminated =
        database && !mBlock.isNull() && mBlock == const_cast<KoDbImpDatabase*>(database)->xrefTerminatorBlock();
    // Only a file read enters the reference in its block's list here; undo, copying and id
    // translation leave that list alone.
    if (fromFile && !mBlock.isNull() && !terminated)
        (void)addToBlockList(mBlock);
    return Tarn::eOk;
}

// Undo and copies carry the placements per scale with the reference; drawing files keep them in the extension
// dictionary.
Tarn::ErrorStatus KoDbBlockReference::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status == Tarn::eOk)
        status = referenceImp()->zsfOutFields(filer);
    // Called after a failure too, with the status so far handed along.
    return kodb::zsfOutContextData(this, filer, status);
}

Tarn::ErrorStatus KoDbBlockReference::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status == Tarn::eOk)
        status = referenceImp()->zsfInFields(filer);
    return kodb::zsfInContextData(this, filer, kodb::ContextExtension::kOptional, status);
}

Tarn::ErrorStatus KoDbMInsertBlock::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Unlike the exchange form, this builds on the filing of KoDbBlockReference, so the grid comes
    // after the context data.
    const Tarn::ErrorStatus status = KoDbBlockReference::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMInsertBlock* m = minsertImp();
    (void)filer->writeUInt16(m->columns);
    (void)filer->writeUInt16(m->rows);
    (void)filer->writeDouble(m->columnSpacing);
    return filer->writeDouble(m->rowSpacing);
}

Tarn::ErrorStatus KoDbMInsertBlock::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlockReference::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The grid is gathered in locals and stored only when all four values arrived. The reference's
    // own part has been stored by the base call by then.
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
    (void)filer->readUInt16(&columns);
    (void)filer->readUInt16(&rows);
    (void)filer->readDouble(&columnSpacing);
    const Tarn::ErrorStatus last = filer->readDouble(&rowSpacing);
    if (last != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return last != Tarn::eOk ? last : filer->filerStatus();
    KoDbImpMInsertBlock* m = minsertImp();
    m->columns = columns;
    m->rows = rows;
    m->columnSpacing = columnSpacing;
    m->rowSpacing = rowSpacing;
    return Tarn::eOk;
}
