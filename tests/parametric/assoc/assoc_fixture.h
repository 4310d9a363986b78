#pragma once

// What the tests of the associative framework share: a host that allows every evaluation, a callback that keeps
// what it was told, and an action body that counts its evaluations.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/runtime/classes/rx_class.h>

#include "support/test_host.h"

#include <string>
#include <vector>

namespace kodb::test {

class AllowAll : public KoDbAssocEvaluationAllower
{
public:
    bool isActionEvaluationAllowed(const KoDbAssocAction*) const override { return true; }
};

/// Records the evaluations and errors it is told of.
class RecordingCallback : public KoDbAssocEvaluationCallback
{
public:
    void beginEvaluation(KoDbAssocAction* action) override { log.push_back("begin " + name(action)); }
    void endEvaluation(KoDbAssocAction* action) override { log.push_back("end " + name(action)); }
    void setEvaluationErrorStatus(KoDbAssocAction*, Tarn::ErrorStatus status, KoDbObjectId, KoDbObject*, void*) override
    {
        errors.push_back(status);
    }
    void getSubstituteObject(const KoDbAssocAction*, KoDbObjectId, bool, bool, KoDbObject*&) override {}
    void releaseSubstituteObject(const KoDbAssocAction*, KoDbObjectId, KoDbObject*) override {}
    bool cancelEvaluation() override { return false; }

    static std::string name(const KoDbAssocAction* action)
    {
        std::string text;
        for (const char16_t* c = action->isA()->name(); *c; ++c)
            text += static_cast<char>(*c);
        return text;
    }

    std::vector<std::string> log;
    std::vector<Tarn::ErrorStatus> errors;
};

/// The host with an allower in place for the time of a test.
class AssocHost : public TestHost
{
public:
    AssocHost()
    {
        (void)KoDbAssocManager::initialize();
        KoDbAssocManager::setEvaluationAllower(&mAllower);
    }
    ~AssocHost() override { KoDbAssocManager::setEvaluationAllower(nullptr); }

private:
    AllowAll mAllower;
};

} // namespace kodb::test
