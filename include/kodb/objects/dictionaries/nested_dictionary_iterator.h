#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <memory>

class KoDbDictionary;
class KoDbDictionaryIterator;
class KoDbObject;

/// Walks the entries of the dictionaries that a dictionary holds, inner dictionary after inner dictionary, with
/// the current inner dictionary and the current entry open for read. Inner dictionaries without entries, and
/// outer entries that are not dictionaries, are passed over.
class KODB_API KoDbNestedDictionaryIterator
{
public:
    /// Stands on the first entry of the first inner dictionary that has one; the outer dictionary must stay open
    /// while the walk lasts.
    explicit KoDbNestedDictionaryIterator(const KoDbDictionary& outer);
    ~KoDbNestedDictionaryIterator();
    KoDbNestedDictionaryIterator(const KoDbNestedDictionaryIterator&) = delete;
    KoDbNestedDictionaryIterator& operator=(const KoDbNestedDictionaryIterator&) = delete;

    bool done() const { return mDone; }
    /// The current entry, open for read; null when done or when it could not be opened.
    KoDbObject* object() const { return mObject; }
    /// Moves to the next entry: eOk (also when the walk ends), or the status of an open that failed.
    Tarn::ErrorStatus step();
    /// The status of the first positioning.
    Tarn::ErrorStatus startStatus() const { return mStartStatus; }

private:
    void closeObject();
    void closeInner();
    /// Opens the next inner dictionary that has entries, or ends the walk.
    Tarn::ErrorStatus nextInner();

    std::unique_ptr<KoDbDictionaryIterator> mOuter;
    KoDbDictionary* mInner = nullptr;
    std::unique_ptr<KoDbDictionaryIterator> mInnerIterator;
    KoDbObject* mObject = nullptr;
    bool mDone = false;
    Tarn::ErrorStatus mStartStatus = Tarn::eOk;
};
