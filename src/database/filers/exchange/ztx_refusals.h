#pragma once

// How the exchange readers of every class refuse a record: a group that does not belong in it, or a required
// group that it lacks. The filer keeps the message with the group's code, for the reader to say where.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/filers/exchange/messages.h"

#include <cstdint>

namespace kodb {

/// Gives the group back to the filer for the caller and answers eInvalidZtxCode.
inline Tarn::ErrorStatus refuseZtxGroup(KoDbZtxFiler* filer, std::int32_t code)
{
    (void)filer->pushBackItem();
    filer->setError(Tarn::eInvalidResBuf, kodb::messageText(kodb::msg::ztxUnexpectedGroup), static_cast<int>(code));
    return Tarn::eInvalidZtxCode;
}

/// Answers eMissingZtxField.
inline Tarn::ErrorStatus refuseMissingZtxGroup(KoDbZtxFiler* filer, std::int32_t code)
{
    filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxMissingGroup), static_cast<int>(code));
    return Tarn::eMissingZtxField;
}

} // namespace kodb
