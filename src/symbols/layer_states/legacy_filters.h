#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "symbols/layer_states/layer_state_store.h"

class KoLyLayerFilter;

namespace kodb::legacy {

/// Gives a filter the name and the expression of an old record. eInvalidInput for a record without its seven items.
Tarn::ErrorStatus importLegacyRecord(KoLyLayerFilter& filter, const resbuf* data);
/// The old record of a filter; eNotApplicable for an expression that the old form cannot say exactly.
Tarn::ErrorStatus exportLegacyRecord(const KoLyLayerFilter& filter, kodb::layerstates::Chain& out);

} // namespace kodb::legacy
