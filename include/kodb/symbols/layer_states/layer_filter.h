#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbLayerTable;
class KoDbLayerTableRecord;
class KoDbZtxFiler;
class KoLyImpLayerFilter;
struct KoLySystemInternals;

/// One relation of a filter expression in its OR-of-ANDs form: a variable and a constant. A constant that begins
/// with '~' means: does not match the rest.
class KODB_API KoLyRelExpr
{
public:
    KoLyRelExpr(std::u16string variable, std::u16string constant)
        : mVariable(std::move(variable)), mConstant(std::move(constant))
    {}
    const char16_t* variableName() const { return mVariable.c_str(); }
    const char16_t* constantText() const { return mConstant.c_str(); }

private:
    std::u16string mVariable;
    std::u16string mConstant;
};

/// The relations of one AND term.
class KODB_API KoLyAndExpr
{
public:
    virtual ~KoLyAndExpr();
    const std::vector<std::unique_ptr<KoLyRelExpr>>& relations() const { return mRelations; }
    std::vector<std::unique_ptr<KoLyRelExpr>>& relations() { return mRelations; }

private:
    std::vector<std::unique_ptr<KoLyRelExpr>> mRelations;
};

/// A filter expression as an OR of AND terms of relations. Exact only for expressions without NOT; filtering always
/// uses the compiled expression.
class KODB_API KoLyBoolExpr
{
public:
    virtual ~KoLyBoolExpr();
    const std::vector<std::unique_ptr<KoLyAndExpr>>& andTerms() const { return mTerms; }
    std::vector<std::unique_ptr<KoLyAndExpr>>& andTerms() { return mTerms; }

private:
    std::vector<std::unique_ptr<KoLyAndExpr>> mTerms;
};

namespace KoLy {

/// The compile errors of a filter expression.
enum ExpressionError : int {
    kNoError = 0,
    kSyntaxError = 2,
    kUnbalancedParentheses = 3,
};

class Exp_Obj;

/// A compiled filter expression: its parse tree and its compile error.
class KODB_API Base_Expression
{
public:
    Base_Expression(const Base_Expression&) = delete;
    Base_Expression& operator=(const Base_Expression&) = delete;

    int error() const { return mError; }
    /// False with an error.
    bool evaluate(const KoDbLayerTableRecord* layer) const;
    bool evaluateValue(std::u16string& value, const KoDbLayerTableRecord* layer) const;
    /// Appends the OR-of-ANDs form; nothing with an error.
    void fillTree(KoLyBoolExpr& tree) const;

protected:
    Base_Expression() = default;
    ~Base_Expression();
    Exp_Obj* mRoot = nullptr;
    int mError = kNoError;
};

/// A filter expression compiled from its text: comparisons of layer properties (NAME, COLOR, LINETYPE,
/// LINEWEIGHT, PLOTSTYLENAME, FROZEN, OFF, LOCKED, PLOTTABLE, NEWVPFROZEN, USED, VPFROZEN, UNRECONCILED,
/// VPOVERRIDES and the VP... overrides) with quoted wildcard patterns, joined by AND, OR and NOT.
class KODB_API Tarnkit_Expression : public Base_Expression
{
public:
    explicit Tarnkit_Expression(const char16_t* text);
};

} // namespace KoLy

/// A filter of layers: an expression that a layer must pass, under a parent that it must pass first, with nested
/// filters of its own, which it owns.
class KODB_API KoLyLayerFilter : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoLyLayerFilter);

public:
    enum DialogResult : int { kOk = 0, kCancel = 1, kUseDefault = 2 };

    KoLyLayerFilter();
    ~KoLyLayerFilter() override;
    KoLyLayerFilter(const KoLyLayerFilter&) = delete;
    KoLyLayerFilter& operator=(const KoLyLayerFilter&) = delete;

    virtual const char16_t* name() const;
    /// eInvalidInput for null; eNotApplicable to rename a named filter that allows no renaming.
    virtual Tarn::ErrorStatus setName(const char16_t* name);
    virtual bool allowRename() const;
    /// The icons of the host's tree, closed and open.
    virtual Tarn::ErrorStatus getImages(void*& imageList, int& closedIndex, int& openIndex) const;
    virtual KoLyLayerFilter* parent() const;
    virtual const KoArray<KoLyLayerFilter*>& getNestedFilters() const;
    virtual Tarn::ErrorStatus addNested(KoLyLayerFilter* filter);
    /// The caller owns the removed filter.
    virtual Tarn::ErrorStatus removeNested(KoLyLayerFilter* filter);
    virtual Tarn::ErrorStatus generateNested();
    virtual bool dynamicallyGenerated() const;
    virtual bool allowNested() const;
    virtual bool allowDelete() const;
    virtual bool isProxy() const;
    virtual bool isIdFilter() const;
    /// Whether the layer passes the filter and every parent of it.
    virtual bool filter(KoDbLayerTableRecord* layer) const;
    virtual DialogResult showEditor();
    virtual const char16_t* filterExpression() const;
    /// eNotApplicable for id filters, eInvalidInput for a text that does not compile (the old expression stays).
    virtual Tarn::ErrorStatus setFilterExpression(const char16_t* expression);
    virtual const KoLyBoolExpr* filterExpressionTree() const;
    /// Whether the two filters select alike: the same class, and the same expression or the same layers.
    virtual bool compareTo(const KoLyLayerFilter* other) const;
    virtual Tarn::ErrorStatus readFrom(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus writeTo(KoDbZtxFiler* filer) const;

    KoLyImpLayerFilter* imp() const { return mImp; }

protected:
    /// For subclasses and the built-in filters that make their own implementation.
    explicit KoLyLayerFilter(KoLySystemInternals*);
    void setImp(KoLyImpLayerFilter* imp) { mImp = imp; }

private:
    friend class KoLyImpLayerFilter;
    KoLyImpLayerFilter* mImp = nullptr;
};

/// A filter that lists its layers by id. A layer added to a group nested in groups is added to them too.
class KODB_API KoLyLayerGroup : public KoLyLayerFilter
{
    KORX_DECLARE_MEMBERS(KoLyLayerGroup);

public:
    KoLyLayerGroup();
    virtual Tarn::ErrorStatus addLayerId(KoDbObjectId id);
    /// eInvalidInput for an id the group does not hold.
    virtual Tarn::ErrorStatus removeLayerId(KoDbObjectId id);
    virtual const KoArray<KoDbObjectId>& layerIds() const;
};

/// The filter of the layers that come from external references, with one node per reference.
class KODB_API KoLyXrefFilter : public KoLyLayerFilter
{
    KORX_DECLARE_MEMBERS(KoLyXrefFilter);

public:
    KoLyXrefFilter();
};

/// The layers of one external reference, "name|...".
class KODB_API KoLyXrefFilterNode : public KoLyLayerFilter
{
    KORX_DECLARE_MEMBERS(KoLyXrefFilterNode);

public:
    KoLyXrefFilterNode();
};

/// An expression filter that keeps the sort order of the standards tree with it.
class KODB_API KoLyYbqStandardsFilterBase : public KoLyLayerFilter
{
    KORX_DECLARE_MEMBERS(KoLyYbqStandardsFilterBase);

public:
    static constexpr int kSortCount = 32;
    KoLyYbqStandardsFilterBase();
    std::int32_t sortOrder[kSortCount];
    char16_t sortName[256] = {};
};

/// The filter tree of a database: made anew from its stored filters on each call, stored back on request.
class KODB_API KoLyLayerFilterManager
{
public:
    explicit KoLyLayerFilterManager(KoDbDatabase* database) : mDatabase(database) {}
    virtual ~KoLyLayerFilterManager();
    /// A new tree that the caller owns (delete the root); `current` is the current filter or null.
    virtual Tarn::ErrorStatus getFilterTree(KoLyLayerFilter*& root, KoLyLayerFilter*& current);
    /// Stores the filters under the root, but the generated ones, and which is current. The stored filters are
    /// replaced only once the whole tree was written. eExcessiveItemCount for filters nested more than 64 deep.
    /// Stored records nested deeper than the tree read goes stay in the drawing, below their filter's new record.
    virtual Tarn::ErrorStatus setFilterTree(KoLyLayerFilter* root, KoLyLayerFilter* current);
    /// Marks which stored filter is current.
    Tarn::ErrorStatus setCurrentFilter(const KoLyLayerFilter* filter);

private:
    KoDbDatabase* mDatabase;
};

/// The filter manager of a database; null for none.
KODB_API KoLyLayerFilterManager* kolyGetLayerFilterManager(KoDbDatabase* database);
KODB_API void kolySetLayerUsed(KoDbLayerTableRecord* layer);
KODB_API Tarn::ErrorStatus kolySetAllLayersUsed(KoDbLayerTable* table);
/// Whether the filter, or a parent of it, tests USED.
KODB_API bool kolyUsesUsed(const KoLyLayerFilter* filter);

namespace kodb {

/// The filter text of a mask of layer-state conditions (present and value bit pairs: OFF 0x1/0x2, FROZEN
/// 0x4/0x8, VPFROZEN 0x10/0x20, NEWVPFROZEN 0x40/0x80, LOCKED 0x100/0x200, PLOTTABLE 0x400/0x800), joined by
/// " and " to what the text holds.
KODB_API void appendLayerConditionText(std::u16string& text, std::uint32_t mask);

} // namespace kodb
