#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>

#include <span>

/// One change of a common property, made once for a complex entity (a polyline or mesh header) and then applied to
/// each of its sub-entities.
class AbstractComplexEntityPropertySetter
{
public:
    virtual ~AbstractComplexEntityPropertySetter() = default;
    virtual Tarn::ErrorStatus apply(KoDbEntity* entity, bool doSubents) const = 0;
};

/// Holds the value and the setter of KoDbEntity that takes it.
template <class Value, class Setter>
class ComplexEntityPropertySetterBase : public AbstractComplexEntityPropertySetter
{
public:
    using SetterType = Setter;
    ComplexEntityPropertySetterBase(Value value, Setter setter) : mValue(value), mSetter(setter) {}

protected:
    Value mValue;
    Setter mSetter;
};

/// A setter taking the value and the sub-entity flag; each sub-entity gets the flag false.
template <class Value>
class ComplexEntityPropertySetter
    : public ComplexEntityPropertySetterBase<Value, Tarn::ErrorStatus (KoDbEntity::*)(Value, bool)>
{
    using Base = ComplexEntityPropertySetterBase<Value, Tarn::ErrorStatus (KoDbEntity::*)(Value, bool)>;

public:
    using Base::Base;
    Tarn::ErrorStatus apply(KoDbEntity* entity, bool) const override
    {
        return (entity->*this->mSetter)(this->mValue, false);
    }
};

/// The layer setters, which also take whether hidden layers are allowed.
template <class Value>
class ComplexEntityLayerSetter
    : public ComplexEntityPropertySetterBase<Value, Tarn::ErrorStatus (KoDbEntity::*)(Value, bool, bool)>
{
    using Base = ComplexEntityPropertySetterBase<Value, Tarn::ErrorStatus (KoDbEntity::*)(Value, bool, bool)>;

public:
    ComplexEntityLayerSetter(Value value, typename Base::SetterType setter, bool allowHidden)
        : Base(value, setter), mAllowHidden(allowHidden)
    {}
    Tarn::ErrorStatus apply(KoDbEntity* entity, bool) const override
    {
        return (entity->*this->mSetter)(this->mValue, false, mAllowHidden);
    }

private:
    bool mAllowHidden;
};

namespace kodb {

/// Passes a header's change on to its sub-entities, after the header's own change gave headerStatus. Nothing is
/// passed on when that failed or doSubents is false. Sub-entities of a database are opened for write one by one
/// and closed again, then the sequence end (when not null); the walk stops at the first failure, whose status is
/// the answer. Sub-entities of a header in memory are given the change directly.
Tarn::ErrorStatus applyToSubEntities(Tarn::ErrorStatus headerStatus, bool doSubents,
                                     const AbstractComplexEntityPropertySetter& setter,
                                     std::span<const KoDbObjectId> subEntities, KoDbObjectId sequenceEnd);
Tarn::ErrorStatus applyToSubEntities(Tarn::ErrorStatus headerStatus, bool doSubents,
                                     const AbstractComplexEntityPropertySetter& setter,
                                     std::span<KoDbEntity* const> subEntities);

} // namespace kodb
