// How an entity keeps the mapper of its material: declared with the entity, defined with the materials, whose
// mapper values and filing it uses.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/materials/material_values.h>

#include "database/entities/entity_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/materials/material_imp.h"

#include <memory>

namespace {

// Holds the projection, the U tiling, the auto transform and the matrix. One tiling is all it has
// room for.
constexpr const char16_t* kMapperApp = u"TARN_MATERIAL_MAPPER";
// Holds the U and V tilings separately; when present, getMapperXData lets it override the single
// tiling of the first application.
constexpr const char16_t* kTilingApp = u"TARN_MATERIAL_MAPPER_2";

// Lets a unique_ptr own a whole result buffer chain: plain delete would be the wrong release for
// it. A null chain is never passed to the deleter.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { (void)koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

// The transform goes as four world positions, the origin and the ends of the three axes from it, which move with
// the entity like every world position of its extended data.
Chain mapperChain(const KoGiMapper& mapper)
{
    // An identity mapper yields the application name with no values behind it. The reader for its
    // part starts from identity before it looks for data.
    if (mapper == KoGiMapper::kIdentity)
        return Chain(koutBuildList(kodb::ztx::kXDataAppName, kMapperApp, 0));
    const KoGeMatrix3d& m = mapper.transform();
    // The fourth column of the matrix is the translation, which is where the origin of the mapper
    // lands.
    const double origin[3] = {m.entry[0][3], m.entry[1][3], m.entry[2][3]};
    double axes[3][3];
    // Each end point is the origin plus one matrix column. With a translation of (5, 0, 0) and a
    // scale of 2, the X axis ends at (7, 0, 0), and the reader gets 2 back as 7 - 5.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            axes[column][row] = origin[row] + m.entry[row][column];
    // The order of the three integers is what getMapperXData relies on: projection, U tiling, auto
    // transform. The enumerations are cast to int because the list is variadic, and the final 0
    // ends it.
    return Chain(koutBuildList(kodb::ztx::kXDataAppName, kMapperApp, kodb::ztx::kXDataInteger16,
                               static_cast<int>(mapper.projection()), kodb::ztx::kXDataInteger16,
                               static_cast<int>(mapper.uTiling()), kodb::ztx::kXDataInteger16,
                               static_cast<int>(mapper.autoTransform()), kodb::ztx::kXDataWorldPosition, origin,
                               kodb::ztx::kXDataWorldPosition, axes[0], kodb::ztx::kXDataWorldPosition, axes[1],
                               kodb::ztx::kXDataWorldPosition, axes[2], 0));
}

Chain tilingChain(const KoGiMapper& mapper)
{
    if (mapper == KoGiMapper::kIdentity)
        return Chain(koutBuildList(kodb::ztx::kXDataAppName, kTilingApp, 0));
    // U comes before V; the reader tells them apart by position alone.
    return Chain(koutBuildList(kodb::ztx::kXDataAppName, kTilingApp, kodb::ztx::kXDataInteger16,
                               static_cast<int>(mapper.uTiling()), kodb::ztx::kXDataInteger16,
                               static_cast<int>(mapper.vTiling()), 0));
}

} // namespace

namespace kodb::materials {

// Replaces the mapper data filed under the first application. The preparatory steps each return
// early, so a failure in one of them leaves the object's extended data as it was.
Tarn::ErrorStatus setMapperXData(KoDbObject& object, const KoGiMapper& mapper, KoDbDatabase* given)
{
    object.assertWriteEnabled();
    // The object's own database takes precedence; the given one serves an object that is not in a
    // database yet.
    KoDbDatabase* database = object.database() ? object.database() : given;
    if (!database)
        return Tarn::eNoDatabase;
    // The application name has to be known to the database before data is filed under it.
    if (!registerAppID(database, kMapperApp))
        return Tarn::eInvalidInput;
    const Chain chain = mapperChain(mapper);
    if (!chain)
        return Tarn::eOutOfMemory;
    // Done before setXData, so that the data is set with its database already settled.
    bindXDataToDatabase(object, database);
    return object.setXData(chain.get());
}

} // namespace kodb::materials

Tarn::ErrorStatus KoDbImpEntity::setMaterialMapperXData(const KoGiMapper& mapper, KoDbDatabase* given)
{
    return kodb::materials::setMapperXData(*publicEntity(), mapper, given);
}

// Takes the same steps as setMapperXData, in the same order, for the second application. The two
// calls are independent and either can fail alone.
Tarn::ErrorStatus kodb::materials::setMapperTilingXData(KoDbObject& object, const KoGiMapper& mapper,
                                                        KoDbDatabase* given)
{
    object.assertWriteEnabled();
    KoDbDatabase* database = object.database() ? object.database() : given;
    if (!database)
        return Tarn::eNoDatabase;
    if (!registerAppID(database, kTilingApp))
        return Tarn::eInvalidInput;
    const Chain chain = tilingChain(mapper);
    if (!chain)
        return Tarn::eOutOfMemory;
    bindXDataToDatabase(object, database);
    return object.setXData(chain.get());
}

// Offers no substitute database, so an entity outside any database gets eNoDatabase.
Tarn::ErrorStatus KoDbImpEntity::setMaterialMapperXData2(const KoGiMapper& mapper)
{
    return kodb::materials::setMapperTilingXData(*publicEntity(), mapper, nullptr);
}

// Rebuilds a mapper from the extended data of both applications. The mapper is filled in as far as
// the data allows even when the result is an error, so callers must look at the status before
// using it.
Tarn::ErrorStatus kodb::materials::getMapperXData(const KoDbObject& object, KoGiMapper& mapper)
{
    // A caller that gets eDeletedEntry, meaning no mapper data, thus holds the identity and not
    // its earlier values.
    mapper.set(KoGiMapper::kIdentity);
    const KoDbObject* entity = &object;
    const Chain data(entity->xData(kMapperApp));
    if (!data)
        return Tarn::eDeletedEntry;
    KoGeMatrix3d transform;
    KoGePoint3d origin;
    std::int32_t positions = 0;
    std::int32_t values[5] = {};
    std::int32_t valueCount = 0;
    // Starts at the second buffer, since the first holds the application name. Integers and
    // positions are counted separately, so their order relative to each other does not matter.
    for (const resbuf* item = data->rbnext; item; item = item->rbnext) {
        if (item->restype == kodb::ztx::kXDataWorldPosition) {
            const KoGePoint3d p(item->resval.rpoint[0], item->resval.rpoint[1], item->resval.rpoint[2]);
            // The first position is the origin, and the next three give the columns 0 to 2 as
            // differences from it. The origin must therefore come first. Further positions are
            // counted but not used.
            if (positions == 0) {
                origin = p;
            } else if (positions <= 3) {
                for (int row = 0; row < 3; ++row)
                    transform.entry[row][positions - 1] = (row == 0   ? p.x - origin.x
                                                           : row == 1 ? p.y - origin.y
                                                                      : p.z - origin.z);
            }
            ++positions;
        } else if (item->restype == kodb::ztx::kXDataInteger16) {
            // The count goes on past the five values kept, so a longer chain still passes the
            // tests for five or more.
            if (valueCount < 5)
                values[valueCount] = item->resval.rint;
            ++valueCount;
        }
    }
    transform.entry[0][3] = origin.x;
    transform.entry[1][3] = origin.y;
    transform.entry[2][3] = origin.z;
    // The positions say nothing about the bottom row, so it is set to that of an affine matrix.
    transform.entry[3][0] = transform.entry[3][1] = transform.entry[3][2] = 0.0;
    transform.entry[3][3] = 1.0;
    if (valueCount > 0)
        mapper.setProjection(static_cast<KoGiMapper::Projection>(values[0]));
    if (valueCount > 2)
        mapper.setAutoTransform(static_cast<KoGiMapper::AutoTransform>(values[2]));
    // Two layouts are understood. With five or more integers, the fourth and fifth are the U and V
    // tilings. With two to four, the second serves both directions, as in the three integers that
    // mapperChain writes.
    if (valueCount >= 5) {
        mapper.setUTiling(static_cast<KoGiMapper::Tiling>(values[3]));
        mapper.setVTiling(static_cast<KoGiMapper::Tiling>(values[4]));
    } else if (valueCount > 1) {
        mapper.setUTiling(static_cast<KoGiMapper::Tiling>(values[1]));
        mapper.setVTiling(static_cast<KoGiMapper::Tiling>(values[1]));
    }
    mapper.setTransform(transform);
    // Checked only after the mapper is filled: projection, tiling and auto transform make three
    // integers, origin and axes four positions.
    if (valueCount < 3 || positions < 4)
        return Tarn::eInvalidZtxCode;
    // Optional: without it the tilings found above stand and the reading has succeeded.
    const Chain tiling(entity->xData(kTilingApp));
    if (!tiling)
        return Tarn::eOk;
    std::int32_t tilings = 0;
    // Takes the first two integers as U and V and passes over other kinds of values. With 1 and 2
    // stored, V becomes 2 even if the first application had set both to 1.
    for (const resbuf* item = tiling->rbnext; item && tilings < 2; item = item->rbnext) {
        if (item->restype != kodb::ztx::kXDataInteger16)
            continue;
        if (tilings == 0)
            mapper.setUTiling(static_cast<KoGiMapper::Tiling>(item->resval.rint));
        else
            mapper.setVTiling(static_cast<KoGiMapper::Tiling>(item->resval.rint));
        ++tilings;
    }
    return tilings < 2 ? Tarn::eInvalidZtxCode : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpEntity::getMaterialMapper(KoGiMapper& mapper) const
{
    return kodb::materials::getMapperXData(*publicEntity(), mapper);
}

Tarn::ErrorStatus KoDbEntity::getMaterialMapper(KoGiMapper& mapper) const
{
    return entityImp()->getMaterialMapper(mapper);
}

// Writes both applications, the general one first; the second is not attempted if the first fails.
// The unnamed flag has no effect.
Tarn::ErrorStatus KoDbEntity::setMaterialMapper(const KoGiMapper& mapper, bool)
{
    if (const Tarn::ErrorStatus status = entityImp()->setMaterialMapperXData(mapper, nullptr); status != Tarn::eOk)
        return status;
    return entityImp()->setMaterialMapperXData2(mapper);
}

namespace kodb {

// Copies the mapper into plain numbers and a matrix, and marks the record as having one. The
// handed pointer is not set here; applyMapperRecord fills it when needed.
MapperRecord mapperToRecord(const KoGiMapper& mapper)
{
    MapperRecord record;
    record.noMapper = 0;
    record.projection = static_cast<std::uint32_t>(mapper.projection());
    record.uTiling = static_cast<std::uint32_t>(mapper.uTiling());
    record.vTiling = static_cast<std::uint32_t>(mapper.vTiling());
    record.autoTransform = static_cast<std::uint32_t>(mapper.autoTransform());
    record.transform = mapper.transform();
    return record;
}

void recordToMapper(const MapperRecord& record, KoGiMapper& mapper)
{
    mapper.setProjection(static_cast<KoGiMapper::Projection>(record.projection));
    mapper.setUTiling(static_cast<KoGiMapper::Tiling>(record.uTiling));
    mapper.setVTiling(static_cast<KoGiMapper::Tiling>(record.vTiling));
    mapper.setAutoTransform(static_cast<KoGiMapper::AutoTransform>(record.autoTransform));
    mapper.setTransform(record.transform);
}

} // namespace kodb

// The leading flag is true when there is no mapper, and then it is the whole record. Otherwise the
// mapper follows in the form that writeMapper gives it.
Tarn::ErrorStatus KoDbImpEntity::zsfOutMapperRecord(const kodb::MapperRecord* record, KoDbZsfFiler* filer)
{
    if (!record || !filer)
        return Tarn::eInvalidInput;
    (void)filer->writeBool(record->noMapper != 0);
    if (record->noMapper == 0) {
        KoGiMapper mapper;
        kodb::recordToMapper(*record, mapper);
        kodb::materials::writeMapper(filer, mapper);
    }
    return filer->filerStatus();
}

// Counterpart of zsfOutMapperRecord: the flag decides whether a mapper is looked for at all.
Tarn::ErrorStatus KoDbImpEntity::zsfInMapperRecord(kodb::MapperRecord* record, KoDbZsfFiler* filer)
{
    if (!record || !filer)
        return Tarn::eInvalidInput;
    bool noMapper = true;
    if (filer->readBool(&noMapper) != Tarn::eOk)
        return filer->filerStatus();
    record->noMapper = noMapper ? 1 : 0;
    if (!noMapper) {
        KoGiMapper mapper;
        kodb::materials::readMapper(filer, mapper);
        // The values are read into a local mapper and replace those of the record only if the
        // filer is still in order.
        if (filer->filerStatus() == Tarn::eOk) {
            *record = kodb::mapperToRecord(mapper);
        }
    }
    return filer->filerStatus();
}

// A missing record and one marked as having no mapper are treated alike: both clear the mapper of
// the traits.
void KoDbImpEntity::applyMapperRecord(const kodb::MapperRecord* record, KoGiSubEntityTraits* traits)
{
    if (!traits)
        return;
    if (!record || record->noMapper != 0) {
        traits->setMapper(nullptr);
        return;
    }
    // The traits get a bare pointer, so the mapper behind it is owned by the record and outlives
    // this call. It is created on first use and refilled on later ones, which keeps its address
    // the same.
    if (!record->handed)
        record->handed = std::make_shared<KoGiMapper>();
    kodb::recordToMapper(*record, *record->handed);
    traits->setMapper(record->handed.get());
}
