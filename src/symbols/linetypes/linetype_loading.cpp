// Loading linetype definitions into a drawing: the records made from parsed definitions, and the shapes and text
// styles that their elements name.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "fonts/shape_store.h"
#include "runtime/host/fatal.h"
#include "symbols/linetypes/messages.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Deleter for the smart pointers used here. An opened object belongs to its database, so giving up
// the pointer must close the object and must not free it.
struct Closer
{
    void operator()(KoDbObject* object) const { (void)object->close(); }
};

// Opens one of the database's tables by the id that the header files for it. Pointer and status go
// together: an empty pointer comes with its reason, eNullObjectPointer for a null database or else
// the status of the failed open.
template <typename Table>
std::unique_ptr<Table, Closer> openTable(KoDbDatabase* database, KoDbHeader::FiledObject which, KoDb::OpenMode mode,
                                         Tarn::ErrorStatus& status)
{
    status = Tarn::eNullObjectPointer;
    if (!database)
        return nullptr;
    Table* object = nullptr;
    status = kodbOpenKoDbObject(object, kodb::headerOf(database).filedObject(which), mode);
    return std::unique_ptr<Table, Closer>(status == Tarn::eOk ? object : nullptr);
}

// A name of a font file without the extension of a font kind, as the shape loader looks it up.
std::u16string withoutFontExtension(const char16_t* fileName)
{
    std::u16string name = fileName ? fileName : u"";
    // The length of 5 keeps at least one character before the dot: "a.shx" becomes "a", while
    // ".shx" stays whole. An ending outside the list, as in "a.lin", stays part of the name.
    if (name.size() >= 5 && name[name.size() - 4] == u'.') {
        const std::u16string extension = name.substr(name.size() - 3);
        for (const char16_t* kind : {u"shx", u"pfb", u"pfa", u"ttf"}) {
            if (kodb::compareNames(extension.c_str(), kind) == 0) {
                name.erase(name.size() - 4);
                break;
            }
        }
    }
    return name;
}

// The shape-file style of a file in the database: found by its file, or made.
Tarn::ErrorStatus shapeFileStyle(KoDbDatabase* database, const char16_t* fileName, KoDbObjectId& styleId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    auto table =
        openTable<KoDbTextStyleTable>(database, KoDbHeader::FiledObject::kTextStyleTable, KoDb::kForRead, status);
    if (!table)
        return status;
    KoDbTextStyleTableRecord* found = nullptr;
    status = findShapeFileStyle(table.get(), found, fileName);
    if (status == Tarn::eOk) {
        styleId = found->objectId();
        return found->close();
    }
    // Any failure but eKeyNotFound ends the search, since a style for the file might exist and a
    // second one must not be made beside it.
    if (status != Tarn::eKeyNotFound)
        return status;
    if ((status = table->upgradeOpen()) != Tarn::eOk)
        return status;
    auto* style = new KoDbTextStyleTableRecord;
    style->setIsShapeFile(1);
    status = style->setFileName(fileName);
    if (status == Tarn::eOk)
        status = table->add(styleId, style);
    // A null id shows that the record never reached the database, so it is still owned here and is
    // deleted. With an id it belongs to the database, and on failure it can only be erased and
    // closed.
    if (style->objectId().isNull()) {
        delete style;
        return status;
    }
    if (status != Tarn::eOk)
        (void)style->erase();
    const Tarn::ErrorStatus closed = style->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace

// Turns a shape name and its file into a style id and a shape number: the font is loaded, its
// shape-file style found or made, then the shape looked up. A failure after the style step leaves
// styleId set, and perhaps a new style in the drawing. shapeNumber stays 0 until all steps have
// passed.
Tarn::ErrorStatus loadShape(const char16_t* shapeName, const char16_t* fileName, KoDbObjectId& styleId,
                            std::int32_t& shapeNumber, KoDbDatabase* database, bool quiet, bool localise)
{
    styleId.setNull();
    shapeNumber = 0;
    if (!shapeName || !fileName || !database)
        return Tarn::eNullObjectPointer;
    // The name is brought to one form first, so that "signs" and "signs.shx" both go on as "signs"
    // and lead to the same style.
    const std::u16string file = withoutFontExtension(fileName);
    // The font loader reports its own problems; in quiet mode none of them reaches the host.
    std::int32_t loaded = 0;
    {
        std::optional<kodb::ScopedQuietHostPrint> silence;
        if (quiet)
            silence.emplace();
        loaded = kodb::loadFontFile(file, kodb::kUseShapeLibrary, database);
    }
    // Stops before a style is made for a file that did not load.
    if (loaded != 1)
        return Tarn::eInvalidInput;
    const std::u16string recorded = kodb::withShapeExtension(file);
    Tarn::ErrorStatus status = shapeFileStyle(database, recorded.c_str(), styleId);
    if (status != Tarn::eOk)
        return status;
    KoDbTextStyleTableRecord* record = nullptr;
    if ((status = kodbOpenKoDbObject(record, styleId, KoDb::kForRead)) != Tarn::eOk)
        return status;
    // The guard closes the style on all the returns below, including the one after a successful
    // upgrade to write.
    std::unique_ptr<KoDbObject, Closer> style(record);
    if (!record->isShapeFile())
        return Tarn::eInvalidInput;
    const std::int32_t number = kodb::findShape(std::u16string(shapeName));
    if (number < 0)
        return Tarn::eKeyNotFound;
    // A dependent style is turned into a local one by clearing its name, its resolved state and
    // its dependent flag. This changes the style record itself, not a copy made for the caller.
    if (localise && record->isDependent()) {
        if ((status = record->upgradeOpen()) != Tarn::eOk)
            return status;
        KoDbImpSymbolTableRecord& imp = *record->recordImp();
        imp.assignName(u"");
        imp.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        imp.setXrefDependentFlag(false);
    }
    shapeNumber = number;
    return Tarn::eOk;
}

// Looks up the element's styleName as the name of a text style. A missing style, a shape-file
// style or a table that cannot be opened leaves the id null, and the result then comes from
// fail().
bool LinetypeFiling::setLtText(int index)
{
    Element& element = mElements[static_cast<std::size_t>(index)];
    element.style.setNull();
    Tarn::ErrorStatus status = Tarn::eOk;
    auto table =
        openTable<KoDbTextStyleTable>(mDatabase, KoDbHeader::FiledObject::kTextStyleTable, KoDb::kForRead, status);
    KoDbTextStyleTableRecord* style = nullptr;
    if (table && table->getAt(element.styleName.c_str(), style, KoDb::kForRead) == Tarn::eOk) {
        // A shape-file style draws no text.
        if (!style->isShapeFile())
            element.style = style->objectId();
        (void)style->close();
    }
    element.shapeNumber = 0;
    return !element.style.isNull() || fail(std::u16string());
}

// Here styleName is the name of a font file, not of a style as in setLtText; loadShape supplies
// the style id that belongs to it.
bool LinetypeFiling::setLtShape(int index, bool shapeOption)
{
    Element& element = mElements[static_cast<std::size_t>(index)];
    std::int32_t number = 0;
    const Tarn::ErrorStatus loaded = loadShape(element.shapeName.c_str(), element.styleName.c_str(), element.style,
                                               number, mDatabase, mQuiet, shapeOption);
    if (loaded == Tarn::eOk) {
        element.shapeNumber = number;
        return true;
    }
    if (!mQuiet) {
        KoString line;
        koutPrintf(
            u"%s\n",
            line.format(kodb::messageText(kodb::msg::linetypeShapeNotLoaded), element.shapeName.c_str()).kwszPtr());
    }
    // loadShape may have set the style before a later step failed, so the id is cleared again.
    element.style.setNull();
    element.shapeNumber = 0;
    return fail(std::u16string());
}

// Copies the parsed definition into the record and closes the record whether or not that worked.
// The caller must not use the pointer afterwards; addRecord opens the record again by its id.
Tarn::ErrorStatus LinetypeFiling::setFromRecord(KoDbLinetypeTableRecord* record) const
{
    Tarn::ErrorStatus status = record->setComments(mDescription.c_str());
    record->setIsScaledToFit(mAlignment != u'A');
    record->setPatternLength(mPatternLength);
    // The count goes first, because setNumDashes discards the old elements and makes the ones that
    // the indexed calls below fill. If it fails, the loop does not run.
    if (status == Tarn::eOk)
        status = record->setNumDashes(mDashCount);
    for (int i = 0; status == Tarn::eOk && i < mDashCount; ++i) {
        const Element& element = mElements[static_cast<std::size_t>(i)];
        record->setDashLengthAt(i, element.dashLength);
        if ((element.elementFlags & (kTextElement | kShapeElement)) == 0)
            continue;
        record->setShapeOffsetAt(i, KoGeVector2d(element.offsetX, element.offsetY));
        record->setShapeScaleAt(i, element.scale);
        // The style is set before the text: setShapeStyleAt marks the element as a shape, and
        // setTextAt then replaces this mark with that of a text.
        record->setShapeStyleAt(i, element.style);
        record->setShapeRotationAt(i, element.rotation);
        if ((element.elementFlags & kTextElement) != 0)
            status = record->setTextAt(i, element.text.c_str());
        else
            record->setShapeNumberAt(i, element.shapeNumber);
        record->setShapeIsUcsOrientedAt(i, (element.elementFlags & kAbsoluteRotation) != 0);
    }
    const Tarn::ErrorStatus closed = record->close();
    return status != Tarn::eOk ? status : closed;
}

// The record joins the database first, to get its id, then the table, and is filled last. If
// addKoDbObject fails, the record is still owned here and is deleted; after it succeeds, a failure
// erases and closes the record instead and gives back a null id.
Tarn::ErrorStatus LinetypeFiling::addRecord(KoDbObjectId& id)
{
    id.setNull();
    if (mName.empty())
        return Tarn::eInvalidInput;
    if (!mDatabase)
        return Tarn::eNullObjectPointer;
    auto* record = new KoDbLinetypeTableRecord;
    Tarn::ErrorStatus status = record->setName(mName.c_str());
    if (status != Tarn::eOk) {
        delete record;
        return status;
    }
    if ((status = mDatabase->addKoDbObject(id, record)) != Tarn::eOk) {
        delete record;
        return status;
    }
    auto table =
        openTable<KoDbLinetypeTable>(mDatabase, KoDbHeader::FiledObject::kLinetypeTable, KoDb::kForWrite, status);
    if (table)
        status = table->add(id, record);
    if (status != Tarn::eOk) {
        // The record never joined the table: it leaves the database again.
        (void)record->erase();
        (void)record->close();
        id.setNull();
        return status;
    }
    table.reset();
    // A definition that the record cannot hold whole (its texts fill the record's text area) leaves no record.
    const Tarn::ErrorStatus filled = setFromRecord(record);
    if (filled != Tarn::eOk) {
        KoDbLinetypeTableRecord* made = nullptr;
        if (kodbOpenKoDbObject(made, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)made->erase();
            (void)made->close();
        }
        id.setNull();
    }
    return filled;
}

// Loads the definitions that match the pattern. A name already in the table does not stop the run:
// if A, B and C match and B exists, A and C are added and the result is eDuplicateRecordName.
// Another failure ends the loop, but the records added before it stay.
Tarn::ErrorStatus LinetypeFiling::openAndLoad(const char16_t* pattern, const char16_t* fileName)
{
    mErrorText.clear();
    if (!pattern || !fileName)
        return Tarn::eNullObjectPointer;
    std::u16string path = fileName;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->isURL(fileName) != 0) {
        char16_t local[260] = {};
        const Tarn::ErrorStatus fetched = host->getRemoteFile(fileName, local, false);
        // These two results let the load go on with the local copy; others are returned before a
        // file is opened.
        if (fetched != Tarn::eInetBase && fetched != Tarn::eInetInCache)
            return fetched;
        path = local;
    }
    if (ln_llopen(0, path.c_str()) != 0)
        return Tarn::eFileSystemErr;
    Tarn::ErrorStatus failure = Tarn::eOk;
    bool anyMatch = false;
    bool anyExisted = false;
    bool fromStart = true;
    // The flag is true for the first search and false afterwards, so that the search moves on
    // through the file and does not find the first match again.
    while (fi_fnd(pattern, true, fromStart) != 0) {
        fromStart = false;
        anyMatch = true;
        if (getRecord(true) == 0) {
            failure = Tarn::eBadLinetypeName;
            break;
        }
        KoDbObjectId id;
        const Tarn::ErrorStatus added = addRecord(id);
        if (added == Tarn::eDuplicateRecordName) {
            anyExisted = true;
            continue;
        }
        if (added != Tarn::eOk) {
            failure = added;
            break;
        }
    }
    closeFile();
    if (failure != Tarn::eOk)
        return failure;
    if (!anyMatch)
        return Tarn::eUndefinedLineType;
    return anyExisted ? Tarn::eDuplicateRecordName : Tarn::eOk;
}

// Loads a single definition by its name. The file name goes to ln_llopen as given, without the URL
// step of the pattern form. The file can be closed before addRecord, which works from the parsed
// members.
Tarn::ErrorStatus LinetypeFiling::openAndLoad(const char16_t* name, const char16_t* fileName, KoDbObjectId& id)
{
    id.setNull();
    mErrorText.clear();
    if (!name || !fileName)
        return Tarn::eNullObjectPointer;
    if (ln_llopen(0, fileName) != 0)
        return Tarn::eFileSystemErr;
    if (fi_fnd(name, false, true) == 0) {
        closeFile();
        return Tarn::eUndefinedLineType;
    }
    const bool parsed = getRecord(true) != 0;
    closeFile();
    if (!parsed)
        return Tarn::eBadLinetypeName;
    return addRecord(id);
}

Tarn::ErrorStatus loadLinetype(const char16_t* pattern, const char16_t* fileName, KoDbDatabase* database)
{
    LinetypeFiling filing(database);
    return filing.openAndLoad(pattern, fileName);
}

Tarn::ErrorStatus loadLinetype(const char16_t* name, const char16_t* fileName, KoDbObjectId& id, KoDbDatabase* database)
{
    LinetypeFiling filing(database);
    return filing.openAndLoad(name, fileName, id);
}

// A null database stands for the working one. Without a host it stays null, and addRecord refuses
// it with eNullObjectPointer.
Tarn::ErrorStatus kodbLoadLineTypeFile(const char16_t* pattern, const char16_t* fileName, KoDbDatabase* database)
{
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    return loadLinetype(pattern, fileName, database);
}

Tarn::ErrorStatus KoDbDatabase::loadLineTypeFile(const char16_t* pattern, const char16_t* fileName)
{
    return loadLinetype(pattern, fileName, this);
}
