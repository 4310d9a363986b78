#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
struct resbuf;

namespace kodb::platform {
struct Variant;
}

/// Automation results of the conversions.
inline constexpr std::int32_t kHresultOk = 0;
inline constexpr std::int32_t kHresultInvalidArgument = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kHresultOutOfMemory = static_cast<std::int32_t>(0x8007000E);

/// A chain from automation arrays of type codes and values (the bounds of the values govern). Entity names come
/// as a handle text, or as a 32-bit object number (koutGetObjectId32) in the first of two integers; any other
/// form is an invalid argument. Handles are looked up in database, or the host's working database when null. On
/// failure nothing is handed out.
KODB_API std::int32_t VariantToResbuf(const kodb::platform::Variant& codes, const kodb::platform::Variant& values,
                                      resbuf*& chain, KoDbDatabase* database = nullptr);

/// The automation form of a chain: values receives one element per node (types, when given, the nodes' codes).
/// Entity names go out as two 32-bit integers: the object's 32-bit number, then 0.
KODB_API std::int32_t ResbufToVariant(const resbuf* chain, kodb::platform::Variant* types,
                                      kodb::platform::Variant& values);

/// Copies a variant, resolving references, when it is an array of the element type; else invalid argument.
KODB_API std::int32_t ValidateInputVariant(std::uint16_t elementType, const kodb::platform::Variant& in,
                                           kodb::platform::Variant& out);

/// Rewrites a result-type code into the group code of the same kind of value: eInvalidInput for any other.
KODB_API Tarn::ErrorStatus kodbFixKoDbEvalVariantType(std::int32_t& type);
