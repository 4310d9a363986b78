#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <set>
#include <vector>

class KoDbField;

/// Walks objects for the fields that they hold: an object's field dictionary (or its whole extension dictionary),
/// and, as the walk mask allows, the cells of tables, block references with their attributes and blocks, the
/// entities of blocks, dictionaries and the records of symbol tables. What it does with each field it meets is
/// the collector's.
class KoDbFieldWalker
{
public:
    explicit KoDbFieldWalker(std::uint32_t walkMask) : mWalkMask(walkMask) {}
    virtual ~KoDbFieldWalker() = default;
    KoDbFieldWalker(const KoDbFieldWalker&) = delete;
    KoDbFieldWalker& operator=(const KoDbFieldWalker&) = delete;

    /// Visits an object by its class as the walk mask allows; an object of no class the mask names is visited as
    /// an object. The walk goes kMaxNesting visits deep at most (blocks nested so deep come only from damaged
    /// files): a deeper object is left out with eOk, so that the nesting of a file cannot exhaust the stack.
    Tarn::ErrorStatus visit(KoDbObjectId id);
    static constexpr int kMaxNesting = 1024;
    /// A field is collected; then the object's field dictionary (or its extension dictionary) is walked.
    Tarn::ErrorStatus visitObject(KoDbObjectId id);
    /// The fields among the entries (under the key filter), then every entry by its class, then the dictionary
    /// itself as an object; a dictionary is walked once. eNotThatKindOfClass for another object.
    Tarn::ErrorStatus visitDictionary(KoDbObjectId id);
    /// Every entity of the block, then the block as an object; a block is walked once. eNotThatKindOfClass for
    /// another object.
    Tarn::ErrorStatus visitBlock(KoDbObjectId id);

    std::uint32_t walkMask() const { return mWalkMask; }

protected:
    /// The key under which a field of a dictionary must stand to be collected; null for every key.
    virtual const char16_t* keyFilter() const { return nullptr; }
    /// Takes a field that the walk met.
    virtual Tarn::ErrorStatus collect(KoDbObjectId fieldId) = 0;

private:
    Tarn::ErrorStatus visitByClass(KoDbObjectId id);
    Tarn::ErrorStatus visitBlockReference(KoDbObjectId id);
    Tarn::ErrorStatus visitSymbolTable(KoDbObjectId id);
    bool walks(std::uint32_t bit) const { return (mWalkMask & bit) != 0; }

    std::uint32_t mWalkMask;
    /// The blocks, block references, dictionaries and symbol tables walked so far: each is walked once, so that
    /// what a damaged drawing makes hold itself is not walked without end.
    std::set<KoDbObjectId> mVisited;
    int mNesting = 0;
};

/// Collects the ids of the fields of objects, each once, in the order met: all of them, those under one key, or
/// those (and the child fields) of one evaluator id.
class KoFdFieldEnumerator : public KoDbFieldWalker
{
public:
    using Callback = void (*)(KoDbObjectId fieldId, const KoFdFieldEnumerator& enumerator);

    struct Options
    {
        const char16_t* keyFilter = nullptr;
        const char16_t* evaluatorIdFilter = nullptr;
        std::uint32_t walkMask = 0;
        Callback callback = nullptr;
    };

    explicit KoFdFieldEnumerator(const Options& options) : KoDbFieldWalker(options.walkMask), mOptions(options) {}

    /// Visits each object in turn; the first failure among them is the answer, the walk goes on past it.
    Tarn::ErrorStatus enumerate(const std::vector<KoDbObjectId>& objects);
    /// Takes a field: with an evaluator-id filter, the field and its children (recursively) of that id; else the
    /// field itself. eNullObjectId for null; eInvalidInput when a filtered field does not open.
    Tarn::ErrorStatus addField(KoDbObjectId fieldId);

    const std::vector<KoDbObjectId>& fields() const { return mFields; }
    const Options& options() const { return mOptions; }

protected:
    const char16_t* keyFilter() const override { return mOptions.keyFilter; }
    Tarn::ErrorStatus collect(KoDbObjectId fieldId) override { return addField(fieldId); }

private:
    void take(KoDbObjectId fieldId);
    void takeMatching(KoDbField& field, int depth);

    Options mOptions;
    std::vector<KoDbObjectId> mFields;
};
