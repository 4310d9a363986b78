// The spatial filter of a block reference and the manager that keeps indexes and filters in extension
// dictionaries.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/indexes/spatial_index_imp.h"

#include <cmath>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbSpatialFilter, KoDbFilter, .drawingVersion = 20, .ztxName = u"SPATIAL_FILTER",
                         .appName = u"Plexibase Classes")

namespace {

// Clipping that is off leaves the volume open along the normal; this stands for open.
constexpr double kOpen = 1e20;

} // namespace

KoDbSpatialFilter::KoDbSpatialFilter() : mImp(std::make_unique<KoDbImpSpatialFilter>())
{
    mImp->points.append(KoGePoint2d(0, 0));
    mImp->points.append(KoGePoint2d(1, 1));
}

KoDbSpatialFilter::~KoDbSpatialFilter() = default;

// A refused clip refuses the whole definition, so that the filter keeps the volume it had.
Tarn::ErrorStatus KoDbSpatialFilter::setDefinition(const KoGePoint2dArray& points, const KoGeVector3d& normal,
                                                   double elevation, double frontClip, double backClip, bool enabled)
{
    if (points.length() < 2 || normal.lengthSqrd() < 1e-20)
        return Tarn::eInvalidInput;
    const bool frontOn = frontClip < 1e300;
    const bool backOn = backClip < 1e300;
    if (frontOn && backOn && (std::fabs(frontClip - backClip) <= 1e-6 || backClip > frontClip))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpSpatialFilter& f = *mImp;
    f.points = points;
    f.normal = normal.normal();
    f.elevation = elevation;
    f.frontOn = frontOn;
    f.backOn = backOn;
    f.frontClip = frontClip;
    f.backClip = backClip;
    f.enabled = enabled;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpatialFilter::getDefinition(KoGePoint2dArray& points, KoGeVector3d& normal, double& elevation,
                                                   double& frontClip, double& backClip, bool& enabled) const
{
    const KoDbImpSpatialFilter& f = *mImp;
    points = f.points;
    normal = f.normal;
    elevation = f.elevation;
    frontClip = f.frontOn ? f.frontClip : 1e300;
    backClip = f.backOn ? f.backClip : 1e300;
    enabled = f.enabled;
    return Tarn::eOk;
}

// The box is taken round all eight corners of the volume carried through the transforms, so that a turned
// clip or reference loses no part of it.
Tarn::ErrorStatus KoDbSpatialFilter::queryBounds(KoDbExtents& extents, const KoDbBlockReference* reference) const
{
    const KoDbImpSpatialFilter& f = *mImp;
    extents = KoDbExtents();
    double lowX = f.points[0].x, highX = lowX, lowY = f.points[0].y, highY = lowY;
    for (const KoGePoint2d& p : f.points) {
        lowX = std::min(lowX, p.x);
        highX = std::max(highX, p.x);
        lowY = std::min(lowY, p.y);
        highY = std::max(highY, p.y);
    }
    const double low = f.backOn ? f.backClip : -kOpen;
    const double high = f.frontOn ? f.frontClip : kOpen;
    KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(f.normal);
    toWorld.setTranslation(f.normal * f.elevation);
    if (reference) {
        KoGeMatrix3d inverse;
        if (reference->blockTransform().inverse(inverse) != Tarn::eOk)
            return Tarn::eInvalidInput;
        toWorld.preMultBy(inverse);
    }
    for (const double x : {lowX, highX})
        for (const double y : {lowY, highY})
            for (const double z : {low, high})
                extents.addPoint(toWorld * KoGePoint3d(x, y, z));
    return Tarn::eOk;
}

KoRxClass* KoDbSpatialFilter::indexClass() const
{
    return KoDbSpatialIndex::desc();
}

Tarn::ErrorStatus KoDbSpatialFilter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSpatialFilter& f = *mImp;
    (void)filer->writeUInt16(static_cast<std::uint16_t>(f.points.length()));
    for (const KoGePoint2d& p : f.points)
        (void)filer->writePoint2d(p);
    (void)filer->writeVector3d(f.normal);
    (void)filer->writeDouble(f.elevation);
    (void)filer->writeBool(f.frontOn);
    if (f.frontOn)
        (void)filer->writeDouble(f.frontClip);
    (void)filer->writeBool(f.backOn);
    if (f.backOn)
        (void)filer->writeDouble(f.backClip);
    return filer->writeBool(f.enabled);
}

// The point count is bounded by the file: points are read one by one and the read stops at the first failure.
Tarn::ErrorStatus KoDbSpatialFilter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpSpatialFilter read;
    std::uint16_t count = 0;
    Tarn::ErrorStatus got = filer->readUInt16(&count);
    for (std::uint16_t i = 0; got == Tarn::eOk && i < count; ++i) {
        KoGePoint2d p;
        got = filer->readPoint2d(&p);
        if (got == Tarn::eOk)
            read.points.append(p);
    }
    if (got == Tarn::eOk) {
        (void)filer->readVector3d(&read.normal);
        (void)filer->readDouble(&read.elevation);
        (void)filer->readBool(&read.frontOn);
        if (read.frontOn)
            (void)filer->readDouble(&read.frontClip);
        (void)filer->readBool(&read.backOn);
        if (read.backOn)
            (void)filer->readDouble(&read.backClip);
        got = filer->readBool(&read.enabled);
    }
    if (got != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return got != Tarn::eOk ? got : filer->filerStatus();
    if (read.points.length() < 2)
        return Tarn::eInvalidInput;
    *mImp = read;
    return Tarn::eOk;
}

// The manager

namespace {

constexpr const char16_t* kIndexDictionary = u"TARN_INDEX";
constexpr const char16_t* kFilterDictionary = u"TARN_FILTER";

// The sub-dictionary of an object's extension dictionary, made when asked; the object must be open for write
// then.
Tarn::ErrorStatus openSubDictionary(const KoDbObject* object, const char16_t* key, bool create, KoDb::OpenMode mode,
                                    KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    if (object->extensionDictionary().isNull()) {
        if (!create)
            return Tarn::eKeyNotFound;
        const Tarn::ErrorStatus made = const_cast<KoDbObject*>(object)->createExtensionDictionary();
        if (made != Tarn::eOk)
            return made;
    }
    KoDbObject* opened = nullptr;
    Tarn::ErrorStatus status =
        kodbOpenKoDbObject(opened, object->extensionDictionary(), create ? KoDb::kForWrite : KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    auto* extension = KoDbDictionary::cast(opened);
    KoDbObject* sub = nullptr;
    status = extension->getAt(key, sub, mode);
    if (status != Tarn::eOk && create) {
        auto* made = new KoDbDictionary;
        KoDbObjectId id;
        status = extension->setAt(key, made, id);
        if (status == Tarn::eOk) {
            (void)made->close();
            status = extension->getAt(key, sub, mode);
        } else
            delete made;
    }
    (void)opened->close();
    if (status != Tarn::eOk)
        return status;
    dictionary = KoDbDictionary::cast(sub);
    return Tarn::eOk;
}

Tarn::ErrorStatus addEntry(KoDbObject* owner, const char16_t* key, KoDbObject* entry)
{
    if (!owner || !entry)
        return Tarn::eInvalidInput;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openSubDictionary(owner, key, true, KoDb::kForWrite, dictionary);
    if (opened != Tarn::eOk)
        return opened;
    std::u16string name(entry->isA()->name());
    KoDbObjectId id;
    const Tarn::ErrorStatus set = dictionary->setAt(name.c_str(), entry, id);
    (void)dictionary->close();
    if (set == Tarn::eOk)
        return entry->close();
    return set;
}

std::int32_t countEntries(const KoDbObject* owner, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForRead, dictionary) != Tarn::eOk)
        return 0;
    const auto count = static_cast<std::int32_t>(dictionary->numEntries());
    (void)dictionary->close();
    return count;
}

Tarn::ErrorStatus openEntry(const KoDbObject* owner, const char16_t* key, const KoRxClass* cls, KoDb::OpenMode mode,
                            KoDbObject*& entry)
{
    entry = nullptr;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openSubDictionary(owner, key, false, KoDb::kForRead, dictionary);
    if (opened != Tarn::eOk)
        return Tarn::eKeyNotFound;
    std::vector<KoDbObjectId> ids;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (; walk && !walk->done(); walk->next())
        ids.push_back(walk->objectId());
    delete walk;
    (void)dictionary->close();
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, mode) != Tarn::eOk)
            continue;
        if (!cls || object->isKindOf(cls)) {
            entry = object;
            return Tarn::eOk;
        }
        (void)object->close();
    }
    return Tarn::eKeyNotFound;
}

} // namespace

Tarn::ErrorStatus KoDbIndexFilterManager::addIndex(KoDbBlockTableRecord* record, KoDbIndex* index)
{
    return addEntry(record, kIndexDictionary, index);
}

Tarn::ErrorStatus KoDbIndexFilterManager::addFilter(KoDbBlockReference* reference, KoDbFilter* filter)
{
    return addEntry(reference, kFilterDictionary, filter);
}

std::int32_t KoDbIndexFilterManager::numIndexes(const KoDbBlockTableRecord* record)
{
    return countEntries(record, kIndexDictionary);
}

std::int32_t KoDbIndexFilterManager::numFilters(const KoDbBlockReference* reference)
{
    return countEntries(reference, kFilterDictionary);
}

Tarn::ErrorStatus KoDbIndexFilterManager::getIndex(const KoDbBlockTableRecord* record, const KoRxClass* cls,
                                                   KoDb::OpenMode mode, KoDbIndex*& index)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openEntry(record, kIndexDictionary, cls, mode, entry);
    index = KoDbIndex::cast(entry);
    return status;
}

Tarn::ErrorStatus KoDbIndexFilterManager::getFilter(const KoDbBlockReference* reference, const KoRxClass* cls,
                                                    KoDb::OpenMode mode, KoDbFilter*& filter)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openEntry(reference, kFilterDictionary, cls, mode, entry);
    filter = KoDbFilter::cast(entry);
    return status;
}

namespace {

Tarn::ErrorStatus openAt(const KoDbObject* owner, const char16_t* key, std::int32_t position, KoDb::OpenMode mode,
                         const KoRxClass* base, KoDbObject*& entry)
{
    entry = nullptr;
    if (!owner || position < 0)
        return Tarn::eInvalidInput;
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForRead, dictionary) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    KoDbObjectId id;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (std::int32_t at = 0; walk && !walk->done(); walk->next(), ++at)
        if (at == position) {
            id = walk->objectId();
            break;
        }
    delete walk;
    (void)dictionary->close();
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode);
    if (opened != Tarn::eOk)
        return opened;
    if (!object->isKindOf(base)) {
        (void)object->close();
        return Tarn::eWrongObjectType;
    }
    entry = object;
    return Tarn::eOk;
}

// Erases the entry of the class; a dictionary left empty goes from the extension dictionary too.
Tarn::ErrorStatus removeEntry(KoDbObject* owner, const char16_t* key, const KoRxClass* cls)
{
    if (!owner || !cls)
        return Tarn::eInvalidInput;
    if (owner->extensionDictionary().isNull())
        return Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForWrite, dictionary) != Tarn::eOk)
        return Tarn::eOk;
    std::vector<KoDbObjectId> ids;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (; walk && !walk->done(); walk->next())
        ids.push_back(walk->objectId());
    delete walk;
    KoDbObjectId found;
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool matches = object->isKindOf(cls);
        (void)object->close();
        if (matches) {
            found = id;
            break;
        }
    }
    Tarn::ErrorStatus status = found.isNull() ? Tarn::eOk : dictionary->remove(found);
    if (!found.isNull() && status == Tarn::eOk) {
        KoDbObject* object = nullptr;
        status = kodbOpenKoDbObject(object, found, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = object->erase();
            (void)object->close();
        }
    }
    const bool empty = dictionary->numEntries() == 0;
    const KoDbObjectId dictionaryId = dictionary->objectId();
    if (empty)
        (void)dictionary->erase();
    (void)dictionary->close();
    if (status != Tarn::eOk || !empty)
        return status;
    KoDbObject* extension = nullptr;
    if (kodbOpenKoDbObject(extension, owner->extensionDictionary(), KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    const Tarn::ErrorStatus removed = KoDbDictionary::cast(extension)->remove(dictionaryId);
    (void)extension->close();
    return removed == Tarn::eKeyNotFound ? Tarn::eOk : removed;
}

} // namespace

Tarn::ErrorStatus KoDbIndexFilterManager::getIndex(const KoDbBlockTableRecord* record, std::int32_t position,
                                                   KoDb::OpenMode mode, KoDbIndex*& index)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openAt(record, kIndexDictionary, position, mode, KoDbIndex::desc(), entry);
    index = KoDbIndex::cast(entry);
    return status;
}

Tarn::ErrorStatus KoDbIndexFilterManager::getFilter(const KoDbBlockReference* reference, std::int32_t position,
                                                    KoDb::OpenMode mode, KoDbFilter*& filter)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openAt(reference, kFilterDictionary, position, mode, KoDbFilter::desc(), entry);
    filter = KoDbFilter::cast(entry);
    return status;
}

Tarn::ErrorStatus KoDbIndexFilterManager::removeIndex(KoDbBlockTableRecord* record, const KoRxClass* cls)
{
    return removeEntry(record, kIndexDictionary, cls);
}

Tarn::ErrorStatus KoDbIndexFilterManager::removeFilter(KoDbBlockReference* reference, const KoRxClass* cls)
{
    return removeEntry(reference, kFilterDictionary, cls);
}
