// Walking the class records of a database.

#include <kodb/database/proxies/class_iterator.h>

#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/proxies/class_map.h"

#include <new>

KoDbClassIterator* KoDbClassIterator::newIterator()
{
    struct Made : KoDbClassIterator
    {};
    return new (std::nothrow) Made;
}

void KoDbClassIterator::deleteIterator(KoDbClassIterator* iterator)
{
    delete iterator;
}

KoDbClassIterator::~KoDbClassIterator() = default;

Tarn::ErrorStatus KoDbClassIterator::reset()
{
    mDatabase = nullptr;
    mClasses = nullptr;
    mSelection = 0;
    mNumber = 0;
    mCurrent = nullptr;
    return Tarn::eOk;
}

bool KoDbClassIterator::findFrom(std::int32_t number)
{
    for (; number <= mClasses->highestNumber(); ++number) {
        KoDbClassInfo* info = mClasses->classInfo(number);
        if (!info)
            continue;
        mNumber = number;
        mCurrent = info;
        if (mSelection == kMissing && !isMissing())
            continue;
        return true;
    }
    (void)reset();
    return false;
}

Tarn::ErrorStatus KoDbClassIterator::start(KoDbDatabase* database, std::int32_t selection)
{
    (void)reset();
    if (!database)
        return Tarn::eNullPtr;
    if (selection != kAll && selection != kCustom && selection != kMissing)
        return Tarn::eInvalidInput;
    mDatabase = database;
    mClasses = &kodb::classMapOf(*database);
    mSelection = selection;
    return findFrom(selection == kAll ? 1 : KoRxClassDictionary::kFirstCustomNumber) ? Tarn::eOk : Tarn::eNoClassId;
}

bool KoDbClassIterator::next()
{
    if (!mCurrent)
        return false;
    return findFrom(mNumber + 1);
}

bool KoDbClassIterator::done() const
{
    return mCurrent == nullptr;
}

const char16_t* KoDbClassIterator::className() const
{
    return mCurrent ? mCurrent->className : nullptr;
}

const char16_t* KoDbClassIterator::appName() const
{
    return mCurrent ? mCurrent->appName : nullptr;
}

const char16_t* KoDbClassIterator::ztxName() const
{
    return mCurrent ? mCurrent->ztxName : nullptr;
}

std::uint32_t KoDbClassIterator::instanceCount() const
{
    return mCurrent ? mCurrent->instanceCount : 0;
}

bool KoDbClassIterator::isMissing() const
{
    if (!mCurrent)
        return false;
    KoRxDictionary* classes = korxSysClasses();
    return !classes || !classes->getAt(mCurrent->className);
}

bool KoDbClassIterator::isEntity() const
{
    return mCurrent && mCurrent->isEntity;
}
