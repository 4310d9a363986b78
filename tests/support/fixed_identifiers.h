#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/formats/zsf/save.h>

#include "database/core/database_imp.h"

#include <gtest/gtest.h>

namespace kodb::test {

/// Fixes the identifiers that a new drawing draws at random and keeps its saves from drawing a new version
/// identifier, so that two drawings built alike save alike.
inline void fixIdentifiers(KoDbDatabase& database)
{
    KoDbHeader& header = database.imp()->header();
    EXPECT_EQ(header.setValue(kodb::HeaderKey::kFingerprintguid,
                              kodb::HeaderValue::ofText(u"{5A0E5D4C-3B2A-4918-8776-655443322110}")),
              Tarn::eOk);
    EXPECT_EQ(header.setValue(kodb::HeaderKey::kVersionguid,
                              kodb::HeaderValue::ofText(u"{0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0}")),
              Tarn::eOk);
    kodbiSetUpdateVersionGuidInSaveHook(&database, false);
}

} // namespace kodb::test
