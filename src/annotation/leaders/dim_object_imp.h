#pragma once

#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_id.h>

#include "database/entities/entity_imp.h"

#include <kodb/geometry/linear/arrays.h>
#include <kodb/objects/scales/annotation_grips.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbDimStyleTableRecord;
class KoDbAnnotScaleObjectContextData;
class KoDbEntity;
class KoDbGripData;

/// The group codes of the dimension variables that leaders and frames read.
enum KoDbDimObjVar : std::int16_t {
    kDimscaleCode = 40,
    kDimaszCode = 41,
    kDimtadCode = 77,
    kDimtxtCode = 140,
    kDimgapCode = 147,
    kDimsahCode = 173,
    kDimclrdCode = 176,
    kDimclrtCode = 178,
    kDimtxstyCode = 340,
    kDimldrblkCode = 341,
    kDimblkCode = 342,
    kDimblk1Code = 343,
    kDimlwdCode = 371,
};

/// What leaders and tolerance frames share with dimensions without being dimensions: a dimension style, the
/// object's own overrides of its variables (kept in its extended data) and the flags that ask for the cached style
/// values to be refreshed.
class KoDbImpDimObj : public KoDbImpEntity
{
public:
    explicit KoDbImpDimObj(KoDbEntity* entity) : KoDbImpEntity(entity) {}

    KoDbObjectId dimensionStyle;
    /// The style's values must be read again before the next drawing.
    bool mustRefresh = true;
    /// Set by an undo read: the cached values are stale.
    bool styleDataStale = false;

    /// Asks for the style's values to be read again before the next drawing; answers the status it is given, that
    /// of the read that asks.
    Tarn::ErrorStatus setMustRefresh(Tarn::ErrorStatus status)
    {
        mustRefresh = true;
        return status;
    }
    /// The override of the variable, else the style's value, else its default.
    kodb::HeaderValue variable(std::int16_t code) const;
    double realVariable(std::int16_t code) const { return variable(code).real[0]; }
    std::int32_t integerVariable(std::int16_t code) const { return variable(code).integer; }
    Tarn::ErrorStatus setVariable(std::int16_t code, const kodb::HeaderValue& value);
    /// DIMSCALE, with 0 resolved by the current viewport (1 in model space).
    double dimensionScale() const;
    /// An object in a drawing that is not annotative keeps the scale that DIMSCALE 0 stands for now as its override.
    void settleZeroDimScale();
    /// The text gap, DIMGAP times the scale.
    double gap() const;
    /// The drawing of the object, else the host's working drawing.
    KoDbDatabase* drawing() const;
    /// Binds the object to a style (null: the current style of its drawing).
    void bindStyle(KoDbObjectId style);
    /// Fills the record with the style's values under the object's overrides.
    Tarn::ErrorStatus getDimstyleData(KoDbDimStyleTableRecord& record) const;
    /// Makes the object's overrides what the record differs in from its style.
    Tarn::ErrorStatus setDimstyleData(const KoDbDimStyleTableRecord& record);
    /// Takes the current style and variables of the drawing.
    void setDimVars();
    /// The records of the grips handed out for an annotative object, until the grips are done with.
    std::vector<std::unique_ptr<AnnotationGripAppData>> annotationGrips;
    /// Appends one grip per point of the scale's data, each tagged with that scale, to the grips and the records;
    /// eOutOfMemory, with none of this scale's, when a list finds no room.
    Tarn::ErrorStatus addScaleGrips(KoArray<KoDbGripData*>& grips, const KoDbAnnotScaleObjectContextData& data,
                                    const KoGePoint3dArray& points);
    /// Deletes the grips handed out after the first `before` and the records, and answers status.
    Tarn::ErrorStatus takeBackScaleGrips(KoArray<KoDbGripData*>& grips, int before, Tarn::ErrorStatus status);
    /// The grip numbers of the records that belong to the scale of the data.
    static KoArray<std::int32_t> gripsOfScale(const KoArray<void*>& appData,
                                              const KoDbAnnotScaleObjectContextData* data);
    /// Moves the overall scale between DIMSCALE and the sizes as the object becomes annotative or stops being so.
    /// Defined with the annotative steps of leaders and frames.
    Tarn::ErrorStatus updateAnnotative(bool annotative);
};
