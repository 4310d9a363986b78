/*
 * Walks the entries of the dictionaries held by an outer dictionary as one flat sequence.
 * nextInner moves the outer iterator to an inner dictionary that has entries and opens its first
 * object; step goes on inside it and then asks nextInner for another. The inner dictionary and the
 * current object stay open for read between steps.
 */
#include <kodb/objects/dictionaries/nested_dictionary_iterator.h>

#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

KoDbNestedDictionaryIterator::KoDbNestedDictionaryIterator(const KoDbDictionary& outer) : mOuter(outer.newIterator())
{
    mStartStatus = mOuter ? nextInner() : Tarn::eOutOfMemory;
    if (!mOuter)
        mDone = true;
}

KoDbNestedDictionaryIterator::~KoDbNestedDictionaryIterator()
{
    closeObject();
    closeInner();
}

void KoDbNestedDictionaryIterator::closeObject()
{
    if (mObject)
        (void)mObject->close();
    mObject = nullptr;
}

void KoDbNestedDictionaryIterator::closeInner()
{
    // The iterator goes before its dictionary is closed, since it walks that dictionary.
    mInnerIterator.reset();
    if (mInner)
        (void)mInner->close();
    mInner = nullptr;
}

Tarn::ErrorStatus KoDbNestedDictionaryIterator::nextInner()
{
    // The outer iterator stands on the candidate: an inner dictionary with entries ends the search.
    for (; !mOuter->done(); mOuter->next()) {
        KoDbDictionary* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, mOuter->objectId(), KoDb::kForRead);
        if (opened == Tarn::eNotThatKindOfClass)
            continue;
        if (opened != Tarn::eOk)
            return opened;
        mInner = object;
        mInnerIterator.reset(mInner->newIterator());
        if (!mInnerIterator) {
            closeInner();
            return Tarn::eOutOfMemory;
        }
        // An empty inner dictionary is closed and passed over, so a successful nextInner leaves
        // either an object open or mDone set.
        if (!mInnerIterator->done())
            return kodbOpenKoDbObject(mObject, mInnerIterator->objectId(), KoDb::kForRead);
        closeInner();
    }
    mDone = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbNestedDictionaryIterator::step()
{
    if (mDone)
        return Tarn::eOk;
    closeObject();
    if (mInnerIterator && mInnerIterator->next())
        return kodbOpenKoDbObject(mObject, mInnerIterator->objectId(), KoDb::kForRead);
    closeInner();
    mOuter->next();
    return nextInner();
}
