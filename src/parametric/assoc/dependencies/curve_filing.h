#pragma once

// The stored form of the curves that geometry dependencies keep: the curve's kind, then its fields.

#include <kodb/foundation/basics/error_status.h>

#include <memory>

class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeCurve3d;

namespace kodb::assoc {

Tarn::ErrorStatus writeCurve(KoDbZsfFiler* filer, const KoGeCurve3d& curve);
Tarn::ErrorStatus readCurve(KoDbZsfFiler* filer, std::unique_ptr<KoGeCurve3d>& curve);
Tarn::ErrorStatus writeCurve(KoDbZtxFiler* filer, const KoGeCurve3d& curve);
Tarn::ErrorStatus readCurve(KoDbZtxFiler* filer, std::unique_ptr<KoGeCurve3d>& curve);

} // namespace kodb::assoc
