/*
 * Moves the state of a KoDbGeoData to and from two stream forms: a binary one, where order alone
 * tells the fields apart, and an exchange one, where each value carries a group code. The binary
 * writer and reader must therefore change in step, field by field, while the exchange reader takes
 * groups in whatever order they come. Each of the four methods lets KoDbObject file its part first
 * and stops there if that fails. They share the KoDbImpGeoData behind the object, and a complete
 * read ends with updateTransformation, once the fields it may depend on are in place.
 */
#include <kodb/attachments/geodata/geo_data.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>

#include "attachments/geodata/geo_data_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <cmath>

namespace {

// The group codes of geographic data in the exchange format.
#include "attachments/geodata/geo_data_groups.h"

// Takes a const object yet returns a mutable state, so the writers and the readers can share it.
// The writers must keep from changing anything through it.
KoDbImpGeoData* impOf(const KoDbGeoData* data)
{
    return KoDbImpGeoData::of(data);
}

// Data written before the object had its own header copy of the location take it from the header.
constexpr KoDb::MaintenanceReleaseVersion kOwnLocationRelease = static_cast<KoDb::MaintenanceReleaseVersion>(45);

// Replaces the field in either case: a failed read empties it, so text from before the read can't
// survive in an object being refilled.
void readText(KoDbZsfFiler* filer, KoString& field)
{
    KoString text;
    field = filer->readString(text) == Tarn::eOk ? text : KoString();
}

// Writes the fifteen settings without tags, so readGrade has to take them in this very order and
// with the same types. The caller writes a flag first to tell whether the record is there.
Tarn::ErrorStatus writeGrade(KoDbZsfFiler* filer, const KoDbGrade3DGeoData& grade)
{
    if (!filer)
        return Tarn::eNoInputFiler;
    (void)filer->writeBool(grade.doLocalToGridTransform);
    (void)filer->writePoint2d(grade.localReferencePoint);
    (void)filer->writePoint2d(grade.gridReferencePoint);
    (void)filer->writeUInt32(grade.localReferencePointNumber);
    (void)filer->writeUInt32(grade.gridReferencePointNumber);
    (void)filer->writeBool(grade.useRotationPoint);
    (void)filer->writePoint2d(grade.localRotationPoint);
    (void)filer->writePoint2d(grade.gridRotationPoint);
    (void)filer->writeDouble(grade.localToGridRotation);
    (void)filer->writeDouble(grade.gridAzimuth);
    (void)filer->writeInt32(grade.scaleEstimationMethod);
    (void)filer->writeDouble(grade.scaleFactor);
    (void)filer->writeBool(grade.doSeaLevelCorrection);
    (void)filer->writeDouble(grade.seaLevelElevation);
    (void)filer->writeDouble(grade.coordinateProjectionRadius);
    // Results of the single writes are dropped on purpose. The filer's own status is asked once,
    // here, and speaks for the whole record.
    return filer->filerStatus();
}

// Mirror of writeGrade. On failure the record may be half filled, so the caller hands in a fresh
// one and keeps it only on eOk.
Tarn::ErrorStatus readGrade(KoDbZsfFiler* filer, KoDbGrade3DGeoData& grade)
{
    if (!filer)
        return Tarn::eNoInputFiler;
    (void)filer->readBool(&grade.doLocalToGridTransform);
    (void)filer->readPoint2d(&grade.localReferencePoint);
    (void)filer->readPoint2d(&grade.gridReferencePoint);
    (void)filer->readUInt32(&grade.localReferencePointNumber);
    (void)filer->readUInt32(&grade.gridReferencePointNumber);
    (void)filer->readBool(&grade.useRotationPoint);
    (void)filer->readPoint2d(&grade.localRotationPoint);
    (void)filer->readPoint2d(&grade.gridRotationPoint);
    (void)filer->readDouble(&grade.localToGridRotation);
    (void)filer->readDouble(&grade.gridAzimuth);
    (void)filer->readInt32(&grade.scaleEstimationMethod);
    (void)filer->readDouble(&grade.scaleFactor);
    (void)filer->readBool(&grade.doSeaLevelCorrection);
    (void)filer->readDouble(&grade.seaLevelElevation);
    (void)filer->readDouble(&grade.coordinateProjectionRadius);
    return filer->filerStatus();
}

// Source and destination points form pairs by position. Lists of unequal length have no valid
// pairing, and the writers then file a count of zero instead of a partial list.
bool sameLength(const KoDbImpGeoData& imp)
{
    return imp.sourcePoints.size() == imp.destinationPoints.size();
}

// A face is spread over three parallel lists, one per corner, so face i exists only if all three
// reach i. Comparing the first with the second and the second with the third covers all three.
bool sameFaceLength(const KoDbImpGeoData& imp)
{
    return imp.faceIndices[0].size() == imp.faceIndices[1].size() &&
           imp.faceIndices[1].size() == imp.faceIndices[2].size();
}

} // namespace

// Writes the layout of version 1 whatever objectVersion holds, so data read as version 0 go out
// again with map units, texts and faces added.
Tarn::ErrorStatus KoDbGeoData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpGeoData* imp = impOf(this);
    const KoDb::FilerType type = filer->filerType();
    // These filers get the block record reference and nothing else. zsfInFields tests the same
    // three types, and the two lists must stay equal or the reader loses its place in the stream.
    if (type == KoDb::kIdFiler || type == KoDb::kIdXlateFiler || type == KoDb::kPurgeFiler) {
        (void)filer->writeSoftPointerId(imp->blockTableRecordId);
        return filer->filerStatus();
    }
    (void)filer->writeUInt32(1);
    (void)filer->writeUInt16(imp->flags);
    (void)filer->writeSoftPointerId(imp->blockTableRecordId);
    (void)filer->writeDouble(imp->latitude);
    (void)filer->writeDouble(imp->longitude);
    (void)filer->writeDouble(imp->elevation);
    (void)filer->writeInt32(imp->zsfUnits);
    (void)filer->writePoint3d(imp->zsfPoint);
    (void)filer->writePoint3d(imp->referencePoint);
    (void)filer->writeVector3d(imp->upDirection);
    (void)filer->writeDouble(imp->northDirection);
    (void)filer->writeScale3d(imp->unitScale);
    (void)filer->writeString(imp->coordinateSystemWKT);
    (void)filer->writeString(imp->geoRSSTag);
    (void)filer->writeDouble(imp->coordinateSystemMapUnits);
    (void)filer->writeString(imp->coordinateSystemDescription);
    (void)filer->writeString(imp->coordinateSystemDatumName);
    (void)filer->writeString(imp->observationFrom);
    (void)filer->writeString(imp->observationTo);
    (void)filer->writeString(imp->observationCoverage);
    // The loop below runs on the count written here, not on the list size, so the number in the
    // stream always matches the pairs that follow it, even when that is zero.
    const std::size_t pairs = sameLength(*imp) ? imp->sourcePoints.size() : 0;
    (void)filer->writeInt32(static_cast<std::int32_t>(pairs));
    for (std::size_t i = 0; i < pairs; ++i) {
        (void)filer->writePoint2d(imp->sourcePoints[i]);
        (void)filer->writePoint2d(imp->destinationPoints[i]);
    }
    const std::size_t faces = sameFaceLength(*imp) ? imp->faceIndices[0].size() : 0;
    (void)filer->writeInt32(static_cast<std::int32_t>(faces));
    // Faces go out corner by corner, face after face. The lists {0,1}, {1,2}, {2,3} become 0 1 2 1
    // 2 3.
    for (std::size_t i = 0; i < faces; ++i)
        for (const auto& list : imp->faceIndices)
            (void)filer->writeInt32(list[i]);
    (void)filer->writeBool(imp->grade3dData != nullptr);
    // The flag before this tells the reader whether a record follows. Without it the fifteen
    // values could not be told from whatever comes next.
    if (imp->grade3dData)
        (void)writeGrade(filer, *imp->grade3dData);
    return filer->filerStatus();
}

// Reads in the order zsfOutFields writes. Fields are stored as they arrive, so a read that fails
// midway leaves the object with a mix of new and earlier values, and the caller has to heed the
// status.
Tarn::ErrorStatus KoDbGeoData::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpGeoData* imp = impOf(this);
    const KoDb::FilerType type = filer->filerType();
    // The filer fills a soft pointer, while the state holds a plain object id, so the value passes
    // through this local in both branches.
    KoDbSoftPointerId block;
    if (type == KoDb::kIdFiler || type == KoDb::kIdXlateFiler || type == KoDb::kPurgeFiler) {
        (void)filer->readSoftPointerId(&block);
        imp->blockTableRecordId = block;
        return filer->filerStatus();
    }
    (void)filer->readUInt32(&imp->objectVersion);
    (void)filer->readUInt16(&imp->flags);
    (void)filer->readSoftPointerId(&block);
    imp->blockTableRecordId = block;
    (void)filer->readDouble(&imp->latitude);
    (void)filer->readDouble(&imp->longitude);
    (void)filer->readDouble(&imp->elevation);
    (void)filer->readInt32(&imp->zsfUnits);
    (void)filer->readPoint3d(&imp->zsfPoint);
    (void)filer->readPoint3d(&imp->referencePoint);
    (void)filer->readVector3d(&imp->upDirection);
    (void)filer->readDouble(&imp->northDirection);
    (void)filer->readScale3d(&imp->unitScale);
    readText(filer, imp->coordinateSystemWKT);
    readText(filer, imp->geoRSSTag);
    // The version just read decides the layout. Version 0 holds neither the map units and five
    // texts here nor the faces further down, and reading them anyway would shift every later
    // field. Skipped fields keep the values the object had.
    const bool versioned = imp->objectVersion >= 1;
    if (versioned) {
        (void)filer->readDouble(&imp->coordinateSystemMapUnits);
        readText(filer, imp->coordinateSystemDescription);
        readText(filer, imp->coordinateSystemDatumName);
        readText(filer, imp->observationFrom);
        readText(filer, imp->observationTo);
        readText(filer, imp->observationCoverage);
    }
    // The lists are appended to below, so an object that is read a second time would otherwise
    // keep its old points and faces in front of the new ones. Clearing here also empties the faces
    // for version 0, which brings none.
    imp->sourcePoints.clear();
    imp->destinationPoints.clear();
    for (auto& list : imp->faceIndices)
        list.clear();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    // The status is checked before the count is used, because a failed read says nothing about the
    // number in it.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // A count is believed only as far as reads succeed, so that a damaged one costs no more than the data there.
    if (count < 0)
        return Tarn::eInvalidInput;
    // The lists grow one pair at a time and nothing is reserved from the count. If it claims a
    // million pairs and the data end after ten, the loop stops at the eleventh.
    for (std::int32_t i = 0; i < count; ++i) {
        KoGePoint2d source;
        KoGePoint2d destination;
        (void)filer->readPoint2d(&source);
        if (filer->readPoint2d(&destination) != Tarn::eOk)
            return filer->filerStatus();
        // Both points are added only after both were read, so the two lists stay equally long even
        // when the data break off within a pair.
        imp->sourcePoints.push_back(source);
        imp->destinationPoints.push_back(destination);
    }
    // The count variable is used again for the faces. The status test after the read keeps the
    // point count from being taken for a face count.
    if (versioned) {
        (void)filer->readInt32(&count);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        if (count < 0)
            return Tarn::eInvalidInput;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t indices[3] = {};
            for (std::int32_t& index : indices)
                (void)filer->readInt32(&index);
            // One test after three reads is enough, since nothing is stored until it passes. The
            // three corner lists thus grow together. Whether an index names an existing point is
            // not checked here.
            if (filer->filerStatus() != Tarn::eOk)
                return filer->filerStatus();
            for (int k = 0; k < 3; ++k)
                imp->faceIndices[k].push_back(indices[k]);
        }
    }
    bool hasGrade = false;
    (void)filer->readBool(&hasGrade);
    // Dropped before the flag is looked at, so an object whose new data hold no grade record does
    // not keep the one from before.
    imp->grade3dData.reset();
    if (hasGrade) {
        auto grade = std::make_unique<KoDbGrade3DGeoData>();
        // The record is attached only when read in full. A failure leaves the pointer empty and is
        // reported by the status test that follows.
        if (readGrade(filer, *grade) == Tarn::eOk)
            imp->grade3dData = std::move(grade);
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    // Applies to one file version and to maintenance releases below 45, and needs a database to
    // ask. An object outside any database keeps the location it has just read.
    if (KoDbDatabase* db = database(); db && version == KoDb::kZsf2010 && maintenance < kOwnLocationRelease) {
        // Differences up to 1e-6 leave the object's own value alone. With 51.5 in the object, a
        // header of 51.5000004 changes nothing, while 51.6 replaces it.
        auto take = [](double& field, double header) {
            if (std::fabs(field - header) > 1e-6)
                field = header;
        };
        take(imp->latitude, db->latitude());
        take(imp->longitude, db->longitude());
        take(imp->northDirection, db->northDirection());
    }
    // Has to come after the header values are taken, or it would work from the latitude, longitude
    // and north direction they replace.
    imp->updateTransformation();
    return filer->filerStatus();
}

// Tags each value with its group code. Scale, which the binary form files as one value, is split
// into three groups here, one per axis.
Tarn::ErrorStatus KoDbGeoData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The marker written first is what ztxInFields looks for before it touches any field, so the
    // name in both places must stay the same.
    const KoDbImpGeoData* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbGeoData");
    (void)filer->writeUInt32(kObjectVersion, 1);
    (void)filer->writeInt16(kFlags, static_cast<std::int16_t>(imp->flags));
    (void)filer->writeObjectId(kBlockRecord, imp->blockTableRecordId);
    (void)filer->writeDouble(kLatitude, imp->latitude);
    (void)filer->writeDouble(kLongitude, imp->longitude);
    (void)filer->writeDouble(kElevation, imp->elevation);
    (void)filer->writeInt32(kUnits, imp->zsfUnits);
    (void)filer->writePoint3d(kDesignPoint, imp->zsfPoint);
    (void)filer->writePoint3d(kReferencePoint, imp->referencePoint);
    (void)filer->writeVector3d(kUpDirection, imp->upDirection);
    (void)filer->writeDouble(kNorthDirection, imp->northDirection);
    (void)filer->writeDouble(kScaleX, imp->unitScale.sx);
    (void)filer->writeDouble(kScaleY, imp->unitScale.sy);
    (void)filer->writeDouble(kScaleZ, imp->unitScale.sz);
    (void)filer->writeString(kWkt, imp->coordinateSystemWKT);
    (void)filer->writeString(kRssTag, imp->geoRSSTag);
    (void)filer->writeDouble(kMapUnits, imp->coordinateSystemMapUnits);
    (void)filer->writeString(kDescription, imp->coordinateSystemDescription);
    (void)filer->writeString(kDatumName, imp->coordinateSystemDatumName);
    (void)filer->writeString(kObservationFrom, imp->observationFrom);
    (void)filer->writeString(kObservationTo, imp->observationTo);
    (void)filer->writeString(kObservationCoverage, imp->observationCoverage);
    // As in the binary form, unequal lists are filed as a count of zero with no points after it.
    const std::size_t pairs = sameLength(*imp) ? imp->sourcePoints.size() : 0;
    (void)filer->writeInt32(kPointCount, static_cast<std::int32_t>(pairs));
    // Source and destination alternate, which keeps the pairs together in the stream. The reader
    // sorts them into two lists by their codes.
    for (std::size_t i = 0; i < pairs; ++i) {
        (void)filer->writePoint2d(kMeshSource, imp->sourcePoints[i]);
        (void)filer->writePoint2d(kMeshDestination, imp->destinationPoints[i]);
    }
    const std::size_t faces = sameFaceLength(*imp) ? imp->faceIndices[0].size() : 0;
    (void)filer->writeInt32(kFaceCount, static_cast<std::int32_t>(faces));
    for (std::size_t i = 0; i < faces; ++i) {
        (void)filer->writeInt32(kFaceFirst, imp->faceIndices[0][i]);
        (void)filer->writeInt32(kFaceSecond, imp->faceIndices[1][i]);
        (void)filer->writeInt32(kFaceThird, imp->faceIndices[2][i]);
    }
    // The begin and end groups enclose the record. The reader goes by their codes and does not
    // compare the texts. Without a record neither group is written.
    if (const KoDbGrade3DGeoData* grade = imp->grade3dData.get()) {
        (void)filer->writeString(kGradeBegin, u"GRADE3D_DATA_BEGIN");
        (void)filer->writeBool(kDoLocalToGrid, grade->doLocalToGridTransform);
        (void)filer->writePoint2d(kLocalReferencePoint, grade->localReferencePoint);
        (void)filer->writePoint2d(kGridReferencePoint, grade->gridReferencePoint);
        (void)filer->writeUInt32(kLocalReferenceNumber, grade->localReferencePointNumber);
        (void)filer->writeUInt32(kGridReferenceNumber, grade->gridReferencePointNumber);
        (void)filer->writeBool(kUseRotationPoint, grade->useRotationPoint);
        (void)filer->writePoint2d(kLocalRotationPoint, grade->localRotationPoint);
        (void)filer->writePoint2d(kGridRotationPoint, grade->gridRotationPoint);
        (void)filer->writeDouble(kLocalToGridRotation, grade->localToGridRotation);
        (void)filer->writeDouble(kGridAzimuth, grade->gridAzimuth);
        (void)filer->writeInt32(kScaleEstimation, grade->scaleEstimationMethod);
        (void)filer->writeDouble(kScaleFactor, grade->scaleFactor);
        (void)filer->writeBool(kDoSeaLevelCorrection, grade->doSeaLevelCorrection);
        (void)filer->writeDouble(kSeaLevelElevation, grade->seaLevelElevation);
        (void)filer->writeDouble(kProjectionRadius, grade->coordinateProjectionRadius);
        (void)filer->writeString(kGradeEnd, u"GRADE3D_DATA_END");
    }
    return filer->filerStatus();
}

namespace {

// Takes the first two coordinates of a point group and ignores the third.
KoGePoint2d point2dOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1]};
}

KoGePoint3d point3dOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

// A group without a string gives an empty text, so the null pointer never reaches the KoString
// constructor.
KoString textOf(const resbuf& item)
{
    return KoString(item.resval.rstring ? item.resval.rstring : u"");
}

/// Reads the groups of a grade record up to its end group (or the end of the object); false when a read fails.
bool readGradeGroups(KoDbZtxFiler* filer, KoDbGrade3DGeoData& grade)
{
    // Consumes groups from the same filer as ztxInFields, which goes on after the end group when
    // this returns. Settings whose group is absent keep the defaults of the fresh record.
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return false;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case kGradeEnd: return true;
        // Flags arrive as integers, and anything but zero counts as true.
        case kDoLocalToGrid: grade.doLocalToGridTransform = value.rint != 0; break;
        case kUseRotationPoint: grade.useRotationPoint = value.rint != 0; break;
        case kDoSeaLevelCorrection: grade.doSeaLevelCorrection = value.rint != 0; break;
        case kLocalReferencePoint: grade.localReferencePoint = point2dOf(item); break;
        case kGridReferencePoint: grade.gridReferencePoint = point2dOf(item); break;
        case kLocalRotationPoint: grade.localRotationPoint = point2dOf(item); break;
        case kGridRotationPoint: grade.gridRotationPoint = point2dOf(item); break;
        case kLocalToGridRotation: grade.localToGridRotation = value.rreal; break;
        case kGridAzimuth: grade.gridAzimuth = value.rreal; break;
        case kScaleFactor: grade.scaleFactor = value.rreal; break;
        case kSeaLevelElevation: grade.seaLevelElevation = value.rreal; break;
        case kProjectionRadius: grade.coordinateProjectionRadius = value.rreal; break;
        case kLocalReferenceNumber: grade.localReferencePointNumber = static_cast<std::uint32_t>(value.rlong); break;
        case kGridReferenceNumber: grade.gridReferencePointNumber = static_cast<std::uint32_t>(value.rlong); break;
        case kScaleEstimation: grade.scaleEstimationMethod = value.rlong; break;
        // An unknown group inside the record is passed over, so it neither ends the record nor
        // fails the read.
        default: break;
        }
    }
    // The object ended without an end group. That counts as success, and the settings read so far
    // are kept.
    return true;
}

} // namespace

// Reads group by group until the object ends. Order matters only within lists, where the nth
// source point belongs to the nth destination point. A single value that comes twice keeps the
// later one, and one that never comes keeps what the object had.
Tarn::ErrorStatus KoDbGeoData::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    // Without the KoDbGeoData marker no field is touched, and the filer's own status is the
    // answer.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbGeoData"))
        return filer->filerStatus();
    KoDbImpGeoData* imp = impOf(this);
    // Each point or face group below appends, so lists left from an earlier read have to go first.
    imp->sourcePoints.clear();
    imp->destinationPoints.clear();
    for (auto& list : imp->faceIndices)
        list.clear();
    // A scale factor of zero would flatten its axis, so it is read as 1. A file with 0, 2, 2 gives
    // the scale 1, 2, 2. Negative factors pass unchanged.
    auto scaleOf = [](double value) { return value == 0.0 ? 1.0 : value; };
    while (!filer->atEndOfObject()) {
        resbuf item{};
        // Leaves the loop but not the method, so updateTransformation still runs on what was read.
        // The failure reaches the caller through the filer's status.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case kObjectVersion: imp->objectVersion = static_cast<std::uint32_t>(value.rlong); break;
        // The writer files the flags as a signed 16-bit number, and this cast undoes that: 40000
        // goes out as -25536 and comes back as 40000.
        case kFlags: imp->flags = static_cast<std::uint16_t>(value.rint); break;
        case kBlockRecord: {
            KoDbObjectId id;
            // A reference that can't be resolved becomes the null id and does not stop the read.
            imp->blockTableRecordId = kodbGetObjectId(id, value.rlname) == Tarn::eOk ? id : KoDbObjectId::kNull;
            break;
        }
        case kLatitude: imp->latitude = value.rreal; break;
        case kLongitude: imp->longitude = value.rreal; break;
        case kElevation: imp->elevation = value.rreal; break;
        case kUnits: imp->zsfUnits = value.rlong; break;
        case kDesignPoint: imp->zsfPoint = point3dOf(item); break;
        case kReferencePoint: imp->referencePoint = point3dOf(item); break;
        // Directions arrive in the same three coordinates as points, so the group is read as a
        // point and then turned into a vector.
        case kUpDirection: imp->upDirection = point3dOf(item).asVector(); break;
        case kNorthDirection: imp->northDirection = value.rreal; break;
        case kScaleX: imp->unitScale.sx = scaleOf(value.rreal); break;
        case kScaleY: imp->unitScale.sy = scaleOf(value.rreal); break;
        case kScaleZ: imp->unitScale.sz = scaleOf(value.rreal); break;
        case kMapUnits: imp->coordinateSystemMapUnits = value.rreal; break;
        // Two codes lead to the same field here and for the tag below. ztxOutFields writes the
        // second of each, so the legacy code is accepted but not produced.
        case kLegacyWkt:
        case kWkt: imp->coordinateSystemWKT = textOf(item); break;
        case kLegacyRssTag:
        case kRssTag: imp->geoRSSTag = textOf(item); break;
        case kDescription: imp->coordinateSystemDescription = textOf(item); break;
        case kDatumName: imp->coordinateSystemDatumName = textOf(item); break;
        case kObservationFrom: imp->observationFrom = textOf(item); break;
        case kObservationTo: imp->observationTo = textOf(item); break;
        case kObservationCoverage: imp->observationCoverage = textOf(item); break;
        // No count is consulted: every group adds one entry to its list. Lists that end up unequal
        // are stored as they are, and the length checks in the writers deal with them.
        case kMeshSource: imp->sourcePoints.push_back(point2dOf(item)); break;
        case kMeshDestination: imp->destinationPoints.push_back(point2dOf(item)); break;
        case kFaceFirst: imp->faceIndices[0].push_back(value.rlong); break;
        case kFaceSecond: imp->faceIndices[1].push_back(value.rlong); break;
        case kFaceThird: imp->faceIndices[2].push_back(value.rlong); break;
        // Hands the filer to readGradeGroups, which takes everything up to the end group, so the
        // settings inside the record never pass through this switch.
        case kGradeBegin: {
            auto grade = std::make_unique<KoDbGrade3DGeoData>();
            // The half-read record is discarded and a record already attached stays. The
            // transformation is still updated, since other fields may have changed by now.
            if (!readGradeGroups(filer, *grade)) {
                imp->updateTransformation();
                return filer->filerStatus();
            }
            imp->grade3dData = std::move(grade);
            break;
        }
        // Groups without a case are skipped, among them the point and face counts that
        // ztxOutFields writes.
        default: break;
        }
    }
    imp->updateTransformation();
    return filer->filerStatus();
}
