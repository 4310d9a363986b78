/*
 * Builds a database from the draws of one engine and keeps the ids of what it put in, one list to
 * a kind. The constructor does the whole work, and its steps build on each other: symbol records
 * come first, entities then take layers, styles and blocks from the lists filled so far, and
 * groups and xrecords choose their targets from the entities. Objects are closed once they are set
 * up, and later steps reopen them by id. Every choice advances the same engine, so adding,
 * dropping or moving a draw changes what the later draws give for the same seed.
 */
#pragma once

// A drawing of a few dozen objects drawn by a seed: layers, linetypes, text styles and dimension styles whose names
// often meet those of another such drawing, blocks that nest and are referenced with attributes, dimensions, an
// MText whose field names an entity, groups, dictionaries of the named objects and extension dictionaries that hold
// xrecords with owning and pointing references of every kind to each other and to symbol records, and layouts with
// entities of their own.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "database/core/database_imp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kodb::test::clone_graphs {

/// The seeded choices of one run; every pick goes through it, so that a seed gives the same run each time.
class Dice
{
public:
    explicit Dice(std::uint32_t seed) : mEngine(seed) {}
    /// A number from 0 to count - 1.
    std::size_t below(std::size_t count)
    {
        // An empty range gives 0 without a draw, because count - 1 would wrap to the largest
        // size_t. The engine's sequence is fixed by the C++ standard but the distribution's
        // mapping is not, so a seed is sure to repeat a run only with the same standard library.
        return count ? std::uniform_int_distribution<std::size_t>(0, count - 1)(mEngine) : 0;
    }
    // The draw is 0 to 99, so 0 percent never holds, 100 always does, and 30 holds for the values
    // 0 to 29. One draw is used up whatever the outcome.
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        // The list must hold something: below(0) gives 0, and items[0] would then read past the
        // end. A caller has to make sure of that, as someLinetype does with empty(). The result
        // refers into the list and lives no longer than it.
        return items[below(items.size())];
    }
    /// Some of the items, each with that chance, in their order.
    template <class T>
    std::vector<T> some(const std::vector<T>& items, int percent)
    {
        // One draw goes to each item, taken or not, so the number of draws follows from the length
        // of the list and not from the outcome. The result holds copies, so a caller may loop over
        // it after a temporary list of items is gone.
        std::vector<T> chosen;
        for (const T& item : items)
            if (chance(percent))
                chosen.push_back(item);
        return chosen;
    }
    double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(mEngine); }

private:
    std::mt19937 mEngine;
};

/// The group codes of references in xrecord data, by kind.
constexpr std::int16_t kSoftPointerCode = 330;
constexpr std::int16_t kHardPointerCode = 340;
constexpr std::int16_t kSoftOwnerCode = 350;
constexpr std::int16_t kHardOwnerCode = 360;

/// What a random drawing holds, by kind.
struct RandomDrawing
{
    // With small set, the counts or chances for blocks, entities, layouts, groups and dictionaries
    // go down, while linetypes, layers, text styles and dimension styles keep theirs.
    RandomDrawing(Dice& dice, bool small = false) : dice(dice), small(small)
    {
        imp = KoDbImpDatabase::of(database.get());
        modelSpace = imp->modelSpaceId();
        {
            // The scope ends this read before addTextStyles opens the same table for writing.
            KoDbObjectPointer<KoDbTextStyleTable> styles(database->textStyleTableId(), KoDb::kForRead);
            EXPECT_EQ(styles->getAt(u"Standard", standardStyle), Tarn::eOk);
        }
        // The order matters: layers choose among the linetypes, attribute definitions among the
        // text styles, dimension styles among the text styles, blocks and linetypes, and xrecords
        // among all of these and the groups. A step moved ahead of its source would find an empty
        // list and fall back to the default or leave the reference out.
        addLinetypes();
        addLayers();
        addTextStyles();
        addBlocks();
        addDimStyles();
        addModelSpace();
        addLayouts();
        addGroups();
        addDictionaries();
        addExtensionDictionaries();
    }

    std::u16string name(const std::vector<const char16_t*>& pool) { return dice.pick(pool); }

    // Takes over the record in both outcomes: it is either deleted or added and closed, so the
    // caller must not use the pointer afterwards. A null id tells that nothing was added, and the
    // list then stays as it was.
    template <class Table, class Record>
    KoDbObjectId addRecord(KoDbObjectId tableId, Record* record, std::vector<KoDbObjectId>& into)
    {
        KoDbObjectPointer<Table> table(tableId, KoDb::kForWrite);
        EXPECT_EQ(table.status(), Tarn::eOk);
        const char16_t* recordName = nullptr;
        (void)record->getName(recordName);
        // A name the table has already is no failure of the test. The record is not yet in the
        // database here, so a plain delete is enough.
        if (table.status() != Tarn::eOk || table->has(recordName)) {
            delete record;
            return KoDbObjectId();
        }
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        into.push_back(id);
        return id;
    }

    void addLinetypes()
    {
        // Each name has its own 60 percent chance, so a drawing may get all three or none. The
        // code that uses the list has to cope with an empty one.
        for (const char16_t* each : dice.some<const char16_t*>({u"Dashed", u"Center", u"Phantom"}, 60)) {
            auto* record = new KoDbLinetypeTableRecord;
            EXPECT_EQ(record->setName(each), Tarn::eOk);
            EXPECT_EQ(record->setComments(u"- - -"), Tarn::eOk);
            (void)addRecord<KoDbLinetypeTable>(database->linetypeTableId(), record, linetypes);
        }
    }

    KoDbObjectId someLinetype()
    {
        // The test for empty comes first, which keeps pick from an empty list and also spends no
        // draw. With two linetypes in the list, the continuous one comes up in 30 percent of the
        // calls and each of the two in 35.
        return linetypes.empty() || dice.chance(30) ? database->continuousLinetype() : dice.pick(linetypes);
    }

    void addLayers()
    {
        // A prefixed name such as $0$Walls is a different string from Walls, so both can stand in
        // one table.
        for (const char16_t* each :
             dice.some<const char16_t*>({u"Walls", u"Doors", u"Grid", u"Hidden", u"$0$Walls", u"Notes"}, 50)) {
            auto* record = new KoDbLayerTableRecord;
            EXPECT_EQ(record->setName(each), Tarn::eOk);
            EXPECT_EQ(record->setLinetypeObjectId(someLinetype()), Tarn::eOk);
            KoCmColor color;
            // below(7) gives 0 to 6, so the color index lies between 1 and 7.
            EXPECT_EQ(color.setColorIndex(static_cast<std::uint16_t>(1 + dice.below(7))), Tarn::eOk);
            record->setColor(color);
            (void)addRecord<KoDbLayerTable>(database->layerTableId(), record, layers);
        }
    }

    void addTextStyles()
    {
        for (const char16_t* each : dice.some<const char16_t*>({u"Notes", u"Titles", u"$2$Notes"}, 60)) {
            auto* record = new KoDbTextStyleTableRecord;
            EXPECT_EQ(record->setName(each), Tarn::eOk);
            EXPECT_EQ(record->setFileName(u"txt"), Tarn::eOk);
            EXPECT_EQ(record->setTextSize(dice.chance(50) ? 0.0 : 2.5), Tarn::eOk);
            (void)addRecord<KoDbTextStyleTable>(database->textStyleTableId(), record, textStyles);
        }
    }

    KoDbObjectId someTextStyle()
    {
        // The Standard style read by the constructor is the fallback, so the result is a usable id
        // even when no text style was added.
        return textStyles.empty() || dice.chance(30) ? standardStyle : dice.pick(textStyles);
    }

    // An entity with the drawing's defaults on a layer and with a linetype of the drawing.
    template <class Entity>
    Entity* styled(Entity* entity)
    {
        // The defaults go first, so that the layer and linetype chosen below are not overwritten
        // by them. The entity comes back as it was passed in, which lets a caller wrap a new
        // expression and hand the result straight to append.
        entity->setDatabaseDefaults(database.get());
        if (!layers.empty() && dice.chance(70)) {
            EXPECT_EQ(entity->setLayer(dice.pick(layers)), Tarn::eOk);
        }
        if (dice.chance(40)) {
            EXPECT_EQ(entity->setLinetype(someLinetype()), Tarn::eOk);
        }
        return entity;
    }

    // Puts the entity into the block and closes it, so its pointer is finished with when this
    // returns. Further changes go through the id, as addReference does for attributes and
    // addModelSpace for the field.
    KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        EXPECT_EQ(block.status(), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(block->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }

    // A point in the plane, each coordinate within the bound, drawn one after the other.
    KoGePoint3d somePoint(double bound)
    {
        const double x = dice.real(-bound, bound);
        const double y = dice.real(-bound, bound);
        return {x, y, 0};
    }

    KoDbLine* someLine()
    {
        // Each draw has a statement of its own, which fixes their order. The length is at least 1,
        // so the line runs to the right and is never a point: x 10, y 2, length 4 and rise 3 give
        // an end at (14, 5).
        const double x = dice.real(-50, 50);
        const double y = dice.real(-50, 50);
        const double length = dice.real(1, 9);
        const double rise = dice.real(-5, 5);
        return styled(new KoDbLine({x, y, 0}, {x + length, y + rise, 0}));
    }

    // A reference of the block into another; the block's attribute definitions get attributes.
    KoDbObjectId addReference(KoDbObjectId into, std::size_t blockIndex)
    {
        // The index serves for both blocks and tags and must be below the size of the two lists.
        auto* reference = styled(new KoDbBlockReference(somePoint(40), blocks[blockIndex]));
        const KoDbObjectId id = append(into, reference);
        if (tags[blockIndex].empty())
            return id;
        // The reference was closed by append, so it is opened again for writing before attributes
        // can be added to it.
        KoDbObjectPointer<KoDbBlockReference> holder(id, KoDb::kForWrite);
        EXPECT_EQ(holder.status(), Tarn::eOk);
        for (const std::u16string& tag : tags[blockIndex]) {
            // One attribute is made for each tag recorded for the block, with the same tag text as
            // the definition, and it is closed as soon as the reference has taken it.
            auto* value = new KoDbAttribute({0, -1, 0}, u"value", tag.c_str(), someTextStyle());
            value->setDatabaseDefaults(database.get());
            KoDbObjectId attribute;
            EXPECT_EQ(holder->appendAttribute(attribute, value), Tarn::eOk);
            EXPECT_EQ(value->close(), Tarn::eOk);
            attributes.push_back(attribute);
        }
        return id;
    }

    // Each block gets its lines, perhaps an attribute definition, and perhaps a reference to an
    // earlier block. That index is drawn from below(size - 1), which leaves out the last entry,
    // the block itself: with three blocks made, it is 0 or 1.
    void addBlocks()
    {
        for (const char16_t* each :
             dice.some<const char16_t*>({u"Door", u"Window", u"Tag", u"Chair", u"$1$Door"}, small ? 30 : 60)) {
            auto* record = new KoDbBlockTableRecord;
            EXPECT_EQ(record->setName(each), Tarn::eOk);
            const KoDbObjectId block = addRecord<KoDbBlockTable>(database->blockTableId(), record, blocks);
            if (block.isNull())
                continue;
            // An empty list of tags is added for each block that was really made, after the test
            // for a null id, so that tags[i] goes on belonging to blocks[i].
            tags.emplace_back();
            for (std::size_t n = 1 + dice.below(3); n > 0; --n)
                (void)append(block, someLine());
            if (dice.chance(40)) {
                // The block is in the list already, so the size is at least 1 and the tags start
                // at TB for the first block, then TC for the second. No two blocks of a drawing
                // share a tag.
                const std::u16string tag = u"T" + std::u16string(1, static_cast<char16_t>(u'A' + blocks.size()));
                auto* definition =
                    new KoDbAttributeDefinition({0, 0, 0}, u"?", tag.c_str(), u"Value?", someTextStyle());
                definition->setDatabaseDefaults(database.get());
                (void)append(block, definition);
                tags.back().push_back(tag);
            }
            // A block shows one made before it, so that blocks nest without a cycle.
            if (blocks.size() > 1 && dice.chance(60))
                (void)addReference(block, dice.below(blocks.size() - 1));
        }
    }

    void addDimStyles()
    {
        // This step does without addRecord because that closes the record, while here it stays
        // open after joining the table until its text style, arrow and linetype are set.
        for (const char16_t* each : dice.some<const char16_t*>({u"Plan", u"Detail"}, 60)) {
            auto* record = new KoDbDimStyleTableRecord;
            EXPECT_EQ(record->setName(each), Tarn::eOk);
            KoDbObjectPointer<KoDbDimStyleTable> table(database->dimStyleTableId(), KoDb::kForWrite);
            if (table->has(each)) {
                delete record;
                continue;
            }
            KoDbObjectId id;
            EXPECT_EQ(table->add(id, record), Tarn::eOk);
            EXPECT_EQ(record->setDimtxsty(someTextStyle()), Tarn::eOk);
            if (!blocks.empty() && dice.chance(50)) {
                // The arrow is a block of the drawing's own.
                KoDbObjectPointer<KoDbBlockTableRecord> arrow(dice.pick(blocks), KoDb::kForRead);
                // The arrow is set by name and not by id. The name is used while the block is
                // still open for reading, since the pointer may refer to the record's own text.
                const char16_t* arrowName = nullptr;
                EXPECT_EQ(arrow->getName(arrowName), Tarn::eOk);
                EXPECT_EQ(record->setDimblk(arrowName), Tarn::eOk);
            }
            if (dice.chance(50)) {
                EXPECT_EQ(record->setDimltype(someLinetype()), Tarn::eOk);
            }
            EXPECT_EQ(record->close(), Tarn::eOk);
            dimStyles.push_back(id);
        }
    }

    void addModelSpace()
    {
        // This makes two to six lines, or two or three in a small drawing. There are at least two
        // in any case, so the later picks from the entities never meet an empty list.
        for (std::size_t n = 2 + dice.below(small ? 2 : 5); n > 0; --n)
            entities.push_back(append(modelSpace, someLine()));
        if (dice.chance(50))
            entities.push_back(
                append(modelSpace, styled(new KoDbCircle(somePoint(9), KoGeVector3d::kZAxis, 1.0 + dice.below(3)))));
        // Without blocks the count is 0 and the loop is skipped, so below never gets an empty list
        // to index. Otherwise there are one to three references, or exactly one in a small
        // drawing.
        for (std::size_t n = blocks.empty() ? 0 : 1 + dice.below(small ? 1 : 3); n > 0; --n)
            entities.push_back(addReference(modelSpace, dice.below(blocks.size())));
        for (std::size_t n = small ? 0 : dice.below(3); n > 0; --n) {
            const double x = dice.real(-30, 30);
            // The two measured points lie 4 apart and the dimension line passes 3 above them: x 10
            // gives (10, 0), (14, 0) and (12, 3).
            auto* dimension = styled(new KoDbAlignedDimension({x, 0, 0}, {x + 4, 0, 0}, {x + 2, 3, 0}));
            if (!dimStyles.empty()) {
                EXPECT_EQ(dimension->setDimensionStyle(dice.pick(dimStyles)), Tarn::eOk);
            }
            // append is not used here because it closes the entity, while the dimension must be in
            // the database and still open when its block is worked out.
            KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForWrite);
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, dimension), Tarn::eOk);
            EXPECT_EQ(dimension->recomputeDimBlock(), Tarn::eOk);
            EXPECT_EQ(dimension->close(), Tarn::eOk);
            entities.push_back(id);
        }
        if (dice.chance(small ? 20 : 60)) {
            // An MText whose field names an entity of the drawing.
            auto* contents = styled(new KoDbMText);
            EXPECT_EQ(contents->setTextStyle(someTextStyle()), Tarn::eOk);
            (void)contents->setContents(u"Length");
            const KoDbObjectId mtext = append(modelSpace, contents);
            // The entity is picked before the MText joins the list, so the field cannot name its
            // own text. Any kind of entity may come up, not just a line.
            const std::string digits = std::to_string(dice.pick(entities).asValue());
            // The id goes into the code as decimal digits: for the value 4711 the inner part reads
            // _ObjId 4711. Digits are plain ASCII, so widening them one by one gives the right
            // UTF-16 text.
            const std::u16string code = u"Length %<\\Object Object(%<\\_ObjId " +
                                        std::u16string(digits.begin(), digits.end()) + u">%).Length>%";
            // The MText was closed by append and is opened again to take the field. The field is
            // closed on its own once the text holds it.
            KoDbObjectPointer<KoDbMText> holder(mtext, KoDb::kForWrite);
            auto* field = new KoDbField(code.c_str(), true);
            KoDbObjectId fieldId;
            EXPECT_EQ(holder->setField(u"TEXT", field, fieldId), Tarn::eOk);
            EXPECT_EQ(field->close(), Tarn::eOk);
            entities.push_back(mtext);
        }
    }

    void addLayouts()
    {
        for (const char16_t* each : dice.some<const char16_t*>({u"Sheet", u"Elevation"}, small ? 20 : 50)) {
            KoDbObjectId layout;
            KoDbObjectId block;
            // A layout that cannot be made is passed over without failing the test, and nothing is
            // recorded for it.
            if (kodbLayoutManager()->createLayout(each, layout, block, database.get()) != Tarn::eOk)
                continue;
            layouts.push_back(layout);
            // Entities of a layout have a list of their own, which keeps them out of the groups,
            // the xrecord targets and the extension dictionaries. Those choose from the entities
            // of model space.
            paperEntities.push_back(append(block, someLine()));
            if (!blocks.empty() && dice.chance(50))
                paperEntities.push_back(addReference(block, dice.below(blocks.size())));
        }
    }

    void addGroups()
    {
        for (const char16_t* each : dice.some<const char16_t*>({u"PAIR", u"LOOSE"}, small ? 20 : 60)) {
            KoDbObjectPointer<KoDbDictionary> dictionary(database->groupDictionaryId(), KoDb::kForWrite);
            auto* group = new KoDbGroup(each);
            KoDbObjectId id;
            EXPECT_EQ(dictionary->setAt(each, group, id), Tarn::eOk);
            // Each entity of model space joins with a 40 percent chance, so a group may be empty
            // and one entity may be in both groups.
            for (const KoDbObjectId member : dice.some(entities, 40))
                EXPECT_EQ(group->append(member), Tarn::eOk);
            EXPECT_EQ(group->close(), Tarn::eOk);
            groups.push_back(id);
        }
    }

    // Any object that a reference of an xrecord may point at.
    KoDbObjectId someTarget()
    {
        // The candidates are gathered anew at each call, because xrecords grows while xrecords are
        // being filled. An xrecord enters that list before its data is drawn, so it may point at
        // itself or at its owner.
        std::vector<KoDbObjectId> all = entities;
        for (const auto* kind : {&layers, &linetypes, &textStyles, &blocks, &dimStyles, &xrecords, &groups})
            all.insert(all.end(), kind->begin(), kind->end());
        // This entry keeps the list from ever being empty. The pick is even over all candidates,
        // so a kind with more objects comes up more often.
        all.push_back(database->continuousLinetype());
        return dice.pick(all);
    }

    // An xrecord that points at objects of the drawing and owns, hard or soft, xrecords of its own.
    KoDbObjectId addXrecord(KoDbObjectId dictionaryId, const char16_t* key, int depth)
    {
        KoDbObjectId id;
        {
            // The scope closes the dictionary and the new xrecord, because fillXrecord opens the
            // xrecord again for writing.
            KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
            EXPECT_EQ(dictionary.status(), Tarn::eOk);
            auto* xrecord = new KoDbXrecord;
            EXPECT_EQ(dictionary->setAt(key, xrecord, id), Tarn::eOk);
            EXPECT_EQ(xrecord->close(), Tarn::eOk);
        }
        xrecords.push_back(id);
        fillXrecord(id, depth);
        return id;
    }

    // An xrecord owned by another through a reference of its data, not through a dictionary.
    KoDbObjectId addOwnedXrecord(KoDbObjectId ownerId, int depth)
    {
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId id;
        EXPECT_EQ(database->addKoDbObject(id, xrecord), Tarn::eOk);
        // The owner is set by hand, as no dictionary does it. The owner's data names this xrecord
        // only later, when fillXrecord of the owner writes the id returned here.
        EXPECT_EQ(xrecord->setOwnerId(ownerId), Tarn::eOk);
        EXPECT_EQ(xrecord->close(), Tarn::eOk);
        xrecords.push_back(id);
        fillXrecord(id, depth);
        return id;
    }

    // All references are collected first and the xrecord is opened only at the end, so that it is
    // closed while the recursion makes the xrecord it owns.
    void fillXrecord(KoDbObjectId id, int depth)
    {
        std::vector<std::pair<std::int16_t, KoDbObjectId>> references;
        // One pick to a statement: the order in which a call's arguments are worked out is the compiler's.
        for (std::size_t n = 1 + dice.below(3); n > 0; --n) {
            const std::int16_t code = dice.chance(50) ? kSoftPointerCode : kHardPointerCode;
            references.emplace_back(code, someTarget());
        }
        // The depth bounds the recursion. A start at 0 allows a chain of at most three xrecords,
        // and a start at 1, as for extension dictionaries, at most two. The owned one is made
        // after the pointing references are drawn, so those cannot name it.
        if (depth < 2 && dice.chance(50)) {
            const std::int16_t code = dice.chance(50) ? kHardOwnerCode : kSoftOwnerCode;
            references.emplace_back(code, addOwnedXrecord(id, depth + 1));
        }
        // The number is cast to int because a variadic call does not convert it, and a size_t
        // would have the wrong type there. Every xrecord begins with this string and number, ahead
        // of its references.
        resbuf* head = koutBuildList(1, u"data", 70, static_cast<int>(dice.below(100)), RTNONE);
        resbuf* tail = head;
        while (tail->rbnext)
            tail = tail->rbnext;
        for (const auto& [code, target] : references) {
            // Each reference is hung on the end of the chain, so they keep the order in which they
            // were drawn.
            tail->rbnext = koutNewRb(code);
            tail = tail->rbnext;
            tail->resval.rlname[0] = static_cast<std::int64_t>(target.asValue());
        }
        KoDbObjectPointer<KoDbXrecord> xrecord(id, KoDb::kForWrite);
        EXPECT_EQ(xrecord->setFromRbChain(*head), Tarn::eOk);
        // The chain still belongs to this function after the xrecord has been set from it, and
        // releasing the head frees the links added above too.
        koutRelRb(head);
    }

    void addDictionaries()
    {
        for (const char16_t* each : dice.some<const char16_t*>({u"APP_A", u"APP_B", u"$0$APP_A"}, small ? 30 : 60)) {
            KoDbObjectId id;
            {
                // The scope closes both dictionaries before addXrecord opens the new one for
                // writing.
                KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForWrite);
                auto* dictionary = new KoDbDictionary;
                EXPECT_EQ(named->setAt(each, dictionary, id), Tarn::eOk);
                EXPECT_EQ(dictionary->close(), Tarn::eOk);
            }
            dictionaries.push_back(id);
            // The count runs down, so with two xrecords SECOND is made first and FIRST after it,
            // and FIRST may point at SECOND.
            for (std::size_t n = 1 + dice.below(2); n > 0; --n)
                (void)addXrecord(id, n == 1 ? u"FIRST" : u"SECOND", 0);
        }
        if (dice.chance(small ? 30 : 60))
            (void)addXrecord(database->namedObjectsDictionaryId(), u"LINKS", 0);
    }

    void addExtensionDictionaries()
    {
        for (const KoDbObjectId entity : dice.some(entities, small ? 15 : 30)) {
            KoDbObjectId extension;
            {
                KoDbObjectPointer<KoDbEntity> opened(entity, KoDb::kForWrite);
                // A field has made the dictionary of some already.
                (void)opened->createExtensionDictionary();
                // The id is read back whether the dictionary was made just now or was there
                // before. A null id means there is none to put the xrecord in.
                extension = opened->extensionDictionary();
            }
            if (extension.isNull())
                continue;
            (void)addXrecord(extension, u"NOTE", 1);
        }
    }

    // Held by reference, so the draws made here move the caller's engine on. The dice must outlive
    // the drawing.
    Dice& dice;
    bool small;
    // Made before the constructor's body runs, which needs it from its first line. The ids in the
    // lists and the imp pointer mean something only while this database lives.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
    KoDbImpDatabase* imp = nullptr;
    KoDbObjectId modelSpace;
    KoDbObjectId standardStyle;
    std::vector<KoDbObjectId> linetypes, layers, textStyles, dimStyles, blocks, entities, paperEntities, attributes;
    // Runs parallel to blocks: entry i holds the attribute tags of block i and is empty for a
    // block without a definition.
    std::vector<std::vector<std::u16string>> tags;
    std::vector<KoDbObjectId> layouts, groups, dictionaries, xrecords;
};

} // namespace kodb::test::clone_graphs
