// The scales that an inserted drawing uses, matched to or copied into the destination's scale list.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/scale.h>

#include <memory>

namespace {

struct ScaleMatch
{
    KoDbObjectId match;
    bool nameConflict = false;
};

// The entry of the list that stands for a scale of that name and units: the one of its own name and units, else
// the last one named "name_..." of those units. A scale of the name but other units is a conflict.
ScaleMatch findMatch(const KoDbDictionary& scaleList, const KoString& name, double paper, double drawing)
{
    ScaleMatch result;
    KoString prefix = name;
    prefix += u"_";
    std::unique_ptr<KoDbDictionaryIterator> entries(scaleList.newIterator());
    for (; entries && !entries->done(); entries->next()) {
        const KoDbObjectId id = entries->objectId();
        if (id.isNull())
            continue;
        KoDbScale* scale = nullptr;
        if (kodbOpenKoDbObject(scale, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The list's keys are made up; the scale's own name is what is compared.
        const KoString key = scale->scaleName();
        const bool sameUnits = scale->paperUnits() == paper && scale->drawingUnits() == drawing;
        (void)scale->close();
        if (key.compare(name) == 0) {
            if (sameUnits) {
                result.match = id;
                break;
            }
            result.nameConflict = true;
        } else if (key.match(prefix) == prefix.length() && sameUnits) {
            result.match = id;
        }
    }
    return result;
}

// Deep-clones one source scale into the list; eOk with nothing done when no clone results.
Tarn::ErrorStatus cloneInto(KoDbDictionary& scaleList, KoDbObjectId sourceId, KoDbIdMapping& idMap, bool nameConflict)
{
    KoDbObject* source = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(source, sourceId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* clone = nullptr;
    status = source->deepClone(&scaleList, clone, idMap, true);
    // An insert that may use up its source hands back the source object itself, moved.
    if (clone != source)
        (void)source->close();
    if (status != Tarn::eOk || !clone)
        return status;
    if (!clone->isWriteEnabled() && clone->upgradeOpen() != Tarn::eOk) {
        (void)clone->close();
        return Tarn::eNotOpenForWrite;
    }
    auto* scale = KoDbScale::cast(clone);
    if (scale && scale->isUnitScale())
        (void)scale->setIsUnitScale(false);
    if (scale && nameConflict) {
        // The free name is sought in the list the clone joins, whichever database is the working one.
        const KoString name = scale->scaleName();
        KoString proposal = name;
        // The list is read there, so it is opened for read only meanwhile.
        Tarn::ErrorStatus mode = scaleList.downgradeOpen();
        const bool exists = mode == Tarn::eOk && KoDbScale::nameExists(name, &proposal, scaleList.database());
        if (mode == Tarn::eOk)
            mode = scaleList.upgradeOpen();
        if (mode != Tarn::eOk)
            KODB_FATAL(mode);
        if (exists)
            (void)scale->setScaleName(proposal);
    }
    KoDbObjectId added;
    status = scaleList.setAt(u"*", clone, added);
    if (status != Tarn::eOk) {
        if (clone->objectId().isNull())
            delete clone;
        else
            (void)clone->close();
        return status;
    }
    (void)clone->close();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus mergeScaleListOnInsert(KoDbDatabase* /*destinationDatabase*/, KoDbDictionary* scaleList,
                                         KoDbIdMapping& idMap, KoDbDatabase* sourceDatabase)
{
    if (!scaleList)
        return Tarn::eNullObjectPointer;
    KoArray<KoDbObjectId> used;
    if (kodbGetReferencedScales(sourceDatabase, used) != Tarn::eOk)
        return Tarn::eOk;
    Tarn::ErrorStatus status = scaleList->upgradeOpen();
    if (status == Tarn::eHadMultipleReaders) {
        (void)scaleList->close();
        status = scaleList->upgradeOpen();
    }
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    Tarn::ErrorStatus result = Tarn::eOk;
    for (int at = 0; at < used.length() && result == Tarn::eOk; ++at) {
        const KoDbObjectId sourceId = used[at];
        ScaleMatch found;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, sourceId, KoDb::kForRead) == Tarn::eOk) {
            if (const auto* scale = KoDbScale::cast(object))
                found = findMatch(*scaleList, scale->scaleName(), scale->paperUnits(), scale->drawingUnits());
            (void)object->close();
        }
        if (!found.match.isNull()) {
            // A scale the map sends somewhere already needs nothing more.
            result = idMap.assign(KoDbIdPair(sourceId, found.match, false, false, true));
            if (result == Tarn::eHandleExists)
                result = Tarn::eOk;
        } else
            result = cloneInto(*scaleList, sourceId, idMap, found.nameConflict);
    }
    status = scaleList->downgradeOpen();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    return result;
}
