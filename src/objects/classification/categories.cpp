// The property categories of classification tables and their record of extended data.

#include <kodb/objects/classification/categories.h>

#include "objects/classification/chains.h"

#include <algorithm>

using namespace kodb::classification;

KoDbOcCateogries::KoDbOcCateogries(const resbuf* record)
{
    if (record)
        (void)parseCategories(record);
}

KoDbOcCateogries::~KoDbOcCateogries() = default;

bool KoDbOcCateogries::parseCategories(const resbuf* record)
{
    if (!hasVersionZeroHead(record))
        return false;
    for (const resbuf* group = record->rbnext->rbnext; group;) {
        if (!isControl(group, u"{"))
            return false;
        const resbuf* closing = KoDbOcCategory::closingOf(group);
        try {
            (void)addCategory(new KoDbOcCategory(group));
        } catch (const std::bad_alloc&) {
            // The category that could not be made is left out.
        }
        if (!closing)
            return false;
        group = closing->rbnext;
    }
    return true;
}

resbuf* KoDbOcCateogries::getXData() const
{
    ChainBuilder record;
    record.text(kApplicationGroup, kCategoryApplication).int16(kShortGroup, 0);
    for (const auto& category : mCategories)
        record.chain(category ? category->getXData() : nullptr);
    return record.take();
}

int KoDbOcCateogries::categoryCount() const
{
    return static_cast<int>(mCategories.size());
}

bool KoDbOcCateogries::getCategoryAt(int index, KoDbOcCategory*& category) const
{
    category = nullptr;
    if (index < 0 || index >= categoryCount() || !mCategories[static_cast<std::size_t>(index)])
        return false;
    category = mCategories[static_cast<std::size_t>(index)].get();
    return true;
}

bool KoDbOcCateogries::getCategory(const char16_t* name, KoDbOcCategory*& category) const
{
    category = nullptr;
    for (const auto& candidate : mCategories)
        if (candidate && sameIgnoringCase(candidate->getName(), name)) {
            category = candidate.get();
            return true;
        }
    return false;
}

int KoDbOcCateogries::addCategory(KoDbOcCategory* category)
{
    mCategories.emplace_back(category);
    return categoryCount() - 1;
}

bool KoDbOcCateogries::removeCategoryAt(int index)
{
    if (index < 0 || index >= categoryCount() || !mCategories[static_cast<std::size_t>(index)])
        return false;
    mCategories.erase(mCategories.begin() + index);
    return true;
}

bool KoDbOcCateogries::removeCategory(KoDbOcCategory* category)
{
    const auto found = std::find_if(mCategories.begin(), mCategories.end(),
                                    [category](const auto& held) { return held.get() == category; });
    return found != mCategories.end() && removeCategoryAt(static_cast<int>(found - mCategories.begin()));
}

bool KoDbOcCateogries::findCategoryWithProperty(std::uint32_t id, KoDbOcCategory*& category) const
{
    category = nullptr;
    for (const auto& candidate : mCategories)
        if (candidate && candidate->hasProperty(id)) {
            category = candidate.get();
            return true;
        }
    for (const auto& candidate : mCategories)
        if (candidate && candidate->findCategoryWithProperty(id, category))
            return true;
    return false;
}

bool KoDbOcCateogries::addPropertyToCategory(std::uint32_t id, const char16_t* name)
{
    KoDbOcCategory* category = nullptr;
    if (!getCategory(name, category)) {
        category = new KoDbOcCategory;
        category->setName(name);
        (void)addCategory(category);
    }
    (void)category->addProperty(id);
    return true;
}

bool KoDbOcCateogries::removeProperty(std::uint32_t id)
{
    KoDbOcCategory* category = nullptr;
    return findCategoryWithProperty(id, category) && category->removeProperty(id);
}

bool KoDbOcCateogries::updatePropertyIds(std::uint32_t startId, std::int32_t difference)
{
    for (const auto& category : mCategories)
        if (!category || !category->updatePropertyIds(startId, difference))
            return false;
    return true;
}

KoDbOcCategory::KoDbOcCategory(const resbuf* group) : mSubCategories(std::make_unique<KoDbOcCateogries>())
{
    if (group)
        (void)parseCategory(group);
}

KoDbOcCategory::~KoDbOcCategory() = default;

const resbuf* KoDbOcCategory::closingOf(const resbuf* group)
{
    int depth = 0;
    for (const resbuf* node = group; node; node = node->rbnext) {
        if (isControl(node, u"{"))
            ++depth;
        else if (isControl(node, u"}") && --depth == 0)
            return node;
    }
    return nullptr;
}

bool KoDbOcCategory::parseCategory(const resbuf* group)
{
    const resbuf* node = group && isControl(group, u"{") ? group->rbnext : group;
    while (node && !isControl(node, u"}")) {
        if (isControl(node, u"{")) {
            try {
                (void)addCategory(new KoDbOcCategory(node));
            } catch (const std::bad_alloc&) {
                // The sub-category that could not be made is left out.
            }
            const resbuf* closing = closingOf(node);
            node = closing ? closing->rbnext : nullptr;
            continue;
        }
        if (isText(node, kTextGroup))
            mName = node->resval.rstring;
        else if (node->restype == kLongGroup)
            (void)addProperty(static_cast<std::uint32_t>(node->resval.rlong));
        node = node->rbnext;
    }
    return true;
}

resbuf* KoDbOcCategory::getXData() const
{
    ChainBuilder group;
    group.text(kControlGroup, u"{").text(kTextGroup, mName);
    for (int i = 0; i < mPropertyIds.length(); ++i)
        group.int32(kLongGroup, static_cast<std::int32_t>(mPropertyIds[i]));
    for (int i = 0; i < categoryCount(); ++i) {
        KoDbOcCategory* sub = nullptr;
        group.chain(mSubCategories->getCategoryAt(i, sub) ? sub->getXData() : nullptr);
    }
    group.text(kControlGroup, u"}");
    return group.take();
}

void KoDbOcCategory::setName(const char16_t* name)
{
    mName = name ? name : u"";
}

int KoDbOcCategory::addProperty(std::uint32_t id)
{
    return mPropertyIds.append(id);
}

bool KoDbOcCategory::removeProperty(std::uint32_t id)
{
    for (int i = 0; i < mPropertyIds.length(); ++i)
        if (mPropertyIds[i] == id) {
            mPropertyIds.removeAt(i);
            return true;
        }
    return false;
}

bool KoDbOcCategory::hasProperty(std::uint32_t id) const
{
    for (int i = 0; i < mPropertyIds.length(); ++i)
        if (mPropertyIds[i] == id)
            return true;
    return false;
}

bool KoDbOcCategory::updatePropertyIds(std::uint32_t startId, std::int32_t difference)
{
    for (int i = 0; i < mPropertyIds.length(); ++i)
        if (mPropertyIds[i] >= startId)
            mPropertyIds[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(mPropertyIds[i]) + difference);
    return mSubCategories->updatePropertyIds(startId, difference);
}

bool KoDbOcCategory::getCategory(const char16_t* name, KoDbOcCategory*& category) const
{
    return mSubCategories->getCategory(name, category);
}

int KoDbOcCategory::addCategory(KoDbOcCategory* category)
{
    return mSubCategories->addCategory(category);
}

int KoDbOcCategory::categoryCount() const
{
    return mSubCategories->categoryCount();
}

bool KoDbOcCategory::getCategoryAt(int index, KoDbOcCategory*& category) const
{
    return mSubCategories->getCategoryAt(index, category);
}

bool KoDbOcCategory::removeCategoryAt(int index)
{
    return mSubCategories->removeCategoryAt(index);
}

bool KoDbOcCategory::removeCategory(KoDbOcCategory* category)
{
    return mSubCategories->removeCategory(category);
}

bool KoDbOcCategory::findCategoryWithProperty(std::uint32_t id, KoDbOcCategory*& category) const
{
    return mSubCategories->findCategoryWithProperty(id, category);
}
