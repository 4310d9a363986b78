#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <map>
#include <memory>

class KoDbDimStyleTableRecord;

/// A rule method: writes its answer and returns eOk. It reads what it asks about through the rule set that is
/// being checked.
using KoDmRuleMethod = Tarn::ErrorStatus (*)(bool& result);

/// One entry of a method table: entry i has the method id i. A table ends with an entry without a method.
struct RuleMethodMappingStruct
{
    std::int32_t methodId;
    KoDmRuleMethod method;
};

/// One entry of a host's key table: a key of the host's choosing and the method id it stands for. A table ends
/// with the key 0.
struct RuleKeyMappingStruct
{
    std::int32_t key;
    std::int32_t methodId;
};

/// One rule: its method (null when not implemented) and its kind: 1 editable, 2 on-state, 0 none.
class KODB_API KoDmRule
{
public:
    KoDmRule() = default;
    KoDmRule(std::int32_t kind, KoDmRuleMethod method) : mMethod(method), mKind(kind) {}

    void setMethod(KoDmRuleMethod method) { mMethod = method; }
    KoDmRuleMethod method() const { return mMethod; }
    void setType(std::int32_t kind) { mKind = kind; }
    std::int32_t type() const { return mKind; }
    bool isImplemented() const { return mMethod != nullptr; }

private:
    KoDmRuleMethod mMethod = nullptr;
    std::int32_t mKind = 0;
};

class KODB_API KoDmRuleEditable : public KoDmRule
{
public:
    explicit KoDmRuleEditable(KoDmRuleMethod method = nullptr) : KoDmRule(1, method) {}
};

class KODB_API KoDmRuleOnState : public KoDmRule
{
public:
    explicit KoDmRuleOnState(KoDmRuleMethod method = nullptr) : KoDmRule(2, method) {}
};

/// A rule table: one rule per key.
class KODB_API KoDmRules
{
public:
    KoDmRules() = default;
    KoDmRules(const KoDmRules& other);
    KoDmRules& operator=(const KoDmRules& other);
    virtual ~KoDmRules();

    /// Runs the rule of a key: eNotImplementedYet for a key without a rule, a rule of another kind or one without
    /// a method; otherwise the method's status.
    Tarn::ErrorStatus check(std::int32_t kind, std::int32_t key, bool& result);

protected:
    /// Makes a rule of the kind for each key of the key table, with the method its method id names; a key already
    /// present keeps its rule. eNotImplementedYet for a missing table or a method id that indexes no entry of that
    /// id (the rules made before stay).
    Tarn::ErrorStatus LoadRules(std::int32_t kind, const RuleMethodMappingStruct* methods,
                                const RuleKeyMappingStruct* keys);

private:
    std::map<std::int32_t, std::shared_ptr<KoDmRule>> mRules;
    std::int32_t mPosition = 0;
};

/// The rules of a dimension style dialog: whether a setting may be edited, given the style's other variables
/// and the family of dimensions (0 the style itself) that it is edited for.
class KODB_API KoDmDimstyleRules : public KoDmRules
{
public:
    /// Loads the keys with the dimension style method table (ids 0 to 93).
    Tarn::ErrorStatus LoadRules(std::int32_t kind, const RuleKeyMappingStruct* keys);
    /// Whether the setting of a key may be edited. A record given becomes the rule set's style; without any,
    /// eNullObjectPointer.
    Tarn::ErrorStatus Editable(std::int32_t key, bool& result, KoDbDimStyleTableRecord* record = nullptr);

    void setDimstyleData(KoDbDimStyleTableRecord* record) { mRecord = record; }
    KoDbDimStyleTableRecord* dimstyleData() const { return mRecord; }
    void setDimstyleFamily(std::int32_t family) { mFamily = family; }
    std::int32_t dimstyleFamily() const { return mFamily; }

    /// The method table: 94 entries and the closing one.
    static const RuleMethodMappingStruct* methodTable();

private:
    KoDbDimStyleTableRecord* mRecord = nullptr;
    std::int32_t mFamily = 0;
};
