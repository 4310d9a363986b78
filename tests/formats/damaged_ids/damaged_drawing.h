/*
 * Builds a small drawing in memory and supplies what is needed to break one of its ids and run
 * whole-drawing operations on the result. Drawing fills a new database in its constructor and
 * keeps the ids of what it adds, so that a Damage can reach those objects directly or go through
 * imp(). wrongFor picks the id that replaces a sound one. A Work then takes the damaged drawing
 * with a temporary folder and answers a status. The build depends on its order: the line must
 * exist before the annotation that refers to it, and the text style before whatever is written in
 * it.
 */
#pragma once

// A drawing that the damaged-id tests damage, what a damage is, and the work that every damaged drawing goes
// through: save and read back in every version, recovery and audit.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "fields/objects/field_imp.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/scales/context_data_imp.h"
#include "support/recording_draw.h"
#include "support/report_host.h"
#include "support/temp_folder.h"
#include "symbols/tables/symbol_table_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_imp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kodb::test::damaged {

using Filed = KoDbHeader::FiledObject;
using kodb::HeaderKey;

// What the drawing holds before it is damaged: a block with a line, a layer, and a line in model space; annotated,
// also texts, attributes, fields and dimensions.
struct Drawing
{
    // The steps are checked with EXPECT, which records a failure and goes on; the ASSERT macros
    // return from the function and cannot be used in a constructor.
    explicit Drawing(bool annotated = false)
    {
        // Tables and records are closed by hand here so that the status of each close is checked
        // as well.
        KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForWrite);
        auto* block = new KoDbBlockTableRecord;
        EXPECT_EQ(block->setName(u"Door"), Tarn::eOk);
        EXPECT_EQ(blocks->add(door, block), Tarn::eOk);
        // The id of this line is not kept; it can be reached only by walking the block named by
        // door.
        auto* inside = new KoDbLine({0, 0, 0}, {1, 0, 0});
        inside->setDatabaseDefaults(database.get());
        EXPECT_EQ(block->appendKoDbEntity(inside), Tarn::eOk);
        EXPECT_EQ(inside->close(), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        EXPECT_EQ(blocks.close(), Tarn::eOk);

        KoDbObjectPointer<KoDbLayerTable> layers(database->layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(u"Walls"), Tarn::eOk);
        EXPECT_EQ(layer->setLinetypeObjectId(database->continuousLinetype()), Tarn::eOk);
        EXPECT_EQ(layers->add(walls, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        EXPECT_EQ(layers.close(), Tarn::eOk);

        // The application of annotative decomposition makes every read walk the recomposition to its end.
        KoDbObjectPointer<KoDbRegAppTable> applications(database->regAppTableId(), KoDb::kForWrite);
        auto* application = new KoDbRegAppTableRecord;
        EXPECT_EQ(application->setName(u"TarnAnnotativeDecomposition"), Tarn::eOk);
        KoDbObjectId applicationId;
        EXPECT_EQ(applications->add(applicationId, application), Tarn::eOk);
        EXPECT_EQ(application->close(), Tarn::eOk);
        EXPECT_EQ(applications.close(), Tarn::eOk);

        KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(database.get())->modelSpaceId(),
                                                      KoDb::kForWrite);
        // The length is 5, from a run of 4 and a rise of 3. The first aligned dimension of
        // addAnnotation measures between the same two points.
        auto* drawn = new KoDbLine({0, 0, 0}, {4, 3, 0});
        drawn->setDatabaseDefaults(database.get());
        EXPECT_EQ(space->appendKoDbEntity(line, drawn), Tarn::eOk);
        EXPECT_EQ(drawn->close(), Tarn::eOk);
        // Read while the record is still open. append() finds model space through this member, so
        // nothing can be appended before it is set.
        modelSpace = space->objectId();
        // Must be closed before addAnnotation runs, because append() opens the same record for
        // write again.
        EXPECT_EQ(space.close(), Tarn::eOk);
        if (annotated)
            addAnnotation();
    }

    // Texts, attributes, fields and dimensions with the ids they hold: a text style and a dimension style of their
    // own, a dimension that follows the line and is broken where the line crosses it, one of each other kind, an
    // annotative one with the data of a scale, a text, an annotative one, an MText whose text is a field with a
    // child that names the line, a block with an attribute definition and a reference to it with its attribute,
    // and a table style. The texts, the attribute and the first dimension show fields.
    void addAnnotation()
    {
        EXPECT_TRUE(kodb::registerApplication(database.get(), u"TARN"));
        // The text style comes first because the dimension style, the texts, the attribute with
        // its definition and the table style all take its id.
        KoDbObjectPointer<KoDbTextStyleTable> styles(database->textStyleTableId(), KoDb::kForWrite);
        auto* style = new KoDbTextStyleTableRecord;
        EXPECT_EQ(style->setName(u"Notes"), Tarn::eOk);
        EXPECT_EQ(styles->add(notes, style), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        EXPECT_EQ(styles.close(), Tarn::eOk);

        KoDbObjectPointer<KoDbDimStyleTable> dimStyles(database->dimStyleTableId(), KoDb::kForWrite);
        auto* dimStyle = new KoDbDimStyleTableRecord;
        EXPECT_EQ(dimStyle->setName(u"Plan"), Tarn::eOk);
        EXPECT_EQ(dimStyles->add(plan, dimStyle), Tarn::eOk);
        // The settings follow add(), so the record already belongs to the table when it is given
        // arrowhead names and the ids of other records.
        EXPECT_EQ(dimStyle->setDimtxsty(notes), Tarn::eOk);
        EXPECT_EQ(dimStyle->setDimblk(u"_DOT"), Tarn::eOk);
        EXPECT_EQ(dimStyle->setDimldrblk(u"_OPEN"), Tarn::eOk);
        EXPECT_EQ(dimStyle->setDimltype(database->continuousLinetype()), Tarn::eOk);
        EXPECT_EQ(dimStyle->setDimltex1(database->continuousLinetype()), Tarn::eOk);
        EXPECT_EQ(dimStyle->close(), Tarn::eOk);
        EXPECT_EQ(dimStyles.close(), Tarn::eOk);

        // The two measured points are the ends of the line, (0, 0, 0) and (4, 3, 0), so the point
        // references below agree with the geometry from the start.
        auto* measured = new KoDbAlignedDimension({0, 0, 0}, {4, 3, 0}, {0, 5, 0});
        measured->setDatabaseDefaults(database.get());
        EXPECT_EQ(measured->setDimensionStyle(plan), Tarn::eOk);
        // The dimension has to be in the database first, since both the association and the break
        // data name it by id.
        dimension = append(measured, true);
        auto* assoc = new KoDbDimAssoc;
        EXPECT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        // Names the line as a whole, with no subentity. Reference 0 uses it for the start of the
        // line and reference 1 for the end.
        const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
        EXPECT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
                  Tarn::eOk);
        EXPECT_EQ(assoc->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)),
                  Tarn::eOk);
        // Answers the id of the association in its last argument. Unlike the break data below, the
        // association gets no close call here.
        EXPECT_EQ(kodbPostDimAssoc(dimension, assoc, association), Tarn::eOk);
        auto* breaks = new KoDbBreakData;
        EXPECT_EQ(breaks->setDimObjId(dimension), Tarn::eOk);
        auto* cut = new KoDbBreakPointRef;
        EXPECT_EQ(cut->setPointType(KoDbBreakPointRef::kObjectBreak), Tarn::eOk);
        EXPECT_EQ(cut->setLineIndex(0), Tarn::eOk);
        EXPECT_EQ(cut->setBreakPointId(KoDbFullSubentPath(line, KoDb::kSubentNone, 0)), Tarn::eOk);
        EXPECT_EQ(breaks->addBreakPointRef(cut), Tarn::eOk);
        EXPECT_EQ(breaks->postToDb(breakData), Tarn::eOk);
        EXPECT_EQ(breaks->close(), Tarn::eOk);
        // One dimension of each other kind, each with its own layout.
        for (KoDbDimension* kind : std::initializer_list<KoDbDimension*>{
                 new KoDbRotatedDimension(0.5, {20, 0, 0}, {24, 0, 0}, {22, 3, 0}),
                 new KoDb3PointAngularDimension({30, 0, 0}, {34, 0, 0}, {30, 4, 0}, {33, 3, 0}),
                 new KoDb2LineAngularDimension({40, 0, 0}, {44, 0, 0}, {40, 0, 0}, {43, 3, 0}, {43, 1, 0}),
                 new KoDbArcDimension({50, 0, 0}, {54, 0, 0}, {50, 4, 0}, {53, 3, 0}),
                 new KoDbRadialDimension({60, 0, 0}, {63, 3, 0}, 1.0),
                 new KoDbDiametricDimension({70, 0, 0}, {76, 0, 0}, 1.0),
                 new KoDbOrdinateDimension(1, {80, 2, 0}, {82, 5, 0})}) {
            // The seven kinds lie ten units apart along x, from 20 to 80, and kinds keeps their
            // order: the rotated dimension is at index 0 and the ordinate one at index 6.
            kind->setDatabaseDefaults(database.get());
            EXPECT_EQ(kind->setDimensionStyle(plan), Tarn::eOk);
            kinds.push_back(append(kind, true));
        }

        auto* scaled = new KoDbAlignedDimension({0, 10, 0}, {5, 10, 0}, {0, 12, 0});
        scaled->setDatabaseDefaults(database.get());
        // Appended without a layout, since the block is computed below once the dimension is
        // annotative and has its scale.
        annotative = append(scaled, false);
        {
            // The braces end the life of the pointer, so the dimension is no longer held open for
            // write when the steps after them run.
            KoDbObjectPointer<KoDbDimension> opened(annotative, KoDb::kForWrite);
            EXPECT_EQ(kodbSetAnnotative(opened.object(), true, kodbAnnotativeApplication, database.get()), Tarn::eOk);
            // The context obtained here belongs to the caller, hence the unique_ptr; addContext is
            // given a reference to it and not the pointer.
            std::unique_ptr<KoDbObjectContext> half(
                database->objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
            EXPECT_NE(half, nullptr);
            // A missing scale has been reported by the check above; this test only keeps the null
            // pointer from being dereferenced.
            if (half) {
                EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *half),
                          Tarn::eOk);
            }
            EXPECT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
        }

        text = append(new KoDbText({0, -2, 0}, u"Note", notes, 0.5), false);
        auto* contents = new KoDbMText;
        contents->setDatabaseDefaults(database.get());
        EXPECT_EQ(contents->setTextStyle(notes), Tarn::eOk);
        (void)contents->setContents(u"Area 42");
        mtext = append(contents, false);
        // The field code carries the id as decimal digits: for an id of value 42 the inner part
        // reads \_ObjId 42. Digits are ASCII, so widening them character by character loses
        // nothing.
        const std::string digits = std::to_string(line.asValue());
        mtextField = addField(mtext, u"Area %<\\Object Object(%<\\_ObjId " +
                                         std::u16string(digits.begin(), digits.end()) + u">%).Length>%");
        (void)addField(text, u"Note %<\\Answer>%");
        (void)addField(dimension, u"Length %<\\Answer>%");
        scaledText = append(new KoDbText({0, -4, 0}, u"Scaled", notes, 0.5), false);
        {
            KoDbObjectPointer<KoDbText> opened(scaledText, KoDb::kForWrite);
            EXPECT_EQ(kodbSetAnnotative(opened.object(), true, kodbAnnotativeApplication, database.get()), Tarn::eOk);
            std::unique_ptr<KoDbObjectContext> half(
                database->objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
            // A missing scale is skipped without a report of its own, because the same lookup was
            // already checked for the annotative dimension.
            if (half) {
                EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *half),
                          Tarn::eOk);
            }
        }

        KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForWrite);
        auto* block = new KoDbBlockTableRecord;
        EXPECT_EQ(block->setName(u"Tag"), Tarn::eOk);
        // The block must be in the table before the reference is made, as the reference is built
        // from the id answered here.
        EXPECT_EQ(blocks->add(tag, block), Tarn::eOk);
        auto* definition = new KoDbAttributeDefinition({0, 0, 0}, u"A1", u"NUMBER", u"Number?", notes);
        definition->setDatabaseDefaults(database.get());
        EXPECT_EQ(block->appendKoDbEntity(attributeDefinition, definition), Tarn::eOk);
        EXPECT_EQ(definition->close(), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        EXPECT_EQ(blocks.close(), Tarn::eOk);
        auto* reference = new KoDbBlockReference({8, 0, 0}, tag);
        reference->setDatabaseDefaults(database.get());
        insert = append(reference, false);
        {
            // The reference was closed by append(), so it is opened again to take its attribute.
            KoDbObjectPointer<KoDbBlockReference> holder(insert, KoDb::kForWrite);
            EXPECT_EQ(holder.status(), Tarn::eOk);
            // Has the same tag, NUMBER, as the definition in the block but a text of its own, B2
            // against A1.
            auto* value = new KoDbAttribute({8, 0, 0}, u"B2", u"NUMBER", notes);
            value->setDatabaseDefaults(database.get());
            EXPECT_EQ(holder->appendAttribute(attribute, value), Tarn::eOk);
            EXPECT_EQ(value->close(), Tarn::eOk);
        }
        (void)addField(attribute, u"Number %<\\Answer>%");

        auto* tableStyle = new KoDbTableStyle;
        // The style is posted first and stays open, so its text style is set on an object that
        // already has an id in the database.
        EXPECT_EQ(tableStyle->postTableStyleToDb(database.get(), u"Schedule", schedule), Tarn::eOk);
        EXPECT_EQ(tableStyle->setTextStyle(notes, 7), Tarn::eOk);
        EXPECT_EQ(tableStyle->close(), Tarn::eOk);
    }

    // Gives an object a text field of that code and answers the field's id.
    static KoDbObjectId addField(KoDbObjectId holderId, const std::u16string& code)
    {
        // The holder is opened for write here, so a caller must have closed it before. append()
        // leaves its entities closed, and the attribute is closed by hand.
        KoDbObjectPointer<KoDbObject> holder(holderId, KoDb::kForWrite);
        EXPECT_EQ(holder.status(), Tarn::eOk);
        auto* field = new KoDbField(code.c_str(), true);
        KoDbObjectId id;
        EXPECT_EQ(holder->setField(u"TEXT", field, id), Tarn::eOk);
        // The field is still open after setField and needs a close of its own; from then on
        // callers use only the id.
        EXPECT_EQ(field->close(), Tarn::eOk);
        return id;
    }

    // Adds an entity to model space; a dimension gets its block.
    KoDbObjectId append(KoDbEntity* entity, bool laidOut)
    {
        // Model space is opened anew on each call, so no caller may hold it open. The entity must
        // be newly made and not yet in a database, and its pointer must not be used after the
        // call, because it is closed at the end.
        KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForWrite);
        EXPECT_EQ(space.status(), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        // May be true for dimensions only, since the result of the cast is used without a check.
        // The layout runs after the append, when the entity is in the database, and before the
        // close, while it can still be changed.
        if (laidOut) {
            EXPECT_EQ(KoDbDimension::cast(entity)->recomputeDimBlock(), Tarn::eOk);
        }
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }

    // Hands out a changeable database even from a const Drawing, as const covers the pointer
    // member and not what it points to.
    KoDbImpDatabase& imp() const { return *KoDbImpDatabase::of(database.get()); }

    // An object of another class than the one the id names: the line of model space, or one of another family (a
    // table for a dictionary, a dictionary for the rest).
    KoDbObjectId wrongFor(KoDbObjectId id, bool entity) const
    {
        // Each id but that of the line gives the line, and the line itself gives the text, so the
        // answer differs from the id passed in. The text is made only by addAnnotation, so
        // replacing the line needs an annotated drawing.
        if (entity)
            return id == line ? text : line;
        // Opening the id as a dictionary is the test of its class. The id of the group dictionary
        // gives the layer table; the id of a layer, or one that does not open as a dictionary for
        // another reason, gives the named-objects dictionary.
        KoDbObjectPointer<KoDbDictionary> dictionary(id, KoDb::kForRead);
        return dictionary.status() == Tarn::eOk ? database->layerTableId() : imp().namedObjectsDictionaryId();
    }

    // Made by its initializer, which runs before the constructor body that fills the database.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
    KoDbObjectId door;
    KoDbObjectId walls;
    KoDbObjectId modelSpace;
    KoDbObjectId line;
    // From here on the ids are set only by addAnnotation; in a plain drawing they keep their
    // default value and kinds stays empty.
    KoDbObjectId notes;
    KoDbObjectId plan;
    KoDbObjectId dimension;
    KoDbObjectId association;
    KoDbObjectId breakData;
    std::vector<KoDbObjectId> kinds;
    KoDbObjectId annotative;
    KoDbObjectId text;
    KoDbObjectId mtext;
    KoDbObjectId mtextField;
    KoDbObjectId scaledText;
    KoDbObjectId tag;
    KoDbObjectId attributeDefinition;
    KoDbObjectId insert;
    KoDbObjectId attribute;
    KoDbObjectId schedule;
};

struct Damage
{
    std::string name;
    // Changes the drawing in place and answers nothing, so a damage that cannot be done has to be
    // reported through a gtest assertion inside the function.
    std::function<void(Drawing&)> apply;
};

// gtest finds this function through the namespace of Damage, so both must stay in the same one.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

// The work that a damaged drawing goes through, each on a drawing of its own. Each answers the status of its first
// step, which a sound drawing passes.
struct Work
{
    // Only a pointer is kept, so the text must outlive the entry; string literals do.
    const char* name;
    std::function<Tarn::ErrorStatus(Drawing&, const kodb::test::TempFolder&)> run;
};

/// Save and read back in every version of both formats (with recovery of each drawing file), audit, and audit
/// fixing twice.
inline std::vector<Work> readSaveAndAudit()
{
    return {
        {"save and read back in every version",
         [](Drawing& drawing, const kodb::test::TempFolder& folder) {
             // Keeps the status of the save in the current version, the only one that is answered.
             // A save in an older version may be refused without changing the result.
             Tarn::ErrorStatus first = Tarn::eOk;
             for (const KoDb::KoDbZsfVersion version :
                  {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsf2000, KoDb::kZsfR14, KoDb::kZsfR12}) {
                 // The number of the version is part of the name, so no save overwrites the file
                 // of another.
                 const std::u16string name = folder.file("saved" + std::to_string(version) + ".zsf");
                 const Tarn::ErrorStatus saved = drawing.database->saveAs(name.c_str(), false, version);
                 if (version == KoDb::kZsfCurrent)
                     first = saved;
                 if (saved != Tarn::eOk)
                     continue;
                 // A new database for each file, so nothing read from one version is left when the
                 // next is read. The status is dropped, since refusing a damaged file is an
                 // acceptable outcome.
                 KoDbDatabase read(false, true);
                 (void)read.readZsfFile(name.c_str());
                 // The damaged file through recovery too.
                 Tarn::ErrorStatus status = Tarn::eOk;
                 // Whether to go on is decided by the handle alone; the status is passed in but
                 // not looked at.
                 KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
                 if (!file)
                     continue;
                 KoDbDatabase* recovered = nullptr;
                 KoDbAuditInfo info;
                 // A result of 0 means success: the recovered database is then deleted here and
                 // the handle is left alone. On another result the handle still belongs to this
                 // code and is deleted instead.
                 if (kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) == 0)
                     delete recovered;
                 else
                     delete file;
             }
             const std::u16string text = folder.file("saved.ztx");
             // The text format has no version loop: it is written once and read back only if the
             // writing succeeded.
             if (drawing.database->ztxOut(text.c_str()) == Tarn::eOk) {
                 KoDbDatabase read(false, true);
                 (void)read.ztxIn(text.c_str());
             }
             return first;
         }},
        {"audit",
         [](Drawing& drawing, const kodb::test::TempFolder&) {
             KoDbAuditInfo info;
             // The last argument asks for no repair, so this pass only examines the drawing.
             return kodbAuditDatabase(drawing.database.get(), &info, false);
         }},
        {"audit fixing",
         [](Drawing& drawing, const kodb::test::TempFolder&) {
             KoDbAuditInfo info;
             const Tarn::ErrorStatus status = kodbAuditDatabase(drawing.database.get(), &info, true);
             // The second pass runs on what the first repair left, with a record of its own, and
             // so covers a drawing that has already been fixed. Its status does not count.
             KoDbAuditInfo again;
             (void)kodbAuditDatabase(drawing.database.get(), &again, true);
             return status;
         }},
    };
}

} // namespace kodb::test::damaged
