#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/date.h>

// A date travels as its day and then its milliseconds; the status is that of the second transfer.

Tarn::ErrorStatus KoDbDate::zsfIn(KoDbZsfFiler* filer)
{
    std::int32_t day = 0, msecs = 0;
    (void)filer->readInt32(&day);
    const Tarn::ErrorStatus status = filer->readInt32(&msecs);
    if (status == Tarn::eOk) {
        mDay = day;
        mMsecs = msecs;
    }
    return status;
}

Tarn::ErrorStatus KoDbDate::zsfOut(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(mDay);
    return filer->writeInt32(mMsecs);
}
