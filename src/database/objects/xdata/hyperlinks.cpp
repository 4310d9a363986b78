// Hyperlinks of entities, kept as extended data of the application "PE_URL".

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/hyperlink_services.h"
#include "database/objects/xdata.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Keeps the hyperlinks of a database object as a flat chain of extended-data items and turns that
// chain back into collections of links. readLinks and replaceLinks alone know the layout of the
// chain, so a change in one needs the matching change in the other. Reading an entity goes through
// entityLinks, which can continue into the block definition; reading a path of ids repeats this
// for each entity while a running nesting level is passed along by reference. Counting links and
// testing for them run the same collecting code and then delete the collection.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntityHyperlinkPE, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbSubHyperlink, KoRxObject)

namespace {

constexpr const char16_t* kApplication = u"PE_URL";
constexpr std::int16_t kApplicationCode = 1001;
constexpr std::int16_t kTextCode = 1000;
// Brace items hold the text "{" or "}" and enclose the optional parts of a link, which is how a
// description is told from the name of the next link.
constexpr std::int16_t kBraceCode = 1002;
constexpr std::int16_t kFlagsCode = 1071;

// The text setters take null as an empty text, so the text getters never return null.
class Hyperlink : public KoDbHyperlink
{
public:
    const char16_t* name() const override { return mName.c_str(); }
    void setName(const char16_t* name) override { mName = name ? name : u""; }
    const char16_t* description() const override { return mDescription.c_str(); }
    void setDescription(const char16_t* description) override { mDescription = description ? description : u""; }
    const char16_t* anchor() const override { return mAnchor.c_str(); }
    void setAnchor(const char16_t* anchor) override { mAnchor = anchor ? anchor : u""; }
    const char16_t* displayString() override
    {
        // Thread rule: each thread's own, valid until its next call.
        thread_local std::u16string shown;
        // One buffer serves all links of a thread, so the results for two links cannot be held
        // side by side. A description wins; without it the name "plan.html" and the anchor "top"
        // give "plan.html - top", and an anchor alone is shown as it is.
        if (!mDescription.empty())
            shown = mDescription;
        else if (!mName.empty())
            shown = mAnchor.empty() ? mName : mName + u" - " + mAnchor;
        else
            shown = mAnchor;
        return shown.c_str();
    }
    bool isTopLevel() const override { return mLevel == 0; }
    std::int32_t nestingLevel() const override { return mLevel; }
    void setNestingLevel(std::int32_t level) { mLevel = level; }
    std::int32_t flags() const override { return mFlags; }
    void setFlags(std::int32_t flags) override { mFlags = flags; }

private:
    std::u16string mName;
    std::u16string mDescription;
    std::u16string mAnchor;
    std::int32_t mLevel = 0;
    std::int32_t mFlags = 0;
};

// Owns its links. Each is a separate heap object, so a pointer from item() survives insertions and
// removals of other links and ends with its own link or the collection.
class HyperlinkCollection : public KoDbHyperlinkCollection
{
public:
    void insertFirst(const char16_t* name, const char16_t* description, const char16_t* anchor) override
    {
        insertAt(0, name, description, anchor);
    }
    void append(const char16_t* name, const char16_t* description, const char16_t* anchor) override
    {
        insertAt(count(), name, description, anchor);
    }
    void insertAt(std::int32_t index, const char16_t* name, const char16_t* description,
                  const char16_t* anchor) override
    {
        // An index equal to count() appends. With 3 links, 0 to 3 are accepted, while -1 and 4 are
        // ignored without a sign to the caller.
        if (index < 0 || index > count())
            return;
        auto link = std::make_unique<Hyperlink>();
        link->setName(name);
        link->setDescription(description);
        link->setAnchor(anchor);
        mLinks.insert(mLinks.begin() + index, std::move(link));
    }
    void removeFirst() override { removeAt(0); }
    void removeLast() override { removeAt(count() - 1); }
    void removeAt(std::int32_t index) override
    {
        if (index >= 0 && index < count())
            mLinks.erase(mLinks.begin() + index);
    }
    std::int32_t count() const override { return static_cast<std::int32_t>(mLinks.size()); }
    KoDbHyperlink* item(std::int32_t index) const override
    {
        return index >= 0 && index < count() ? mLinks[static_cast<std::size_t>(index)].get() : nullptr;
    }

    /// Appends a copy of all five fields of a link.
    void appendCopy(const KoDbHyperlink& link)
    {
        append(link.name(), link.description(), link.anchor());
        // The cast holds because insertAt is the one place that fills mLinks, and it makes
        // Hyperlink objects.
        auto& made = static_cast<Hyperlink&>(*mLinks.back());
        made.setFlags(link.flags());
        made.setNestingLevel(link.nestingLevel());
    }
    Hyperlink& last() { return static_cast<Hyperlink&>(*mLinks.back()); }

private:
    std::vector<std::unique_ptr<KoDbHyperlink>> mLinks;
};

bool isBrace(const resbuf* item, const char16_t* brace)
{
    // The code is tested before the text because resval holds a text pointer only for items of a
    // text code.
    return item && item->restype == kBraceCode && item->resval.rstring &&
           std::u16string_view(item->resval.rstring) == brace;
}

const char16_t* textOf(const resbuf* item)
{
    return item && item->resval.rstring ? item->resval.rstring : u"";
}

// Reads the links of one object at a nesting level into the collection.
Tarn::ErrorStatus readLinks(const KoDbObject& object, std::int32_t level, HyperlinkCollection& links, bool firstOnly)
{
    resbuf* chain = object.xData(kApplication);
    if (!chain)
        return Tarn::eOk;
    struct Release
    {
        resbuf* chain;
        ~Release() { (void)koutRelRb(chain); }
    } release{chain};
    // An application item with nothing after it is accepted and gives no links.
    if (chain->restype != kApplicationCode || (chain->rbnext && chain->rbnext->restype != kTextCode))
        return Tarn::eBadZtxSequence;
    const resbuf* item = chain->rbnext;
    while (item) {
        if (item->restype != kTextCode)
            return Tarn::eBadZtxSequence;
        // The link is added before its other parts are read, so it stays in the collection when a
        // later item is refused.
        links.append(textOf(item), u"", u"");
        Hyperlink& link = links.last();
        link.setNestingLevel(level);
        item = item->rbnext;
        // The description and the anchor stand in the first group, when there are any.
        if (isBrace(item, u"{")) {
            item = item->rbnext;
            // Order alone tells the parts apart: the first text is the description, the second the
            // anchor. An anchor without a description therefore needs an empty text before it.
            if (item && item->restype == kTextCode) {
                link.setDescription(textOf(item));
                item = item->rbnext;
                if (item && item->restype == kTextCode) {
                    link.setAnchor(textOf(item));
                    item = item->rbnext;
                }
            }
        }
        // A group without flags ends here. A name with no group at all passes both tests, and the
        // loop goes on with the next name.
        if (isBrace(item, u"}")) {
            item = item->rbnext;
        } else if (isBrace(item, u"{")) {
            item = item->rbnext;
            if (item && item->restype == kFlagsCode) {
                link.setFlags(item->resval.rlong);
                item = item->rbnext;
            }
            // The two open groups close, with whatever else they hold.
            for (int depth = 2; item && depth > 0; item = item->rbnext) {
                // For "{" "Home" "{" 5 "}" "}" the flags 5 are already taken when the count starts
                // at 2. The two closing braces bring it to 0, and the loop's own step leaves item
                // on the next link's name.
                if (isBrace(item, u"{"))
                    ++depth;
                else if (isBrace(item, u"}"))
                    --depth;
            }
        }
        // With firstOnly the rest of the chain is not looked at, so a bad item after the first
        // link gives no error.
        if (firstOnly)
            break;
    }
    return Tarn::eOk;
}

// The links of an entity, then (unless skipped) those of its block definition one level deeper.
Tarn::ErrorStatus entityLinks(KoDbEntity& entity, std::int32_t& level, HyperlinkCollection& links, bool firstOnly,
                              bool skipBlockDefinition)
{
    if (const Tarn::ErrorStatus status = readLinks(entity, level, links, firstOnly); status != Tarn::eOk)
        return status;
    if ((firstOnly && links.count() != 0) || skipBlockDefinition)
        return Tarn::eOk;
    const KoDbObjectId definition = kodb::hyperlinkBlockDefinition(entity);
    if (definition.isNull())
        return Tarn::eOk;
    KoDbObject* record = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(record, definition, KoDb::kForRead); status != Tarn::eOk)
        return status;
    // The level belongs to the caller and moves only once a definition is open. On a path, the
    // first entity's links get 0, those of its definition 1 and those of the next entity 2;
    // without a definition the next entity gets 1.
    ++level;
    const Tarn::ErrorStatus status = readLinks(*record, level, links, firstOnly);
    (void)record->close();
    return status;
}

// Reports no failure itself: a null node or a node with a null text goes into the list, and
// replaceLinks finds it when it chains the nodes.
void appendGroup(std::vector<resbuf*>& nodes, std::int16_t code, const char16_t* text)
{
    resbuf* node = koutNewRb(code);
    if (node && koutNewString(text ? text : u"", node->resval.rstring) != Tarn::eOk)
        node->resval.rstring = nullptr;
    nodes.push_back(node);
}

// Writes the links of the collection (null or empty: none) as the object's "PE_URL" data, in one change of its
// extended data, so that a refused change keeps the old links.
Tarn::ErrorStatus replaceLinks(KoDbObject& object, const KoDbHyperlinkCollection* links)
{
    std::vector<resbuf*> nodes;
    appendGroup(nodes, kApplicationCode, kApplication);
    for (std::int32_t i = 0; links && i < links->count(); ++i) {
        const KoDbHyperlink& link = *links->item(i);
        const bool noDescription = !*link.description();
        const bool noAnchor = !*link.anchor();
        // A link without any text is left out, even if it has flags.
        if (!*link.name() && noDescription && noAnchor)
            continue;
        appendGroup(nodes, kTextCode, link.name());
        appendGroup(nodes, kBraceCode, u"{");
        // A link with the name "a" and only the anchor "top" is written as "a" "{" "" "top" and
        // then the flags group, so that readLinks does not take the anchor for the description.
        if (!noDescription || !noAnchor)
            appendGroup(nodes, kTextCode, link.description());
        if (!noAnchor)
            appendGroup(nodes, kTextCode, link.anchor());
        appendGroup(nodes, kBraceCode, u"{");
        resbuf* flags = koutNewRb(kFlagsCode);
        if (flags)
            flags->resval.rlong = link.flags();
        nodes.push_back(flags);
        appendGroup(nodes, kBraceCode, u"}");
        appendGroup(nodes, kBraceCode, u"}");
    }
    // Chain what was made; a node that could not be made fails the whole change.
    resbuf* chain = nullptr;
    bool complete = true;
    // Going from last to first lets each node point at the chain built so far, which keeps the
    // order of the list.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        // A flags node is spared the text test because its value shares the storage of the text
        // pointer, and flags of 0 could pass for a missing text.
        if (!*it || ((*it)->restype != kFlagsCode && !(*it)->resval.rstring)) {
            complete = false;
            if (*it)
                (void)koutRelRb(*it);
            continue;
        }
        (*it)->rbnext = chain;
        chain = *it;
    }
    // The chain stays owned here and is freed after setXData has run, whether the change was
    // accepted or not.
    struct Release
    {
        resbuf* chain;
        ~Release() { (void)koutRelRb(chain); }
    } release{chain};
    if (!complete)
        return Tarn::eOutOfMemory;
    (void)kodb::registerApplication(object.database(), kApplication);
    // One change replaces the old links: when it is refused they stay.
    return object.setXData(chain);
}

class EntityHyperlinkPE : public KoDbEntityHyperlinkPE
{
public:
    Tarn::ErrorStatus collectHyperlinks(const KoArray<KoDbObjectId>& path, KoDbHyperlinkCollection*& links,
                                        bool firstOnly, bool skipBlockDefinition) override
    {
        // Handed out before anything is read, so the caller has a collection to delete after a
        // failure too. It then holds the links of the entities before the failing one.
        auto* result = new HyperlinkCollection;
        links = result;
        std::int32_t level = 0;
        Tarn::ErrorStatus closed = Tarn::eOk;
        for (int i = 0; i < path.length(); ++i) {
            const KoDbObjectId id = path[i];
            // A skipped id uses up no nesting level.
            if (id.isNull() || !id.isValid())
                continue;
            KoDbObject* object = nullptr;
            if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead); status != Tarn::eOk)
                return status;
            // Each entity is read into its own collection, so a failed read adds none of its links
            // to the result.
            HyperlinkCollection gathered;
            Tarn::ErrorStatus status = Tarn::eOk;
            if (auto* entity = KoDbEntity::cast(object))
                status = entityLinks(*entity, level, gathered, firstOnly, skipBlockDefinition);
            // Closed before the status is tested, so that no return leaves the object open. When
            // all reads succeed, the status of the last close is returned.
            closed = object->close();
            if (status != Tarn::eOk)
                return status;
            ++level;
            for (std::int32_t j = 0; j < gathered.count(); ++j)
                result->appendCopy(*gathered.item(j));
            if (firstOnly && result->count() != 0)
                break;
        }
        return closed;
    }

    Tarn::ErrorStatus collectHyperlinks(KoDbEntity* entity, KoDbHyperlinkCollection*& links, bool firstOnly,
                                        bool skipBlockDefinition) override
    {
        links = nullptr;
        if (!entity)
            return Tarn::eNullObjectPointer;
        auto* result = new HyperlinkCollection;
        links = result;
        std::int32_t level = 0;
        return entityLinks(*entity, level, *result, firstOnly, skipBlockDefinition);
    }

    Tarn::ErrorStatus replaceHyperlinks(KoDbEntity* entity, const KoDbHyperlinkCollection* links) override
    {
        if (!entity)
            return Tarn::eNullObjectPointer;
        return replaceLinks(*entity, links);
    }

    Tarn::ErrorStatus countHyperlinks(const KoArray<KoDbObjectId>& path, std::uint32_t& count,
                                      bool skipBlockDefinition) override
    {
        KoDbHyperlinkCollection* links = nullptr;
        const Tarn::ErrorStatus status = collectHyperlinks(path, links, false, skipBlockDefinition);
        // The count is set on failure as well: to the links gathered so far, or 0 when there is no
        // collection.
        count = links ? static_cast<std::uint32_t>(links->count()) : 0;
        delete links;
        return status;
    }
    Tarn::ErrorStatus countHyperlinks(KoDbEntity* entity, std::uint32_t& count, bool skipBlockDefinition) override
    {
        KoDbHyperlinkCollection* links = nullptr;
        const Tarn::ErrorStatus status = collectHyperlinks(entity, links, false, skipBlockDefinition);
        count = links ? static_cast<std::uint32_t>(links->count()) : 0;
        delete links;
        return status;
    }
    Tarn::ErrorStatus hasHyperlinks(const KoArray<KoDbObjectId>& path, bool& result, bool skipBlockDefinition) override
    {
        KoDbHyperlinkCollection* links = nullptr;
        const Tarn::ErrorStatus status = collectHyperlinks(path, links, true, skipBlockDefinition);
        result = links && links->count() != 0;
        delete links;
        return status;
    }
    // Stops at the first link, so the block definition is opened only if the entity has no link of
    // its own. A null entity gives false along with the error.
    Tarn::ErrorStatus hasHyperlinks(KoDbEntity* entity, bool& result, bool skipBlockDefinition) override
    {
        KoDbHyperlinkCollection* links = nullptr;
        const Tarn::ErrorStatus status = collectHyperlinks(entity, links, true, skipBlockDefinition);
        result = links && links->count() != 0;
        delete links;
        return status;
    }
};

} // namespace

KoDbHyperlink::~KoDbHyperlink() = default;
KoDbHyperlinkCollection::~KoDbHyperlinkCollection() = default;

KoDbHyperlink* newKoDbHyperlink()
{
    return new Hyperlink;
}

KoDbHyperlinkCollection* newKoDbHyperlinkCollection()
{
    return new HyperlinkCollection;
}

namespace kodb {

KoRxObject* newEntityHyperlinkPE()
{
    return new EntityHyperlinkPE;
}

// Reads at level 0 and follows no block definition. The caller must delete the collection even
// when an error is returned.
Tarn::ErrorStatus objectHyperlinks(const KoDbObject& object, KoDbHyperlinkCollection*& links)
{
    auto* result = new HyperlinkCollection;
    links = result;
    return readLinks(object, 0, *result, false);
}

Tarn::ErrorStatus replaceObjectHyperlinks(KoDbObject& object, const KoDbHyperlinkCollection* links)
{
    return replaceLinks(object, links);
}

} // namespace kodb
