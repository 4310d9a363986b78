// The contents of a new drawing. The build lives with the engine because it makes objects of nearly every
// folder; each step calls the creator of the class it makes, and a step fails only through a fatal report, so
// that a new drawing either holds every default object or does not exist.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/core/default_drawing.h"

#include <cmath>

namespace {

using Filed = KoDbHeader::FiledObject;

void fatalUnlessOk(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

void closeOrFatal(KoDbObject* object)
{
    if (object)
        fatalUnlessOk(object->close());
}

// The tables of a new drawing, open for write from their creation until the records are in.
struct OpenTables
{
    KoDbLayerTable* layers = nullptr;
    KoDbTextStyleTable* textStyles = nullptr;
    KoDbFontTable* fonts = nullptr;
    KoDbRegAppTable* applications = nullptr;
};

template <class Table>
Table* addTable(KoDbHeader& header, Tarn::ErrorStatus (KoDbHeader::*setter)(KoDbObjectId&, KoDbObject*))
{
    auto* table = new Table;
    KoDbObjectId id;
    const Tarn::ErrorStatus status = (header.*setter)(id, table);
    if (status != Tarn::eOk) {
        if (table->objectId().isNull())
            delete table;
        KODB_FATAL(status);
    }
    return table;
}

// The eleven tables in the order in which they take their handles.
OpenTables createSymbolTables(KoDbHeader& header)
{
    OpenTables tables;
    fatalUnlessOk(kodb::createDefaultBlockTable(*header.database()));
    tables.layers = addTable<KoDbLayerTable>(header, &KoDbHeader::setLayerTable);
    tables.textStyles = addTable<KoDbTextStyleTable>(header, &KoDbHeader::setTextStyleTable);
    tables.fonts = addTable<KoDbFontTable>(header, &KoDbHeader::setFontTable);
    fatalUnlessOk(kodb::createDefaultLinetypeTable(*header.database()));
    fatalUnlessOk(kodb::createDefaultViewTable(*header.database()));
    fatalUnlessOk(kodb::createDefaultUcsTable(*header.database()));
    fatalUnlessOk(kodb::createDefaultViewportTable(*header.database(), false));
    tables.applications = addTable<KoDbRegAppTable>(header, &KoDbHeader::setRegAppTable);
    fatalUnlessOk(kodb::createDefaultDimStyleTable(*header.database()));
    fatalUnlessOk(kodb::createDefaultVXTable(*header.database()));
    return tables;
}

void createNamedObjectsDictionary(KoDbHeader& header)
{
    auto* dictionary = new KoDbDictionary;
    KoDbObjectId id;
    const Tarn::ErrorStatus status = header.setNamedObjectsDictionary(id, dictionary);
    if (status != Tarn::eOk) {
        if (dictionary->objectId().isNull())
            delete dictionary;
        KODB_FATAL(status);
    }
    closeOrFatal(dictionary);
}

template <class Record>
Record* addRecord(KoDbSymbolTable* table, const char16_t* name, KoDbObjectId& id)
{
    auto* record = new Record;
    Tarn::ErrorStatus status = record->setName(name);
    if (status == Tarn::eOk)
        status = table->add(id, record);
    if (status != Tarn::eOk) {
        if (record->objectId().isNull())
            delete record;
        KODB_FATAL(status);
    }
    return record;
}

// The annotative twins of the standard styles are annotative through their class's extension, which also
// registers the application that records it.
void makeAnnotative(KoDbObject* record)
{
    const KoDbAnnotativeObjectPE* extension = KoDbAnnotativeObjectPE::of(record);
    if (!extension)
        fatalUnlessOk(Tarn::eNotApplicable);
    else
        fatalUnlessOk(extension->setAnnotative(record, true));
}

// The annotative twin of a record: a copy under the name "Annotative". A copy that cannot be made is left out.
template <class Record>
Record* addAnnotativeTwin(KoDbSymbolTable* table, const Record* original)
{
    auto* twin = Record::cast(original->clone());
    if (!twin)
        return nullptr;
    KoDbObjectId id;
    if (twin->setName(kodb::kAnnotativeStyleName) != Tarn::eOk || table->add(id, twin) != Tarn::eOk) {
        if (twin->objectId().isNull())
            delete twin;
        else
            (void)twin->close();
        return nullptr;
    }
    return twin;
}

// TEXTSIZE may be negative, as a file may give it before the default drawing is built: the style keeps the size
// without its sign, as the working drawing's current style does.
void giveTextStyleItsDefaults(KoDbTextStyleTableRecord* style, double textSize)
{
    fatalUnlessOk(style->setPriorSize(std::fabs(textSize)));
    fatalUnlessOk(style->setXScale(1.0));
    fatalUnlessOk(style->setFileName(kodb::kDefaultTextFont));
}

} // namespace

namespace kodb {

const char16_t* const kAnnotativeStyleName = u"Annotative";
const char16_t* const kDefaultTextFont = u"txt";
const char16_t* const kStandardStyleName = u"Standard";
const char16_t* const kLayerZeroName = u"0";

} // namespace kodb

Tarn::ErrorStatus KoDbImpDatabase::buildDefaultZsf(bool makeActiveViewport)
{
    mMakesActiveViewport = makeActiveViewport;
    mBuildingDefaults = true;
    KoDbHeader& header = this->header();
    KoDbDatabase& database = *mPublic;

    OpenTables tables = createSymbolTables(header);
    createNamedObjectsDictionary(header);
    fatalUnlessOk(kodb::createNamedDictionary(*this, kodb::kGroupDictionaryKey, &KoDbHeader::setGroupDictionary));
    fatalUnlessOk(createDefaultPlotStyleNameTable());
    fatalUnlessOk(createDefaultMaterialTable());
    fatalUnlessOk(createDefaultVisualStyleTable());
    fatalUnlessOk(createDefaultScaleListTable());

    KoDbObjectId layerZeroId;
    auto* layerZero = addRecord<KoDbLayerTableRecord>(tables.layers, kodb::kLayerZeroName, layerZeroId);
    KoDbObjectId standardId;
    auto* standard = addRecord<KoDbTextStyleTableRecord>(tables.textStyles, kodb::kStandardStyleName, standardId);
    KoDbObjectId applicationId;
    auto* application = addRecord<KoDbRegAppTableRecord>(tables.applications, kodbReservedAppName, applicationId);
    if (makeActiveViewport)
        fatalUnlessOk(kodb::createActiveViewport(database));
    KoDbObjectId dimensionStyleId;
    fatalUnlessOk(kodb::createDefaultDimStyle(database, dimensionStyleId));
    KoDbObjectId annotativeDimensionStyleId;
    (void)kodb::addDimStyleCopy(database, dimensionStyleId, kodb::kAnnotativeStyleName, annotativeDimensionStyleId);
    KoDbTextStyleTableRecord* annotativeStyle = addAnnotativeTwin(tables.textStyles, standard);
    // The tables close in their fixed order; the records stay open for the steps below.
    closeOrFatal(tables.layers);
    closeOrFatal(tables.textStyles);
    closeOrFatal(tables.fonts);
    closeOrFatal(tables.applications);

    fatalUnlessOk(kodb::createStandardLinetypes(database));
    fatalUnlessOk(database.setCeltype(database.byLayerLinetype()));
    fatalUnlessOk(layerZero->setLinetypeObjectId(database.continuousLinetype()));

    fatalUnlessOk(database.setCmaterial(database.byLayerMaterial()));
    fatalUnlessOk(layerZero->setMaterialId(database.globalMaterial()));
    KoCmColor white;
    fatalUnlessOk(white.setColorIndex(7));
    layerZero->setColor(white);
    closeOrFatal(layerZero);
    fatalUnlessOk(header.setLayerZero(layerZeroId));
    fatalUnlessOk(database.setClayer(layerZeroId));

    giveTextStyleItsDefaults(standard, database.textsize());
    closeOrFatal(standard);
    fatalUnlessOk(database.setTextstyle(standardId));
    fatalUnlessOk(kodb::giveDimStyleTextStyle(dimensionStyleId, standardId, false));
    closeOrFatal(application);
    if (annotativeStyle) {
        giveTextStyleItsDefaults(annotativeStyle, database.textsize());
        makeAnnotative(annotativeStyle);
        closeOrFatal(annotativeStyle);
    }
    if (!annotativeDimensionStyleId.isNull()) {
        KoDbObject* annotativeDimensionStyle = nullptr;
        fatalUnlessOk(kodbOpenKoDbObject(annotativeDimensionStyle, annotativeDimensionStyleId, KoDb::kForWrite));
        makeAnnotative(annotativeDimensionStyle);
        closeOrFatal(annotativeDimensionStyle);
    }

    fatalUnlessOk(createDefaultMlineTable());
    fatalUnlessOk(
        kodb::createNamedDictionary(*this, kodb::kPlotSettingsDictionaryKey, &KoDbHeader::setPlotSettingsDictionary));
    fatalUnlessOk(createDefaultLayoutTable());
    fatalUnlessOk(createDefaultColorTable());
    fatalUnlessOk(createDefaultTableStyleTable());
    fatalUnlessOk(createDefaultMLeaderStyleTable());

    fatalUnlessOk(kodb::createDefaultSpaceBlocks(*publicDatabase()));
    fatalUnlessOk(kodb::createDefaultLayout(*publicDatabase(), 0, true));
    fatalUnlessOk(kodb::createDefaultLayout(*publicDatabase(), 1, true));

    mEmptyDrawingHandseed = mHandseed;
    mBuildingDefaults = false;
    return Tarn::eOk;
}

// Unlike a new drawing, the few objects that a read adds to what the file holds come with the read's status: a
// read that cannot make them fails as a read does.
Tarn::ErrorStatus KoDbImpDatabase::buildMinimialZsf()
{
    auto* fonts = new KoDbFontTable;
    KoDbObjectId id;
    Tarn::ErrorStatus status = header().setFontTable(id, fonts);
    if (status != Tarn::eOk) {
        if (fonts->objectId().isNull())
            delete fonts;
        else
            (void)fonts->close();
        return status;
    }
    status = fonts->close();
    return status == Tarn::eOk ? kodb::createDefaultVXTable(*mPublic) : status;
}

namespace {

// The record at the first place of a table, erased or not; null when the table is empty.
KoDbObjectId firstRecord(const KoDbSymbolTable* table)
{
    KoDbSymbolTableIterator* iterator = nullptr;
    if (table->newIterator(iterator, true, false) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (!iterator->done())
        (void)iterator->getRecordId(id);
    delete iterator;
    return id;
}

// The first record of the dimension style table that does not come from an external reference.
KoDbObjectId firstOwnRecord(const KoDbSymbolTable* table)
{
    KoDbSymbolTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId found;
    for (; !iterator->done() && found.isNull(); iterator->step()) {
        KoDbSymbolTableRecord* record = nullptr;
        if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (!record->isDependent())
            found = record->objectId();
        (void)record->close();
    }
    delete iterator;
    return found;
}

} // namespace

Tarn::ErrorStatus KoDbImpDatabase::createDefaultDimStyle(KoDbObjectId& id)
{
    return kodb::createDefaultDimStyle(*mPublic, id);
}

void KoDbImpDatabase::fixupHeaderData()
{
    KoDbDatabase& database = *mPublic;
    KoDbHeader& header = this->header();
    KoDbSymbolTable* textStyles = nullptr;
    if (database.dimStyleTableId().isNull() || database.getTextStyleTable(textStyles, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbObjectId firstTextStyle = firstRecord(textStyles);
    (void)textStyles->close();

    bool dimensionStylesUsable = true;
    if (database.dimtxsty().isNull()) {
        if (firstTextStyle.isNull())
            dimensionStylesUsable = false;
        else
            (void)database.setDimtxsty(firstTextStyle);
    }
    if (dimensionStylesUsable) {
        KoDbObjectId current = database.dimstyle();
        if (!current.isNull() && !current.isErased()) {
            (void)kodb::giveDimStyleTextStyle(current, firstTextStyle, true);
        } else {
            current.setNull();
            KoDbSymbolTable* dimensionStyles = nullptr;
            if (database.getDimStyleTable(dimensionStyles, KoDb::kForRead) == Tarn::eOk) {
                current = firstOwnRecord(dimensionStyles);
                (void)dimensionStyles->close();
            }
            if (current.isNull())
                (void)createDefaultDimStyle(current);
        }
        if (!current.isNull())
            (void)database.setDimstyle(current);
    }

    if (header.filedObject(Filed::kContinuousLinetype).isNull()) {
        KoDbSymbolTable* linetypes = nullptr;
        if (database.getLinetypeTable(linetypes, KoDb::kForRead) == Tarn::eOk) {
            KoDbObjectId continuous;
            if (linetypes->getAt(u"Continuous", continuous) == Tarn::eOk)
                header.setFiledObject(Filed::kContinuousLinetype, continuous);
            (void)linetypes->close();
        }
    }

    (void)createDefaultMaterialTable();
    (void)createDefaultVisualStyleTable();
    KoDbDictionary* visualStyles = nullptr;
    if (database.getVisualStyleDictionary(visualStyles, KoDb::kForWrite) == Tarn::eOk) {
        // Older drawings carry a style "Transparent" that this release no longer offers.
        if (visualStyles->has(u"Transparent"))
            (void)visualStyles->remove(u"Transparent");
        closeOrFatal(visualStyles);
    }
}
