// The binary and exchange records of a lightweight polyline. Counts from a record are never trusted: storage grows
// only as values really arrive, and the bulge and width lists always cover every vertex.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/lightweight/messages.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>

namespace {

constexpr std::int16_t kGroupCount = 90;
constexpr std::int16_t kGroupFlags = 70;
constexpr std::int16_t kGroupConstantWidth = 43;
constexpr std::int16_t kGroupPoint = 10;
constexpr std::int16_t kGroupStartWidth = 40;
constexpr std::int16_t kGroupEndWidth = 41;
constexpr std::int16_t kGroupBulge = 42;

// These bits differ from those of the flags word, where closed is 0x200 and plinegen 0x100, so the
// exchange writer and reader translate each bit by itself and never copy the word.
constexpr std::int16_t kZtxClosed = 1;
constexpr std::int16_t kZtxPlinegen = 128;

// Room reserved ahead of the values themselves: enough for ordinary records, and never more than a lying count
// can make us allocate for nothing.
constexpr std::uint32_t kReserveLimit = 4096;

// The reader drops these bits from a filed word. The store functions set them again to match the
// values they really keep, so a bit can't survive without its value.
constexpr std::uint32_t kPresenceBits = KoDbImpPolyline::kHasNormal | KoDbImpPolyline::kHasThickness |
                                        KoDbImpPolyline::kHasConstantWidth | KoDbImpPolyline::kHasElevation;

// The flags word as it is filed: the sparse bits never leave the polyline.
std::uint16_t filedFlags(std::uint32_t flags)
{
    return static_cast<std::uint16_t>(flags & ~(KoDbImpPolyline::kSparseBulges | KoDbImpPolyline::kSparseWidths));
}

// Gives a failed read an error that is never eOk. The filer's own status comes first, then the
// status passed in, and eFilerError stands in when neither names a failure.
Tarn::ErrorStatus failureOf(KoDbZsfFiler* filer, Tarn::ErrorStatus status)
{
    const Tarn::ErrorStatus filerStatus = filer->filerStatus();
    if (filerStatus != Tarn::eOk)
        return filerStatus;
    return status != Tarn::eOk ? status : Tarn::eFilerError;
}

// Whether the rest of a drawing file's record can hold the counts it announces: at the least one byte per two
// width pairs, per four bulges, and per two coded vertices (sixteen bytes a vertex in files of old versions). Only
// the drawing reader's own records are measured; other filers hold what they were given.
bool recordHolds(KoDbZsfFiler* filer, bool compact, std::uint32_t vertices, std::uint32_t bulges,
                 std::uint32_t widthPairs)
{
    KoDbMemoryZsfFiler* memory = KoDbMemoryZsfFiler::cast(filer);
    if (!memory || !filer->isFileFiler())
        return true;
    const KoDbMemoryBuffer& data = memory->data();
    // Positions are counted in bits. An end of 0 means that the filer has set none, and the end of
    // the buffer serves instead.
    const std::uint64_t end = memory->dataEndBits() != 0 ? memory->dataEndBits() : data.bitEnd();
    // A position at or past the end gives 0 here. A plain unsigned subtraction would wrap to a
    // huge remainder and let any count pass.
    const std::uint64_t bits = end > data.bitPosition() ? end - data.bitPosition() : 0;
    // A started byte counts as a whole one, so 17 bits left give 3 bytes and a record that just
    // fits isn't refused.
    std::uint64_t left = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    // The counts are widened to 64 bits because sixteen times a 32-bit count can overflow. With 20
    // bytes left, 8 width pairs and 16 bulges take 4 + 4, leaving 12: enough for 25 coded vertices
    // (25 / 2 = 12) but not for 26, and for no vertex of sixteen bytes.
    const std::uint64_t lists = std::uint64_t{widthPairs} / 2 + std::uint64_t{bulges} / 4;
    if (left < lists)
        return false;
    left -= lists;
    return compact ? left >= std::uint64_t{vertices} / 2 : left >= std::uint64_t{vertices} * 16;
}

// What a drawing file's record of a lightweight polyline holds, as read and before it is checked.
struct FiledPline
{
    // The defaults matter: a value whose flag is clear isn't read, and zsfInPlineFields then works
    // with what stands here.
    std::uint16_t flags = 0;
    double constantWidth = 0.0;
    double thickness = 0.0;
    double elevation = 0.0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    std::uint32_t vertexCount = 0;
    std::uint32_t bulgeCount = 0;
    std::uint32_t widthCount = 0;
    std::vector<KoGePoint2d> points;
    std::vector<double> bulges;
    std::vector<KoDbPlineWidths> widths;
};

// The flags, the values that they say are present, and the counts of the lists.
Tarn::ErrorStatus readFiledHead(KoDbZsfFiler* filer, FiledPline& filed)
{
    // The order here must stay that of zsfOutPlineFields: flags, constant width, elevation,
    // thickness, normal, then the counts. The record carries no tags between them, so one value
    // skipped or swapped would shift everything after it.
    Tarn::ErrorStatus status = filer->readUInt16(&filed.flags);
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasConstantWidth))
        status = filer->readDouble(&filed.constantWidth);
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasElevation))
        status = filer->readDouble(&filed.elevation);
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasThickness))
        status = filer->readDouble(&filed.thickness);
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasNormal))
        status = filer->readVector3d(&filed.normal);
    if (status == Tarn::eOk)
        status = filer->readUInt32(&filed.vertexCount);
    // Without its flag a list has no count in the record, and the count stays 0, so readFiledLists
    // reads no entry of it.
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasBulges))
        status = filer->readUInt32(&filed.bulgeCount);
    if (status == Tarn::eOk && (filed.flags & KoDbImpPolyline::kHasWidths))
        status = filer->readUInt32(&filed.widthCount);
    return status;
}

// The vertices (compact files code each coordinate against the one before), then the bulges and the width pairs.
Tarn::ErrorStatus readFiledLists(KoDbZsfFiler* filer, bool compact, FiledPline& filed)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    // Only the reservation is capped, not the list. A count of 10000 reserves 4096 points and the
    // vector grows past that as points are read.
    filed.points.reserve(std::min(filed.vertexCount, kReserveLimit));
    if (!compact) {
        for (std::uint32_t i = 0; i < filed.vertexCount && status == Tarn::eOk; ++i) {
            KoGePoint2d point;
            status = filer->readPoint2d(&point);
            // The filer is asked again because a point enters the list only when both the read and
            // the filer report success.
            if (status == Tarn::eOk)
                status = filer->filerStatus();
            if (status == Tarn::eOk)
                filed.points.push_back(point);
        }
    } else {
        // The drawing reader's own filer is read in line; every other through its operations.
        status = kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
            Tarn::ErrorStatus read = Tarn::eOk;
            for (std::uint32_t i = 0; i < filed.vertexCount && read == Tarn::eOk; ++i) {
                KoGePoint2d point;
                // The first vertex has no predecessor to be coded against, so its coordinates are
                // raw. From then on back() is the previous vertex, which is why a point must be
                // appended before the next one is read.
                if (i == 0) {
                    (void)kodb::readRawDouble(in, point.x);
                    read = kodb::readRawDouble(in, point.y);
                } else {
                    (void)kodb::readDoubleWithDefault(in, point.x, filed.points.back().x);
                    read = kodb::readDoubleWithDefault(in, point.y, filed.points.back().y);
                }
                // The result for x was dropped above, so the reader's own status is asked before
                // the point is kept.
                if (read == Tarn::eOk)
                    read = in.status();
                if (read == Tarn::eOk)
                    filed.points.push_back(point);
            }
            return read;
        });
    }
    if (status == Tarn::eOk) {
        filed.bulges.reserve(std::min(filed.bulgeCount, kReserveLimit));
        for (std::uint32_t i = 0; i < filed.bulgeCount && status == Tarn::eOk; ++i) {
            double bulge = 0.0;
            status = filer->readDouble(&bulge);
            // A value whose read failed is appended too. That does no harm, since the loop then
            // ends with the error and the caller discards the whole FiledPline.
            filed.bulges.push_back(bulge);
        }
    }
    if (status == Tarn::eOk) {
        filed.widths.reserve(std::min(filed.widthCount, kReserveLimit));
        for (std::uint32_t i = 0; i < filed.widthCount && status == Tarn::eOk; ++i) {
            KoDbPlineWidths pair;
            (void)filer->readDouble(&pair.start);
            status = filer->readDouble(&pair.end);
            filed.widths.push_back(pair);
        }
    }
    return status;
}

} // namespace

// The entity's fields go first and the polyline's follow, in the order in which zsfInFields takes
// them back. A filer that only looks for references gets nothing more, as the polyline's record
// holds numbers and no object ids.
Tarn::ErrorStatus KoDbPolyline::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return plineImp()->zsfOutPlineFields(filer);
}

Tarn::ErrorStatus KoDbPolyline::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    return plineImp()->zsfInPlineFields(filer);
}

// Writes what readFiledHead and readFiledLists read, in the same order. The results of the single
// writes are dropped, and the filer's status at the end answers for all of them.
Tarn::ErrorStatus KoDbImpPolyline::zsfOutPlineFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeUInt16(filedFlags(flags));
    // The presence bits have already gone out with the flags word, so each value must be written
    // exactly when its bit is set.
    if (flags & kHasConstantWidth)
        (void)filer->writeDouble(mConstantWidth);
    if (flags & kHasElevation)
        (void)filer->writeDouble(mElevation);
    if (flags & kHasThickness)
        (void)filer->writeDouble(mThickness);
    if (flags & kHasNormal)
        (void)filer->writeVector3d(mNormal);
    // The bulge and width lists are dense, so one number serves for all three counts.
    const std::uint32_t n = numVerts();
    (void)filer->writeUInt32(n);
    if (flags & kHasBulges)
        (void)filer->writeUInt32(n);
    if (flags & kHasWidths)
        (void)filer->writeUInt32(n);
    // Neighbouring vertices share most of their bytes, which the coded doubles leave out.
    // The drawing writer's own filer is written in line; every other through its operations.
    if (kodb::filesCompactly(filer)) {
        (void)kodb::withFilerWrites(filer, [&](auto& out) -> Tarn::ErrorStatus {
            // Each coordinate is coded against the same coordinate of the vertex before, just as
            // the reader decodes it. Changing the reference on one side only would garble every
            // vertex after the first.
            for (std::uint32_t i = 0; i < n; ++i) {
                if (i == 0) {
                    (void)kodb::writeRawDouble(out, points[0].x);
                    (void)kodb::writeRawDouble(out, points[0].y);
                } else {
                    (void)kodb::writeDoubleWithDefault(out, points[i].x, points[i - 1].x);
                    (void)kodb::writeDoubleWithDefault(out, points[i].y, points[i - 1].y);
                }
            }
            return out.status();
        });
    } else {
        for (const KoGePoint2d& point : points)
            (void)filer->writePoint2d(point);
    }
    if (flags & kHasBulges)
        for (std::uint32_t i = 0; i < n; ++i)
            (void)filer->writeDouble(bulgeAt(i));
    if (flags & kHasWidths) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const KoDbPlineWidths pair = widthsAt(i);
            (void)filer->writeDouble(pair.start);
            (void)filer->writeDouble(pair.end);
        }
    }
    return filer->filerStatus();
}

// Reads the whole record into a FiledPline before taking any of it over. A failed read therefore
// leaves a polyline without vertices, not one with half of the new values.
Tarn::ErrorStatus KoDbImpPolyline::zsfInPlineFields(KoDbZsfFiler* filer)
{
    FiledPline filed;
    Tarn::ErrorStatus status = readFiledHead(filer, filed);
    const bool compact = kodb::filesCompactly(filer);
    // The counts are measured before any list is read, so an impossible record ends here without a
    // long loop.
    if (status == Tarn::eOk && !recordHolds(filer, compact, filed.vertexCount, filed.bulgeCount, filed.widthCount)) {
        clearVertices(false, 0);
        return Tarn::eTooManyVertices;
    }
    if (status == Tarn::eOk)
        status = readFiledLists(filer, compact, filed);
    if (status != Tarn::eOk || filer->filerStatus() != Tarn::eOk) {
        clearVertices(false, 0);
        return failureOf(filer, status);
    }
    // The values kept decide their own presence bits; the sparse bits are read densely.
    flags = filed.flags & ~(kPresenceBits | kSparseBulges | kSparseWidths | kHasBulges | kHasWidths);
    // Old values must go first, because the store functions may refuse what was filed. A zero
    // normal then leaves the Z axis and a negative constant width leaves 0.
    mElevation = mConstantWidth = mThickness = 0.0;
    mNormal = KoGeVector3d::kZAxis;
    if (filed.flags & kHasConstantWidth) {
        if (!VerifyReal::impCheckScalar(filed.constantWidth, u"constant width"))
            filed.constantWidth = 0.0;
        (void)storeConstantWidth(filed.constantWidth);
    }
    if (filed.flags & kHasElevation) {
        if (!VerifyReal::impCheckScalar(filed.elevation, u"elevation"))
            filed.elevation = 0.0;
        storeElevation(filed.elevation);
    }
    // Stored without asking the flags: a thickness that wasn't filed is 0.0 and a normal that
    // wasn't filed is the Z axis, and both leave their presence bits clear.
    storeThickness(filed.thickness);
    (void)storeNormal(filed.normal);

    // The points move in first, since their number is the size to which both lists are cut or
    // padded below. With 5 points and 3 bulges, vertices 3 and 4 get bulge 0.
    points = std::move(filed.points);
    bulges.clear();
    widths.clear();
    // A list shorter than the vertices is padded with zeros, a longer one cut: each entry stays at its index.
    if (filed.flags & kHasBulges) {
        filed.bulges.resize(points.size(), 0.0);
        bulges = std::move(filed.bulges);
        flags |= kHasBulges;
    }
    // This must follow storeConstantWidth, which drops the per-vertex widths. When a record has
    // both, the list wins and the constant width returns to 0 with its bit cleared.
    if (filed.flags & kHasWidths) {
        filed.widths.resize(points.size(), KoDbPlineWidths{});
        widths = std::move(filed.widths);
        flags |= kHasWidths;
        mConstantWidth = 0.0;
        flags &= ~kHasConstantWidth;
    }
    if (numVerts() < 2) {
        // The repair adds vertices, so the number read is noted first; the message depends on
        // whether one or two were missing.
        const unsigned int before = numVerts();
        repairShortPolyline();
        KoDbHandle handle;
        polyline()->getKoDbHandle(handle);
        char16_t text[KoDbHandle::kTextCapacity];
        handle.getIntoAsciiBuffer(text);
        (void)aprintf(kodb::messageText(before == 1 ? kodb::msg::plineAddedVertex : kodb::msg::plineAddedVertices),
                      text);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return plineImp()->ztxOutPlineFields(filer);
}

// The entity's part is read first. If the polyline's subclass data doesn't follow, nothing here is
// read and the polyline keeps its values.
Tarn::ErrorStatus KoDbPolyline::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbPolyline"))
        return filer->filerStatus();
    assertWriteEnabled();
    return plineImp()->ztxInPlineFields(filer);
}

Tarn::ErrorStatus KoDbImpPolyline::ztxOutPlineFields(KoDbZtxFiler* filer) const
{
    // A filer that wants default values gets each group even when its value is zero or the normal
    // is the Z axis. Others get those groups only where the value differs.
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPolyline");
    const std::uint32_t n = numVerts();
    (void)filer->writeInt32(kGroupCount, static_cast<std::int32_t>(n));
    std::int16_t ztxFlags = closed() ? kZtxClosed : 0;
    if (flags & kPlinegen)
        ztxFlags |= kZtxPlinegen;
    (void)filer->writeInt16(kGroupFlags, ztxFlags);
    // A uniform width is written once for the polyline, also when it is 0. The reader applies it
    // after all the vertices, so per-vertex groups written beside it for the sake of defaults
    // change nothing.
    double uniformWidth = 0.0;
    const bool uniform = widthsUniform(uniformWidth);
    if (uniform)
        (void)filer->writeDouble(kGroupConstantWidth, uniformWidth);
    if (defaults || mElevation != 0.0)
        (void)filer->writeDouble(kodb::ztx::kElevation, mElevation);
    if (defaults || mThickness != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, mThickness);
    // Each vertex opens with its point. Widths and bulge must follow it, because the reader gives
    // them to the last vertex it has added.
    for (std::uint32_t i = 0; i < n; ++i) {
        (void)filer->writePoint2d(kGroupPoint, points[i]);
        if (defaults || !uniform) {
            const KoDbPlineWidths pair = widthsAt(i);
            (void)filer->writeDouble(kGroupStartWidth, pair.start);
            (void)filer->writeDouble(kGroupEndWidth, pair.end);
        }
        const double bulge = bulgeAt(i);
        if (defaults || bulge != 0.0)
            (void)filer->writeDouble(kGroupBulge, bulge);
    }
    const KoGeVector3d n3 = normalValue();
    if (defaults || !n3.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, n3);
    return filer->filerStatus();
}

// The announced count only bounds the vertices taken; the repair and the storage follow the vertices that
// really came.
Tarn::ErrorStatus KoDbImpPolyline::ztxInPlineFields(KoDbZtxFiler* filer)
{
    // Stays 0 until the count group comes, so points ahead of that group are dropped.
    std::int32_t announced = 0;
    bool haveConstantWidth = false;
    double constantWidth = 0.0;
    double pendingStart = 0.0;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // Takes the groups until the filer reports the end of the data, and accepts them in mixed
    // order except that the count must precede the points and a point its own widths and bulge.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const bool inVertex = !points.empty();
        const unsigned int current = inVertex ? numVerts() - 1 : 0;
        switch (item.restype) {
        case kGroupCount:
            // A negative count is refused before the casts to unsigned below, where -1 would
            // become over four billion.
            if (item.resval.rlong < 0) {
                clearVertices(false, 0);
                return Tarn::eInvalidInput;
            }
            announced = item.resval.rlong;
            // A count group starts the vertices afresh, so a second one discards those already
            // read. Here too the announced number reserves room for no more than 4096.
            clearVertices(false, static_cast<unsigned int>(std::min<std::uint32_t>(announced, kReserveLimit)));
            break;
        case kGroupFlags:
            setFlag(kClosed, (item.resval.rint & kZtxClosed) != 0);
            setFlag(kPlinegen, (item.resval.rint & kZtxPlinegen) != 0);
            break;
        case kGroupPoint:
            if (numVerts() < static_cast<std::uint32_t>(announced))
                (void)insertVertex(numVerts(), KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]), 0.0, -1.0,
                                   -1.0);
            break;
        // Start and end arrive as separate groups but are stored as a pair. The start waits here
        // for the end width, and without one it is never stored.
        case kGroupStartWidth: pendingStart = item.resval.rreal; break;
        case kGroupEndWidth:
            if (inVertex)
                (void)storeWidths(current, pendingStart, item.resval.rreal);
            break;
        case kGroupBulge:
            if (inVertex)
                (void)storeBulge(current, item.resval.rreal);
            break;
        case kGroupConstantWidth:
            // Kept until the loop is over, because storing it drops per-vertex widths and later
            // groups could bring new ones.
            haveConstantWidth = true;
            constantWidth = item.resval.rreal;
            break;
        case kodb::ztx::kNormal:
            (void)storeNormal(KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]));
            break;
        default: break;
        }
    }
    // The end of the data is the normal way out of the loop; any other status is a real failure
    // and goes to the caller.
    if (status != Tarn::eEndOfFile)
        return status;
    if (numVerts() < 2)
        repairShortPolyline();
    // A negative width is turned into 0 first, since storeConstantWidth would refuse it and leave
    // the per-vertex widths in place.
    if (haveConstantWidth)
        (void)storeConstantWidth(constantWidth < 0.0 ? 0.0 : constantWidth);
    // Elevation and thickness have no case in the loop; the filer holds them and hands them over
    // here.
    storeElevation(filer->elevation());
    storeThickness(filer->thickness());
    return Tarn::eOk;
}
