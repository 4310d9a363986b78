#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbDatabase;
class KoDbDictionary;
class KoDbIdMapping;

/// One annotation scale of a drawing's scale list: a name and the ratio of paper units to drawing units. The
/// scale list is the dictionary that the named-objects dictionary holds under "TARN_SCALELIST"; every scale of a
/// database is an entry of it. The rest of the library hands scales around as KoDbAnnotationScale values.
///
/// A temporary scale (one copied in for an external reference) keeps its name and units: their setters refuse
/// it until the flag is cleared.
class KODB_API KoDbScale : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbScale);

public:
    /// Named nothing, paper and drawing units 1.0, neither unit scale nor temporary.
    KoDbScale();
    ~KoDbScale() override;

    KoString scaleName() const;
    /// eInvalidInput, changing nothing, for a temporary scale or an empty name.
    Tarn::ErrorStatus setScaleName(const KoString& name);
    double paperUnits() const;
    double drawingUnits() const;
    /// eInvalidInput, changing nothing, for a temporary scale or a value of 0 or less.
    Tarn::ErrorStatus setPaperUnits(double units);
    Tarn::ErrorStatus setDrawingUnits(double units);
    /// Paper units divided by drawing units; 0.0 when the drawing units are 0.
    double scale() const;

    /// Whether this is the scale that stands for 1:1 in its list.
    bool isUnitScale() const;
    /// True is taken only for a ratio of exactly 1.0 (else eInvalidKey); false always.
    Tarn::ErrorStatus setIsUnitScale(bool isUnitScale);
    bool isTemporaryScale() const;
    /// eNoDatabase outside a database. Otherwise stores the flag and lists the scale among the database's objects
    /// that are not kept (true), or takes it off that list (false); the status of that step.
    Tarn::ErrorStatus setIsTemporaryScale(bool isTemporary);

    /// The name under which a scale called `name` enters `database` (the host's working database when null) from
    /// an external reference: the name followed by "_XREF", numbered "(2)", "(3)" ... when that is taken.
    /// eInvalidInput for an empty name, eNullPtr without a database or scale list, or the open's status.
    Tarn::ErrorStatus getXRefMangledName(KoString name, KoString& result, KoDbDatabase* database) const;
    /// Whether the scale list of `database` (the working database when null) holds a scale of that name, compared
    /// without regard to case. An empty name, and a database whose list cannot be read, count as holding it.
    /// With a non-empty `uniqueName`, an existing name replaces it by the first free "uniqueName_n" (n from 1).
    static bool nameExists(const KoString& name, KoString* uniqueName, KoDbDatabase* database);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

    /// Set when the scale was copied into an external-reference database under a new name; with the name it
    /// had before. Neither is filed.
    bool isRenamed() const;
    KoString previousName() const;
    void setRenamed(const KoString& previousName);
};

/// Brings the scales that an inserted drawing uses into the destination's scale list (open for read, and so
/// again on return): a scale meets the entry of its name and units, else the last entry of those units named
/// after it with "_", and the insert's map sends it there; any other is deep-cloned into the list under an
/// anonymous key, losing the unit-scale flag, and renamed "name_n" when its name is taken in that list by a
/// scale of other units. The first failing id-map entry, clone or addition ends the merge and is answered, the
/// scales handled before it kept; a source whose scales cannot be listed leaves the list alone (eOk).
KODB_API Tarn::ErrorStatus mergeScaleListOnInsert(KoDbDatabase* destinationDatabase, KoDbDictionary* scaleList,
                                                  KoDbIdMapping& idMap, KoDbDatabase* sourceDatabase);
