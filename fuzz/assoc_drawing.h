#pragma once

// What the fuzz targets of the associative framework share: a drawing read from the input with every evaluation
// allowed, and its top-level network evaluated and the drawing saved again in both forms.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

namespace kodbfuzz {

class AllowAll : public KoDbAssocEvaluationAllower
{
public:
    bool isActionEvaluationAllowed(const KoDbAssocAction*) const override { return true; }
};

class Quiet : public KoDbAssocEvaluationCallback
{
public:
    void beginEvaluation(KoDbAssocAction*) override {}
    void endEvaluation(KoDbAssocAction*) override {}
    void setEvaluationErrorStatus(KoDbAssocAction*, Tarn::ErrorStatus, KoDbObjectId, KoDbObject*, void*) override {}
    void getSubstituteObject(const KoDbAssocAction*, KoDbObjectId, bool, bool, KoDbObject*&) override {}
    void releaseSubstituteObject(const KoDbAssocAction*, KoDbObjectId, KoDbObject*) override {}
    bool cancelEvaluation() override { return false; }
};

/// Reads the input into the database: the first byte picks the form (even: a drawing file, odd: an exchange file),
/// the rest is the file. True when it read.
inline bool readAssocDrawing(const std::uint8_t* data, std::size_t size, KoDbDatabase& database)
{
    if (!setUp() || KoDbAssocManager::initialize() != Tarn::eOk)
        std::abort();
    static AllowAll allower;
    KoDbAssocManager::setEvaluationAllower(&allower);
    if (size < 1)
        return false;
    const bool exchange = (data[0] & 1) != 0;
    const std::u16string input = writeInput(exchange ? "input.ztx" : "input.zsf", data + 1, size - 1);
    const Tarn::ErrorStatus read =
        exchange ? database.ztxIn(input.c_str()) : database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll);
    return read == Tarn::eOk;
}

/// Evaluates the drawing's top-level network and saves the drawing again in both forms.
inline void evaluateAndSave(KoDbDatabase& database, KoDbObjectId networkId)
{
    {
        KoDbObjectPointer<KoDbAssocNetwork> network(networkId, KoDb::kForWrite);
        Quiet callback;
        if (network.status() == Tarn::eOk)
            network->evaluate(&callback);
    }
    (void)database.saveAs(outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    (void)database.ztxOut(outputPath("again.ztx").c_str());
}

} // namespace kodbfuzz
