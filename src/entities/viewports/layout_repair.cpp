// Keeping a drawing's layouts consistent: the values stored before a save, page set-up names that no longer
// fit, and the repair of the layout dictionaries and blocks after a read.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Stores the paper space layout's state in the layout object. The argument false selects the paper
// space block, so the model layout is not touched here. A paper space without a layout has nothing
// to store and counts as success, while a layout that cannot be opened for write returns its open
// status before anything has changed.
Tarn::ErrorStatus KoDbLayoutManagerImp::saveCurrentLayoutSettings(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    const KoDbObjectId layoutId = kodb::layoutOfBlock(kodb::spaceBlock(database, false));
    if (layoutId.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForWrite);
    if (layout.status() != Tarn::eOk)
        return layout.status();
    KoDbImpLayout* imp = layout->layoutImp();
    imp->saveLayoutSetvars();
    imp->paperState = kodb::psps;
    // The viewports take the on states of their records; the viewport of the top record is the active one.
    for (const KoDbObjectId viewportId : imp->viewports) {
        // Each viewport is opened on its own, and one that cannot be opened is skipped, so a
        // single bad id does not stop the others or the save.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        if (viewport.status() == Tarn::eOk)
            viewport->viewportImp()->setWasOn(viewport->isOn());
    }
    const KoDbObjectId top =
        kodb::viewportOfRecord(database->imp()->header().filedObject(KoDbHeader::FiledObject::kTopViewport));
    // Without a usable top viewport, the layout keeps the active viewport it already had.
    if (!top.isNull() && top.isValid() && !top.isErased())
        imp->setActiveViewport(top);
    return Tarn::eOk;
}

// Clears the layout's page set-up name when the named set-up can't be found or opened, or its plot
// values differ from the layout's own. The name takes two forms: one with a leading asterisk
// refers to another layout, any other is a key in the plot settings dictionary. The plot values
// themselves stay as they are; only the name is dropped.
void KoDbLayoutManager::syncPageSetupName(KoDbLayout* layout)
{
    if (!layout || !layout->database() || !layout->getPlotSettingsName())
        return;
    const std::u16string name = layout->getPlotSettingsName();
    KoDbDatabase* database = layout->database();
    KoDbObjectId found;
    // Goes to samePlotValues as its last argument: true for a set-up from the dictionary, false
    // for one that is itself a layout.
    bool withNames = true;
    if (!name.empty() && name.front() == u'*') {
        // The first and last characters are cut off, so "*Layout1*", nine characters long, becomes
        // substr(1, 7), "Layout1". The last character is dropped without a check of what it is.
        // The size test keeps size() - 2 from wrapping round for a lone "*", which leaves found
        // null and so loses the name.
        withNames = false;
        if (name.size() >= 2)
            found = kodb::layoutNamed(database, name.substr(1, name.size() - 2).c_str());
    } else {
        KoDbDictionary* dictionary = nullptr;
        if (database->getPlotSettingsDictionary(dictionary, KoDb::kForRead) == Tarn::eOk) {
            if (dictionary->getAt(name.c_str(), found) != Tarn::eOk)
                found = KoDbObjectId::kNull;
            (void)dictionary->close();
        }
    }
    // Stays false when nothing was found or the found object does not open as plot settings, so a
    // dangling name is treated like one whose values differ.
    bool same = false;
    if (!found.isNull()) {
        KoDbObjectPointer<KoDbPlotSettings> settings(found, KoDb::kForRead);
        same = settings.status() == Tarn::eOk &&
               kodb::samePlotValues(settings->plotSettingsImp()->values, layout->plotSettingsImp()->values, withNames);
    }
    if (!same) {
        // Write access is asserted only on this path, before the value changes; a layout whose
        // set-up still matches is just read.
        layout->assertWriteEnabled();
        layout->plotSettingsImp()->values.name.reset();
    }
}

namespace {

using DictionaryLink = Tarn::ErrorStatus (KoDbHeader::*)(KoDbObjectId&, KoDbObject*);

// The dictionary of a key of the named-objects dictionary, recorded in the header; made when the drawing lacks
// it. Any other failure is the drawing's status: it cannot hold layouts without the dictionary, and a damaged
// file must not end the process.
Tarn::ErrorStatus ensureDictionary(KoDbDatabase& database, const char16_t* key, KoDbHeader::FiledObject which,
                                   DictionaryLink link)
{
    KoDbHeader& header = database.imp()->header();
    // A link already in the header is taken as it is, without looking at the named-objects
    // dictionary.
    if (!header.filedObject(which).isNull())
        return Tarn::eOk;
    KoDbDictionary* named = nullptr;
    Tarn::ErrorStatus status = database.getNamedObjectsDictionary(named, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    if (named->getAt(key, id) != Tarn::eOk) {
        auto* dictionary = new KoDbDictionary;
        status = named->setAt(key, dictionary, id);
        if (status != Tarn::eOk) {
            // The failed setAt left the new dictionary with this function, so it is deleted here;
            // after a success it is closed instead, because the database then owns it.
            delete dictionary;
            (void)named->close();
            return status;
        }
        (void)dictionary->close();
    }
    (void)named->close();
    // By now id names either the entry found or the one just made, and the member pointer records
    // it in the header field that the caller chose.
    return (header.*link)(id, nullptr);
}

// Entries of the layout dictionary that are no layouts go.
void dropStrangers(KoDbDatabase& database)
{
    KoDbDictionary* dictionary = nullptr;
    if (database.getLayoutDictionary(dictionary, KoDb::kForWrite) != Tarn::eOk)
        return;
    // Ids are gathered first and removed after the iterator is gone, so the dictionary does not
    // change while it is being walked.
    std::vector<KoDbObjectId> strangers;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbLayout> layout(entries->objectId(), KoDb::kForRead);
        // Only a wrong class or a null id marks a stranger. An entry that fails to open for
        // another reason stays, since that does not show it to be something other than a layout.
        if (layout.status() == Tarn::eNotThatKindOfClass || entries->objectId().isNull())
            strangers.push_back(entries->objectId());
    }
    entries.reset();
    for (const KoDbObjectId id : strangers)
        (void)dictionary->remove(id);
    (void)dictionary->close();
}

// Layouts without a block go; blocks that lost the way back to their layout get it again.
void relinkBlocks(KoDbDatabase& database)
{
    for (const KoDbObjectId id : kodb::layoutIds(&database)) {
        KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForWrite);
        if (layout.status() != Tarn::eOk)
            continue;
        KoDbObjectPointer<KoDbBlockTableRecord> block(layout->getBlockTableRecordId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk) {
            // The layout's close takes nothing more with it: it has no block.
            (void)layout->setBlockTableRecordId(KoDbObjectId::kNull);
            (void)layout->erase();
            continue;
        }
        // The layout's side decides: whatever the block pointed to is replaced by the layout that
        // names it. If two layouts name the same block, the one visited later wins.
        if (block->getLayoutId() != id)
            (void)block->setLayoutId(id);
    }
}

// Layout blocks whose layout is gone lose the link; the two spaces without a layout get one.
Tarn::ErrorStatus checkBlocks(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> blocks;
    {
        // This inner scope frees the iterator and closes the table before the blocks themselves
        // are opened for write below.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        KoDbBlockTableIterator* made = nullptr;
        if (table->newIterator(made) != Tarn::eOk)
            return Tarn::eOk;
        // The iterator goes also when the list finds no room.
        const std::unique_ptr<KoDbBlockTableIterator> iterator(made);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) == Tarn::eOk)
                blocks.push_back(id);
        }
    }
    // Read after relinkBlocks has run, so layouts erased there for want of a block should no
    // longer count as valid targets.
    const std::vector<KoDbObjectId> layouts = kodb::layoutIds(&database);
    const KoDbObjectId model = kodb::spaceBlock(&database, true);
    const KoDbObjectId paper = kodb::spaceBlock(&database, false);
    for (const KoDbObjectId id : blocks) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite);
        // One block that cannot be opened counts as an error and ends the pass; changes made to
        // earlier blocks stay.
        if (block.status() != Tarn::eOk) {
            database.imp()->countError();
            return block.status();
        }
        const KoDbObjectId layout = block->getLayoutId();
        if (!layout.isNull() && std::find(layouts.begin(), layouts.end(), layout) == layouts.end()) {
            (void)block->setLayoutId(KoDbObjectId::kNull);
        }
        // The link is read again because it may just have been cleared: a paper space block that
        // pointed to a vanished layout passes on and gets a new one, while other blocks are left
        // without a link.
        if (!block->getLayoutId().isNull() || (id != model && id != paper))
            continue;
        (void)block.close();
        const bool isModel = id == model;
        auto* made = new KoDbLayout;
        if (isModel) {
            kodb::PlotValues& values = made->layoutImp()->values;
            values.modelType = true;
            values.plotType = KoDbPlotSettings::kDisplay;
            values.stdScaleType = KoDbPlotSettings::kScaleToFit;
            made->layoutImp()->name = std::u16string(kodb::kModelLayoutName);
        } else {
            char16_t* name = KoDbLayoutManagerImp::getNextNewLayoutName(&database);
            made->layoutImp()->name = std::u16string(name);
            delete[] name;
        }
        const Tarn::ErrorStatus added = made->addToLayoutDict(&database, id);
        // A null id means the database never took the layout, so it is still owned here and must
        // be deleted. With an id it belongs to the database and is only closed.
        if (made->objectId().isNull()) {
            delete made;
            return added;
        }
        (void)made->close();
    }
    return Tarn::eOk;
}

} // namespace

// The order matters. Both dictionaries must exist before layouts are looked up or added, and
// strangers go before the layouts are walked. Relinking comes before checkBlocks, because a paper
// space block that had merely lost its link would otherwise be given a second layout.
Tarn::ErrorStatus KoDbLayoutManagerImp::convertLayout(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNullPtr;
    if (const Tarn::ErrorStatus status = ensureDictionary(
            *database, u"TARN_LAYOUT", KoDbHeader::FiledObject::kLayoutDictionary, &KoDbHeader::setLayoutDictionary);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status =
            ensureDictionary(*database, u"TARN_PLOTSETTINGS", KoDbHeader::FiledObject::kPlotSettingsDictionary,
                             &KoDbHeader::setPlotSettingsDictionary);
        status != Tarn::eOk)
        return status;
    dropStrangers(*database);
    relinkBlocks(*database);
    const Tarn::ErrorStatus checked = checkBlocks(*database);
    if (checked != Tarn::eOk)
        return checked;
    // Reached only when every block passed the check; its status becomes the result of the whole
    // repair.
    return kodb::setupPaperSpaceVXTable(*database);
}

namespace kodb {

Tarn::ErrorStatus repairLayouts(KoDbDatabase& database)
{
    return KoDbLayoutManagerImp::convertLayout(&database);
}

} // namespace kodb
