/*
 * Applies random edits to annotation objects and turns the drawing into plain values that can be
 * compared. AnnotationModel overrides edit, now, readBack and checkDrawing of ModelRun. An edit
 * chooses a live target from the shared list ids, opens it, changes it and hands it back with
 * done; now and readBack both go through addTo, so that the objects in memory and those of a
 * second database become a Model by the same rules. An object must be in ids, or be an attribute
 * of a reference that is, for its values to be compared. The fixed tests at the end use the same
 * helpers with commands, transactions, undo and redo in a set order.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_shims.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "database/filers/in_process/copy_filer.h"
#include "database/filers/in_process/owner_filer.h"
#include "model_run.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

// Random work on texts, MTexts, blocks with attribute definitions and references with their attributes, fields in
// MTexts and attributes, and dimensions with their styles, overrides, per-scale text rotation and associativity,
// checked after every step against a model of their values. Outside a transaction the drawing must also be
// sound: every dimension's block shows what a fresh layout of it draws, nothing live points at an erased object,
// and the audit finds nothing.

namespace {

using Point = std::tuple<double, double>;

// For an aligned dimension rotation stays 0, so that a stray angle cannot make two equal
// dimensions differ. The points hold x and y alone.
struct DimensionModel
{
    bool rotated = false;
    double rotation = 0.0;
    Point first, second, line;
    KoDbHandle style;
    double arrowSize = 0.0; ///< the effective size: the override, else the style's
    std::u16string text;
    double textRotation = 0.0;
    bool associative = false;
    bool operator==(const DimensionModel&) const = default;
};

// Two attributes with one tag would fall together in the map, so a block used here needs distinct
// tags, as addBlock gives it.
struct ReferenceModel
{
    KoDbHandle block;
    std::map<std::u16string, std::u16string> attributes; ///< by tag: the text, or a multi-line one's contents
    bool operator==(const ReferenceModel&) const = default;
};

// Keyed by handle and not by id, because readBack finds the same object in another database
// through its handle. The defaulted comparison takes in a new member by itself, but operator<<
// below has to be extended by hand for the member to show in a printed Model.
struct Model
{
    std::map<KoDbHandle, std::tuple<std::u16string, double>> texts;  ///< string and height
    std::map<KoDbHandle, std::tuple<std::u16string, double>> mtexts; ///< contents and width
    std::set<KoDbHandle> blocks;
    std::map<KoDbHandle, ReferenceModel> references;
    std::map<KoDbHandle, double> styles; ///< each style's arrow size
    std::map<KoDbHandle, std::tuple<Point, Point>> lines;
    std::map<KoDbHandle, DimensionModel> dimensions;
    bool operator==(const Model&) const = default;
};

// Cuts each UTF-16 unit down to one char, so it suits ASCII text such as the words and tags used
// here.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Point is an alias of a std::tuple, so argument-dependent lookup searches std and not this
// namespace. The printing of a Model below finds this operator by ordinary lookup.
std::ostream& operator<<(std::ostream& out, const Point& point)
{
    return out << "(" << std::get<0>(point) << "," << std::get<1>(point) << ")";
}

std::ostream& operator<<(std::ostream& out, const Model& model)
{
    // 17 significant digits tell any two different doubles apart, so values that compare unequal
    // also print differently. The setting stays on the stream after the return.
    out.precision(17);
    for (const auto& [handle, text] : model.texts)
        out << "text " << handle.value() << " '" << narrow(std::get<0>(text)) << "' " << std::get<1>(text) << "; ";
    for (const auto& [handle, text] : model.mtexts)
        out << "mtext " << handle.value() << " '" << narrow(std::get<0>(text)) << "' " << std::get<1>(text) << "; ";
    for (const KoDbHandle& handle : model.blocks)
        out << "block " << handle.value() << "; ";
    for (const auto& [handle, reference] : model.references) {
        out << "reference " << handle.value() << " of " << reference.block.value();
        for (const auto& [tag, text] : reference.attributes)
            out << " " << narrow(tag) << "='" << narrow(text) << "'";
        out << "; ";
    }
    for (const auto& [handle, size] : model.styles)
        out << "style " << handle.value() << " " << size << "; ";
    for (const auto& [handle, line] : model.lines)
        out << "line " << handle.value() << " " << std::get<0>(line) << std::get<1>(line) << "; ";
    for (const auto& [handle, d] : model.dimensions)
        out << "dimension " << handle.value() << (d.rotated ? " rotated " : " aligned ") << d.rotation << " " << d.first
            << d.second << d.line << " style " << d.style.value() << " arrows " << d.arrowSize << " text '"
            << narrow(d.text) << "' turned " << d.textRotation << (d.associative ? " associative" : "") << "; ";
    return out;
}

/// A value on a grid of 1e-9: an exchange file keeps reals to 16 digits and angles in degrees, so that what it
/// gives back may differ in the last digits.
double snap(double value)
{
    // 0.30000000000000004, for instance, becomes 0.3. This helps only if both sides of a
    // comparison are snapped, so addTo passes each real that it stores through here.
    return std::round(value * 1e9) / 1e9;
}

Point pointOf(const KoGePoint3d& point)
{
    // z is dropped: the edits and tests here work at z = 0, and a change of z would not show in a
    // Model.
    return {snap(point.x), snap(point.y)};
}
/// The evaluator of the "Answer" fields: the number that the test sets.
class AnswerEvaluator : public KoFdFieldEvaluator2
{
public:
    // The number is read at the moment the engine calls, so a test must set answer before it calls
    // kodbEvaluateFields. The field itself is not looked at, so all fields evaluated in one call
    // get the same number.
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        KoFdFieldValue value(std::int32_t{answer});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    std::int32_t answer = 0;
};

// Hands out a pointer to its own member, so the loader must live as long as it is registered. Any
// id other than "Answer" gets null.
class AnswerLoader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    AnswerEvaluator evaluator;
};

/// The kinds of edit, in the order of `edit`.
enum Edit {
    kAddText,
    kEditText,
    kAddMText,
    kEditMText,
    kMTextField,
    kInsertBlock,
    kEditAttribute,
    kAddDimension,
    kMoveDimension,
    kEditDimension,
    kEditStyle,
    kAssociate,
    kMoveLine,
    kErase,
    // The number of kinds, 14 here, which the constructor passes to ModelRun. A new kind goes
    // above this line and needs a case in edit, or the default there does nothing for it.
    kEditKinds
};

class AnnotationModel : public editing::ModelRun<Model>
{
protected:
    AnnotationModel() : ModelRun(kEditKinds)
    {
        // The engine gets the address of a member, which exists by the time the constructor's body
        // runs.
        EXPECT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
    }
    // The destructor's body runs before the members are destroyed, so the engine is told to drop
    // the loader while the loader still exists.
    ~AnnotationModel() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    // Reaches the object in memory without opening it, so no close follows. That matters for
    // dimensions, where a close may run a waiting layout and change the values being read. The
    // result can be null.
    static KoDbObject* resident(KoDbObjectId id) { return id.stub()->forwarded()->residentObject(); }

    static std::u16string contentsOf(const KoDbMText& mtext)
    {
        // contents() gives an array that the caller must free with delete[], which this pointer
        // does. A null array counts as an empty string.
        const std::unique_ptr<char16_t[]> contents(mtext.contents());
        return contents ? std::u16string(contents.get()) : std::u16string();
    }

    static std::u16string attributeText(const KoDbAttribute& attribute)
    {
        // A multi-line attribute keeps its text in an MText of its own, so that is asked for
        // first; null means a single-line attribute.
        if (const KoDbMText* mtext = attribute.getMTextAttributeConst())
            return contentsOf(*mtext);
        return attribute.textStringConst();
    }

    /// The values of one object, however it was reached.
    static void addTo(Model& model, const KoDbObject* object, const std::function<KoDbObject*(KoDbObjectId)>& reach)
    {
        const KoDbHandle handle = object->objectId().handle();
        // An attribute would also pass the cast to KoDbText, so it has to be caught before that
        // branch. It gets no entry of its own, because its text is stored with the reference that
        // holds it.
        if (const auto* attribute = KoDbAttribute::cast(object)) {
            (void)attribute;
        } else if (const auto* text = KoDbText::cast(object)) {
            model.texts[handle] = {text->textStringConst(), snap(text->height())};
        } else if (const auto* mtext = KoDbMText::cast(object)) {
            model.mtexts[handle] = {contentsOf(*mtext), snap(mtext->width())};
        } else if (const auto* reference = KoDbBlockReference::cast(object)) {
            // The entry is made before the attributes are visited, so a reference without any
            // still counts. An attribute for which reach gives null is left out of the map.
            ReferenceModel& entry = model.references[handle];
            entry.block = reference->blockTableRecord().handle();
            const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
            for (attributes->start(); !attributes->done(); attributes->step())
                if (const auto* attribute = KoDbAttribute::cast(reach(attributes->objectId())))
                    entry.attributes[attribute->tagConst()] = attributeText(*attribute);
        } else if (const auto* style = KoDbDimStyleTableRecord::cast(object)) {
            model.styles[handle] = snap(style->dimasz());
        } else if (const auto* line = KoDbLine::cast(object)) {
            model.lines[handle] = {pointOf(line->startPoint()), pointOf(line->endPoint())};
        } else if (const auto* dimension = KoDbDimension::cast(object)) {
            // Any close of a dimension with a rebuild pending lays it out, a read's close too, and the layout may
            // move its dimension-line point. The association is asked for first, through an open and a close, so
            // that the values taken are those that the drawing holds afterwards.
            KoDbObjectId assoc;
            const bool associative = kodbGetDimAssocId(dimension->objectId(), assoc) == Tarn::eOk && !assoc.isNull();
            DimensionModel entry;
            if (const auto* rotated = KoDbRotatedDimension::cast(object)) {
                // The list fills rotated, rotation and the three points by position and replaces
                // the whole entry. The fields set by name must therefore come after it, and a
                // member added to the front of DimensionModel would shift these values.
                entry = {true, snap(rotated->rotation()), pointOf(rotated->xLine1Point()),
                         pointOf(rotated->xLine2Point()), pointOf(rotated->dimLinePoint())};
            } else if (const auto* aligned = KoDbAlignedDimension::cast(object)) {
                entry = {false, 0.0, pointOf(aligned->xLine1Point()), pointOf(aligned->xLine2Point()),
                         pointOf(aligned->dimLinePoint())};
            }
            entry.style = dimension->dimensionStyle().handle();
            entry.arrowSize = snap(dimension->dimasz());
            entry.text = dimension->dimensionText();
            entry.textRotation = snap(dimension->textRotation());
            entry.associative = associative;
            model.dimensions[handle] = entry;
        } else if (KoDbBlockTableRecord::cast(object)) {
            // Just the existence of the block is recorded; a change to its definitions would not
            // show in the Model.
            model.blocks.insert(handle);
        }
    }

    // Takes the snapshot from the resident objects, so it also works while a transaction holds
    // them open. Ids of erased objects are passed over, and an erased attribute is reached as
    // null.
    Model now() override
    {
        Model model;
        for (KoDbObjectId id : ids)
            if (editing::isLive(id))
                addTo(model, resident(id),
                      [](KoDbObjectId member) { return editing::isLive(member) ? resident(member) : nullptr; });
        return model;
    }

    // Looks the objects up by handle in the other database and opens them there, attributes
    // included, since reach serves both the loop and addTo.
    Model readBack(KoDbDatabase& back, const Model&) override
    {
        Model model;
        std::vector<KoDbObject*> opened;
        const auto reach = [&](KoDbObjectId id) -> KoDbObject* {
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                return nullptr;
            opened.push_back(object);
            return object;
        };
        for (KoDbObjectId id : ids) {
            KoDbObjectId there;
            // An object that is missing or erased there is no failure at this point. It is simply
            // absent from the Model, which then differs from one that has it.
            if (back.getKoDbObjectId(there, false, id.handle()) != Tarn::eOk || there.isErased())
                continue;
            if (KoDbObject* object = reach(there))
                addTo(model, object, reach);
        }
        // Closing waits until the whole Model is built, because addTo is still reading a reference
        // while reach opens its attributes.
        for (KoDbObject* object : opened)
            EXPECT_EQ(object->close(), Tarn::eOk);
        return model;
    }

    /// Appends the entity to model space through the transaction while one runs, and notes its id.
    KoDbObjectId append(KoDbEntity* entity)
    {
        auto* space = openFor<KoDbBlockTableRecord>(database.currentSpaceId());
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        // The entity is handed back before the space that owns it. Its pointer must not be used
        // afterwards: insert and kMTextField open the object again by the returned id.
        doneNew(entity);
        done(space);
        ids.push_back(id);
        return id;
    }

    // Chooses evenly among the live objects of class T in ids. Derived classes match as well, so
    // pick<KoDbEntity> covers texts, references, lines and dimensions alike. The caller must be
    // ready for a null id.
    template <class T>
    KoDbObjectId pick(std::mt19937& random)
    {
        std::vector<KoDbObjectId> found;
        for (KoDbObjectId id : ids)
            if (editing::isLive(id) && T::cast(resident(id)))
                found.push_back(id);
        // Without this return the upper bound found.size() - 1 would wrap round to the largest
        // std::size_t.
        if (found.empty())
            return KoDbObjectId::kNull;
        return found[std::uniform_int_distribution<std::size_t>(0, found.size() - 1)(random)];
    }

    /// A dimension that is not bound to geometry, or any.
    KoDbObjectId pickDimension(std::mt19937& random, bool associative)
    {
        std::vector<KoDbObjectId> found;
        // The flag has to match exactly: true gives bound dimensions and does not take in the free
        // ones. The map is walked in handle order, so the same drawing and the same random state
        // give the same choice.
        const Model model = now();
        for (const auto& [handle, dimension] : model.dimensions)
            if (dimension.associative == associative)
                found.push_back(idOf(handle));
        if (found.empty())
            return KoDbObjectId::kNull;
        return found[std::uniform_int_distribution<std::size_t>(0, found.size() - 1)(random)];
    }

    KoDbObjectId idOf(KoDbHandle handle)
    {
        KoDbObjectId id;
        EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
        return id;
    }

    // The list mixes plain words with an empty string, "<> mm" and a text with \P. Callers that
    // want a text with something in it append to the result, so that kAddText turns the empty word
    // into "t". The divisor must stay equal to the number of words.
    static std::u16string word(std::mt19937& random)
    {
        static const char16_t* const kWords[] = {u"alpha", u"beta", u"gamma", u"delta", u"", u"<> mm", u"two\\Plines"};
        return kWords[random() % 7];
    }

    // The name comes from the size of ids, which grows with each object made and does not shrink
    // on erase or undo. With five ids the style is S5, and after the push below no later style can
    // get that name again.
    KoDbObjectId addStyle()
    {
        auto* table = openFor<KoDbDimStyleTable>(database.dimStyleTableId());
        auto* style = new KoDbDimStyleTableRecord;
        EXPECT_EQ(style->setName(kodb::test::widen("S" + std::to_string(ids.size())).c_str()), Tarn::eOk);
        EXPECT_EQ(style->setDimasz(0.25), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, style), Tarn::eOk);
        doneNew(style);
        done(table);
        ids.push_back(id);
        return id;
    }

    /// A block with two single-line attribute definitions and a multi-line one.
    KoDbObjectId addBlock()
    {
        auto* table = openFor<KoDbBlockTable>(database.blockTableId());
        auto* block = new KoDbBlockTableRecord;
        EXPECT_EQ(block->setName(kodb::test::widen("B" + std::to_string(ids.size())).c_str()), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, block), Tarn::eOk);
        // The tags are distinct because ReferenceModel stores the texts by tag. The definitions
        // are placed one unit below each other, at y = 0, -1 and -2.
        const char16_t* const tags[] = {u"NAME", u"PART", u"NOTE"};
        for (int at = 0; at < 3; ++at) {
            auto* definition =
                new KoDbAttributeDefinition(KoGePoint3d(0, -at, 0), u"value", tags[at], u"Which?", KoDbObjectId());
            EXPECT_EQ(definition->setHeight(0.5), Tarn::eOk);
            if (at == 2) {
                EXPECT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
            }
            EXPECT_EQ(block->appendKoDbEntity(definition), Tarn::eOk);
            doneNew(definition);
        }
        // The block stays open until the last definition has been appended through its pointer,
        // and the table until the block has been handed back.
        doneNew(block);
        done(table);
        ids.push_back(id);
        return id;
    }

    /// A reference to the block with an attribute from each of its definitions.
    void insert(KoDbObjectId block, const KoGePoint3d& at)
    {
        auto* reference = new KoDbBlockReference(at, block);
        const KoDbObjectId id = append(reference);
        // append has already handed the reference back, so it is opened again here to take the
        // attributes. They are not added to ids; the Model reaches them through the reference.
        auto* opened = openFor<KoDbBlockReference>(id);
        auto* definitions = openFor<KoDbBlockTableRecord>(block, KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(definitions->newIterator(raw), Tarn::eOk);
        const std::unique_ptr<KoDbBlockTableRecordIterator> members(raw);
        for (; !members->done(); members->step()) {
            KoDbObjectId member;
            ASSERT_EQ(members->getEntityId(member), Tarn::eOk);
            const auto* definition = KoDbAttributeDefinition::cast(resident(member));
            if (!definition)
                continue;
            auto* attribute = new KoDbAttribute;
            // The reference's transform carries the definition's position in the block over to the
            // place where the block is inserted.
            EXPECT_EQ(attribute->setAttributeFromBlock(definition, opened->blockTransform()), Tarn::eOk);
            KoDbObjectId attributeId;
            EXPECT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
            doneNew(attribute);
        }
        done(definitions);
        done(opened);
    }

    // The reference must be live and resident, since its cast is used without a test. The result
    // is null when it has no attributes.
    KoDbObjectId pickAttribute(KoDbObjectId reference, std::mt19937& random)
    {
        std::vector<KoDbObjectId> found;
        const std::unique_ptr<KoDbObjectIterator> attributes(
            KoDbBlockReference::cast(resident(reference))->attributeIterator());
        for (attributes->start(); !attributes->done(); attributes->step())
            found.push_back(attributes->objectId());
        if (found.empty())
            return KoDbObjectId::kNull;
        return found[random() % found.size()];
    }

    // Sets a number from 0 to 999 and then evaluates, in that order, because the evaluator reads
    // the number during the call. Both callers hand the object back with done beforehand, as the
    // engine is given nothing but its id.
    void evaluate(KoDbObjectId id, std::mt19937& random)
    {
        loader.evaluator.answer = static_cast<std::int32_t>(random() % 1000);
        ASSERT_EQ(kodbEvaluateFields(id, KoDbField::kDemand, nullptr, &database, 0), Tarn::eOk);
    }

    // Where a case needs an existing target, it is chosen before command() is called, so that an
    // edit without one returns without having begun anything. After that point a case always
    // changes something or evaluates a field.
    void edit(int kind, std::mt19937& random) override
    {
        // size runs from 1 to 8, and dx and dy from -4 to 4, in whole numbers. A size of at least
        // 1 keeps heights and widths positive and the two points of a dimension apart. All three
        // are drawn for each kind, used or not.
        const double size = 1.0 + static_cast<double>(random() % 8);
        const double dx = static_cast<double>(random() % 9) - 4.0;
        const double dy = static_cast<double>(random() % 9) - 4.0;
        switch (kind) {
        case kAddText:
            command();
            append(new KoDbText(KoGePoint3d(dx, dy, 0), word(random).append(u"t").c_str(), KoDbObjectId(), size));
            break;
        case kEditText: {
            const KoDbObjectId id = pick<KoDbText>(random);
            if (id.isNull() || KoDbAttribute::cast(resident(id)))
                return;
            command();
            auto* text = openFor<KoDbText>(id);
            // The limit is drawn again at each test. 0 is below any limit from 1 to 3, so one
            // change is certain; 3 is below none of them, so there are three at most. Several
            // changes in one opening let the object be altered repeatedly before it closes.
            for (int change = 0; change < 1 + static_cast<int>(random() % 3); ++change) {
                if (random() % 2)
                    ASSERT_EQ(text->setHeight(size + change), Tarn::eOk);
                else
                    ASSERT_EQ(text->setTextString(word(random).append(u"!").c_str()), Tarn::eOk);
            }
            done(text);
            break;
        }
        case kAddMText: {
            command();
            auto* mtext = new KoDbMText;
            (void)mtext->setContents(word(random).c_str());
            ASSERT_EQ(mtext->setWidth(size), Tarn::eOk);
            append(mtext);
            break;
        }
        case kEditMText: {
            const KoDbObjectId id = pick<KoDbMText>(random);
            if (id.isNull())
                return;
            command();
            auto* mtext = openFor<KoDbMText>(id);
            for (int change = 0; change < 1 + static_cast<int>(random() % 3); ++change) {
                if (random() % 2)
                    ASSERT_EQ(mtext->setWidth(size + change), Tarn::eOk);
                else
                    (void)mtext->setContents(word(random).c_str());
            }
            done(mtext);
            break;
        }
        case kMTextField: {
            // A new MText whose contents a field gives, evaluated; or a field evaluated again.
            command();
            // About half the time, and whenever there is no earlier field text, a null id asks for
            // a new one. The test for empty comes first, so the remainder is never taken by zero.
            KoDbObjectId id =
                fieldTexts.empty() || random() % 2 ? KoDbObjectId::kNull : fieldTexts[random() % fieldTexts.size()];
            // A remembered MText may have been erased or undone since it was made, and is then
            // replaced by a new one.
            if (id.isNull() || !editing::isLive(id)) {
                id = append(new KoDbMText);
                auto* mtext = openFor<KoDbMText>(id);
                // The code between the marks names the id that AnswerLoader responds to. With
                // answer = 1 the MText shows "Value 1".
                auto* field = new KoDbField(u"Value %<\\Answer>%", true);
                KoDbObjectId fieldId;
                ASSERT_EQ(mtext->setField(u"TEXT", field, fieldId), Tarn::eOk);
                doneNew(field);
                done(mtext);
                fieldTexts.push_back(id);
            }
            evaluate(id, random);
            break;
        }
        case kInsertBlock: {
            command();
            KoDbObjectId block = pick<KoDbBlockTableRecord>(random);
            // Two times in three an existing block is used again, so that several references come
            // to share one definition.
            if (block.isNull() || block == database.currentSpaceId() || random() % 3 == 0)
                block = addBlock();
            insert(block, KoGePoint3d(dx, dy, 0));
            break;
        }
        case kEditAttribute: {
            const KoDbObjectId reference = pick<KoDbBlockReference>(random);
            if (reference.isNull())
                return;
            const KoDbObjectId id = pickAttribute(reference, random);
            if (id.isNull())
                return;
            command();
            auto* attribute = openFor<KoDbAttribute>(id);
            const int how = static_cast<int>(random() % 3);
            if (attribute->isMTextAttribute()) {
                // The caller owns this MText until release() passes it to the attribute; keeping
                // it in the unique_ptr as well would delete it twice.
                std::unique_ptr<KoDbMText> mtext(attribute->getMTextAttribute());
                (void)mtext->setContents(word(random).append(u"\\Pmore").c_str());
                ASSERT_EQ(attribute->setMTextAttribute(mtext.release()), Tarn::eOk);
                done(attribute);
            } else if (how == 0) {
                // One single-line edit in three puts a field into the text. The attribute must be
                // handed back before evaluate, which reaches it by id.
                ASSERT_EQ(attribute->setTextString(u"Part %<\\Answer>%"), Tarn::eOk);
                done(attribute);
                evaluate(id, random);
            } else {
                ASSERT_EQ(attribute->setTextString(word(random).append(u"a").c_str()), Tarn::eOk);
                done(attribute);
            }
            break;
        }
        case kAddDimension: {
            command();
            KoDbObjectId style = pick<KoDbDimStyleTableRecord>(random);
            // A new style is made when there is none yet and otherwise one time in four, so that
            // dimensions often share a style and a later change of it touches several.
            if (style.isNull() || random() % 4 == 0)
                style = addStyle();
            // second lies at least 1 to the right of first and 2 above it, so no measurement is
            // zero. With size 3 an aligned dimension measures sqrt(9 + 4), about 3.606, and one
            // rotated by 0 measures 3. The other angles are 0.5, 1 and 1.5 radians.
            const KoGePoint3d first(dx, dy, 0);
            const KoGePoint3d second(dx + size, dy + 2, 0);
            const KoGePoint3d line(dx + size, dy + 5, 0);
            if (random() % 2)
                append(new KoDbRotatedDimension(0.5 * static_cast<double>(random() % 4), first, second, line, nullptr,
                                                style));
            else
                append(new KoDbAlignedDimension(first, second, line, nullptr, style));
            break;
        }
        case kMoveDimension: {
            // Free dimensions are moved here; those bound to a line get their points from it in
            // kMoveLine.
            const KoDbObjectId id = pickDimension(random, false);
            if (id.isNull())
                return;
            command();
            auto* dimension = openFor<KoDbDimension>(id);
            ASSERT_EQ(dimension->transformBy(KoGeMatrix3d::translation(KoGeVector3d(dx, dy, 0))), Tarn::eOk);
            done(dimension);
            break;
        }
        case kEditDimension: {
            // One of the two groups is drawn first, so the edit returns when that group is empty,
            // even if the other has dimensions.
            const KoDbObjectId id = pickDimension(random, random() % 2);
            if (id.isNull())
                return;
            command();
            auto* dimension = openFor<KoDbDimension>(id);
            switch (random() % 3) {
            // The arrow size, 0.1 to 0.8, becomes an override of this dimension, so that a later
            // change of its style no longer decides its effective size.
            case 0: ASSERT_EQ(dimension->setDimasz(0.1 * size), Tarn::eOk); break;
            case 1: ASSERT_EQ(dimension->setDimensionText(word(random).c_str()), Tarn::eOk); break;
            default: ASSERT_EQ(dimension->setTextRotation(0.25 * size), Tarn::eOk); break;
            }
            done(dimension);
            break;
        }
        case kEditStyle: {
            const KoDbObjectId id = pick<KoDbDimStyleTableRecord>(random);
            if (id.isNull())
                return;
            command();
            auto* style = openFor<KoDbDimStyleTableRecord>(id);
            // Sizes run from 0.05 to 0.4. Dimensions of this style without an override change with
            // it, and the Model shows that through their arrowSize.
            ASSERT_EQ(style->setDimasz(0.05 * size), Tarn::eOk);
            done(style);
            break;
        }
        case kAssociate: {
            command();
            // The line and the dimension are given the same two points, so the association already
            // holds when it is posted.
            const KoGePoint3d start(dx, dy, 0);
            const KoGePoint3d end(dx + size, dy, 0);
            const KoDbObjectId line = append(new KoDbLine(start, end));
            const KoDbObjectId dimension =
                append(new KoDbAlignedDimension(start, end, KoGePoint3d(dx + size, dy + 3, 0)));
            auto* assoc = new KoDbDimAssoc;
            ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
            // Point 0 of the dimension follows the start of the line and point 1 its end. Swapping
            // them would turn the dimension round at the next update.
            for (int index = 0; index < 2; ++index) {
                const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
                ASSERT_EQ(assoc->setPointRef(index, new KoDbOsnapPointRef(index == 0 ? KoDbPointRef::kSnapStart
                                                                                     : KoDbPointRef::kSnapEnd,
                                                                          &path, nullptr, nullptr)),
                          Tarn::eOk);
            }
            // The association is not noted in ids, since addTo finds it through its dimension and
            // records it as a flag.
            KoDbObjectId assocId;
            ASSERT_EQ(kodbPostDimAssoc(dimension, assoc, assocId), Tarn::eOk);
            break;
        }
        case kMoveLine: {
            const KoDbObjectId id = pick<KoDbLine>(random);
            if (id.isNull())
                return;
            command();
            auto* line = openFor<KoDbLine>(id);
            ASSERT_EQ(line->transformBy(KoGeMatrix3d::translation(KoGeVector3d(dx, dy, 0))), Tarn::eOk);
            done(line);
            // The line is handed back first. Then the associations that watch it are looked up,
            // and each is closed again before its dimension is updated.
            KoArray<KoDbObjectId> watching;
            ASSERT_EQ(kodbGetDimAssocIds(id, watching), Tarn::eOk);
            for (const KoDbObjectId& assocId : watching) {
                KoDbDimAssoc* assoc = openFor<KoDbDimAssoc>(assocId, KoDb::kForRead);
                const KoDbObjectId dimension = assoc->dimObjId();
                done(assoc);
                // An erased dimension keeps its association, and its update answers eWasErased.
                if (editing::isLive(dimension)) {
                    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
                }
            }
            break;
        }
        case kErase: {
            // Any entity of model space but a line that a dimension follows.
            const KoDbObjectId id = pick<KoDbEntity>(random);
            if (id.isNull() || KoDbLine::cast(resident(id)) || resident(id)->ownerId() != database.currentSpaceId())
                return;
            command();
            erase(id);
            break;
        }
        default: break;
        }
    }

    /// The extents of the pieces, which it deletes, and their number.
    static std::tuple<std::size_t, KoDbExtents> measure(KoArray<KoDbEntity*>& pieces)
    {
        // A piece without extents adds nothing to the box but still counts towards the number.
        KoDbExtents all;
        for (KoDbEntity* piece : pieces) {
            KoDbExtents extents;
            if (piece->getGeomExtents(extents) == Tarn::eOk)
                all.addExt(extents);
            // explode leaves the pieces to its caller. The array keeps the deleted pointers, so
            // nothing but the returned values may be used after this call.
            delete piece;
        }
        return {static_cast<std::size_t>(pieces.length()), all};
    }

    /// The dimension's graphics against what a fresh layout of a copy of it draws, and its measurement against
    /// its points.
    void checkDimension(KoDbObjectId id, const DimensionModel& expected)
    {
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(dimension->isRecomputePending()) << "dimension " << id.handle().value();
        // No length can be negative, so a measurement that was not filled in cannot pass for a
        // real one.
        double measured = -1.0;
        EXPECT_EQ(dimension->measurement(measured), Tarn::eOk);
        const double dx = std::get<0>(expected.second) - std::get<0>(expected.first);
        const double dy = std::get<1>(expected.second) - std::get<1>(expected.first);
        // A rotated dimension measures the distance projected on its direction. From (1,1) to
        // (4,2) at 0.5 radians this is 3 * 0.8776 + 1 * 0.4794, about 3.112, while an aligned one
        // measures hypot(3, 1), about 3.162.
        const double length = expected.rotated
                                  ? std::abs(dx * std::cos(expected.rotation) + dy * std::sin(expected.rotation))
                                  : std::hypot(dx, dy);
        EXPECT_NEAR(measured, length, 1e-9) << "dimension " << id.handle().value();

        KoArray<KoDbEntity*> shown;
        // The pieces shown are taken while the dimension is still open, before the copy is laid
        // out, so they come from the block as the drawing holds it.
        EXPECT_EQ(dimension->explode(shown), Tarn::eOk);
        std::unique_ptr<KoDbDimension> copy(KoDbDimension::cast(dimension->clone()));
        ASSERT_NE(copy, nullptr);
        const KoDbWorkingDatabaseGuard working(&database); // the copy is in no drawing: it lays out in this one
        // A copy takes the dimension's filed fields but not its extended data, which holds its overrides.
        resbuf* overrides = dimension->xData();
        EXPECT_EQ(copy->setXData(overrides), Tarn::eOk);
        (void)koutRelRb(overrides);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        ASSERT_EQ(copy->generateLayout(), Tarn::eOk);
        KoArray<KoDbEntity*> fresh;
        EXPECT_EQ(copy->explode(fresh), Tarn::eOk);
        const auto [shownCount, shownExtents] = measure(shown);
        const auto [freshCount, freshExtents] = measure(fresh);
        // The number is compared as well as the box: a block holding the same graphics twice would
        // have equal extents but twice the pieces.
        EXPECT_EQ(shownCount, freshCount) << "dimension " << id.handle().value();
        EXPECT_TRUE(shownExtents.minPoint().isEqualTo(freshExtents.minPoint()) &&
                    shownExtents.maxPoint().isEqualTo(freshExtents.maxPoint()))
            << "dimension " << id.handle().value();
    }

    /// Every object that the live ones own, from the roots, and the hard pointers of each: none may be erased.
    void checkReachable()
    {
        std::vector<KoDbObjectId> pending = {database.blockTableId(), database.namedObjectsDictionaryId(),
                                             database.dimStyleTableId(), database.layerTableId()};
        // The roots count as seen from the start, and an id is queued only when its insertion
        // succeeds. Each object is therefore visited once, and a cycle of ownership cannot keep
        // the loop going.
        std::set<KoDbObjectId> seen(pending.begin(), pending.end());
        while (!pending.empty() && !HasFailure()) {
            const KoDbObjectId id = pending.back();
            pending.pop_back();
            const KoDbObject* object = resident(id);
            ASSERT_NE(object, nullptr);
            KoDbZsfCopyFiler sinkOwned;
            // Filing the object out through a gatherer collects the ids that its own zsfOut
            // writes, so that no list of classes and their links has to be kept here. Erased
            // objects are not followed, so the walk examines live ones.
            KoDbOwneeGathererFiler owned(sinkOwned);
            ASSERT_EQ(object->zsfOut(&owned), Tarn::eOk);
            KoDbObjectId next;
            while (owned.getNextOwnedObject(next))
                if (!next.isNull() && !next.isErased() && seen.insert(next).second)
                    pending.push_back(next);
            // The object is filed out again into a separate pair of filers, so that the hard
            // pointers are gathered apart from the owned ids.
            KoDbZsfCopyFiler sinkHard;
            KoDbOwneeGathererFiler hard(sinkHard);
            ASSERT_EQ(object->zsfOut(&hard), Tarn::eOk);
            while (hard.getNextHardObject(next)) {
                // An owner may still list an erased member; nothing else may point at one.
                if (next.isNull() || next.handle().isNull())
                    continue;
                const KoDbObject* target = resident(next);
                // An erased target passes only if it is resident and names this object as its
                // owner. If nothing is resident for the erased id, its owner cannot be told, and
                // that counts as a failure.
                EXPECT_FALSE(next.isErased() && (!target || target->ownerId() != id))
                    << narrow(object->isA()->name()) << " " << id.handle().value() << " points at the erased "
                    << next.handle().value();
            }
        }
    }

    void checkDrawing() override
    {
        if (inTransaction())
            return; // a transaction's objects are open, and their dimensions wait for the commit
        // The snapshot gives checkDimension the points and angles to measure against. An ASSERT
        // inside that function leaves just the function, so the audit below still runs, but the
        // walk in checkReachable stops at once when a failure is on record.
        const Model model = now();
        for (const auto& [handle, dimension] : model.dimensions)
            checkDimension(idOf(handle), dimension);
        checkReachable();
        KoDbAuditInfo info;
        EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk);
        EXPECT_EQ(info.numErrors(), 0);
    }

    AnswerLoader loader;
    // Entries are only ever added. Erased objects stay listed, because an undo may bring them
    // back, and users of the list filter by liveness instead.
    std::vector<KoDbObjectId> ids;
    // MTexts that hold an "Answer" field. They are in ids too, and may be erased by the time one
    // is chosen.
    std::vector<KoDbObjectId> fieldTexts;
};

// The seed is added in a class of its own, so that the fixed tests can use AnnotationModel with
// TEST_F and need no parameter.
class AnnotationModelSeeds : public AnnotationModel, public testing::WithParamInterface<unsigned>
{};

/// The steps per seed of the long run, when KODB_ANNOTATION_MODEL_STEPS asks for it.
std::optional<int> longRunSteps()
{
    // An unset variable gives no value and so the ordinary run; text that does not start with a
    // number makes std::stoi throw.
    const std::optional<std::string> steps = kodb::platform::environmentValue("KODB_ANNOTATION_MODEL_STEPS");
    return steps ? std::optional<int>(std::stoi(*steps)) : std::nullopt;
}

} // namespace

// The ordinary run takes four seeds of 300 steps; the long run, 20 seeds of the steps that
// KODB_ANNOTATION_MODEL_STEPS gives.
TEST_P(AnnotationModelSeeds, RandomWorkAgreesWithTheModel)
{
    run(GetParam(), longRunSteps().value_or(300));
}

// Range leaves its end out, so the seeds are 1 to 4 ordinarily and 1 to 20 in the long run.
INSTANTIATE_TEST_SUITE_P(Seeds, AnnotationModelSeeds, testing::Range(1u, longRunSteps() ? 21u : 5u));

// A field evaluated again changes what its MText shows; undo gives the earlier value back to both.
TEST_F(AnnotationModel, UndoOfAnEvaluationGivesTheMTextItsEarlierText)
{
    const KoDbObjectId id = append(new KoDbMText);
    auto* mtext = openFor<KoDbMText>(id);
    auto* field = new KoDbField(u"Value %<\\Answer>%", true);
    KoDbObjectId fieldId;
    ASSERT_EQ(mtext->setField(u"TEXT", field, fieldId), Tarn::eOk);
    doneNew(field);
    done(mtext);
    loader.evaluator.answer = 1;
    ASSERT_EQ(kodbEvaluateFields(id, KoDbField::kDemand, nullptr, &database, 0), Tarn::eOk);
    // Opens the MText anew for each reading and closes it before returning, so that it is not open
    // when undo or redo has to change it.
    const auto shown = [&] {
        KoDbMText* read = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(read, id, KoDb::kForRead), Tarn::eOk);
        const std::u16string contents = contentsOf(*read);
        EXPECT_EQ(read->close(), Tarn::eOk);
        return narrow(contents);
    };
    ASSERT_EQ(shown(), "Value 1");

    // The command begins after the first evaluation, so that one undo takes back the second alone.
    beginCommand();
    loader.evaluator.answer = 2;
    ASSERT_EQ(kodbEvaluateFields(id, KoDbField::kDemand, nullptr, &database, 0), Tarn::eOk);
    ASSERT_EQ(shown(), "Value 2");
    // The evaluator still answers 2 here, so "Value 1" can come only from the undo and not from
    // another evaluation.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(shown(), "Value 1");
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(shown(), "Value 2");
}

// A dimension given to a transaction stays open in it with its layout waiting, and any close, a read's too, runs
// that layout, which moves the dimension-line point onto the line it draws. A reading taken before that close is
// not what an abort of a later transaction gives back: the abort gives back the laid-out point, rightly.
TEST_F(AnnotationModel, AReadInATransactionLaysADimensionOutAndAnInnerAbortKeepsThatLayout)
{
    // The style is made before the outer transaction, so the abort at the end takes back the
    // dimension and not the style.
    const KoDbObjectId style = addStyle();
    ASSERT_NE(manager().startTransaction(), nullptr);
    const KoDbObjectId id = append(new KoDbRotatedDimension(1.5, KoGePoint3d(3, 1, 0), KoGePoint3d(9, 3, 0),
                                                            KoGePoint3d(9, 6, 0), nullptr, style));
    const auto line = [&] {
        KoDbRotatedDimension* read = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(read, id, KoDb::kForRead), Tarn::eOk);
        const Point at = pointOf(read->dimLinePoint());
        EXPECT_EQ(read->close(), Tarn::eOk);
        return at;
    };
    (void)line();
    // line reads the point before its own close, so the first call still returns the value from
    // before the layout. The second call is the first to show where the layout put the point.
    const Point laidOut = line();
    EXPECT_NE(laidOut, Point(9, 6)) << "a read's close lays the dimension out";

    ASSERT_NE(manager().startTransaction(), nullptr);
    auto* record = openFor<KoDbDimStyleTableRecord>(style);
    ASSERT_EQ(record->setDimasz(0.5), Tarn::eOk);
    done(record);
    auto* dimension = openFor<KoDbDimension>(id);
    ASSERT_EQ(dimension->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0))), Tarn::eOk);
    done(dimension);
    // Makes sure that the inner transaction really moved the point; otherwise the comparison after
    // the abort would prove nothing.
    ASSERT_NE(line(), laidOut);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(line(), laidOut);

    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    // The dimension was made in the outer transaction, so aborting that one removes it.
    EXPECT_FALSE(editing::isLive(id));
}

// A change of a style rebuilds the blocks of its dimensions as the style closes. Undo, redo and an abort give the
// blocks back through their own records, so that the style's close in that replay must not rebuild them again:
// each dimension keeps one set of graphics, the one a fresh layout draws.
TEST_F(AnnotationModel, UndoRedoAndAbortOfAStyleChangeLeaveEachDimensionOneSetOfGraphics)
{
    const KoDbObjectId style = addStyle();
    append(new KoDbAlignedDimension(KoGePoint3d(6, 3, 0), KoGePoint3d(7, 5, 0), KoGePoint3d(7, 8, 0), nullptr, style));
    append(new KoDbRotatedDimension(0.5, KoGePoint3d(1, 1, 0), KoGePoint3d(4, 2, 0), KoGePoint3d(4, 5, 0), nullptr,
                                    style));
    // done closes the style outside a transaction, which rebuilds its dimensions at once. Inside
    // one the style's close waits for the transaction.
    const auto changeStyle = [&](double size) {
        auto* record = openFor<KoDbDimStyleTableRecord>(style);
        ASSERT_EQ(record->setDimasz(size), Tarn::eOk);
        done(record);
    };
    const auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        checkDrawing();
    };

    // Each size differs from the current one, so each step is a real change: 0.25 goes to 0.5, and
    // after the undo and redo back to 0.5. The attempts at 0.75 and 1.0 are aborted, and 0.4 is
    // kept at the end.
    beginCommand();
    changeStyle(0.5);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    check("undo");
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    check("redo");

    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    changeStyle(0.75);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    check("abort");

    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    ASSERT_NE(manager().startTransaction(), nullptr);
    changeStyle(1.0);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    // The outer transaction has to end before the check, because checkDrawing returns at once
    // while one is running.
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    check("inner abort");
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    check("undo and redo after an inner abort");

    // The style's own close, when the transaction that changed it ends, still lays the dimensions out, however many
    // inner transactions aborted meanwhile.
    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    changeStyle(0.4);
    // This dimension joins the style while the change is still held in the transaction, so the
    // closes at its end concern old and new dimensions together.
    append(new KoDbRotatedDimension(0.0, KoGePoint3d(-2, -1, 0), KoGePoint3d(-1, 1, 0), KoGePoint3d(-1, 4, 0), nullptr,
                                    style));
    ASSERT_NE(manager().startTransaction(), nullptr);
    ASSERT_NE(manager().startTransaction(), nullptr);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    check("the end of a transaction after inner aborts");
}

// A dimension made in a new style and erased in the same transaction: undo erases the style, which tells the
// dimension, whose records the undo has already given back. Taking another style then, and a block with it, would
// leave that block behind.
TEST_F(AnnotationModel, UndoOfAStyleAndAnErasedDimensionOfItLeavesNoBlockBehind)
{
    // Counts the records that the table's iterator visits. Only the difference between two counts
    // matters, so the blocks that a new database already holds need no special treatment.
    const auto blocks = [&] {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableIterator* raw = nullptr;
        EXPECT_EQ(table->newIterator(raw), Tarn::eOk);
        const std::unique_ptr<KoDbBlockTableIterator> records(raw);
        int count = 0;
        for (; !records->done(); records->step())
            ++count;
        EXPECT_EQ(table->close(), Tarn::eOk);
        return count;
    };
    const int before = blocks();
    // The style and the dimension are made in one command and one transaction, so a single undo
    // has to take back both along with the erase.
    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    const KoDbObjectId style = addStyle();
    erase(append(
        new KoDbAlignedDimension(KoGePoint3d(6, 3, 0), KoGePoint3d(7, 5, 0), KoGePoint3d(7, 8, 0), nullptr, style)));
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(blocks(), before);
    checkDrawing();
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    checkDrawing();
    // The undo is repeated after a redo, so that the state which the redo left behind is taken
    // back as well.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(blocks(), before);
    checkDrawing();
}
