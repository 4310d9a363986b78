// Copies into another drawing by every route, after which the source drawing is destroyed: nothing in the
// destination may still name an object of the source, and every kind of work on the destination stays sound.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include "database/undo/undo_controller_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "formats/damaged_ids/damaged_drawing.h"
#include "support/drawing_helpers.h"
#include "support/own_links.h"
#include "support/report_host.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using kodb::test::everyObject;
using kodb::test::expectOnlyOwnLinks;
using kodb::test::damaged::Drawing;

// The annotated drawing with the rest of what a copy must carry whole: a dimension that follows a circle, one
// with a style override whose arrow is a block of the user's, a multi-line attribute, a group, a viewport clipped
// by a polyline, a reference with a spatial filter, an entity whose extension dictionary holds an xrecord, and a
// layer state.
struct Source : Drawing
{
    // GoogleTest's fatal ASSERT_ macros return from the enclosing function and cannot be used in a
    // constructor, so the checks here are EXPECT_: a failed step is reported and building goes on.
    // Later steps use the IDs that earlier ones fill in (the dimension needs the circle, the
    // override the arrow block, the clip its viewport), so the order matters. The inner braces end
    // the life of the object pointers, so that an object opened for write is let go before a later
    // step opens it again.
    Source() : Drawing(true)
    {
        // Centre (90, 0) and radius 2 put a quadrant of the circle at (92, 0). The aligned
        // dimension below runs from (90, 0) to (92, 0), so it measures the radius and its two
        // points already lie where the snap references will find them.
        auto* round = new KoDbCircle({90, 0, 0}, KoGeVector3d::kZAxis, 2.0);
        round->setDatabaseDefaults(database.get());
        circle = append(round, false);
        auto* across = new KoDbAlignedDimension({90, 0, 0}, {92, 0, 0}, {91, 3, 0});
        across->setDatabaseDefaults(database.get());
        circleDimension = append(across, true);
        {
            auto* assoc = new KoDbDimAssoc;
            EXPECT_EQ(assoc->setDimObjId(circleDimension), Tarn::eOk);
            // The path names the circle as a whole, without a subentity, and serves both
            // references. Reference 0 ties the dimension's first point to the centre and reference
            // 1 its second point to a quadrant, so the association holds IDs of two entities, the
            // dimension and the circle, that a copy has to translate.
            const KoDbFullSubentPath path(circle, KoDb::kSubentNone, 0);
            EXPECT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapCenter, &path, nullptr, nullptr)),
                      Tarn::eOk);
            EXPECT_EQ(
                assoc->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapQuadrant, &path, nullptr, nullptr)),
                Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(kodbPostDimAssoc(circleDimension, assoc, id), Tarn::eOk);
        }

        // Nothing placed in model space here is a reference to this block. A copy of chosen
        // entities has to find it through the override of the dimension below.
        arrow = kodb::test::addBlock(*database, u"Arrow");
        {
            auto* tip = new KoDbLine({-1, 0.2, 0}, {0, 0, 0});
            tip->setDatabaseDefaults(database.get());
            (void)kodb::test::appendToBlock(arrow, tip);
        }
        auto* overridden = new KoDbRotatedDimension(0.0, {100, 0, 0}, {105, 0, 0}, {102, 2, 0});
        overridden->setDatabaseDefaults(database.get());
        EXPECT_EQ(overridden->setDimensionStyle(plan), Tarn::eOk);
        styled = append(overridden, false);
        {
            // The rebuild comes last, so that the dimension's block is made with the arrow block
            // and the size 0.4 just set and not with the values of the style.
            KoDbObjectPointer<KoDbDimension> opened(styled, KoDb::kForWrite);
            EXPECT_EQ(opened->setDimblk(arrow), Tarn::eOk);
            EXPECT_EQ(opened->setDimasz(0.4), Tarn::eOk);
            EXPECT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
        }

        // A second attribute, multi-line, in the tag and in its reference.
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(tag, KoDb::kForWrite);
            // With the definition that the base drawing gives the tag, this makes two, the number
            // that expectTheTag counts. The literal holds a backslash and a P, the paragraph break
            // of multi-line text, so the converted text has two lines.
            auto* definition = new KoDbAttributeDefinition({0, -1, 0}, u"first\\Psecond", u"NOTE", u"Note?", notes);
            definition->setDatabaseDefaults(database.get());
            EXPECT_EQ(definition->setHeight(0.5), Tarn::eOk);
            EXPECT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(block->appendKoDbEntity(id, definition), Tarn::eOk);
            EXPECT_EQ(definition->close(), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbBlockReference> holder(insert, KoDb::kForWrite);
            // The tag string NOTE matches that of the definition above. The attribute is appended
            // first and converted while still open, whereas the definition is converted before it
            // enters its block, so both orders are exercised.
            auto* note = new KoDbAttribute({8, -1, 0}, u"one\\Ptwo", u"NOTE", notes);
            note->setDatabaseDefaults(database.get());
            EXPECT_EQ(note->setHeight(0.5), Tarn::eOk);
            EXPECT_EQ(holder->appendAttribute(multiLine, note), Tarn::eOk);
            EXPECT_EQ(note->convertIntoMTextAttribute(true), Tarn::eOk);
            EXPECT_EQ(note->close(), Tarn::eOk);
        }

        {
            KoDbObjectPointer<KoDbDictionary> groups(database->groupDictionaryId(), KoDb::kForWrite);
            auto* pair = new KoDbGroup(u"pair");
            // The group gets its place and its ID in the dictionary first and takes its members
            // while still open. They are the line and the text, so a route that leaves the line
            // out copies just one of the two members.
            EXPECT_EQ(groups->setAt(u"PAIR", pair, group), Tarn::eOk);
            EXPECT_EQ(pair->append(line), Tarn::eOk);
            EXPECT_EQ(pair->append(text), Tarn::eOk);
            EXPECT_EQ(pair->close(), Tarn::eOk);
        }

        // The door shows the tag, so that a copy of the tag alone is named from the door.
        {
            auto* shown = new KoDbBlockReference({0, 1, 0}, tag);
            shown->setDatabaseDefaults(database.get());
            (void)kodb::test::appendToBlock(door, shown);
        }

        // A reference of the door clipped by a spatial filter.
        {
            auto* reference = new KoDbBlockReference({110, 0, 0}, door);
            reference->setDatabaseDefaults(database.get());
            filtered = append(reference, false);
            // The reference is opened again by its ID, so the filter goes onto a reference that is
            // in the drawing already. The two points are opposite corners of a rectangle, 0.5 wide
            // and 2 high.
            KoDbObjectPointer<KoDbBlockReference> opened(filtered, KoDb::kForWrite);
            auto* filter = new KoDbSpatialFilter;
            KoGePoint2dArray corners;
            corners.append(KoGePoint2d(0, -1));
            corners.append(KoGePoint2d(0.5, 1));
            EXPECT_EQ(filter->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
            EXPECT_EQ(KoDbIndexFilterManager::addFilter(opened.object(), filter), Tarn::eOk);
        }

        // The line keeps an xrecord in its extension dictionary.
        {
            KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForWrite);
            EXPECT_EQ(opened->createExtensionDictionary(), Tarn::eOk);
            KoDbObjectPointer<KoDbDictionary> extension(opened->extensionDictionary(), KoDb::kForWrite);
            auto* record = new KoDbXrecord;
            // Two items: the string "kept" under code 1 and the integer 7 under code 70. The chain
            // is allocated by koutBuildList and has to be given back with koutRelRb, which happens
            // as soon as the record has been filled from it.
            resbuf* data = koutBuildList(1, u"kept", 70, 7, RTNONE);
            EXPECT_EQ(record->setFromRbChain(*data), Tarn::eOk);
            koutRelRb(data);
            EXPECT_EQ(extension->setAt(u"NOTE", record, xrecord), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
        }

        // Paper space: the layout's own viewport, and one clipped by a closed polyline.
        KoDbObjectId paper;
        {
            KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForRead);
            paper = table->paperSpaceId();
        }
        // The first pass meets a layout without viewports and makes the paper's own viewport; the
        // second finds the array no longer empty and makes an ordinary one. Both write their ID to
        // the same field, so after the loop clipped names the second, the one that gets the
        // outline.
        for (int which = 0; which < 2; ++which) {
            KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForWrite);
            bool first = false;
            {
                // The layout is read and closed again before the new viewport is appended to its
                // block. If it cannot be opened, first stays false and the viewport is treated as
                // an ordinary one.
                KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
                first = layout.status() == Tarn::eOk && layout->getViewportArray().isEmpty();
            }
            auto* viewport = new KoDbViewport;
            viewport->setDatabaseDefaults(database.get());
            EXPECT_EQ(viewport->setWidth(4.0), Tarn::eOk);
            EXPECT_EQ(viewport->setHeight(4.0), Tarn::eOk);
            // A height of 4 on paper shows 8 units of the model, a scale of 4 / 8 = 0.5.
            EXPECT_EQ(viewport->setViewHeight(8.0), Tarn::eOk);
            EXPECT_EQ(viewport->setViewDirection(KoGeVector3d::kZAxis), Tarn::eOk);
            EXPECT_EQ(block->appendKoDbEntity(clipped, viewport), Tarn::eOk);
            if (first)
                viewport->viewportImp()->setPaperSpace(true);
            EXPECT_EQ(viewport->close(), Tarn::eOk);
        }
        {
            auto* outline = new KoDbPolyline;
            outline->setDatabaseDefaults(database.get());
            // Inserting at numVerts() adds at the end, so the corners keep the order of the list:
            // a triangle, closed afterwards by the flag and not by a repeated first point.
            for (const KoGePoint2d& corner : {KoGePoint2d(-2, -2), KoGePoint2d(2, -2), KoGePoint2d(0, 2)})
                EXPECT_EQ(outline->addVertexAt(outline->numVerts(), corner), Tarn::eOk);
            outline->setClosed(true);
            clip = kodb::test::appendToBlock(paper, outline);
            // The outline has to be in the drawing by now, since the viewport names it by ID. That
            // gives the viewport a link to a sibling entity in paper space, which a copy of the
            // layout must translate as well.
            KoDbObjectPointer<KoDbViewport> viewport(clipped, KoDb::kForWrite);
            EXPECT_EQ(viewport->setNonRectClipEntityId(clip), Tarn::eOk);
            EXPECT_EQ(viewport->setNonRectClipOn(), Tarn::eOk);
        }

        EXPECT_EQ(database->getLayerStateManager()->saveLayerState(u"Plan", KoDbLayerStateManager::kAll), Tarn::eOk);

        // A scale of the source's own, which a new drawing lacks, on the annotative text.
        {
            KoDbAnnotationScale own;
            EXPECT_EQ(own.setName(u"1:7"), Tarn::eOk);
            EXPECT_EQ(own.setDrawingUnits(7.0), Tarn::eOk);
            // The scale goes into the drawing's collection first and is then fetched back by name,
            // so that the text is tied to the entry of the collection and not to the local object.
            // The fetched context belongs to the caller, hence the unique_ptr.
            KoDbObjectContextCollection* scales =
                database->objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
            EXPECT_EQ(scales->addContext(&own), Tarn::eOk);
            std::unique_ptr<KoDbObjectContext> added(scales->getContext(u"1:7"));
            KoDbObjectPointer<KoDbText> opened(scaledText, KoDb::kForWrite);
            EXPECT_NE(added, nullptr);
            if (added) {
                EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *added),
                          Tarn::eOk);
            }
        }
    }

    // The entities of model space.
    KoArray<KoDbObjectId> drawn() const
    {
        // IDs are gathered and the block is closed on return, so a copy that uses the list finds
        // model space free to open. Should newIterator fail, made stays null, the loop is skipped
        // and the list comes back empty.
        KoArray<KoDbObjectId> ids;
        KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForRead);
        std::unique_ptr<KoDbBlockTableRecordIterator> each;
        KoDbBlockTableRecordIterator* made = nullptr;
        EXPECT_EQ(space->newIterator(made), Tarn::eOk);
        each.reset(made);
        for (; each && !each->done(); each->step()) {
            KoDbObjectId id;
            EXPECT_EQ(each->getEntityId(id), Tarn::eOk);
            ids.append(id);
        }
        return ids;
    }

    KoDbObjectId circle;
    KoDbObjectId circleDimension;
    KoDbObjectId arrow;
    KoDbObjectId styled;
    KoDbObjectId multiLine;
    KoDbObjectId group;
    KoDbObjectId filtered;
    KoDbObjectId xrecord;
    // The second of the two paper space viewports, the one clipped by clip.
    KoDbObjectId clipped;
    KoDbObjectId clip;
};

// Every entity of every block of the database.
std::vector<KoDbObjectId> everyEntity(KoDbDatabase& database)
{
    // The result is a snapshot of IDs with nothing left open, so callers may rebuild, erase or
    // copy while walking it. Blocks made later, such as those of rebuilt dimensions, are missing
    // from it, which is why the test asks again after such steps.
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    EXPECT_EQ(table.status(), Tarn::eOk);
    KoDbBlockTableIterator* records = nullptr;
    EXPECT_EQ(table->newIterator(records), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableIterator> record(records);
    for (; record && !record->done(); record->step()) {
        KoDbObjectId blockId;
        EXPECT_EQ(record->getRecordId(blockId), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        EXPECT_EQ(block.status(), Tarn::eOk);
        KoDbBlockTableRecordIterator* made = nullptr;
        EXPECT_EQ(block->newIterator(made), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> each(made);
        for (; each && !each->done(); each->step()) {
            KoDbObjectId id;
            EXPECT_EQ(each->getEntityId(id), Tarn::eOk);
            ids.push_back(id);
        }
    }
    return ids;
}

void expectCleanAudit(KoDbDatabase& database, kodb::test::ReportHost& host, const char* when)
{
    // The pass that just looks comes first: a fixing pass may change the drawing, and what it had
    // mended would then no longer be counted. The fixing pass must find nothing to do either.
    for (const bool fixing : {false, true}) {
        host.reports.clear();
        KoDbAuditInfo info;
        EXPECT_EQ(kodbAuditDatabase(&database, &info, fixing), Tarn::eOk) << when;
        // GoogleTest evaluates the streamed part when the check fails, so the lambda that joins
        // the report lines costs nothing otherwise. As reports is cleared for each pass, the
        // message holds the lines of the failing pass alone.
        EXPECT_EQ(info.numErrors(), 0) << when << (fixing ? ", fixing" : "") << ": " << [&] {
            std::string all;
            for (const std::u16string& line : host.reports)
                all += kodb::test::narrow(line) + "\n";
            return all;
        }();
    }
}

// A route of copying: it fills (or makes) the destination from the source and answers the copy's status.
struct Route
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // The second parameter is the owner of the destination: a route either puts a new drawing
    // there before copying or hands over the one that the copy returned. It must not end up
    // holding the source's own database, which Source deletes itself.
    std::function<Tarn::ErrorStatus(Source&, std::unique_ptr<KoDbDatabase>&)> copy;
    Tarn::ErrorStatus expected = Tarn::eOk;
    bool keepsSource = true; ///< false for an insert that may take the source's objects over
};

// GoogleTest finds this overload by its name when it prints a parameter; without it a Route would
// be shown as raw bytes.
void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    return KoDbImpDatabase::of(&database)->modelSpaceId();
}

// The block that an insert made of the source's tag holds the tag's two attribute definitions.
void expectTheTag(KoDbObjectId block)
{
    // The fatal checks leave this function alone, not the route that called it. A null block ID,
    // as after a failed insert, ends here with a reported failure.
    KoDbObjectPointer<KoDbBlockTableRecord> opened(block, KoDb::kForRead);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    KoDbBlockTableRecordIterator* made = nullptr;
    ASSERT_EQ(opened->newIterator(made), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> each(made);
    int definitions = 0;
    for (; !each->done(); each->step()) {
        KoDbObjectId id;
        EXPECT_EQ(each->getEntityId(id), Tarn::eOk);
        // The pointer's class does the sorting: opening an entity of another class as an attribute
        // definition gives an error status, which counts as 0.
        KoDbObjectPointer<KoDbAttributeDefinition> definition(id, KoDb::kForRead);
        definitions += definition.status() == Tarn::eOk ? 1 : 0;
    }
    EXPECT_EQ(definitions, 2);
    EXPECT_TRUE(opened->hasAttributeDefinitions());
}

// Copies the source's entities into a drawing that holds records of the same names already, from a drawing like
// it, under the rule.
Tarn::ErrorStatus copyOverRecords(Source& source, std::unique_ptr<KoDbDatabase>& destination,
                                  KoDb::DuplicateRecordCloning rule)
{
    // Two clones into one destination, each with a mapping of its own. The first brings in records
    // from a drawing built just like the source, and the second then meets records of the same
    // names, which is where the rule decides. If the first fails, its status is returned and the
    // second is not tried.
    destination = std::make_unique<KoDbDatabase>(true, true);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // This drawing goes at the closing brace, before the second clone, so the records that the
        // source's copies run into already have to stand without the drawing they came from.
        Source same;
        KoDbIdMapping first;
        status = destination->wblockCloneObjects(same.drawn(), modelSpaceOf(*destination), first, KoDb::kDupIgnore);
    }
    KoDbIdMapping map;
    if (status == Tarn::eOk)
        status = destination->wblockCloneObjects(source.drawn(), modelSpaceOf(*destination), map, rule);
    return status;
}

const std::vector<Route>& routes()
{
    // The table is built once, when the tests are registered, and just stores the lambdas. They
    // run inside the test body, when the fixture has made its host, so no database should be
    // created while the table is being filled.
    static const std::vector<Route> all{
        {"DeepCloneIntoAnotherDrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbIdMapping map;
             // A deep clone works within one database, so the foreign model space is refused with
             // eWrongDatabase. The test then carries on with the new, empty drawing, which is why
             // its later steps allow for empty lists.
             return source.database->deepCloneObjects(source.drawn(), modelSpaceOf(*destination), map);
         },
         Tarn::eWrongDatabase},
        {"WblockCloneObjects",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbIdMapping map;
             return destination->wblockCloneObjects(source.drawn(), modelSpaceOf(*destination), map, KoDb::kDupIgnore);
         }},
        // Only what follows other entities: the dimensions, the texts that show fields and the references,
        // without the line and the circle that they follow or name.
        {"WblockCloneObjectsWithoutWhatTheyFollow",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoArray<KoDbObjectId> ids;
             // The line and the circle are dropped while the entities that refer to them stay:
             // with the circle gone, for example, both references of the dimension's association
             // lead to something that was not chosen for the copy.
             for (const KoDbObjectId id : source.drawn())
                 if (id != source.line && id != source.circle)
                     ids.append(id);
             KoDbIdMapping map;
             return destination->wblockCloneObjects(ids, modelSpaceOf(*destination), map, KoDb::kDupIgnore);
         }},
        {"WblockOfASetWithoutWhatItFollows",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             KoArray<KoDbObjectId> ids;
             for (const KoDbObjectId id : source.drawn())
                 if (id != source.line && id != source.circle)
                     ids.append(id);
             KoDbDatabase* output = nullptr;
             const Tarn::ErrorStatus status = source.database->wblock(output, ids, KoGePoint3d());
             destination.reset(output);
             return status;
         }},
        {"WblockOfTheDrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             // Asks for a full copy before the whole drawing is written out, so that the output
             // shares no objects with the source.
             source.database->forceWblockDatabaseCopy();
             KoDbDatabase* output = nullptr;
             const Tarn::ErrorStatus status = source.database->wblock(output);
             // Both databases have owners that delete them, so an output that was the source
             // itself would be deleted twice.
             EXPECT_NE(output, source.database.get());
             destination.reset(output);
             return status;
         }},
        {"WblockOfTheWorkingDrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             source.database->forceWblockDatabaseCopy();
             KoDbHostApplicationServices& host = *kodbHostApplicationServices();
             // The source is the host's working drawing for the length of the copy. That is
             // withdrawn before returning, because the source is destroyed soon afterwards and the
             // host would keep a dangling pointer.
             host.setWorkingDatabase(source.database.get());
             KoDbDatabase* output = nullptr;
             const Tarn::ErrorStatus status = source.database->wblock(output);
             host.setWorkingDatabase(nullptr);
             destination.reset(output);
             return status;
         }},
        {"WblockOfASet",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             KoDbDatabase* output = nullptr;
             // The one wblock of a set with a base point away from the origin; the others pass (0,
             // 0, 0).
             const Tarn::ErrorStatus status = source.database->wblock(output, source.drawn(), KoGePoint3d(1, 1, 0));
             destination.reset(output);
             return status;
         }},
        {"WblockOfASetIntoADrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             return source.database->wblock(destination.get(), source.drawn(), KoGePoint3d(), KoDb::kDupIgnore);
         }},
        {"InsertOfTheDrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbObjectId block;
             return destination->insert(block, u"Sheet", source.database.get());
         }},
        {"InsertOfABlock",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbObjectId block;
             const Tarn::ErrorStatus status = destination->insert(block, u"Tag", u"Label", source.database.get());
             // Checked here because the block's ID is local to the route, and thus while the
             // source still exists. The test itself looks at the destination after the source is
             // gone.
             expectTheTag(block);
             return status;
         }},
        {"InsertTransformed",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             return destination->insert(KoGeMatrix3d::translation({5, 5, 0}), source.database.get());
         }},
        {"InsertTransformedIntoTheWorkingDrawing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             // The destination is still the working drawing when the route returns, so the later
             // steps of the test run in that state too. LeaveTheHost in the test withdraws it.
             kodbHostApplicationServices()->setWorkingDatabase(destination.get());
             return destination->insert(KoGeMatrix3d::translation({5, 5, 0}), source.database.get());
         }},
        // The inserts that may take the source's objects over instead of copying them.
        {"InsertOfTheDrawingTakingItOver",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbObjectId block;
             // The false passed here goes with the false for keepsSource in the entry: the source
             // may be left without its objects, so the test does not audit it after the insert.
             return destination->insert(block, u"Sheet", source.database.get(), false);
         },
         Tarn::eOk, false},
        {"InsertOfABlockTakingItOver",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             KoDbObjectId block;
             const Tarn::ErrorStatus status =
                 destination->insert(block, u"Tag", u"Label", source.database.get(), false);
             expectTheTag(block);
             return status;
         },
         Tarn::eOk, false},
        {"InsertTransformedTakingItOver",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             destination = std::make_unique<KoDbDatabase>(true, true);
             return destination->insert(KoGeMatrix3d::translation({5, 5, 0}), source.database.get(), false);
         },
         Tarn::eOk, false},
        {"WblockOfABlock",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             KoDbDatabase* output = nullptr;
             const Tarn::ErrorStatus status = source.database->wblock(output, source.tag);
             destination.reset(output);
             return status;
         }},
        {"WblockCloneObjectsReplacing",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             return copyOverRecords(source, destination, KoDb::kDupReplace);
         }},
        {"WblockCloneObjectsMangling",
         [](Source& source, std::unique_ptr<KoDbDatabase>& destination) {
             return copyOverRecords(source, destination, KoDb::kDupMangleName);
         }},
    };
    return all;
}

class CopyLinks : public testing::TestWithParam<Route>
{
protected:
    // Fixture members are built before the test body and destroyed after its local variables, so
    // the databases of the body live entirely within the life of the host and of the folder.
    kodb::test::ReportHost host;
    kodb::test::TempFolder folder;
};

TEST_P(CopyLinks, NothingInTheDestinationOutlivesTheSource)
{
    // Declared outside the block that holds the source, so that it lives on when the source is
    // destroyed.
    std::unique_ptr<KoDbDatabase> destination;
    // A destination that a route made the host's working drawing stops being it before it goes.
    struct LeaveTheHost
    {
        // A reference, since the pointer is still empty here and the route fills it later. The
        // object is declared after destination and so destroyed before it, also when a fatal check
        // leaves the test early; its destructor can thus still compare the host's working drawing
        // with a living database.
        const std::unique_ptr<KoDbDatabase>& drawing;
        ~LeaveTheHost()
        {
            if (drawing && kodbHostApplicationServices()->workingDatabase() == drawing.get())
                kodbHostApplicationServices()->setWorkingDatabase(nullptr);
        }
    } leave{destination};
    {
        Source source;
        // Shows that the source is sound to begin with, so that an error found after the copy
        // comes from the copy.
        expectCleanAudit(*source.database, host, "the source");
        EXPECT_EQ(GetParam().copy(source, destination), GetParam().expected);
        // A copy that keeps its source leaves it as sound as it was.
        if (GetParam().keepsSource)
            expectCleanAudit(*source.database, host, "the source after the copy");
    }
    ASSERT_NE(destination, nullptr);
    KoDbDatabase& copy = *destination;

    // The links are checked before the audit, whose second pass may repair things. From here on
    // the source no longer exists, so a link to it that was left behind would lead to freed
    // memory.
    expectOnlyOwnLinks(copy);
    expectCleanAudit(copy, host, "after the copy");

    // Rebuild, evaluate and explode what was copied.
    const std::vector<KoDbObjectId> entities = everyEntity(copy);
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId id : entities) {
        ids.append(id);
        // Opening as a dimension doubles as the test of class: other entities give an error status
        // and are passed over. The pointer closes the dimension at the end of its round, before
        // the fields are evaluated.
        KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
        if (dimension.status() == Tarn::eOk) {
            EXPECT_EQ(dimension->recomputeDimBlock(), Tarn::eOk);
        }
    }
    if (!ids.isEmpty()) {
        EXPECT_EQ(kodbEvaluateFields(ids, KoDbField::kDemand, nullptr, nullptr, &copy, 0), Tarn::eOk);
    }
    // The rebuilt dimensions have blocks of new entities.
    const std::vector<KoDbObjectId> rebuilt = everyEntity(copy);
    for (const KoDbObjectId id : rebuilt) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        // The pieces are new entities outside the database and belong to the caller, so they are
        // deleted here. The status is ignored because some entities cannot be exploded; what
        // counts is that trying does no harm.
        KoArray<KoDbEntity*> pieces;
        (void)entity->explode(pieces);
        for (KoDbEntity* piece : pieces)
            delete piece;
    }
    expectOnlyOwnLinks(copy);

    // Erase every copied entity, group, table style and xrecord in one command and take the command back.
    std::vector<KoDbObjectId> erased = everyEntity(copy);
    for (const KoDbObjectId id : everyObject(copy)) {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
        if (object.status() == Tarn::eOk &&
            (KoDbGroup::cast(object.object()) || KoDbTableStyle::cast(object.object()) ||
             KoDbXrecord::cast(object.object())))
            erased.push_back(id);
    }
    // Undo is switched on before the controller is fetched and the command mark is written before
    // the first erase, so that undoCommand(1) takes back the erasures as one command and leaves
    // the earlier rebuilding alone.
    ASSERT_EQ(kodbiForceUndo(&copy), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(copy.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    for (const KoDbObjectId id : erased) {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
        // Erasing one object can erase others that hang on it, so a later ID of the list may be
        // erased by the time its turn comes. Erasing it again would be an error.
        if (object.status() == Tarn::eOk && !object->isErased()) {
            EXPECT_EQ(object->erase(), Tarn::eOk);
        }
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    // Covers the IDs skipped above as well: whatever was erased along with another object has to
    // come back too.
    for (const KoDbObjectId id : erased) {
        EXPECT_FALSE(id.isErased());
    }
    expectOnlyOwnLinks(copy);
    expectCleanAudit(copy, host, "after the undo");

    // The copies copied again within the destination, and the destination written out whole.
    {
        KoArray<KoDbObjectId> drawn;
        // A deep clone into one owner takes objects of a single owner, so the entities of paper
        // space and of the other blocks are left out. The list is empty for the route whose copy
        // was refused.
        for (const KoDbObjectId id : everyEntity(copy)) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() == Tarn::eOk && entity->ownerId() == modelSpaceOf(copy))
                drawn.append(id);
        }
        if (!drawn.isEmpty()) {
            KoDbIdMapping map;
            EXPECT_EQ(copy.deepCloneObjects(drawn, modelSpaceOf(copy), map), Tarn::eOk);
        }
        copy.forceWblockDatabaseCopy();
        KoDbDatabase* whole = nullptr;
        EXPECT_EQ(copy.wblock(whole), Tarn::eOk);
        // Ownership is taken just if the output is a drawing of its own. Were it the destination
        // itself, destination would delete it too; the null then makes the next check fail
        // instead.
        std::unique_ptr<KoDbDatabase> written(whole != &copy ? whole : nullptr);
        ASSERT_NE(written, nullptr);
        expectOnlyOwnLinks(*written);
        expectCleanAudit(*written, host, "written out of the destination");
    }
    expectOnlyOwnLinks(copy);

    // Saved in every version of both formats, each file reads back whole.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        const std::u16string name = folder.file("copy" + std::to_string(version) + ".zsf");
        ASSERT_EQ(copy.saveAs(name.c_str(), false, version), Tarn::eOk);
        // Built without the default contents, because reading a file expects an empty database to
        // fill. Each round takes a new one, so nothing read earlier can hide what a file lacks.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        expectOnlyOwnLinks(back);
        expectCleanAudit(back, host, "read back");
    }
    const std::u16string text = folder.file("copy.ztx");
    ASSERT_EQ(copy.ztxOut(text.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(text.c_str()), Tarn::eOk);
    expectOnlyOwnLinks(back);
    expectCleanAudit(back, host, "read back from the exchange file");
}

// One test per route, named by the route, so that a route can be picked out with a test filter.
INSTANTIATE_TEST_SUITE_P(EveryRoute, CopyLinks, testing::ValuesIn(routes()),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

} // namespace
