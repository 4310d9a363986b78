// The standard named dictionaries: their builds for a new drawing and the pass that makes a drawing read from a
// file agree with them.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/core/database_imp.h"
#include "database/core/default_drawing.h"

namespace {

using Filed = KoDbHeader::FiledObject;

void fatalUnlessOk(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

Tarn::ErrorStatus openDictionary(KoDbDictionary*& dictionary, KoDbObjectId id, KoDb::OpenMode mode)
{
    dictionary = nullptr;
    KoDbDictionary* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode);
    if (status == Tarn::eOk)
        dictionary = object;
    return status;
}

Tarn::ErrorStatus openNamedObjects(KoDbImpDatabase& database, KoDbDictionary*& named, KoDb::OpenMode mode)
{
    named = nullptr;
    const KoDbObjectId id = database.namedObjectsDictionaryId();
    if (id.isNull())
        return Tarn::eNullObjectId;
    return openDictionary(named, id, mode);
}

// Adds a new object under the key of an open dictionary; a refused object is deleted again.
Tarn::ErrorStatus addEntry(KoDbDictionary* dictionary, const char16_t* key, KoDbObject* entry, KoDbObjectId& id)
{
    const Tarn::ErrorStatus status = dictionary->setAt(key, entry, id);
    if (status != Tarn::eOk && entry->objectId().isNull())
        delete entry;
    return status;
}

// Closes both and answers the first failure.
Tarn::ErrorStatus closeBoth(KoDbObject* first, KoDbObject* second, Tarn::ErrorStatus status)
{
    const Tarn::ErrorStatus firstClosed = first ? first->close() : Tarn::eOk;
    const Tarn::ErrorStatus secondClosed = second ? second->close() : Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    return firstClosed != Tarn::eOk ? firstClosed : secondClosed;
}

// The dictionaries whose default contents belong to folders of their own: the dictionary is made when the
// drawing lacks it and recorded in the header whether it was made or found.
Tarn::ErrorStatus ensureAndRecord(KoDbImpDatabase& database, const char16_t* key, kodb::HeaderLinkSetter setter)
{
    KoDbObjectId id;
    bool found = false;
    Tarn::ErrorStatus status = kodb::ensureNamedDictionary(database, key, setter, id, found);
    if (status == Tarn::eOk && found)
        status = (database.header().*setter)(id, nullptr);
    return status;
}

// Makes an empty dictionary under the key of the named-objects dictionary (with onlyWhenMissing, only when the key
// is free, telling in found that it was not) and records a new one in the header.
Tarn::ErrorStatus addNamedDictionary(KoDbImpDatabase& database, const char16_t* key, kodb::HeaderLinkSetter setter,
                                     bool onlyWhenMissing, KoDbObjectId& id, bool& found)
{
    id.setNull();
    found = false;
    KoDbDictionary* named = nullptr;
    Tarn::ErrorStatus status = openNamedObjects(database, named, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (onlyWhenMissing && named->getAt(key, id) == Tarn::eOk) {
        found = true;
        return named->close();
    }
    auto* dictionary = new KoDbDictionary;
    status = addEntry(named, key, dictionary, id);
    const Tarn::ErrorStatus closed = named->close();
    if (status != Tarn::eOk)
        return status;
    if (closed != Tarn::eOk) {
        (void)dictionary->close();
        return closed;
    }
    return closeBoth(dictionary, nullptr, (database.header().*setter)(id, nullptr));
}

// A dictionary of styles with a "Standard" entry that the drawing uses as its current style.
struct StyleDictionary
{
    const char16_t* key;
    kodb::HeaderLinkSetter record;
    Filed filed;
    Tarn::ErrorStatus (*createStandard)(KoDbDatabase& database, KoDbObjectId& id);
    KoDbObjectId (KoDbDatabase::*current)() const;
    Tarn::ErrorStatus (KoDbDatabase::*setCurrent)(KoDbObjectId id);
};

const StyleDictionary kTableStyles{kodb::kTableStyleDictionaryKey, &KoDbHeader::setTableStyleDictionary,
                                   Filed::kTableStyleDictionary,   &kodb::createStandardTableStyle,
                                   &KoDbDatabase::tablestyle,      &KoDbDatabase::setTablestyle};
const StyleDictionary kMLeaderStyles{kodb::kMLeaderStyleDictionaryKey, &KoDbHeader::setMLeaderStyleDictionary,
                                     Filed::kMLeaderStyleDictionary,   &kodb::createStandardMLeaderStyle,
                                     &KoDbDatabase::mleaderstyle,      &KoDbDatabase::setMLeaderstyle};

// The "Standard" entry of the styles' dictionary, made when it lacks one. A dictionary that does not open (one
// whose read ran out of memory) answers its status: it may well hold the entry.
Tarn::ErrorStatus standardStyle(KoDbImpDatabase& database, const StyleDictionary& styles, KoDbObjectId dictionaryId,
                                KoDbObjectId& standard)
{
    if (const Tarn::ErrorStatus opened = kodb::standardStyleIn(dictionaryId, standard); opened != Tarn::eOk)
        return opened;
    if (!standard.isNull())
        return Tarn::eOk;
    return styles.createStandard(*database.publicDatabase(), standard);
}

// A new drawing's dictionary of the styles, with "Standard" as the current style; a dictionary that the drawing
// has already keeps its id in the header as it is.
Tarn::ErrorStatus makeStyleDictionary(KoDbImpDatabase& database, const StyleDictionary& styles)
{
    if (database.namedObjectsDictionaryId().isNull())
        return Tarn::eNullObjectId;
    KoDbObjectId id;
    bool found = false;
    Tarn::ErrorStatus status = kodb::ensureNamedDictionary(database, styles.key, styles.record, id, found);
    KoDbObjectId standard;
    if (status == Tarn::eOk)
        status = standardStyle(database, styles, id, standard);
    if (status != Tarn::eOk)
        return status;
    return (database.publicDatabase()->*styles.setCurrent)(standard);
}

// A drawing read from a file gets "Standard" when its styles lack it, and as the current style while it has none.
Tarn::ErrorStatus ensureStandardStyle(KoDbImpDatabase& database, const StyleDictionary& styles)
{
    const KoDbObjectId dictionaryId = database.header().filedObject(styles.filed);
    if (dictionaryId.isNull())
        return Tarn::eOk;
    KoDbObjectId standard;
    if (const Tarn::ErrorStatus status = standardStyle(database, styles, dictionaryId, standard); status != Tarn::eOk)
        return status;
    KoDbDatabase& publicDatabase = *database.publicDatabase();
    if ((publicDatabase.*styles.current)().isNull())
        (void)(publicDatabase.*styles.setCurrent)(standard);
    return Tarn::eOk;
}

// The standard entries that a dictionary read from a file must hold; answers the first refusal.
Tarn::ErrorStatus repairStandardEntries(KoDbImpDatabase& database, Filed dictionary)
{
    KoDbDatabase& publicDatabase = *database.publicDatabase();
    switch (dictionary) {
    case Filed::kPlotStyleNameDictionary: database.dropUnknownPlotStyle(); return Tarn::eOk;
    case Filed::kScaleListDictionary: return database.repairScaleListDictionary();
    case Filed::kTableStyleDictionary: return database.ensureStandardTableStyle();
    case Filed::kMLeaderStyleDictionary: return database.ensureStandardMLeaderStyle();
    case Filed::kMlineStyleDictionary: (void)kodb::createDefaultMlineStyles(publicDatabase); return Tarn::eOk;
    case Filed::kMaterialDictionary: (void)database.ensureStandardMaterials(); return Tarn::eOk;
    case Filed::kVisualStyleDictionary: (void)kodb::createPredefinedVisualStyles(publicDatabase); return Tarn::eOk;
    default: return Tarn::eOk;
    }
}

Tarn::ErrorStatus failedRepair(KoDbImpDatabase& database, Tarn::ErrorStatus status)
{
    (void)database.tally(status);
    return status;
}

} // namespace

namespace kodb {

Tarn::ErrorStatus standardStyleIn(KoDbObjectId dictionaryId, KoDbObjectId& standard)
{
    standard = KoDbObjectId::kNull;
    KoDbDictionary* styles = nullptr;
    if (const Tarn::ErrorStatus opened = openDictionary(styles, dictionaryId, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    (void)styles->getAt(u"Standard", standard);
    fatalUnlessOk(styles->close());
    return Tarn::eOk;
}

const StandardDictionary kStandardDictionaries[9] = {
    {kPlotStyleNameDictionaryKey, Filed::kPlotStyleNameDictionary, &KoDbHeader::setPlotStyleNameDictionary,
     &KoDbImpDatabase::createDefaultPlotStyleNameTable},
    {kMaterialDictionaryKey, Filed::kMaterialDictionary, &KoDbHeader::setMaterialDictionary,
     &KoDbImpDatabase::createDefaultMaterialTable},
    {kVisualStyleDictionaryKey, Filed::kVisualStyleDictionary, &KoDbHeader::setVisualStyleDictionary,
     &KoDbImpDatabase::createDefaultVisualStyleTable},
    {kColorDictionaryKey, Filed::kColorDictionary, &KoDbHeader::setColorDictionary,
     &KoDbImpDatabase::createDefaultColorTable},
    {kTableStyleDictionaryKey, Filed::kTableStyleDictionary, &KoDbHeader::setTableStyleDictionary,
     &KoDbImpDatabase::createDefaultTableStyleTable},
    {kMlineStyleDictionaryKey, Filed::kMlineStyleDictionary, &KoDbHeader::setMLStyleDictionary,
     &KoDbImpDatabase::createDefaultMlineTable},
    {kScaleListDictionaryKey, Filed::kScaleListDictionary, &KoDbHeader::setScaleListDictionary,
     &KoDbImpDatabase::createDefaultScaleListTable},
    {kMLeaderStyleDictionaryKey, Filed::kMLeaderStyleDictionary, &KoDbHeader::setMLeaderStyleDictionary,
     &KoDbImpDatabase::createDefaultMLeaderStyleTable},
    {nullptr, Filed::kCount, nullptr, nullptr},
};

Tarn::ErrorStatus createNamedDictionary(KoDbImpDatabase& database, const char16_t* key, HeaderLinkSetter setter)
{
    KoDbObjectId id;
    bool found = false;
    return addNamedDictionary(database, key, setter, false, id, found);
}

Tarn::ErrorStatus ensureNamedDictionary(KoDbImpDatabase& database, const char16_t* key, HeaderLinkSetter setter,
                                        KoDbObjectId& id, bool& found)
{
    return addNamedDictionary(database, key, setter, true, id, found);
}

} // namespace kodb

Tarn::ErrorStatus KoDbImpDatabase::createDefaultPlotStyleNameTable()
{
    KoDbDictionary* named = nullptr;
    Tarn::ErrorStatus status = openNamedObjects(*this, named, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* dictionary = new KoDbDictionaryWithDefault;
    KoDbObjectId id;
    status = addEntry(named, kodb::kPlotStyleNameDictionaryKey, dictionary, id);
    const Tarn::ErrorStatus closed = named->close();
    if (status != Tarn::eOk)
        return status;
    if (closed == Tarn::eOk)
        status = header().setPlotStyleNameDictionary(id, nullptr);
    else
        status = closed;
    // The plot style "Normal" is the entry that entities take while they name no style of their own.
    KoDbObjectId normalId;
    KoDbPlaceHolder* normal = nullptr;
    if (status == Tarn::eOk) {
        normal = new KoDbPlaceHolder;
        status = addEntry(dictionary, u"Normal", normal, normalId);
        if (status != Tarn::eOk)
            normal = nullptr;
    }
    if (status == Tarn::eOk)
        status = dictionary->setDefaultId(normalId);
    return closeBoth(normal, dictionary, status);
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultMaterialTable()
{
    if (namedObjectsDictionaryId().isNull())
        return Tarn::eNullObjectId;
    const Tarn::ErrorStatus status =
        ensureAndRecord(*this, kodb::kMaterialDictionaryKey, &KoDbHeader::setMaterialDictionary);
    if (status != Tarn::eOk)
        return status;
    return ensureStandardMaterials();
}

// Each standard material is made when its cached id finds none; the first becomes current while none is.
Tarn::ErrorStatus KoDbImpDatabase::ensureStandardMaterials()
{
    static constexpr const char16_t* kStandardMaterials[] = {u"ByLayer", u"ByBlock", u"Global"};
    KoDbDatabase& database = *publicDatabase();
    const KoDbObjectId cached[] = {database.byLayerMaterial(), database.byBlockMaterial(), database.globalMaterial()};
    for (int i = 0; i < 3; ++i)
        standardMaterial(i) =
            cached[i].isNull() ? kodb::createStandardMaterial(database, kStandardMaterials[i]) : cached[i];
    if (database.cmaterial().isNull() && !standardMaterial(0).isNull())
        return database.setCmaterial(standardMaterial(0));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultVisualStyleTable()
{
    const Tarn::ErrorStatus status =
        ensureAndRecord(*this, kodb::kVisualStyleDictionaryKey, &KoDbHeader::setVisualStyleDictionary);
    if (status != Tarn::eOk)
        return status;
    return kodb::createPredefinedVisualStyles(*publicDatabase());
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultColorTable()
{
    return kodb::createNamedDictionary(*this, kodb::kColorDictionaryKey, &KoDbHeader::setColorDictionary);
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultLayoutTable()
{
    return kodb::createNamedDictionary(*this, kodb::kLayoutDictionaryKey, &KoDbHeader::setLayoutDictionary);
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultScaleListTable()
{
    if (namedObjectsDictionaryId().isNull())
        return Tarn::eNullObjectId;
    const Tarn::ErrorStatus status =
        kodb::createNamedDictionary(*this, kodb::kScaleListDictionaryKey, &KoDbHeader::setScaleListDictionary);
    if (status != Tarn::eOk)
        return status;
    return kodb::createDefaultScaleList(*publicDatabase());
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultMlineTable()
{
    const Tarn::ErrorStatus status =
        ensureAndRecord(*this, kodb::kMlineStyleDictionaryKey, &KoDbHeader::setMLStyleDictionary);
    if (status != Tarn::eOk)
        return status;
    return kodb::createDefaultMlineStyles(*publicDatabase());
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultTableStyleTable()
{
    return makeStyleDictionary(*this, kTableStyles);
}

Tarn::ErrorStatus KoDbImpDatabase::ensureStandardTableStyle()
{
    return ensureStandardStyle(*this, kTableStyles);
}

Tarn::ErrorStatus KoDbImpDatabase::createDefaultMLeaderStyleTable()
{
    return makeStyleDictionary(*this, kMLeaderStyles);
}

Tarn::ErrorStatus KoDbImpDatabase::ensureStandardMLeaderStyle()
{
    return ensureStandardStyle(*this, kMLeaderStyles);
}

// A dictionary that the header knows and the named-objects dictionary lost is listed again; one that neither
// holds is made; one listed but unknown to the header is recorded.
Tarn::ErrorStatus KoDbImpDatabase::ensureDefaultDictionaries()
{
    KoDbDictionary* named = nullptr;
    Tarn::ErrorStatus status = openNamedObjects(*this, named, KoDb::kForRead);
    if (!tally(status))
        return status;
    KoDbHeader& header = this->header();
    for (const kodb::StandardDictionary* row = kodb::kStandardDictionaries; row->key; ++row) {
        KoDbObjectId headerId = header.filedObject(row->headerId);
        KoDbObjectId listedId;
        if (named->getAt(row->key, listedId) != Tarn::eOk) {
            KoDbObject* known = nullptr;
            if (!headerId.isNull() && kodbOpenKoDbObject(known, headerId, KoDb::kForWrite) == Tarn::eOk) {
                if (named->upgradeOpen() == Tarn::eOk || named->isWriteEnabled()) {
                    KoDbObjectId id;
                    (void)named->setAt(row->key, known, id);
                }
                (void)known->close();
            } else {
                // The creators open the named-objects dictionary themselves.
                fatalUnlessOk(named->close());
                named = nullptr;
                if ((status = (this->*row->create)()) != Tarn::eOk)
                    return failedRepair(*this, status);
                if ((status = openNamedObjects(*this, named, KoDb::kForRead)) != Tarn::eOk)
                    return failedRepair(*this, status);
            }
        } else if (headerId.isNull()) {
            (void)(header.*row->setHeaderId)(listedId, nullptr);
        }
        status = repairStandardEntries(*this, row->headerId);
        if (status != Tarn::eOk) {
            fatalUnlessOk(named->close());
            return failedRepair(*this, status);
        }
    }
    return named->close();
}

// CEPSNTYPE 3 names the current plot style by CEPSNID, which must then be an entry of the plot-style names.
void KoDbImpDatabase::dropUnknownPlotStyle()
{
    KoDbDatabase& database = *mPublic;
    if (database.getCePlotStyleNameType() != 3 || database.cePlotStyleNameId().isNull())
        return;
    KoDbDictionary* names = nullptr;
    if (openDictionary(names, header().filedObject(Filed::kPlotStyleNameDictionary), KoDb::kForRead) != Tarn::eOk)
        return;
    const bool known = names->has(database.cePlotStyleNameId());
    (void)names->close();
    if (!known)
        (void)database.setCePlotStyleNameType(0);
}

Tarn::ErrorStatus KoDbImpDatabase::repairScaleListDictionary()
{
    KoDbDictionary* named = nullptr;
    if (openNamedObjects(*this, named, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    KoDbHeader& header = this->header();
    KoDbObjectId headerId = header.filedObject(Filed::kScaleListDictionary);
    KoDbObjectId listedId;
    if (named->getAt(kodb::kScaleListDictionaryKey, listedId) != Tarn::eOk) {
        if (headerId.isNull()) {
            fatalUnlessOk(named->close());
            return createDefaultScaleListTable();
        }
        // The header's scale list is listed again under its key.
        KoDbObject* scales = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(scales, headerId, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = named->upgradeOpen();
            KoDbObjectId id;
            if (status == Tarn::eOk)
                status = named->setAt(kodb::kScaleListDictionaryKey, scales, id);
            fatalUnlessOk(scales->close());
        }
        fatalUnlessOk(named->close());
        return status;
    }
    if (headerId.isNull())
        (void)header.setScaleListDictionary(listedId, nullptr);
    fatalUnlessOk(named->close());
    KoDbObjectPointer<KoDbDictionary> scales(listedId, KoDb::kForRead);
    if (scales.status() != Tarn::eOk || scales->numEntries() != 0)
        return Tarn::eOk;
    fatalUnlessOk(scales.close());
    return kodb::createDefaultScaleList(*publicDatabase());
}
