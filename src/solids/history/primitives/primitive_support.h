#pragma once

// What the primitive nodes share: the pattern of their evaluation, the rule that keeps their transform free of
// scaling, and the table-driven filing of their parameters.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/solids/history/history_node.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_imp.h"

#include <cstdint>
#include <initializer_list>

namespace kodb::history {

/// Builds a primitive's body: the parameters checked (eOutOfRange to the scope otherwise), the body made about
/// the origin, named for the node's step and placed by the node's transform. The outcome goes to the scope; the
/// answer is always eOk.
template <typename Check, typename Make>
Tarn::ErrorStatus evaluatePrimitive(KoDbShPrimitive& node, const KoDbEvalContext* context, Check parametersFit,
                                    Make make)
{
    node.assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(&node, context);
    node.deleteBody();
    if (scope.cancelled() || scope.skipped())
        return Tarn::eOk;
    if (!parametersFit(kodb::modelerResabs())) {
        scope.setStatus(Tarn::eOutOfRange);
        return Tarn::eOk;
    }
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus made = make(body); made != Tarn::eOk || !body) {
        deleteModelerBody(body);
        scope.setStatus(made != Tarn::eOk ? made : Tarn::eGeneralModelingFailure);
        return Tarn::eOk;
    }
    impOf(&node)->body = body;
    (void)node.nameBodySubents(body);
    if (const Tarn::ErrorStatus placed = kodb::modelerTransformBody(body, node.transform()); placed != Tarn::eOk) {
        scope.setStatus(placed);
        return Tarn::eOk;
    }
    scope.setSuccess();
    return Tarn::eOk;
}

/// After the node base transformed the body: the new transform of the node, without the matrix's scaling. The
/// answer is the factor by which the node's lengths are to be multiplied (1 when the matrix does not scale).
double takeScaleOutOfTransform(KoDbShPrimitive& node, const KoGeMatrix3d& matrix);
/// That factor alone: the matrix's x scale factor when it scales, else 1.
double lengthFactor(const KoGeMatrix3d& matrix);

/// One parameter of a primitive as it is filed: its exchange group and its value, a double or a 32-bit integer.
struct FiledParameter
{
    std::int16_t group;
    double* real;
    std::int32_t* integer = nullptr;
};

/// The version pair and the parameters after the primitive base's data; nothing for the id and purge filers.
Tarn::ErrorStatus zsfOutParameters(KoDbZsfFiler* filer, std::initializer_list<FiledParameter> parameters);
Tarn::ErrorStatus zsfInParameters(KoDbZsfFiler* filer, std::initializer_list<FiledParameter> parameters);
/// The subclass marker, the version pair (90, 91) and the parameters.
Tarn::ErrorStatus ztxOutParameters(KoDbZtxFiler* filer, const char16_t* marker,
                                   std::initializer_list<FiledParameter> parameters);
/// Reads the parameters in any order until a group not theirs, which is given back; 90, 91 and every parameter
/// are required, the first missing one refused with eMissingZtxField.
Tarn::ErrorStatus ztxInParameters(KoDbZtxFiler* filer, const char16_t* marker,
                                  std::initializer_list<FiledParameter> parameters);

} // namespace kodb::history
