// What a page set-up checks against the symbol tables: its own name as a symbol name, and its plot view, a record
// of the view table. The set-up declares these; they live here, above the tables that they use.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/views/view_table.h>

#include "objects/layouts/plot_settings_imp.h"

// Renames the entry in the plot settings dictionary first and stores the name last, so a failed
// validation or a refused rename leaves the old name in both places. Without a database, or when
// the dictionary does not open, just the stored name changes.
Tarn::ErrorStatus KoDbPlotSettings::setPlotSettingsName(const char16_t* name)
{
    assertWriteEnabled();
    if (!name)
        return Tarn::eInvalidInput;
    kodb::PlotValues& values = plotSettingsImp()->values;
    // An unchanged name returns before validation and before the dictionary is opened for write.
    if (values.name && *values.name == name)
        return Tarn::eOk;
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(name, 0);
    if (valid != Tarn::eOk)
        return valid;
    if (KoDbDatabase* db = database()) {
        KoDbDictionary* dictionary = nullptr;
        if (db->getPlotSettingsDictionary(dictionary, KoDb::kForWrite) == Tarn::eOk) {
            KoString key;
            Tarn::ErrorStatus renamed = Tarn::eOk;
            // A set-up that has no entry in the dictionary makes nameAt fail; there is then no key
            // to rename and the new name is simply stored.
            if (dictionary->nameAt(objectId(), key) == Tarn::eOk && !dictionary->setName(key.kwszPtr(), name))
                renamed = Tarn::eDuplicateKey;
            (void)dictionary->close();
            // A refused rename keeps the name in step with the dictionary's key.
            if (renamed != Tarn::eOk)
                return renamed;
        }
    }
    values.name = std::u16string(name);
    return Tarn::eOk;
}

const char16_t* KoDbPlotSettings::getPlotViewName() const
{
    const KoDbObjectId view = plotSettingsImp()->values.plotView;
    if (view.isNull() || view.isErased())
        return nullptr;
    KoDbObjectPointer<KoDbViewTableRecord> record(view, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return nullptr;
    // The name lives in the record, which stays in memory as long as its database.
    const char16_t* name = nullptr;
    (void)record->getName(name);
    return name;
}

// Stores the id only after its checks pass; a null id skips them and clears the plot view.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotViewId(KoDbObjectId id)
{
    KoDbPlotSettings* self = settings();
    self->assertWriteEnabled();
    Tarn::ErrorStatus answer = Tarn::eOk;
    if (!id.isNull()) {
        if (!id.isValid())
            return Tarn::eInvalidInput;
        if (id.isErased()) {
            // An erased view is refused in normal use. While undoing, the id is still stored, but
            // the caller gets eWasErased, so that status does not always mean that nothing
            // changed.
            if (!self->isUndoing())
                return Tarn::eWasErased;
            answer = Tarn::eWasErased;
        }
        // The test needs a set-up that is in a database; one that is in none accepts a view of any
        // drawing.
        if (self->database() && id.database() != self->database())
            return Tarn::eWrongDatabase;
        KoDbObjectPointer<KoDbViewTableRecord> view(id, KoDb::kForRead, true);
        // An object that is not a view record counts as bad input; other open failures pass
        // through as they are.
        if (view.status() != Tarn::eOk)
            return view.status() == Tarn::eNotThatKindOfClass ? Tarn::eInvalidInput : view.status();
    }
    values.plotView = id;
    return answer;
}

// Resolves the name in the view table of the set-up's database and leaves the checks of the id to
// setPlotViewId. The table is closed before the lookup's status is tested, so a failed lookup does
// not leave it open.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotViewName(const char16_t* name)
{
    KoDbDatabase* database = kodb::plotSettingsDatabase(*settings());
    if (!database)
        return Tarn::eNoDatabase;
    KoDbViewTable* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    status = table->getAt(name, id);
    (void)table->close();
    if (status != Tarn::eOk)
        return status;
    return setPlotViewId(id);
}

bool kodb::isViewRecord(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbViewTableRecord> view(id, KoDb::kForRead);
    return view.status() == Tarn::eOk;
}

// Returns a null id for an empty name, a missing database, a table that does not open or an
// unknown name, so the caller cannot tell these cases apart.
KoDbObjectId kodb::plotViewNamed(const KoDbPlotSettings& settings, const std::u16string& name)
{
    KoDbDatabase* database = settings.database();
    if (name.empty() || !database)
        return KoDbObjectId::kNull;
    KoDbViewTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (table->getAt(name.c_str(), id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    (void)table->close();
    return id;
}
