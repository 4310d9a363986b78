// The layer filters: nesting, the decision of each kind, the built-in filters, layer groups, and their fields as
// result-buffer groups.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/messages.h"
#include "symbols/layer_states/xref_names.h"
#include "symbols/layers/layer_record_imp.h"

#include <algorithm>

KORX_CONS_DEFINE_MEMBERS(KoLyLayerFilter, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoLyLayerGroup, KoLyLayerFilter)
KORX_CONS_DEFINE_MEMBERS(KoLyXrefFilter, KoLyLayerFilter)
KORX_CONS_DEFINE_MEMBERS(KoLyXrefFilterNode, KoLyLayerFilter)
KORX_CONS_DEFINE_MEMBERS(KoLyYbqStandardsFilterBase, KoLyLayerFilter)

struct KoLySystemInternals
{};

namespace {

// The groups of a filter's record: the base's, then those of the filter of ids and the standards filter.
enum Group : std::int16_t {
    kGroupVersion = 90,
    kGroupName = 300,
    kGroupExpression = 301,
    kGroupMember = 330,   // a layer of a filter of ids
    kGroupSortOrder = 91, // each of the standards filter's numbers
    kGroupSortName = 302,
};

// Whether the fields of a class follow: true unless a class marker stands next, which is passed over and must
// name the class. Filters write no markers; a record that has them names each class it holds.
bool atClassData(KoDbZtxFiler* filer, std::u16string_view className)
{
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk) {
        filer->resetFilerStatus();
        return true;
    }
    if (item.restype != kodb::ztx::kSubclassMarker) {
        (void)filer->pushBackItem();
        return true;
    }
    return item.resval.rstring && className == item.resval.rstring;
}

int indexOf(const KoArray<KoLyLayerFilter*>& filters, const KoLyLayerFilter* filter)
{
    for (int i = 0; i < filters.length(); ++i)
        if (filters[i] == filter)
            return i;
    return -1;
}

void removeAt(KoArray<KoLyLayerFilter*>& filters, int at)
{
    for (int i = at; i + 1 < filters.length(); ++i)
        filters[i] = filters[i + 1];
    filters.setLogicalLength(filters.length() - 1);
}

// Layer groups: the layers listed by id.
class KoLyImpLayerGroup : public KoLyImpLayerFilter
{
public:
    using KoLyImpLayerFilter::KoLyImpLayerFilter;
    bool isIdFilter() const override { return true; }
    void images(int& closed, int& open) const override
    {
        closed = 27;
        open = 28;
    }
    bool filter(KoDbLayerTableRecord* layer) const override
    {
        if (!layer || (mParent && !mParent->filter(layer)))
            return false;
        for (int i = 0; i < ids.length(); ++i)
            if (ids[i] == layer->objectId())
                return true;
        return false;
    }
    Tarn::ErrorStatus readFrom(KoDbZtxFiler* filer) override
    {
        ids.setLogicalLength(0);
        const Tarn::ErrorStatus base = KoLyImpLayerFilter::readFrom(filer);
        if (base != Tarn::eOk)
            return base;
        if (!atClassData(filer, u"KoLyLayerGroup"))
            return filer->filerStatus();
        while (true) {
            resbuf item{};
            const Tarn::ErrorStatus read = filer->readResBuf(&item);
            if (read == Tarn::eEndOfFile)
                break;
            if (read != Tarn::eOk)
                return Tarn::eInvalidResBuf;
            if (item.restype != kGroupMember) {
                (void)filer->pushBackItem();
                break;
            }
            const KoDbObjectId id = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(item.resval.rlname[0]));
            if (!id.isNull())
                ids.append(id);
        }
        filer->resetFilerStatus();
        return Tarn::eOk;
    }
    Tarn::ErrorStatus writeTo(KoDbZtxFiler* filer) const override
    {
        Tarn::ErrorStatus status = KoLyImpLayerFilter::writeTo(filer);
        for (int i = 0; status == Tarn::eOk && i < ids.length(); ++i)
            if (!ids[i].isNull())
                status = filer->writeObjectId(kGroupMember, ids[i]);
        return status;
    }

    KoArray<KoDbObjectId> ids;
};

// The filter that keeps the standards sort order: 32 numbers and a name.
class KoLyImpYbqStandardsFilterBase : public KoLyImpLayerFilter
{
public:
    using KoLyImpLayerFilter::KoLyImpLayerFilter;
    KoLyYbqStandardsFilterBase& base() const { return *static_cast<KoLyYbqStandardsFilterBase*>(mOwner); }
    Tarn::ErrorStatus readFrom(KoDbZtxFiler* filer) override
    {
        const Tarn::ErrorStatus status = KoLyImpLayerFilter::readFrom(filer);
        if (status != Tarn::eOk)
            return status;
        if (!atClassData(filer, u"KoLyYbqStandardsFilterBase"))
            return filer->filerStatus();
        int numbers = 0;
        while (true) {
            resbuf item{};
            const Tarn::ErrorStatus read = filer->readResBuf(&item);
            if (read != Tarn::eOk)
                break;
            if (item.restype == kGroupSortOrder) {
                if (numbers < KoLyYbqStandardsFilterBase::kSortCount)
                    base().sortOrder[numbers] = item.resval.rlong;
                ++numbers;
            } else if (item.restype == kGroupSortName) {
                const std::u16string text = item.resval.rstring ? item.resval.rstring : u"";
                const std::size_t length = std::min<std::size_t>(text.size(), 255);
                std::char_traits<char16_t>::copy(base().sortName, text.c_str(), length);
                base().sortName[length] = 0;
            } else {
                (void)filer->pushBackItem();
                break;
            }
        }
        filer->resetFilerStatus();
        return numbers == KoLyYbqStandardsFilterBase::kSortCount ? Tarn::eOk : Tarn::eInvalidResBuf;
    }
    Tarn::ErrorStatus writeTo(KoDbZtxFiler* filer) const override
    {
        Tarn::ErrorStatus status = KoLyImpLayerFilter::writeTo(filer);
        for (int i = 0; status == Tarn::eOk && i < KoLyYbqStandardsFilterBase::kSortCount; ++i)
            status = filer->writeInt32(kGroupSortOrder, base().sortOrder[i]);
        if (status == Tarn::eOk)
            status = filer->writeString(kGroupSortName, base().sortName);
        return status;
    }
};

// The built-in filters: made by the system, never stored, neither renamed nor deleted.
class KoLyImpBuiltIn : public KoLyImpLayerFilter
{
public:
    KoLyImpBuiltIn(KoLyLayerFilter* owner, const char16_t* key, int closed, int open)
        : KoLyImpLayerFilter(owner), mKey(key), mClosed(closed), mOpen(open)
    {}
    const char16_t* keyName() const override { return mKey; }
    bool allowRename() const override { return false; }
    bool dynamicallyGenerated() const override { return true; }
    bool allowNested() const override { return false; }
    bool allowDelete() const override { return false; }
    void images(int& closed, int& open) const override
    {
        closed = mClosed;
        open = mOpen;
    }
    Tarn::ErrorStatus readFrom(KoDbZtxFiler*) override { return Tarn::eNotApplicable; }
    Tarn::ErrorStatus writeTo(KoDbZtxFiler*) const override { return Tarn::eNotApplicable; }

private:
    const char16_t* mKey;
    int mClosed;
    int mOpen;
};

class KoLyImpAllUsedFilter : public KoLyImpBuiltIn
{
public:
    explicit KoLyImpAllUsedFilter(KoLyLayerFilter* owner) : KoLyImpBuiltIn(owner, u"<AllUsed", 29, 30) {}
};

class KoLyImpAllUnreconciledFilter : public KoLyImpBuiltIn
{
public:
    explicit KoLyImpAllUnreconciledFilter(KoLyLayerFilter* owner) : KoLyImpBuiltIn(owner, u"<AllUnreconciled", 46, 47)
    {}
};

class KoLyImpAllVPOverridesFilter : public KoLyImpBuiltIn
{
public:
    explicit KoLyImpAllVPOverridesFilter(KoLyLayerFilter* owner) : KoLyImpBuiltIn(owner, u"<AllVPOverrides", 44, 45) {}
};

template <class Imp>
KoLyLayerFilter* newBuiltIn(const char16_t* expression, kodb::MessageId name)
{
    struct Made : KoLyLayerFilter
    {
        Made() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr)) { setImp(new Imp(this)); }
    };
    auto* made = new Made;
    (void)made->imp()->setFilterExpression(expression);
    (void)made->setName(kodb::messageText(name));
    return made;
}

// The generators: the root of every tree and the filter of the external references.
class KoLyImpFilterGenerator : public KoLyImpBuiltIn
{
public:
    KoLyImpFilterGenerator(KoLyLayerFilter* owner, const char16_t* key, int closed, int open, bool nested)
        : KoLyImpBuiltIn(owner, key, closed, open), mAllowNested(nested)
    {}
    bool allowNested() const override { return mAllowNested; }
    Tarn::ErrorStatus generateNested() override
    {
        const bool kept = mAllowNested;
        mAllowNested = true;
        for (int i = mNested.length() - 1; i >= 0; --i) {
            KoLyLayerFilter* child = mNested[i];
            if (!child->dynamicallyGenerated())
                continue;
            (void)child->imp()->setParent(nullptr);
            removeAt(mNested, i);
            delete child;
        }
        const Tarn::ErrorStatus status = generateBuiltInNested();
        mAllowNested = kept;
        return status;
    }
    virtual Tarn::ErrorStatus generateBuiltInNested() = 0;

protected:
    bool mAllowNested;
};

void generateAll(KoLyLayerFilter& filter)
{
    for (int i = 0; i < filter.getNestedFilters().length(); ++i) {
        KoLyLayerFilter* child = filter.getNestedFilters()[i];
        (void)child->generateNested();
        generateAll(*child);
    }
}

class KoLyImpAllFilter : public KoLyImpFilterGenerator
{
public:
    explicit KoLyImpAllFilter(KoLyLayerFilter* owner) : KoLyImpFilterGenerator(owner, u"<All", 3, 4, true) {}
    // The root passes every layer and asks no parent.
    bool filter(KoDbLayerTableRecord* layer) const override { return layer != nullptr; }
    Tarn::ErrorStatus generateBuiltInNested() override;
};

class KoLyImpXrefFilter : public KoLyImpFilterGenerator
{
public:
    explicit KoLyImpXrefFilter(KoLyLayerFilter* owner) : KoLyImpFilterGenerator(owner, u"<XrefRoot", 16, 17, false) {}
    bool isIdFilter() const override { return true; }
    bool filter(KoDbLayerTableRecord* layer) const override
    {
        return layer && (!mParent || mParent->filter(layer)) && layer->isDependent();
    }
    Tarn::ErrorStatus generateBuiltInNested() override
    {
        // One node filter per reference of the working drawing, nested ones side by side.
        const KoDbHostApplicationServices* services = kodbHostApplicationServices();
        for (const std::u16string& name : kodb::xrefFilterNames(services ? services->workingDatabase() : nullptr)) {
            auto* node = new KoLyXrefFilterNode;
            if (node->setName(name.c_str()) != Tarn::eOk || mOwner->addNested(node) != Tarn::eOk)
                delete node;
        }
        return Tarn::eOk;
    }
};

class KoLyImpXrefFilterNode : public KoLyImpLayerFilter
{
public:
    using KoLyImpLayerFilter::KoLyImpLayerFilter;
    bool allowRename() const override { return false; }
    bool dynamicallyGenerated() const override { return true; }
    bool allowNested() const override { return false; }
    bool allowDelete() const override { return false; }
    bool isIdFilter() const override { return true; }
    void images(int& closed, int& open) const override
    {
        closed = 16;
        open = 17;
    }
    bool filter(KoDbLayerTableRecord* layer) const override
    {
        if (!layer || (mParent && !mParent->filter(layer)))
            return false;
        const char16_t* layerName = layer->recordImp()->name();
        if (!layerName || !*layerName)
            return false;
        // The node's name is a valid symbol name already, made so when the node was made.
        const std::u16string pattern = mName + u"|*";
        return wcmatch(layerName, pattern.c_str(), true, true);
    }
    Tarn::ErrorStatus readFrom(KoDbZtxFiler*) override { return Tarn::eNotApplicable; }
    Tarn::ErrorStatus writeTo(KoDbZtxFiler*) const override { return Tarn::eNotApplicable; }
};

Tarn::ErrorStatus KoLyImpAllFilter::generateBuiltInNested()
{
    KoLyLayerFilter* builtIns[] = {
        newBuiltIn<KoLyImpAllUsedFilter>(u"USED == \"TRUE\"", kodb::msg::filterAllUsed),
        newBuiltIn<KoLyImpAllUnreconciledFilter>(u"UNRECONCILED == \"TRUE\"", kodb::msg::filterAllUnreconciled),
        newBuiltIn<KoLyImpAllVPOverridesFilter>(u"VPOVERRIDES == \"TRUE\"", kodb::msg::filterAllViewportOverrides),
    };
    for (KoLyLayerFilter* made : builtIns)
        if (mOwner->addNested(made) != Tarn::eOk)
            delete made;
    generateAll(*mOwner);
    auto* xrefs = new KoLyXrefFilter;
    (void)xrefs->generateNested();
    generateAll(*xrefs);
    if (xrefs->getNestedFilters().length() > 0) {
        (void)xrefs->setName(kodb::messageText(kodb::msg::filterXrefs));
        if (mOwner->addNested(xrefs) != Tarn::eOk)
            delete xrefs;
    } else {
        delete xrefs;
    }
    return Tarn::eOk;
}

} // namespace

// The working half

KoLyImpLayerFilter::~KoLyImpLayerFilter()
{
    for (int i = 0; i < mNested.length(); ++i)
        delete mNested[i];
}

Tarn::ErrorStatus KoLyImpLayerFilter::setName(const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    if (!mName.empty() && !mOwner->allowRename())
        return Tarn::eNotApplicable;
    mName = name;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyImpLayerFilter::setParent(KoLyLayerFilter* parent)
{
    if (parent && mParent)
        return Tarn::eNotApplicable;
    mParent = parent;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyImpLayerFilter::addNested(KoLyLayerFilter* filter)
{
    if (!filter)
        return Tarn::eInvalidInput;
    if (!mOwner->allowNested())
        return Tarn::eNotApplicable;
    if (indexOf(mNested, filter) >= 0)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus parented = filter->imp()->setParent(mOwner);
    if (parented != Tarn::eOk)
        return parented;
    mNested.append(filter);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyImpLayerFilter::replaceNested(KoLyLayerFilter* oldFilter, KoLyLayerFilter* newFilter)
{
    const int at = indexOf(mNested, oldFilter);
    if (at < 0 || !newFilter)
        return Tarn::eInvalidInput;
    mNested[at] = newFilter;
    (void)oldFilter->imp()->setParent(nullptr);
    (void)newFilter->imp()->setParent(nullptr);
    (void)newFilter->imp()->setParent(mOwner);
    return Tarn::eOk;
}

void KoLyImpLayerFilter::handOverNested(KoLyLayerFilter* receiver)
{
    for (int i = 0; i < mNested.length(); ++i) {
        (void)mNested[i]->imp()->setParent(nullptr);
        if (receiver)
            (void)receiver->addNested(mNested[i]);
    }
    mNested.setLogicalLength(0);
    mNested.setPhysicalLength(0);
}

Tarn::ErrorStatus KoLyImpLayerFilter::removeNested(KoLyLayerFilter* filter)
{
    if (!filter)
        return Tarn::eInvalidInput;
    if (!mOwner->allowNested() || !filter->allowDelete())
        return Tarn::eNotApplicable;
    const int at = indexOf(mNested, filter);
    if (at < 0)
        return Tarn::eInvalidInput;
    (void)filter->imp()->setParent(nullptr);
    removeAt(mNested, at);
    return Tarn::eOk;
}

bool KoLyImpLayerFilter::passesExpression(KoDbLayerTableRecord* layer) const
{
    return !mCompiled || mCompiled->evaluate(layer);
}

bool KoLyImpLayerFilter::filter(KoDbLayerTableRecord* layer) const
{
    if (!layer)
        return false;
    if (mParent && !mParent->filter(layer))
        return false;
    return passesExpression(layer);
}

Tarn::ErrorStatus KoLyImpLayerFilter::setFilterExpression(const char16_t* text)
{
    if (mOwner->isIdFilter())
        return Tarn::eNotApplicable;
    if (!text) {
        mExpression.clear();
        mCompiled.reset();
        mTree.reset();
        return Tarn::eOk;
    }
    auto compiled = std::make_unique<KoLy::Tarnkit_Expression>(text);
    if (compiled->error() != KoLy::kNoError)
        return Tarn::eInvalidInput;
    mCompiled = std::move(compiled);
    mExpression = text;
    mTree = std::make_unique<KoLyBoolExpr>();
    mCompiled->fillTree(*mTree);
    return Tarn::eOk;
}

bool KoLyImpLayerFilter::compareTo(const KoLyLayerFilter* other) const
{
    if (!other || other->isA() != mOwner->isA())
        return false;
    if (!mOwner->isIdFilter())
        return std::u16string_view(filterExpression()) == other->filterExpression();
    const auto* mine = KoLyLayerGroup::cast(mOwner);
    const auto* theirs = KoLyLayerGroup::cast(other);
    if (!mine || !theirs || mine->layerIds().length() != theirs->layerIds().length())
        return false;
    for (int i = 0; i < mine->layerIds().length(); ++i) {
        bool found = false;
        for (int j = 0; j < theirs->layerIds().length() && !found; ++j)
            found = theirs->layerIds()[j] == mine->layerIds()[i];
        if (!found)
            return false;
    }
    return true;
}

void KoLyImpLayerFilter::clear()
{
    mName.clear();
    mExpression.clear();
    for (int i = 0; i < mNested.length(); ++i)
        delete mNested[i];
    mNested.setLogicalLength(0);
    mParent = nullptr;
    mCompiled.reset();
    mTree.reset();
    mUnreadNested.setNull();
}

Tarn::ErrorStatus KoLyImpLayerFilter::readFrom(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    clear();
    if (!atClassData(filer, u"KoLyLayerFilter"))
        return filer->filerStatus();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupVersion) {
        (void)filer->pushBackItem();
        filer->setError(Tarn::eInvalidZtxCode, kodb::messageText(kodb::msg::filterVersionExpected), 90);
        return filer->filerStatus();
    }
    if (item.resval.rlong > 1)
        return Tarn::eMakeMeProxy;
    while (true) {
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return Tarn::eInvalidResBuf;
        if (item.restype == kGroupName) {
            mName = item.resval.rstring ? item.resval.rstring : u"";
        } else if (item.restype == kGroupExpression) {
            auto compiled = std::make_unique<KoLy::Tarnkit_Expression>(item.resval.rstring);
            if (compiled->error() != KoLy::kNoError)
                return Tarn::eInvalidResBuf;
            mExpression = item.resval.rstring ? item.resval.rstring : u"";
            mCompiled = std::move(compiled);
            mTree = std::make_unique<KoLyBoolExpr>();
            mCompiled->fillTree(*mTree);
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    // The end of the chain is where a filter's fields may end.
    filer->resetFilerStatus();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyImpLayerFilter::writeTo(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = filer->writeInt32(kGroupVersion, 1);
    if (status == Tarn::eOk && !mName.empty())
        status = filer->writeString(kGroupName, mName.c_str());
    if (status == Tarn::eOk && !mExpression.empty())
        status = filer->writeString(kGroupExpression, mExpression.c_str());
    return status != Tarn::eOk ? status : filer->filerStatus();
}

Tarn::ErrorStatus KoLyImpFilterProxy::writeTo(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eInvalidInput;
    // A proxy of a tree node has no record of its own.
    if (kind() == 1)
        return Tarn::eNotApplicable;
    for (const resbuf* item = mKept; item; item = item->rbnext) {
        const Tarn::ErrorStatus status = filer->writeResBuf(*item);
        if (status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

namespace kodb {

KoLyLayerFilter* newRootFilter()
{
    struct Root : KoLyLayerFilter
    {
        Root() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr)) { setImp(new KoLyImpAllFilter(this)); }
    };
    auto* root = new Root;
    (void)root->setName(messageText(msg::filterAll));
    return root;
}

KoLyLayerFilter* newProxyFilter(const resbuf* kept)
{
    struct Proxy : KoLyLayerFilter
    {
        explicit Proxy(resbuf* chain) : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
        {
            setImp(new KoLyImpFilterProxy(this, chain));
        }
    };
    resbuf* copy = nullptr;
    resbuf* tail = nullptr;
    for (const resbuf* item = kept; item; item = item->rbnext) {
        resbuf* node = koutNewRb(item->restype);
        if (!node)
            break;
        const resbuf duplicate = kodbCopyGroup(*item);
        node->resval = duplicate.resval;
        (tail ? tail->rbnext : copy) = node;
        tail = node;
    }
    return new Proxy(copy);
}

KoLyLayerFilter* newProxyFilter(const tree::Node& node)
{
    struct Proxy : KoLyLayerFilter
    {
        explicit Proxy(std::unique_ptr<tree::Node> kept) : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
        {
            setImp(new KoLyImpFilterProxy(this, std::move(kept)));
        }
    };
    auto* proxy = new Proxy(node.copyAlone());
    (void)proxy->setName(node.name.c_str());
    return proxy;
}

} // namespace kodb

// The public filters

KoLyLayerFilter::KoLyLayerFilter() : mImp(new KoLyImpLayerFilter(this)) {}
KoLyLayerFilter::KoLyLayerFilter(KoLySystemInternals*) {}
KoLyLayerFilter::~KoLyLayerFilter()
{
    delete mImp;
}

const char16_t* KoLyLayerFilter::name() const
{
    return mImp->name();
}
Tarn::ErrorStatus KoLyLayerFilter::setName(const char16_t* name)
{
    return mImp->setName(name);
}
bool KoLyLayerFilter::allowRename() const
{
    return mImp->allowRename();
}
Tarn::ErrorStatus KoLyLayerFilter::getImages(void*& imageList, int& closedIndex, int& openIndex) const
{
    imageList = nullptr;
    mImp->images(closedIndex, openIndex);
    return Tarn::eOk;
}
KoLyLayerFilter* KoLyLayerFilter::parent() const
{
    return mImp->parent();
}
const KoArray<KoLyLayerFilter*>& KoLyLayerFilter::getNestedFilters() const
{
    return mImp->nested();
}
Tarn::ErrorStatus KoLyLayerFilter::addNested(KoLyLayerFilter* filter)
{
    return mImp->addNested(filter);
}
Tarn::ErrorStatus KoLyLayerFilter::removeNested(KoLyLayerFilter* filter)
{
    return mImp->removeNested(filter);
}
Tarn::ErrorStatus KoLyLayerFilter::generateNested()
{
    return mImp->generateNested();
}
bool KoLyLayerFilter::dynamicallyGenerated() const
{
    return mImp->dynamicallyGenerated();
}
bool KoLyLayerFilter::allowNested() const
{
    return mImp->allowNested();
}
bool KoLyLayerFilter::allowDelete() const
{
    return mImp->allowDelete();
}
bool KoLyLayerFilter::isProxy() const
{
    return mImp->isProxy();
}
bool KoLyLayerFilter::isIdFilter() const
{
    return mImp->isIdFilter();
}
bool KoLyLayerFilter::filter(KoDbLayerTableRecord* layer) const
{
    return mImp->filter(layer);
}
KoLyLayerFilter::DialogResult KoLyLayerFilter::showEditor()
{
    return kUseDefault;
}
const char16_t* KoLyLayerFilter::filterExpression() const
{
    return mImp->filterExpression();
}
Tarn::ErrorStatus KoLyLayerFilter::setFilterExpression(const char16_t* expression)
{
    return mImp->setFilterExpression(expression);
}
const KoLyBoolExpr* KoLyLayerFilter::filterExpressionTree() const
{
    return mImp->filterExpressionTree();
}
bool KoLyLayerFilter::compareTo(const KoLyLayerFilter* other) const
{
    return mImp->compareTo(other);
}
Tarn::ErrorStatus KoLyLayerFilter::readFrom(KoDbZtxFiler* filer)
{
    return mImp->readFrom(filer);
}
Tarn::ErrorStatus KoLyLayerFilter::writeTo(KoDbZtxFiler* filer) const
{
    return mImp->writeTo(filer);
}

KoLyLayerGroup::KoLyLayerGroup() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
{
    setImp(new KoLyImpLayerGroup(this));
}

Tarn::ErrorStatus KoLyLayerGroup::addLayerId(KoDbObjectId id)
{
    // A group nested in groups holds its layers in them too.
    if (KoLyLayerGroup* outer = KoLyLayerGroup::cast(parent()))
        (void)outer->addLayerId(id);
    KoArray<KoDbObjectId>& ids = static_cast<KoLyImpLayerGroup*>(imp())->ids;
    for (int i = 0; i < ids.length(); ++i)
        if (ids[i] == id)
            return Tarn::eOk;
    ids.append(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyLayerGroup::removeLayerId(KoDbObjectId id)
{
    KoArray<KoDbObjectId>& ids = static_cast<KoLyImpLayerGroup*>(imp())->ids;
    for (int i = 0; i < ids.length(); ++i)
        if (ids[i] == id) {
            for (int j = i; j + 1 < ids.length(); ++j)
                ids[j] = ids[j + 1];
            ids.setLogicalLength(ids.length() - 1);
            return Tarn::eOk;
        }
    return Tarn::eInvalidInput;
}

const KoArray<KoDbObjectId>& KoLyLayerGroup::layerIds() const
{
    return static_cast<KoLyImpLayerGroup*>(imp())->ids;
}

KoLyXrefFilter::KoLyXrefFilter() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
{
    setImp(new KoLyImpXrefFilter(this));
}

KoLyXrefFilterNode::KoLyXrefFilterNode() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
{
    setImp(new KoLyImpXrefFilterNode(this));
}

KoLyYbqStandardsFilterBase::KoLyYbqStandardsFilterBase() : KoLyLayerFilter(static_cast<KoLySystemInternals*>(nullptr))
{
    std::fill(sortOrder, sortOrder + kSortCount, -1);
    setImp(new KoLyImpYbqStandardsFilterBase(this));
}

// The global helpers

void kolySetLayerUsed(KoDbLayerTableRecord* layer)
{
    if (layer)
        layerState(*layer).inUse = true;
}

Tarn::ErrorStatus kolySetAllLayersUsed(KoDbLayerTable* table)
{
    if (!table)
        return Tarn::eNullObjectPointer;
    KoDbLayerTableIterator* raw = nullptr;
    const Tarn::ErrorStatus made = table->newIterator(raw);
    if (made != Tarn::eOk)
        return made;
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    iterator->setSkipHidden(false);
    for (iterator->start(); !iterator->done(); iterator->step()) {
        KoDbLayerTableRecord* layer = nullptr;
        const Tarn::ErrorStatus opened = iterator->getRecord(layer, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        kolySetLayerUsed(layer);
        (void)layer->close();
    }
    return Tarn::eOk;
}

bool kolyUsesUsed(const KoLyLayerFilter* filter)
{
    if (!filter)
        return false;
    if (kolyUsesUsed(filter->parent()))
        return true;
    const KoLyBoolExpr* tree = filter->filterExpressionTree();
    if (!tree)
        return false;
    for (const auto& term : tree->andTerms())
        for (const auto& relation : term->relations())
            if (kodb::compareNames(relation->variableName(), u"USED") == 0)
                return true;
    return false;
}
