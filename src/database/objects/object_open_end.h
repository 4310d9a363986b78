#pragma once

// The end of an open once the class's close hook has run, which every close of an object passes through: made in
// line in each of its callers, the ordinary close and the close of an erase in one go.

#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/fatal.h>

#include "database/objects/object_imp.h"
#include "foundation/basics/held_exception.h"

[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbImpObject::endOpen(kodb::HeldException& held,
                                                                       Tarn::ErrorStatus hookStatus)
{
    bool wasWrite = false;
    if (mOpenState <= kReadAndTransactionBits) {
        const int count = readerCount();
        if (count > 1) {
            setReaderCount(count - 1);
        } else if (isTransactionResident()) {
            if (mTransactionMarks & kTransactionReadMark) {
                mTransactionMarks &= ~kTransactionReadMark;
                mStub->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
            }
        } else {
            setReaderCount(0);
            mOpenState = 0;
        }
    } else if (isNotifying() || isNotifyEnabled()) {
        if (isNotifying()) {
            const int count = readerCount();
            if (count > 0)
                setReaderCount(count - 1);
            if (count <= 1)
                mOpenState &= ~kOpenForRead;
        }
        mOpenState &= ~kOpenForNotify;
    } else if (!(mOpenState & (kOpenForWrite | kOpenForUndo))) {
        KODB_FATAL(Tarn::eInvalidOpenState);
    } else {
        wasWrite = true;
        Tarn::ErrorStatus written = Tarn::eOk;
        held.run([&] { written = closeWrite(); });
        if (written != Tarn::eOk)
            return written;
        if (isTransactionResident())
            return hookStatus;
    }
    held.run([&] { closeTail(wasWrite); });
    return hookStatus;
}
