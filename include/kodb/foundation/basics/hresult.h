#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The result code of a component-object interface that stands for a status, for wrappers that hand the
/// library's failures to their clients. Each mapped status has a code of its own in one facility: eOk gives 0,
/// four notices (eZsfRecoveredOK, eInetBase, eInetInCache, eInetValidURL) give success codes, the other mapped
/// statuses failure codes 0x8020nnnn. Every other value gives 0x8000FFFF, the code for an unexpected failure.
KODB_API std::int32_t HRESULTFromTarnErrorStatus(Tarn::ErrorStatus status);
