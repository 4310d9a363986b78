/*
 * Builds a table of named damages, each a function that writes wrong ids into a drawing, and runs
 * them against a list of works. damages() makes the rows of one family, taking replacement ids
 * from pick(); runEveryWork() takes one row and, for each entry of works(), builds a new drawing,
 * applies the damage and runs the work. Many damages write straight into implementation objects or
 * dictionary entries. An ASSERT inside a damage returns from that function alone, so the work
 * still runs afterwards on the drawing as it then stands, with the test already marked as failed.
 */
#pragma once

// The damages of the ids that texts, attributes, fields, table styles and dimensions hold, and the work that a drawing
// damaged so goes through: saving, reading back, recovery and audit, and the work of those objects themselves
// (drawing, layout, explode, measuring, field evaluation, attributes, associativity, copying and editing).

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/references/block_reference_imp.h"
#include "formats/damaged_ids/damaged_drawing.h"
#include "support/recording_draw.h"
#include "support/report_host.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "tables/styles/table_style_imp.h"

#include <gtest/gtest.h>

namespace kodb::test::damaged {

/// Which of the two tables a damage belongs to: the dimensions' ids, or those of texts, attributes, fields and
/// table styles.
enum class Family {
    // Takes the branch of damages() that returns early, so this table shares only the undamaged
    // row with the other one.
    kDimensions,
    // Holds the rows for header variables and for fields too, including the field that hangs on
    // drawing.dimension.
    kTexts,
};

// Points a dictionary's entry at another object, as a damaged file can.
inline void setEntry(KoDbObjectId dictionaryId, const char16_t* key, KoDbObjectId wrong)
{
    // A failed ASSERT leaves this helper only; the damage that called it goes on with its next
    // statement.
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    ASSERT_EQ(dictionary.status(), Tarn::eOk);
    auto* imp = static_cast<KoDbImpDictionary*>(dictionary->imp());
    // Any other answer fails the test, so a damage that did not take is not mistaken for one that
    // the drawing survived.
    ASSERT_EQ(imp->setEntryId(key, wrong), Tarn::eOk);
}

// The id of an entry of a dictionary; the null id without one.
inline KoDbObjectId entryOf(KoDbObjectId dictionaryId, const char16_t* key)
{
    // Calls can be chained from dictionary to dictionary: one that does not open gives the null
    // id, and the failure shows at the next open that is checked.
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    KoDbObjectId id;
    if (dictionary.status() == Tarn::eOk)
        (void)dictionary->getAt(key, id);
    return id;
}

// Gives the null id when the object does not open. The object is held only for the length of the
// call, so a caller may open it again for write.
inline KoDbObjectId extensionDictionaryOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    return object.status() == Tarn::eOk ? object->extensionDictionary() : KoDbObjectId();
}

// Spells an id's value the way field code holds it after "_FldId " and "_ObjId ".
inline std::u16string decimal(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    // The digits are plain ASCII, so widening them one by one is exact: 1234 becomes the four
    // characters u"1234".
    return {digits.begin(), digits.end()};
}

// Gives the text that group 1005 of the override data carries: a handle, not the id's value that
// decimal() would write.
inline std::u16string handleText(KoDbObjectId id)
{
    // Starts out all zero, so the string built on return ends at the first character that was not
    // written.
    char16_t buffer[20] = {};
    id.handle().getIntoAsciiBuffer(buffer);
    return buffer;
}

// The groups of a dimension variable that hold ids, with the names of their setters.
struct IdVariable
{
    // The key under which the dimension style's data and the header store the value.
    kodb::HeaderKey key;
    // The group code that identifies the variable inside a dimension's override data.
    std::int16_t code;
    // The spelling of the getter in the include list, which becomes part of the row's name. It is
    // a string literal, so the pointer stays valid however often the struct is copied.
    const char* name;
};

// Expands the include list once, with a macro that keeps only the variables whose type is spelled
// Id. A new variable of that type in the list gets its rows in damages() without a change here.
inline std::vector<IdVariable> dimensionIdVariables()
{
    std::vector<IdVariable> list;
// The comparison runs at run time, but the push_back is compiled for every variable of the list,
// so even those that are skipped need a member in HeaderKey and a code that fits std::int16_t.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, code, ...) \
    if (std::string_view(#type) == "Id")                                 \
        list.push_back({kodb::HeaderKey::key, code, #getter});
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
    return list;
}

// The dimensions of the drawing, of every kind, annotative and not.
inline std::vector<KoDbObjectId> dimensions(const Drawing& drawing)
{
    // drawing.dimension comes first, so in works that keep the first bad status its failure is the
    // one reported.
    std::vector<KoDbObjectId> all{drawing.dimension, drawing.annotative};
    all.insert(all.end(), drawing.kinds.begin(), drawing.kinds.end());
    return all;
}

// The entities that the damages reach.
inline std::vector<KoDbObjectId> annotated(const Drawing& drawing)
{
    std::vector<KoDbObjectId> all = dimensions(drawing);
    all.insert(all.end(), {drawing.text, drawing.scaledText, drawing.mtext, drawing.insert, drawing.attribute,
                           drawing.attributeDefinition});
    return all;
}

// Says in what way the replacement is wrong. both() makes rows for the first two values and
// withRecord() for all three, so "DimensionStyle" gives DimensionStyle, DimensionStyleAsLine and
// DimensionStyleAsRecord.
enum class Wrong {
    kFamily, ///< an object of another family: a table for a dictionary, a dictionary for the rest
    kEntity, ///< the line, or the text for the line
    kRecord, ///< a record of another symbol table: the layer, or the text style for a layer
};

// Chooses the wrong object that replaces id. The id passed is the right one, or null where the
// damage does not look at what was held; it serves only to choose something that differs from it.
inline KoDbObjectId pick(const Drawing& drawing, KoDbObjectId id, Wrong wrong)
{
    if (wrong != Wrong::kRecord)
        return drawing.wrongFor(id, wrong == Wrong::kEntity);
    // Opening the id as a layer is the test of its class. For drawing.notes, a text style, the
    // open fails and the answer is drawing.walls; for drawing.walls it succeeds and the answer is
    // drawing.notes. A null id also leads to drawing.walls.
    KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
    return layer.status() == Tarn::eOk ? drawing.notes : drawing.walls;
}

// The rows run long after this function has returned, so what they need is captured by value; only
// the two helpers below, which are used within the function, hold references. Names become parts
// of test names, so they must be unique within a table and made of letters, digits and
// underscores.
inline std::vector<Damage> damages(Family family)
{
    // The control row: it changes nothing, and runEveryWork() recognises it by this exact name to
    // demand eOk. Renaming it here alone would drop that check without a failure.
    std::vector<Damage> rows{{"Nothing", [](Drawing&) {}}};
    // Each damage twice: with an object of another family, and with an entity; an id that names a symbol record
    // also with a record of another table.
    const auto both = [&rows](const std::string& name, std::function<void(Drawing&, Wrong)> apply) {
        // The closure keeps its own copy of apply, since the parameter is gone once the helper
        // returns.
        rows.push_back({name, [apply](Drawing& drawing) { apply(drawing, Wrong::kFamily); }});
        rows.push_back({name + "AsLine", [apply](Drawing& drawing) { apply(drawing, Wrong::kEntity); }});
    };
    const auto withRecord = [&rows, &both](const std::string& name, std::function<void(Drawing&, Wrong)> apply) {
        both(name, apply);
        // Only for ids that should name a record of a symbol table; for others, such as a scale or
        // a field, a record is already no more than another foreign object.
        rows.push_back({name + "AsRecord", [apply](Drawing& drawing) { apply(drawing, Wrong::kRecord); }});
    };

    if (family == Family::kDimensions) {
        // Each variable gives six rows: three that damage it in the dimension style and three that
        // damage it in the dimensions' overrides.
        for (const IdVariable& variable : dimensionIdVariables()) {
            // Copied for the closure, because the variable belongs to a temporary list that ends
            // with the loop.
            const kodb::HeaderKey key = variable.key;
            withRecord(std::string("DimStyle_") + variable.name, [key](Drawing& drawing, Wrong wrong) {
                KoDbObjectPointer<KoDbDimStyleTableRecord> record(drawing.plan, KoDb::kForWrite);
                ASSERT_EQ(record.status(), Tarn::eOk);
                // Stores the id into the record's data without passing through the setter of the
                // variable. The null id given to pick() makes the choice the same for every
                // variable, so each AsRecord row stores the layer drawing.walls.
                static_cast<KoDbImpDimStyleTableRecord*>(record->imp())
                    ->data.storeValue(key, kodb::HeaderValue::ofId(pick(drawing, KoDbObjectId(), wrong)));
            });
            const std::int16_t code = variable.code;
            withRecord(std::string("DimensionOverride_") + variable.name, [code](Drawing& drawing, Wrong wrong) {
                // Kept in a variable of its own because the list below is built from a pointer to
                // its characters.
                const std::u16string handle = handleText(pick(drawing, KoDbObjectId(), wrong));
                // Override data are pairs between braces, after the application name and the
                // DSTYLE mark: group 1070 holds the variable's code and the next group its value.
                // For a code of 340 the pair is 1070 with 340, then 1005 with the handle. RTNONE
                // ends the arguments and must stay last.
                resbuf* chain = koutBuildList(1001, u"TARN", 1000, u"DSTYLE", 1002, u"{", 1070, static_cast<int>(code),
                                              1005, handle.c_str(), 1002, u"}", RTNONE);
                for (const KoDbObjectId id : dimensions(drawing)) {
                    KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
                    ASSERT_EQ(dimension.status(), Tarn::eOk);
                    EXPECT_EQ(dimension->setXData(chain), Tarn::eOk);
                }
                // One chain is set on all the dimensions, so it is released only after the loop.
                koutRelRb(chain);
            });
        }
        // The dimension: its style, the block of its scale, the scale of an annotative one's data and those data.
        withRecord("DimensionStyle", [](Drawing& drawing, Wrong wrong) {
            for (const KoDbObjectId id : dimensions(drawing)) {
                KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
                ASSERT_EQ(dimension.status(), Tarn::eOk);
                // The field is written directly, so no status comes back. drawing.plan stands for
                // the right style of all the dimensions, whichever style each one really has.
                static_cast<KoDbImpDimension*>(dimension->imp())->dimensionStyle = pick(drawing, drawing.plan, wrong);
            }
        });
        withRecord("DimensionBlock", [](Drawing& drawing, Wrong wrong) {
            for (const KoDbObjectId id : dimensions(drawing)) {
                KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
                ASSERT_EQ(dimension.status(), Tarn::eOk);
                // The block is held in the data of each scale, not once for the dimension, so each
                // of these data is damaged, with a replacement chosen for its own block.
                for (KoDbDimensionObjectContextData* data :
                     static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
                    ASSERT_EQ(data->setBlockIndex(pick(drawing, data->blockIndex(), wrong)), Tarn::eOk);
            }
        });
        both("ScaleOfDimensionData", [](Drawing& drawing, Wrong wrong) {
            KoDbObjectPointer<KoDbDimension> dimension(drawing.annotative, KoDb::kForWrite);
            ASSERT_EQ(dimension.status(), Tarn::eOk);
            for (KoDbDimensionObjectContextData* data :
                 static_cast<KoDbImpDimension*>(dimension->imp())->everyScale()) {
                // The cast is unchecked, so it relies on every data of an annotative dimension
                // being data of an annotation scale.
                auto* imp = static_cast<KoDbImpAnnotScaleObjectContextData*>(data->imp());
                imp->scaleId = pick(drawing, imp->scaleId, wrong);
            }
        });
        // Damages the link to the data and leaves the data themselves intact. The way there runs
        // from the extension dictionary through the manager and the scales dictionary to the first
        // entry.
        both("DimensionDataEntry", [](Drawing& drawing, Wrong wrong) {
            const KoDbObjectId manager = entryOf(extensionDictionaryOf(drawing.annotative), u"KoDbContextDataManager");
            const KoDbObjectId scales = entryOf(manager, u"KODB_ANNOTATIONSCALES");
            KoDbObjectPointer<KoDbDictionary> dictionary(scales, KoDb::kForRead);
            // Also catches a missing step on the way: either lookup then gives the null id, which
            // does not open here.
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            std::unique_ptr<KoDbDictionaryIterator> first(dictionary->newIterator());
            ASSERT_TRUE(first && !first->done());
            // Copied, since the iterator that supplies the name is gone by the time the key is
            // used.
            const std::u16string key = first->name();
            const KoDbObjectId held = first->objectId();
            // The iterator walks the open dictionary, so it goes before the dictionary is closed.
            first.reset();
            // setEntry() opens the same dictionary for write, so the read must end first.
            ASSERT_EQ(dictionary.close(), Tarn::eOk);
            setEntry(scales, key.c_str(), pick(drawing, held, wrong));
        });

        // The association of the dimension: its dimension, its entry and the geometry of its references.
        both("AssociationDimension", [](Drawing& drawing, Wrong wrong) {
            KoDbObjectPointer<KoDbDimAssoc> assoc(drawing.association, KoDb::kForWrite);
            ASSERT_EQ(assoc.status(), Tarn::eOk);
            // The setter is expected to accept an object of any class: a refusal would fail the
            // row, as the damage would not be in the drawing.
            ASSERT_EQ(assoc->setDimObjId(pick(drawing, drawing.dimension, wrong)), Tarn::eOk);
        });
        // The opposite direction to the row before: there the association names the wrong
        // dimension, here the dimension's extension dictionary leads to something that is no
        // association.
        both("AssociationEntry", [](Drawing& drawing, Wrong wrong) {
            setEntry(extensionDictionaryOf(drawing.dimension), u"TARN_DIMASSOC",
                     pick(drawing, drawing.association, wrong));
        });
        both("AssociationGeometry", [](Drawing& drawing, Wrong wrong) {
            KoDbObjectPointer<KoDbDimAssoc> assoc(drawing.association, KoDb::kForWrite);
            ASSERT_EQ(assoc.status(), Tarn::eOk);
            // The drawing must give its association a point reference at index 1 that is an osnap
            // reference. The check below catches a null one, but not one of another class.
            auto* ref = static_cast<KoDbOsnapPointRef*>(assoc->pointRef(1));
            ASSERT_NE(ref, nullptr);
            // kSubentNone with index 0 names the whole entity and no edge or vertex of it, so the
            // entity's id is all that is wrong in the path.
            ASSERT_EQ(ref->setIdPath(KoDbFullSubentPath(pick(drawing, drawing.line, wrong), KoDb::kSubentNone, 0)),
                      Tarn::eOk);
        });

        // The breaks of the dimension: the break data's dimension, its entry and the geometry of its break.
        both("BreakDataDimension", [](Drawing& drawing, Wrong wrong) {
            KoDbObjectPointer<KoDbBreakData> breaks(drawing.breakData, KoDb::kForWrite);
            ASSERT_EQ(breaks.status(), Tarn::eOk);
            ASSERT_EQ(breaks->setDimObjId(pick(drawing, drawing.dimension, wrong)), Tarn::eOk);
        });
        both("BreakDataEntry", [](Drawing& drawing, Wrong wrong) {
            setEntry(extensionDictionaryOf(drawing.dimension), u"TARN_BREAKDATA",
                     pick(drawing, drawing.breakData, wrong));
        });
        both("BreakGeometry", [](Drawing& drawing, Wrong wrong) {
            KoDbObjectPointer<KoDbBreakData> breaks(drawing.breakData, KoDb::kForWrite);
            ASSERT_EQ(breaks.status(), Tarn::eOk);
            KoArray<KoDbBreakPointRef*> refs;
            ASSERT_EQ(breaks->getBreakPointRef(refs), Tarn::eOk);
            // Must hold before refs[0] is read. Only the first point of the break is damaged; any
            // others keep the right geometry.
            ASSERT_FALSE(refs.isEmpty());
            ASSERT_EQ(
                refs[0]->setBreakPointId(KoDbFullSubentPath(pick(drawing, drawing.line, wrong), KoDb::kSubentNone, 0)),
                Tarn::eOk);
        });

        // Ids of the right class that close a loop or name what the dimension must not own: a block that is the
        // space the dimension lies in or a block of the user's, an association that follows its own dimension.
        for (const auto& [name, block] : std::initializer_list<std::pair<const char*, KoDbObjectId Drawing::*>>{
                 {"DimensionBlockIsItsSpace", &Drawing::modelSpace}, {"DimensionBlockIsAUserBlock", &Drawing::door}}) {
            // block is a pointer to a member of Drawing, so the row can be made before any drawing
            // exists; drawing.*block reads the id when the damage is applied.
            rows.push_back({name, [block](Drawing& drawing) {
                                KoDbObjectPointer<KoDbDimension> dimension(drawing.dimension, KoDb::kForWrite);
                                ASSERT_EQ(dimension.status(), Tarn::eOk);
                                // With the model space as its block, the dimension would draw the
                                // space that holds it, which draws the dimension again.
                                ASSERT_EQ(dimension->setDimBlockId(drawing.*block), Tarn::eOk);
                            }});
        }
        rows.push_back({"AssociationFollowsItsDimension", [](Drawing& drawing) {
                            KoDbObjectPointer<KoDbDimAssoc> assoc(drawing.association, KoDb::kForWrite);
                            ASSERT_EQ(assoc.status(), Tarn::eOk);
                            auto* ref = static_cast<KoDbOsnapPointRef*>(assoc->pointRef(1));
                            ASSERT_NE(ref, nullptr);
                            // The association still belongs to drawing.dimension, so the dimension
                            // now depends on a point of itself: following the reference from the
                            // dimension through its association leads back to the start.
                            ASSERT_EQ(ref->setIdPath(KoDbFullSubentPath(drawing.dimension, KoDb::kSubentNone, 0)),
                                      Tarn::eOk);
                        }});
        // The dimension table ends here. A row that both families need has to be added above the
        // branch.
        return rows;
    }
    // The header's current styles and scale, now that texts and dimensions use them. Its dimension variables are
    // the other table's; here they are damaged in the dimension style and in the dimension's overrides.
    for (const auto& [key, name] : std::initializer_list<std::pair<kodb::HeaderKey, const char*>>{
             {kodb::HeaderKey::kDimstyle, "dimstyle"},
             {kodb::HeaderKey::kTextstyle, "textstyle"},
             {kodb::HeaderKey::kCtablestyle, "tablestyle"},
             {kodb::HeaderKey::kCmleaderstyle, "mleaderstyle"},
             {kodb::HeaderKey::kCannoscale, "cannoscale"}}) {
        // A plain copy for the closure, as key is bound to an element of the loop's temporary
        // list.
        const kodb::HeaderKey which = key;
        both(std::string("Variable_") + name, [which](Drawing& drawing, Wrong wrong) {
            KoDbHeader& header = drawing.imp().header();
            // The current value is read first, so that the replacement is chosen against what the
            // header holds at that moment, and then stored over it.
            header.storeValue(which, kodb::HeaderValue::ofId(pick(drawing, header.value(which).id, wrong)));
        });
    }
    both("Named_TARN_FIELDLIST", [](Drawing& drawing, Wrong wrong) {
        const KoDbObjectId named = drawing.imp().namedObjectsDictionaryId();
        // Replaces the entry as a whole, so the name no longer leads to a field list; the next
        // damage keeps the list and puts a wrong member into it.
        setEntry(named, u"TARN_FIELDLIST", pick(drawing, entryOf(named, u"TARN_FIELDLIST"), wrong));
    });
    both("FieldListMember", [](Drawing& drawing, Wrong wrong) {
        KoDbFieldList* list = nullptr;
        ASSERT_EQ(kodbGetFieldList(drawing.database.get(), list, KoDb::kForWrite, true), Tarn::eOk);
        // The wrong id is added beside the members already there. EXPECT is used because the list
        // is held by a raw pointer: an early return would leave it open for write.
        EXPECT_TRUE(list->add(pick(drawing, drawing.mtextField, wrong)));
        EXPECT_EQ(list->close(), Tarn::eOk);
    });

    both("ScaleOfTextData", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbText> text(drawing.scaledText, KoDb::kForWrite);
        ASSERT_EQ(text.status(), Tarn::eOk);
        const auto& imp = *static_cast<KoDbImpText*>(text->imp());
        for (KoDbObjectContextData* data :
             std::initializer_list<KoDbObjectContextData*>{imp.currentData(), imp.defaultData()}) {
            // The text must be annotative with both its current and its default data present;
            // without one of them the damage stops here.
            ASSERT_NE(data, nullptr);
            auto* scaleData = static_cast<KoDbImpAnnotScaleObjectContextData*>(data->imp());
            scaleData->scaleId = pick(drawing, scaleData->scaleId, wrong);
        }
    });
    // The styles of texts and attributes.
    withRecord("TextStyle", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbText> text(drawing.text, KoDb::kForWrite);
        ASSERT_EQ(text.status(), Tarn::eOk);
        // Written into the implementation's field, so the entity's own setter has no chance to
        // refuse the id.
        static_cast<KoDbImpText*>(text->imp())->textStyle = pick(drawing, drawing.notes, wrong);
    });
    withRecord("MTextStyle", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbMText> mtext(drawing.mtext, KoDb::kForWrite);
        ASSERT_EQ(mtext.status(), Tarn::eOk);
        static_cast<KoDbImpMText*>(mtext->imp())->textStyle = pick(drawing, drawing.notes, wrong);
    });
    // Attributes and their definitions both open as KoDbText, so one function serves the two and
    // the flag selects only the entity and the name.
    for (const bool definition : {true, false}) {
        withRecord(definition ? "AttributeDefinitionStyle" : "AttributeStyle",
                   [definition](Drawing& drawing, Wrong wrong) {
                       KoDbObjectPointer<KoDbText> text(definition ? drawing.attributeDefinition : drawing.attribute,
                                                        KoDb::kForWrite);
                       ASSERT_EQ(text.status(), Tarn::eOk);
                       static_cast<KoDbImpText*>(text->imp())->textStyle = pick(drawing, drawing.notes, wrong);
                   });
    }
    // An attribute of the reference that is no attribute.
    both("InsertAttribute", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbBlockReference> reference(drawing.insert, KoDb::kForWrite);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        // The right attribute is passed only to choose something unlike it. The wrong one is
        // appended, so the reference keeps its real attributes and a walk over them meets the
        // foreign object last.
        KoDbStub* stub = pick(drawing, drawing.attribute, wrong).stub();
        ASSERT_EQ(static_cast<KoDbImpBlockReference*>(reference->imp())->subEntities().appendStubs(&stub, 1),
                  Tarn::eOk);
    });
    // The block whose attribute definitions the attributes follow.
    withRecord("InsertBlock", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbBlockReference> reference(drawing.insert, KoDb::kForWrite);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        // The attributes of the reference stay as they were; what changes is the block in which
        // their definitions would be looked up.
        static_cast<KoDbImpBlockReference*>(reference->imp())->storeBlock(pick(drawing, drawing.tag, wrong));
    });
    both("InsertSequenceEnd", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbBlockReference> reference(drawing.insert, KoDb::kForWrite);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        auto* imp = static_cast<KoDbImpBlockReference*>(reference->imp());
        // The sequence end is read from the reference itself, since the drawing keeps no id for
        // it.
        imp->setSequenceEndId(pick(drawing, imp->sequenceEndId(), wrong));
    });

    // The field of the MText: its child and the object the child names.
    // The fields of the texts, the attribute and the dimension: the entry of the field dictionary and the field
    // that stands in it.
    for (const auto& [name, holder] :
         std::initializer_list<std::pair<const char*, KoDbObjectId Drawing::*>>{{"MText", &Drawing::mtext},
                                                                                {"Text", &Drawing::text},
                                                                                {"Attribute", &Drawing::attribute},
                                                                                {"Dimension", &Drawing::dimension}}) {
        // Four rows for each holder: two where the extension dictionary's TARN_FIELD entry is
        // wrong, and two where that dictionary is right but its TEXT entry does not lead to a
        // field.
        both(std::string("FieldDictionaryOf") + name, [holder](Drawing& drawing, Wrong wrong) {
            const KoDbObjectId extension = extensionDictionaryOf(drawing.*holder);
            setEntry(extension, u"TARN_FIELD", pick(drawing, entryOf(extension, u"TARN_FIELD"), wrong));
        });
        both(std::string("FieldOf") + name, [holder](Drawing& drawing, Wrong wrong) {
            const KoDbObjectId fields = entryOf(extensionDictionaryOf(drawing.*holder), u"TARN_FIELD");
            setEntry(fields, u"TEXT", pick(drawing, entryOf(fields, u"TEXT"), wrong));
        });
    }
    // A field names its child twice, by id in its list of children and by number in the text of
    // its code. Both are changed to the same wrong object, so the damage is consistent and is not
    // just a mismatch between the two.
    both("FieldChild", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbField> field(drawing.mtextField, KoDb::kForWrite);
        ASSERT_EQ(field.status(), Tarn::eOk);
        KoDbImpField& imp = *impOf(field.object());
        ASSERT_FALSE(imp.children.empty());
        const KoDbObjectId replacement = pick(drawing, imp.children[0].id, wrong);
        // Taken before the id is overwritten. With a child of value 4096 and a replacement of
        // value 512, "_FldId 4096" in the code becomes "_FldId 512".
        const std::u16string was = u"_FldId " + decimal(imp.children[0].id.asValue());
        const std::size_t at = imp.code.find(was);
        // A position of npos would make replace() throw, and would mean that the code does not
        // name the child in this form.
        ASSERT_NE(at, std::u16string::npos);
        imp.code.replace(at, was.size(), u"_FldId " + decimal(replacement.asValue()));
        imp.children[0].id = replacement;
    });
    both("FieldObject", [](Drawing& drawing, Wrong wrong) {
        // The parent is opened only to learn the child's id, and is closed before the child is
        // opened for write.
        KoDbObjectPointer<KoDbField> field(drawing.mtextField, KoDb::kForRead);
        ASSERT_EQ(field.status(), Tarn::eOk);
        const KoDbObjectId childId = impOf(field.object())->children.at(0).id;
        ASSERT_EQ(field.close(), Tarn::eOk);
        KoDbObjectPointer<KoDbField> child(childId, KoDb::kForWrite);
        ASSERT_EQ(child.status(), Tarn::eOk);
        KoDbImpField& imp = *impOf(child.object());
        // The child's code is expected to name drawing.line. Only this number in the text is
        // changed; the child's other data stay as they are.
        const std::u16string was = u"_ObjId " + decimal(drawing.line.asValue());
        const std::size_t at = imp.code.find(was);
        ASSERT_NE(at, std::u16string::npos);
        imp.code.replace(at, was.size(), u"_ObjId " + decimal(pick(drawing, drawing.line, wrong).asValue()));
    });

    both("TableStyleTemplate", [](Drawing& drawing, Wrong wrong) {
        KoDbObjectPointer<KoDbTableStyle> style(drawing.schedule, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        // The null id is passed because what the template held does not matter for the choice.
        static_cast<KoDbImpTableStyle*>(style->imp())->templateId = pick(drawing, KoDbObjectId(), wrong);
    });
    // The text style of the table style's cells.
    withRecord("TableStyleTextStyle", [](Drawing& drawing, Wrong wrong) {
        // The statuses of the two setters below are dropped, so a refusal does not fail the row.
        // In the AsRecord row both ids become drawing.walls, as neither the text style nor the
        // linetype is a layer.
        KoDbObjectPointer<KoDbTableStyle> style(drawing.schedule, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        (void)style->setTextStyle(pick(drawing, drawing.notes, wrong), u"_DATA");
        (void)style->setGridLinetype(pick(drawing, drawing.database->continuousLinetype(), wrong), 1, u"_DATA");
    });

    // Loops that a damaged drawing can close among texts and fields: a reference whose attribute is the reference
    // itself, a dictionary of fields that holds itself or is its holder, a field that is its own child.
    rows.push_back({"InsertAttributeIsTheInsert", [](Drawing& drawing) {
                        KoDbObjectPointer<KoDbBlockReference> reference(drawing.insert, KoDb::kForWrite);
                        ASSERT_EQ(reference.status(), Tarn::eOk);
                        // The reference's own stub joins its list of attributes, so a walk that
                        // goes down into each attribute comes back to the reference.
                        KoDbStub* stub = drawing.insert.stub();
                        ASSERT_EQ(
                            static_cast<KoDbImpBlockReference*>(reference->imp())->subEntities().appendStubs(&stub, 1),
                            Tarn::eOk);
                    }});
    rows.push_back({"FieldDictionaryHoldsItself", [](Drawing& drawing) {
                        const KoDbObjectId fields = entryOf(extensionDictionaryOf(drawing.mtext), u"TARN_FIELD");
                        // The TEXT entry is left alone, so the field can still be found; the loop
                        // is met by whatever walks all the entries.
                        setEntry(fields, u"Loop", fields);
                    }});
    rows.push_back({"FieldDictionaryIsItsHolder", [](Drawing& drawing) {
                        const KoDbObjectId extension = extensionDictionaryOf(drawing.mtext);
                        // The lookup of the field dictionary now ends at the dictionary it started
                        // from, and the search for TEXT goes on there.
                        setEntry(extension, u"TARN_FIELD", extension);
                    }});
    rows.push_back({"FieldIsItsOwnChild", [](Drawing& drawing) {
                        KoDbObjectPointer<KoDbField> field(drawing.mtextField, KoDb::kForWrite);
                        ASSERT_EQ(field.status(), Tarn::eOk);
                        KoDbImpField& imp = *impOf(field.object());
                        ASSERT_FALSE(imp.children.empty());
                        const std::u16string was = u"_FldId " + decimal(imp.children[0].id.asValue());
                        const std::size_t at = imp.code.find(was);
                        ASSERT_NE(at, std::u16string::npos);
                        // As with FieldChild, the code and the list of children must agree; here
                        // both name the field itself, so evaluating the child first never reaches
                        // a field without children.
                        imp.code.replace(at, was.size(), u"_FldId " + decimal(drawing.mtextField.asValue()));
                        imp.children[0].id = drawing.mtextField;
                    }});
    return rows;
}

// The list is built on the first call and shared by all the tests after it, so a work must keep
// nothing between runs. The status a work returns is compared only for the undamaged drawing;
// calls cast to void just have to come back.
inline const std::vector<Work>& works()
{
    static const std::vector<Work> all = [] {
        // The general works of saving, reading back, recovery and audit come first; those of the
        // annotation objects are appended to them.
        std::vector<Work> list = readSaveAndAudit();
        list.insert(
            list.end(),
            {
                {"draw",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     // Keeps the first bad status while the loop goes on, so one entity that fails
                     // does not spare the others from the work.
                     Tarn::ErrorStatus first = Tarn::eOk;
                     for (const KoDbObjectId id : annotated(drawing)) {
                         KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
                         if (first == Tarn::eOk)
                             first = entity.status();
                         if (entity.status() != Tarn::eOk)
                             continue;
                         // A new recorder for each entity, so no drawing state passes from one to
                         // the next.
                         kodb::test::RecordingDraw draw;
                         (void)entity->worldDraw(&draw);
                         KoDbExtents extents;
                         (void)entity->getGeomExtents(extents);
                     }
                     return first;
                 }},
                {"lay out and measure",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     Tarn::ErrorStatus first = Tarn::eOk;
                     for (const KoDbObjectId id : dimensions(drawing)) {
                         // Opened for write because recomputing the block changes the dimension.
                         KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
                         if (first == Tarn::eOk)
                             first = dimension.status();
                         if (dimension.status() != Tarn::eOk)
                             continue;
                         // This status and that of the open decide the work's answer; the
                         // measuring and layout calls after it may answer anything.
                         const Tarn::ErrorStatus laidOut = dimension->recomputeDimBlock();
                         if (first == Tarn::eOk)
                             first = laidOut;
                         double value = 0.0;
                         (void)dimension->measurement(value);
                         std::u16string shown;
                         (void)dimension->formatMeasurement(shown, 12.5);
                         (void)dimension->generateLayout();
                         // A local record in no database, so filling it leaves the drawing's own
                         // dimension style as it is.
                         KoDbDimStyleTableRecord record;
                         KoDbDimStyleTableRecord* effective = &record;
                         (void)dimension->getDimstyleData(effective);
                     }
                     KoDbObjectPointer<KoDbMText> mtext(drawing.mtext, KoDb::kForRead);
                     if (mtext.status() == Tarn::eOk) {
                         (void)mtext->actualWidth();
                         (void)mtext->actualHeight();
                     }
                     return first;
                 }},
                {"explode",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     Tarn::ErrorStatus first = Tarn::eOk;
                     for (const KoDbObjectId id : annotated(drawing)) {
                         KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
                         if (entity.status() != Tarn::eOk)
                             continue;
                         KoArray<KoDbEntity*> pieces;
                         const Tarn::ErrorStatus exploded = entity->explode(pieces);
                         // Only drawing.dimension has to explode. The other entities are tried as
                         // well, but their status does not count, even for the undamaged drawing.
                         if (id == drawing.dimension)
                             first = exploded;
                         // The pieces belong to the caller and are not added to any database, so
                         // they are deleted here.
                         for (KoDbEntity* piece : pieces)
                             delete piece;
                     }
                     return first;
                 }},
                {"fields",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     KoArray<KoDbObjectId> ids;
                     for (const KoDbObjectId id : annotated(drawing))
                         ids.append(id);
                     // This evaluation supplies the work's answer. No entity is open at this
                     // point, as the evaluation has to reach the same ones by their ids.
                     const Tarn::ErrorStatus status =
                         kodbEvaluateFields(ids, KoDbField::kDemand, nullptr, nullptr, drawing.database.get(), 0);
                     (void)kodbUpdateFieldList(drawing.database.get(), true);
                     // Closed again before the fields are turned into text below, which goes over
                     // the same ids. That conversion comes last, so the field is read while it
                     // still stands.
                     KoDbObjectPointer<KoDbMText> mtext(drawing.mtext, KoDb::kForWrite);
                     if (mtext.status() == Tarn::eOk) {
                         KoDbField* field = nullptr;
                         // The field comes back open through a raw pointer, so it has to be closed
                         // by hand.
                         if (mtext->getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk) {
                             (void)field->getFieldCode(KoDbField::kEvaluatedText);
                             (void)field->close();
                         }
                         (void)mtext.close();
                     }
                     (void)kodbConvertFieldsToText(ids, nullptr, 0);
                     return status;
                 }},
                {"copy",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     KoArray<KoDbObjectId> ids;
                     for (const KoDbObjectId id :
                          {drawing.dimension, drawing.annotative, drawing.text, drawing.mtext, drawing.insert})
                         ids.append(id);
                     KoDbIdMapping map;
                     // Copies within the same space of the same drawing; this is the copy whose
                     // status the work returns.
                     const Tarn::ErrorStatus status = drawing.database->deepCloneObjects(ids, drawing.modelSpace, map);
                     {
                         // The inner scope ends the second database before the drawing itself is
                         // copied below. The mapping is declared after the database, so it is
                         // destroyed first.
                         KoDbDatabase other(true, true);
                         KoDbIdMapping wblockMap;
                         (void)drawing.database->wblockCloneObjects(ids, KoDbImpDatabase::of(&other)->modelSpaceId(),
                                                                    wblockMap, KoDb::kDupReplace);
                     }
                     // The copies are gone: what the drawing keeps of them would be followed by the next copy.
                     for (int again = 0; again < 2; ++again) {
                         KoDbDatabase* output = nullptr;
                         // wblock may answer with the drawing's own database, which the drawing
                         // already owns; deleting that one would free it twice.
                         if (drawing.database->wblock(output) == Tarn::eOk && output != drawing.database.get())
                             delete output;
                     }
                     return status;
                 }},
                {"edit",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     // Moving and erasing what the damaged objects follow reaches them through their reactors.
                     Tarn::ErrorStatus first = Tarn::eOk;
                     std::vector<KoDbObjectId> moved = annotated(drawing);
                     // The line goes first, so the geometry that the association and the break
                     // follow moves before the dimensions do.
                     moved.insert(moved.begin(), drawing.line);
                     for (const KoDbObjectId id : moved) {
                         KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
                         if (entity.status() != Tarn::eOk)
                             continue;
                         const Tarn::ErrorStatus status =
                             entity->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0)));
                         // Only the line, which no damage writes to, decides the answer; a damaged
                         // entity may refuse to move.
                         if (first == Tarn::eOk && id == drawing.line)
                             first = status;
                     }
                     // These are the objects that others depend on: the measured line, the
                     // dimension style, the text style and the MText's field. The dimension is
                     // updated afterwards, when what it followed may be erased.
                     for (const KoDbObjectId id : {drawing.line, drawing.plan, drawing.notes, drawing.mtextField}) {
                         KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
                         if (object.status() == Tarn::eOk)
                             (void)object->erase();
                     }
                     (void)kodbUpdateDimension(drawing.dimension);
                     return first;
                 }},
                {"attributes and associativity",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     Tarn::ErrorStatus first = Tarn::eOk;
                     {
                         // The scope closes the reference before the next block opens one of its
                         // attributes for write.
                         KoDbObjectPointer<KoDbBlockReference> reference(drawing.insert, KoDb::kForRead);
                         if (reference.status() == Tarn::eOk) {
                             // The iterator may be null, which the loop's condition tests before
                             // each use.
                             std::unique_ptr<KoDbObjectIterator> each(reference->attributeIterator());
                             for (; each && !each->done(); each->step()) {
                                 KoDbAttribute* attribute = nullptr;
                                 // Rows such as InsertAttribute put objects into this list that
                                 // are no attributes, so a failed open is passed over and there is
                                 // then nothing to close.
                                 if (reference->openAttribute(attribute, each->objectId(), KoDb::kForRead) == Tarn::eOk)
                                     (void)attribute->close();
                             }
                         }
                     }
                     {
                         KoDbObjectPointer<KoDbAttributeDefinition> definition(drawing.attributeDefinition,
                                                                               KoDb::kForRead);
                         KoDbObjectPointer<KoDbAttribute> attribute(drawing.attribute, KoDb::kForWrite);
                         // Stands as the answer when the definition does not open; otherwise the
                         // status of setAttributeFromBlock replaces it.
                         first = attribute.status();
                         if (definition.status() == Tarn::eOk && attribute.status() == Tarn::eOk)
                             first = attribute->setAttributeFromBlock(definition.object(),
                                                                      KoGeMatrix3d::translation({8, 0, 0}));
                         // Made multi-line, the attribute keeps its MText in step with it.
                         if (attribute.status() == Tarn::eOk && attribute->convertIntoMTextAttribute() == Tarn::eOk)
                             (void)attribute->updateMTextAttribute();
                     }
                     (void)kodbUpdateAttributeDataAfterRead(drawing.database.get());
                     // Runs after the scope above has closed the attribute and its definition, and
                     // before the association is opened for write, so nothing here holds an object
                     // that the update may need.
                     const Tarn::ErrorStatus updated = kodbUpdateDimension(drawing.dimension);
                     if (first == Tarn::eOk)
                         first = updated;
                     KoDbObjectPointer<KoDbDimAssoc> assoc(drawing.association, KoDb::kForWrite);
                     if (assoc.status() == Tarn::eOk) {
                         KoArray<KoDbObjectId> geometry;
                         (void)assoc->getDimAssocGeomIds(geometry);
                         (void)assoc->isAllGeomErased();
                         (void)assoc->updateDimension(false);
                     }
                     return first;
                 }},
            });
        return list;
    }();
    return all;
}

/// Damages a drawing that holds all of them and runs every work on it, each on a drawing of its own: a status every
/// time, eOk for the undamaged drawing, never a fatal error.
inline void runEveryWork(const Damage& damage)
{
    for (const Work& work : works()) {
        SCOPED_TRACE(work.name);
        // Built anew for each work, because works such as "edit" erase objects and would leave the
        // next one a different drawing.
        Drawing drawing(true);
        damage.apply(drawing);
        kodb::test::TempFolder folder;
        // Only the work is guarded: a fatal error while the drawing is built or damaged is not
        // caught here. Other exceptions from a work also pass through and are left to the test
        // framework.
        try {
            const Tarn::ErrorStatus status = work.run(drawing, folder);
            // For a damaged drawing any status will do, since reaching this line already shows
            // that the work returned.
            if (damage.name == "Nothing") {
                EXPECT_EQ(status, Tarn::eOk);
            }
        } catch (const kodb::test::FatalError& fatal) {
            // Recorded as a failure without stopping, so the remaining works still run and one
            // damage can report several of them.
            ADD_FAILURE() << "fatal error: " << std::string(fatal.message().begin(), fatal.message().end());
        }
    }
}

} // namespace kodb::test::damaged
