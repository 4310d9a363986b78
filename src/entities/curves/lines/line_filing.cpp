// The binary filing of a line. Drawing files of format 22 and later get the compact form; every other filer
// (older files, undo, copies, clones) gets the plain form of typed values.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/real_checks.h>

#include "database/objects/object_fields.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/curves/lines/line_imp.h"

namespace {

struct LineFields
{
    KoGePoint3d start;
    KoGePoint3d end;
    double thickness = 0.0;
    bool plusZ = false;
    KoGeVector3d normal;
};

} // namespace

// The object's, the entity's and the line's fields go into one form of the filer's writes, an undo record's as one
// run.
Tarn::ErrorStatus KoDbLine::zsfOutFields(KoDbZsfFiler* filer) const
{
    return kodb::withFilerWrites(filer, [&](auto& writes) -> Tarn::ErrorStatus {
        return kodb::inOneRun(writes, [&](auto& out) -> Tarn::ErrorStatus {
            Tarn::ErrorStatus status = kodb::writeObjectFields(*this, filer, out);
            if (status == Tarn::eOk)
                status = entityImp()->writeFields(out);
            // The form knows the filer's type: an undo record's run asks the filer nothing more.
            if (status != Tarn::eOk || kodb::onlySeeksReferences(out.filerType(), false))
                return status;
            return lineImp()->writeFields(filer, out);
        });
    });
}

Tarn::ErrorStatus KoDbLine::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    return lineImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbImpLine::zsfOutFields(KoDbZsfFiler* filer) const
{
    return kodb::withFilerWrites(filer, [&](auto& writes) -> Tarn::ErrorStatus {
        return kodb::inOneRun(writes, [&](auto& out) -> Tarn::ErrorStatus { return writeFields(filer, out); });
    });
}

// In line where the line's fields follow the entity's, with the writes they choose: an undo record's run goes on
// with its cursor at hand.
template <class Writes>
[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbImpLine::writeFields(const KoDbZsfFiler* filer, Writes& out) const
{
    return kodb::filesCompactly(out.filerType(), filer) ? writeCompactFields(out) : writePlainFields(out);
}

Tarn::ErrorStatus KoDbImpLine::zsfInFields(KoDbZsfFiler* filer)
{
    return kodb::filesCompactly(filer) ? readCompactFields(filer) : readPlainFields(filer);
}

// The undo filer that records and gives back a line's state is written and read in line, the fields of a record
// as one run.
template <class Writes>
[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbImpLine::writePlainFields(Writes& out) const
{
    (void)out.writePoint3d(start);
    (void)out.writePoint3d(end);
    (void)out.writeDouble(thickness());
    (void)out.writeVector3d(normalVector());
    kodb::writeNormalStateForUndo(out, *this);
    return out.status();
}

// Nothing is stored unless every value was read: a damaged record leaves the line as it was.
Tarn::ErrorStatus KoDbImpLine::readPlainFields(KoDbZsfFiler* filer)
{
    return kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        LineFields read;
        (void)in.readPoint3d(&read.start);
        (void)in.readPoint3d(&read.end);
        (void)in.readDouble(&read.thickness);
        const Tarn::ErrorStatus status = in.readVector3d(&read.normal);
        const KoDbImpEntity::NormalState state = kodb::readNormalStateForUndo(in);
        if (status != Tarn::eOk || in.status() != Tarn::eOk)
            return status != Tarn::eOk ? status : in.status();
        start = read.start;
        end = read.end;
        storeThickness(read.thickness);
        // A state without a vector stands for the normal alone; only a stored one is taken from the vector read.
        if (state == KoDbImpEntity::kNormalStored)
            setNormalVector(read.normal);
        else
            storeNormalState(state);
        return Tarn::eOk;
    });
}

// Most lines lie in the XY plane, so one bit stands in for both z values; each end coordinate is coded against
// the start's.
// The drawing writer's own filer is written in line; every other through its operations.
template <class Writes>
Tarn::ErrorStatus KoDbImpLine::writeCompactFields(Writes& out) const
{
    const bool flat = start.z == 0.0 && end.z == 0.0;
    (void)out.writeBool(flat);
    (void)kodb::writeRawDouble(out, start.x);
    (void)kodb::writeDoubleWithDefault(out, end.x, start.x);
    (void)kodb::writeRawDouble(out, start.y);
    (void)kodb::writeDoubleWithDefault(out, end.y, start.y);
    if (!flat) {
        (void)kodb::writeRawDouble(out, start.z);
        (void)kodb::writeDoubleWithDefault(out, end.z, start.z);
    }
    (void)kodb::writeCompactThickness(out, *this);
    return kodb::writeCompactNormal(out, *this);
}

Tarn::ErrorStatus KoDbImpLine::readCompactFields(KoDbZsfFiler* filer)
{
    return kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        LineFields read;
        bool flat = false;
        (void)in.readBool(&flat);
        (void)kodb::readRawDouble(in, read.start.x);
        (void)kodb::readDoubleWithDefault(in, read.end.x, read.start.x);
        (void)kodb::readRawDouble(in, read.start.y);
        (void)kodb::readDoubleWithDefault(in, read.end.y, read.start.y);
        if (!flat) {
            (void)kodb::readRawDouble(in, read.start.z);
            // The end z is coded against the start z as written; only then is a start z that is no valid real
            // replaced.
            (void)kodb::readDoubleWithDefault(in, read.end.z, read.start.z);
            (void)VerifyReal::impCheckScalar(read.start.z, u"z");
        }
        (void)kodb::readCompactThickness(in, read.thickness);
        const Tarn::ErrorStatus status = kodb::readCompactNormal(in, read.plusZ, read.normal);
        if (status != Tarn::eOk || in.status() != Tarn::eOk)
            return status != Tarn::eOk ? status : in.status();
        start = read.start;
        end = read.end;
        storeThickness(read.thickness);
        kodb::storeCompactNormal(*this, read.plusZ, read.normal);
        return Tarn::eOk;
    });
}

namespace kodb {

Tarn::ErrorStatus writeLineGeometry(const KoDbObject* object, KoDbZsfFiler* filer)
{
    const KoDbLine* line = KoDbLine::cast(object);
    if (!line || !filer)
        return Tarn::eInvalidInput;
    (void)filer->writePoint3d(line->startPoint());
    (void)filer->writePoint3d(line->endPoint());
    return filer->writeVector3d(line->normal());
}

Tarn::ErrorStatus readLineGeometry(KoDbLine* line, KoDbZsfFiler* filer)
{
    if (!line || !filer)
        return Tarn::eInvalidInput;
    LineFields read;
    (void)filer->readPoint3d(&read.start);
    (void)filer->readPoint3d(&read.end);
    const Tarn::ErrorStatus status = filer->readVector3d(&read.normal);
    if (status != Tarn::eOk)
        return status;
    (void)line->setStartPoint(read.start);
    (void)line->setEndPoint(read.end);
    // A zero normal read from the geometry keeps the line's own.
    (void)line->setNormal(read.normal);
    return Tarn::eOk;
}

} // namespace kodb
