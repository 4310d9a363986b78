// The classification records of properties and the property record of older releases.

#include <kodb/objects/classification/classification_data.h>

#include "objects/classification/chains.h"

#include <cstdlib>
#include <cstring>

using namespace kodb::classification;

namespace {

// The "}" that closes a group that starts at its 1000 name, counting every other 1002 group as an opening; null
// when the group does not close.
const resbuf* closingOfNamed(const resbuf* named)
{
    int depth = 0;
    for (const resbuf* node = named ? named->rbnext : nullptr; node; node = node->rbnext) {
        if (node->restype != kControlGroup)
            continue;
        if (!isControl(node, u"}"))
            ++depth;
        else if (--depth == 0)
            return node;
    }
    return nullptr;
}

bool startsChild(const resbuf* node)
{
    return isText(node, kTextGroup) && isControl(node->rbnext, u"{");
}

// Builds the children of a node whose group starts at its 1000 name.
template <class Node, class Child>
void parseChildren(Node& node, const resbuf* named)
{
    if (!startsChild(named))
        return;
    for (const resbuf* child = named->rbnext->rbnext; startsChild(child);) {
        const resbuf* closing = closingOfNamed(child);
        if (!closing)
            return;
        node.append(std::make_unique<Child>(child));
        child = closing->rbnext;
    }
}

// Writes a node's group around its children's groups; null when no child writes anything.
template <class Node>
resbuf* writeNode(const Node& node)
{
    ChainBuilder group;
    group.text(kTextGroup, node.name()).text(kControlGroup, u"{");
    bool any = false;
    for (const auto& child : node.children())
        if (resbuf* written = child->group()) {
            group.chain(written);
            any = true;
        }
    group.text(kControlGroup, u"}");
    return any ? group.take() : nullptr;
}

template <class Node>
int countBelow(const Node& node)
{
    int count = 0;
    for (const auto& child : node.children())
        count += child->propertyCount();
    return count;
}

resbuf* copyNode(const resbuf* node)
{
    resbuf* copy = koutNewRb(node->restype);
    if (!copy)
        return nullptr;
    const std::int16_t code = node->restype;
    if (code == 1004) {
        const std::int16_t length = node->resval.rbinary.clen;
        copy->resval.rbinary.clen = length;
        copy->resval.rbinary.buf =
            length > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(length))) : nullptr;
        if (length > 0 && !copy->resval.rbinary.buf) {
            (void)koutRelRb(copy);
            return nullptr;
        }
        if (length > 0)
            std::memcpy(copy->resval.rbinary.buf, node->resval.rbinary.buf, static_cast<std::size_t>(length));
    } else if (code <= 1009) {
        if (node->resval.rstring && !(copy->resval.rstring = kodb::mallocTextCopy(node->resval.rstring))) {
            (void)koutRelRb(copy);
            return nullptr;
        }
    } else if (code <= 1019) {
        std::memcpy(copy->resval.rpoint, node->resval.rpoint, sizeof copy->resval.rpoint);
    } else if (code <= 1059) {
        copy->resval.rreal = node->resval.rreal;
    } else if (code <= 1070) {
        copy->resval.rint = node->resval.rint;
    } else {
        copy->resval.rlong = node->resval.rlong;
    }
    return copy;
}

} // namespace

KoDbOcNamedData::~KoDbOcNamedData() = default;

resbuf* KoDbOcPropertyData::copyGroup(const resbuf* chain)
{
    ChainBuilder copy;
    int depth = 0;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        const std::int16_t code = node->restype;
        if (code < 1000 || code > 1079)
            break;
        if (code >= 1020 && code <= 1039)
            return nullptr;
        copy.chain(copyNode(node));
        if (!copy.ok())
            return nullptr;
        if (isControl(node, u"{"))
            ++depth;
        else if (isControl(node, u"}") && --depth == 0)
            break;
    }
    return copy.take();
}

KoDbOcPropertyData::KoDbOcPropertyData(const resbuf* group)
{
    if (!isText(group, kTextGroup))
        return;
    setName(group->resval.rstring);
    const resbuf* third = group->rbnext ? group->rbnext->rbnext : nullptr;
    if (third && third->restype == kShortGroup)
        mReadOnly = third->resval.rint == 1;
    mChain = copyGroup(group);
}

KoDbOcPropertyData::KoDbOcPropertyData(const char16_t* name, bool readOnly, const resbuf* value)
{
    ChainBuilder group;
    group.text(kTextGroup, name ? name : u"").text(kControlGroup, u"{").int16(kShortGroup, readOnly ? 1 : 0);
    if (value) {
        resbuf single = *value;
        single.rbnext = nullptr;
        group.chain(copyNode(&single));
    }
    group.text(kControlGroup, u"}");
    const resbufPointer built(group.take());
    if (!built.get())
        return;
    setName(name ? name : u"");
    mReadOnly = readOnly;
    mChain = copyGroup(built.get());
}

KoDbOcPropertyData::~KoDbOcPropertyData()
{
    (void)koutRelRb(mChain);
}

void KoDbOcPropertyData::setReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    resbuf* third = mChain && mChain->rbnext ? mChain->rbnext->rbnext : nullptr;
    if (third && third->restype == kShortGroup)
        third->resval.rint = readOnly ? 1 : 0;
}

resbuf* KoDbOcPropertyData::copyValueChain() const
{
    return mChain ? copyGroup(mChain) : nullptr;
}

const resbuf* KoDbOcPropertyData::value() const
{
    const resbuf* third = mChain && mChain->rbnext ? mChain->rbnext->rbnext : nullptr;
    const resbuf* fourth = third ? third->rbnext : nullptr;
    return fourth && !isControl(fourth, u"}") ? fourth : nullptr;
}

KoDbOcCategoryData::KoDbOcCategoryData(std::u16string name) : KoDbOcParentData(std::move(name)) {}

KoDbOcCategoryData::KoDbOcCategoryData(const resbuf* group)
    : KoDbOcParentData(isText(group, kTextGroup) ? group->resval.rstring : u"")
{
    parseChildren<KoDbOcCategoryData, KoDbOcPropertyData>(*this, group);
}

KoDbOcCategoryData::~KoDbOcCategoryData() = default;

resbuf* KoDbOcCategoryData::group() const
{
    if (mChildren.empty())
        return nullptr;
    ChainBuilder group;
    group.text(kTextGroup, name()).text(kControlGroup, u"{");
    for (const auto& property : mChildren)
        group.chain(property->copyValueChain());
    group.text(kControlGroup, u"}");
    return group.take();
}

KoDbOcClassificationData::KoDbOcClassificationData(std::u16string name) : KoDbOcParentData(std::move(name)) {}

KoDbOcClassificationData::KoDbOcClassificationData(const resbuf* group)
    : KoDbOcParentData(isText(group, kTextGroup) ? group->resval.rstring : u"")
{
    parseChildren<KoDbOcClassificationData, KoDbOcCategoryData>(*this, group);
}

KoDbOcClassificationData::~KoDbOcClassificationData() = default;

int KoDbOcClassificationData::propertyCount() const
{
    return countBelow(*this);
}

resbuf* KoDbOcClassificationData::group() const
{
    return writeNode(*this);
}

KoDbOcSchemaData::KoDbOcSchemaData(std::u16string name) : KoDbOcParentData(std::move(name)) {}

KoDbOcSchemaData::KoDbOcSchemaData(const resbuf* group)
    : KoDbOcParentData(isText(group, kTextGroup) ? group->resval.rstring : u"")
{
    parseChildren<KoDbOcSchemaData, KoDbOcClassificationData>(*this, group);
}

KoDbOcSchemaData::~KoDbOcSchemaData() = default;

int KoDbOcSchemaData::propertyCount() const
{
    return countBelow(*this);
}

resbuf* KoDbOcSchemaData::group() const
{
    return writeNode(*this);
}

KoDbOcDefaultStorageData::KoDbOcDefaultStorageData() = default;

KoDbOcDefaultStorageData::KoDbOcDefaultStorageData(const resbuf* record)
{
    if (!hasVersionZeroHead(record))
        return;
    for (const resbuf* node = record->rbnext->rbnext; startsChild(node);) {
        const resbuf* closing = closingOfNamed(node);
        if (!closing)
            return; // a group that does not close ends the parse
        mSchemas.push_back(std::make_unique<KoDbOcSchemaData>(node));
        node = closing->rbnext;
    }
}

KoDbOcDefaultStorageData::~KoDbOcDefaultStorageData() = default;

KoDbOcSchemaData* KoDbOcDefaultStorageData::findSchema(const std::u16string& name) const
{
    for (const auto& schema : mSchemas)
        if (schema->name() == name)
            return schema.get();
    return nullptr;
}

KoDbOcSchemaData& KoDbOcDefaultStorageData::schema(const std::u16string& name)
{
    if (KoDbOcSchemaData* found = findSchema(name))
        return *found;
    return *mSchemas.emplace_back(std::make_unique<KoDbOcSchemaData>(name));
}

int KoDbOcDefaultStorageData::propertyCount() const
{
    int count = 0;
    for (const auto& schema : mSchemas)
        count += schema->propertyCount();
    return count;
}

bool KoDbOcDefaultStorageData::hasProperty(const std::u16string& schema, const std::u16string& classification,
                                           const std::u16string& category, const std::u16string& property) const
{
    const KoDbOcSchemaData* inSchema = findSchema(schema);
    const KoDbOcClassificationData* inClassification = inSchema ? inSchema->find(classification) : nullptr;
    const KoDbOcCategoryData* inCategory = inClassification ? inClassification->find(category) : nullptr;
    return inCategory && inCategory->has(property);
}

resbuf* KoDbOcDefaultStorageData::record() const
{
    ChainBuilder record;
    record.text(kApplicationGroup, kPropertyApplication).int16(kShortGroup, 0);
    bool any = false;
    for (const auto& schema : mSchemas)
        if (resbuf* written = schema->group()) {
            record.chain(written);
            any = true;
        }
    return any ? record.take() : nullptr;
}
