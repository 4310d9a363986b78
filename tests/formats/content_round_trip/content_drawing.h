#pragma once

// A drawing of texts, attributes, fields, dimensions and styles whose values lie away from their defaults, drawn by
// a seeded random choice, and the values of what it holds as the public getters give them.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kodb::test::content {

/// The evaluator of the drawing's fields: "Answer" gives 42 and "Other" 7, so that they have values to keep.
class Evaluator : public KoFdFieldEvaluator2
{
public:
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        KoFdFieldValue value(std::int32_t{std::u16string(field->evaluatorId()) == u"Answer" ? 42 : 7});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus translate(KoDbField*, void*, KoDbDatabase*) override { return Tarn::eOk; }
};

/// Hands the field engine the evaluator for "Answer" and "Other".
class Loader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        const std::u16string name = id;
        return name == u"Answer" || name == u"Other" ? &evaluator : nullptr;
    }
    Evaluator evaluator;
};

/// Values by name: "<handle> <what>.<value>".
using Values = std::map<std::string, std::string>;

std::string narrow(const char16_t* text);
std::string handleOf(KoDbObjectId id);

/// The drawing made from one seed, with the ids of what it holds.
struct ContentDrawing
{
    explicit ContentDrawing(std::uint32_t seed);

    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
    std::mt19937 random;
    KoDbObjectId modelSpace;
    KoDbObjectId line;
    KoDbObjectId notes;
    KoDbObjectId plan;
    KoDbObjectId tag;
    KoDbObjectId schedule;
    std::vector<KoDbObjectId> dimensions;

private:
    double real(double low, double high);
    int integer(int low, int high);
    bool chance() { return integer(0, 1) == 1; }
    KoCmColor color();
    KoDbObjectId append(KoDbEntity* entity);
    void addStyles();
    void addMTexts();
    void addTexts();
    void addBlockAndReference();
    void addDimensions();
    void addTableStyle();
    void randomize(KoDbDimStyleTableRecord& record, bool withIds = true);
    void addScale(KoDbObjectId id, const char16_t* scale);
};

/// Every value that the getters give of the drawing's styles, texts, attributes, fields and dimensions.
Values valuesOf(KoDbDatabase& database);

} // namespace kodb::test::content
