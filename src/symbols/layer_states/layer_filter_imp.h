#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/layer_states/layer_filter.h>

#include "symbols/layer_states/tree_archive.h"

#include <memory>
#include <string>

class KoDbZtxFiler;

/// The working half of a filter. The kinds differ in what they allow, how they decide, and what they store.
class KoLyImpLayerFilter
{
public:
    explicit KoLyImpLayerFilter(KoLyLayerFilter* owner) : mOwner(owner) {}
    virtual ~KoLyImpLayerFilter();
    KoLyImpLayerFilter(const KoLyImpLayerFilter&) = delete;
    KoLyImpLayerFilter& operator=(const KoLyImpLayerFilter&) = delete;

    KoLyLayerFilter* owner() const { return mOwner; }
    virtual const char16_t* name() const { return mName.c_str(); }
    /// The key by which the current filter is found again: the name, or a fixed text for the built-in ones.
    virtual const char16_t* keyName() const { return name(); }
    virtual Tarn::ErrorStatus setName(const char16_t* name);
    virtual bool allowRename() const { return true; }
    virtual void images(int& closed, int& open) const
    {
        closed = 29;
        open = 30;
    }
    KoLyLayerFilter* parent() const { return mParent; }
    /// eNotApplicable to replace one parent by another.
    Tarn::ErrorStatus setParent(KoLyLayerFilter* parent);
    const KoArray<KoLyLayerFilter*>& nested() const { return mNested; }
    virtual Tarn::ErrorStatus addNested(KoLyLayerFilter* filter);
    Tarn::ErrorStatus replaceNested(KoLyLayerFilter* oldFilter, KoLyLayerFilter* newFilter);
    /// Gives every nested filter to the receiver; the array is emptied and its storage released.
    void handOverNested(KoLyLayerFilter* receiver);
    virtual Tarn::ErrorStatus removeNested(KoLyLayerFilter* filter);
    virtual Tarn::ErrorStatus generateNested() { return Tarn::eOk; }
    virtual bool dynamicallyGenerated() const { return false; }
    virtual bool allowNested() const { return true; }
    virtual bool allowDelete() const { return true; }
    virtual bool isProxy() const { return false; }
    virtual bool isIdFilter() const { return false; }
    virtual bool filter(KoDbLayerTableRecord* layer) const;
    const char16_t* filterExpression() const { return mExpression.c_str(); }
    Tarn::ErrorStatus setFilterExpression(const char16_t* text);
    const KoLyBoolExpr* filterExpressionTree() const { return mTree.get(); }
    bool compareTo(const KoLyLayerFilter* other) const;
    virtual Tarn::ErrorStatus readFrom(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus writeTo(KoDbZtxFiler* filer) const;
    /// Empties the filter before a read: name, expression, nested filters and parent.
    void clear();
    /// The stored dictionary of nested filters that a read left in the drawing, as it nests deeper than the read
    /// goes; storing the tree again keeps what it holds below this filter. Null when everything was read.
    KoDbObjectId unreadNested() const { return mUnreadNested; }
    void setUnreadNested(KoDbObjectId id) { mUnreadNested = id; }

protected:
    bool passesExpression(KoDbLayerTableRecord* layer) const;
    KoLyLayerFilter* mOwner;
    std::u16string mName;
    std::u16string mExpression;
    KoArray<KoLyLayerFilter*> mNested;
    KoLyLayerFilter* mParent = nullptr;
    std::unique_ptr<KoLyBoolExpr> mTree;
    std::unique_ptr<KoLy::Tarnkit_Expression> mCompiled;
    KoDbObjectId mUnreadNested;
};

/// A filter whose stored record names a class this program does not know, or a newer version: its data is kept
/// and written back as it came.
class KoLyImpFilterProxy : public KoLyImpLayerFilter
{
public:
    /// Kind 0 keeps a stored record's chain, kind 1 a node of the layer-manager tree.
    KoLyImpFilterProxy(KoLyLayerFilter* owner, resbuf* kept) : KoLyImpLayerFilter(owner), mKept(kept) {}
    KoLyImpFilterProxy(KoLyLayerFilter* owner, std::unique_ptr<kodb::tree::Node> node)
        : KoLyImpLayerFilter(owner), mKept(nullptr), mNode(std::move(node))
    {}
    ~KoLyImpFilterProxy() override { (void)koutRelRb(mKept); }
    bool isProxy() const override { return true; }
    Tarn::ErrorStatus readFrom(KoDbZtxFiler*) override { return Tarn::eNotApplicable; }
    Tarn::ErrorStatus writeTo(KoDbZtxFiler* filer) const override;
    const resbuf* kept() const { return mKept; }
    int kind() const { return mNode ? 1 : 0; }
    const kodb::tree::Node* node() const { return mNode.get(); }

private:
    resbuf* mKept;
    std::unique_ptr<kodb::tree::Node> mNode;
};

namespace kodb {

/// A new root filter: it passes every layer, allows nesting, and generates the built-in filters.
KoLyLayerFilter* newRootFilter();
/// A new proxy keeping a copy of the chain.
KoLyLayerFilter* newProxyFilter(const resbuf* kept);
/// A new proxy keeping a copy of a tree node (without its children), named as the node.
KoLyLayerFilter* newProxyFilter(const tree::Node& node);
/// A filter's relations in the OR-of-ANDs form, simplified: pairs of flag tests with opposite constants cancel
/// between terms of equal size, and a term that holds every relation of an earlier one is dropped.
std::vector<std::vector<std::pair<std::u16string, std::u16string>>> simplifiedTerms(const KoLyBoolExpr& tree);
/// Whether a filter's expression tree has exactly the given terms (relations compared without case).
bool hasTerms(const KoLyLayerFilter& filter,
              const std::vector<std::vector<std::pair<std::u16string, std::u16string>>>& terms);

} // namespace kodb
