// The dimensions that a host shows while a grip of a curve is dragged: built outside any database, with the
// working drawing's defaults and units, and tagged with what they measure for the curve's value-change callback.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"

#include <algorithm>

namespace {

// Creates the aligned and angular dimensions for grips and wraps each in a record that says what
// it measures. Both creation functions take the same path: place sets the general properties, the
// points and unit overrides follow, and recordOf adds the kind, the value, the caller's data and
// the flags. The updaters of the curves later read kind and value back from the record to move the
// dimension.
constexpr std::int32_t kSurveyorsUnits = 4;

void place(KoDbDimension& dimension, KoDbObjectId layer, const KoGeVector3d& normal, double elevation)
{
    // The defaults come first so that they cannot overwrite the layer, normal and elevation set
    // after them. A null layer keeps the default one.
    dimension.setDatabaseDefaults(kodb::dimensions::workingDatabase());
    if (!layer.isNull())
        (void)dimension.setLayer(layer, true);
    (void)dimension.setNormal(normal);
    (void)dimension.setElevation(elevation);
}

// The record is allocated here and returned as a raw pointer; the caller's data pointer is passed
// on as it is, without a copy of what it points to.
KoDbDimData* recordOf(KoDbDimension* dimension, std::int32_t kind, KoDbObjectId owner, double value, bool focal,
                      bool editable, void* data, std::int32_t extraFlags)
{
    (void)dimension->setDynamicDimension(true);
    auto* record = new KoDbDimData(dimension, owner);
    record->setAppData(new KoDimAppData(kind, value, data));
    std::int32_t flags = 0;
    if (focal)
        flags |= KoDbDimData::kFocal;
    if (editable)
        flags |= KoDbDimData::kEditable;
    // The extra flags are joined to the focal and editable bits, so the callers' masks must not
    // overlap those two.
    record->setBitFlags(flags | extraFlags);
    return record;
}

} // namespace

KoDimAppData::~KoDimAppData() = default;

// The application data starts out unset, so readers of a record test it before use.
KoDbDimData::KoDbDimData(KoDbDimension* dimension, KoDbObjectId owner) : mDimension(dimension), mOwner(owner) {}

KoDbDimData::~KoDbDimData() = default;

void KoDbDimData::setAppData(KoDimAppData* appData)
{
    // The record takes over the pointer and releases the data it held before; the caller must not
    // delete it.
    mAppData.reset(appData);
}

// The end of the second extension line comes before that of the first in the parameters. A radius
// from center C to grip G is therefore passed as G, C when C is to be the first point.
KoDbDimData* kodbCreateDynamicAlignedDimension(std::int32_t kind, KoDbObjectId owner, const KoGePoint3d& xLine2Point,
                                               const KoGePoint3d& xLine1Point, const KoGePoint3d& dimLinePoint,
                                               const KoGeVector3d& normal, KoDbObjectId layer, double elevation,
                                               double value, bool focal, bool editable, void* data,
                                               std::int32_t extraFlags)
{
    auto* dimension = new KoDbAlignedDimension;
    place(*dimension, layer, normal, elevation);
    (void)dimension->setXLine1Point(xLine1Point);
    (void)dimension->setXLine2Point(xLine2Point);
    (void)dimension->setDimLinePoint(dimLinePoint);
    // The overrides sit on the dimension itself; without a working drawing none are set.
    if (const KoDbDatabase* working = kodb::dimensions::workingDatabase()) {
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(working->luprec()));
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(working->lunits()));
    }
    return recordOf(dimension, kind, owner, value, focal, editable, data, extraFlags);
}

// The unnamed point between the two extension line points is ignored, whatever the caller passes.
KoDbDimData* kodbCreateDynamic3PointAngularDimension(std::int32_t kind, KoDbObjectId owner,
                                                     const KoGePoint3d& centerPoint, const KoGePoint3d& xLine1Point,
                                                     const KoGePoint3d&, const KoGePoint3d& xLine2Point,
                                                     const KoGePoint3d& arcPoint, const KoGeVector3d& normal,
                                                     KoDbObjectId layer, double elevation, double value, bool focal,
                                                     bool editable, void* data, std::int32_t extraFlags)
{
    auto* dimension = new KoDb3PointAngularDimension;
    place(*dimension, layer, normal, elevation);
    (void)dimension->setCenterPoint(centerPoint);
    (void)dimension->setXLine1Point(xLine1Point);
    (void)dimension->setXLine2Point(xLine2Point);
    (void)dimension->setArcPoint(arcPoint);
    if (const KoDbDatabase* working = kodb::dimensions::workingDatabase()) {
        // Surveyor's units are replaced by 0; other angle units pass unchanged.
        const std::int32_t units = working->aunits() == kSurveyorsUnits ? 0 : working->aunits();
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimadec, kodb::HeaderValue::ofInt(working->auprec()));
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimaunit, kodb::HeaderValue::ofInt(units));
    }
    return recordOf(dimension, kind, owner, value, focal, editable, data, extraFlags);
}

void kodbAddGripDimension(std::vector<KoDbDimData*>& records, KoDbDimData* record)
{
    // A null record or one already listed is skipped, so the list keeps the order of first
    // insertion without duplicates.
    if (record && std::find(records.begin(), records.end(), record) == records.end())
        records.push_back(record);
}
