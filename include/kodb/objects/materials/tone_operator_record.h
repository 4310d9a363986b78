#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbObject;
class KoGiToneOperatorParameters;

/// Viewports and view records keep their exposure settings as the xrecord "CRVX_XREC_TONE_OPERATOR_INFO" of their
/// extension dictionary. The reader answers the defaults (and eOk) when there is no such record, the open status
/// when the dictionary or record does not open, and eBadZtxSequence, leaving the parameters alone, for a record
/// of another shape; values out of range keep their defaults.
KODB_API Tarn::ErrorStatus kodbReadToneOperatorRecord(const KoDbObject& object, KoGiToneOperatorParameters& params);
/// Replaces the record's data, making the extension dictionary and the record when missing. The object must be
/// open for write.
KODB_API Tarn::ErrorStatus kodbWriteToneOperatorRecord(KoDbObject& object, const KoGiToneOperatorParameters& params);
