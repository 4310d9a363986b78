#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <memory>
#include <string>

class KoDbAuditInfo;

// Checkers of single values for the audits: each knows how to test its value, print it, and reset it to its
// default, and reports through the four-column line of the audit context.

/// The text of the validation column.
class KoDbAuditValidInfo
{
public:
    virtual ~KoDbAuditValidInfo() = default;
    virtual std::u16string text() const = 0;
};

class KoDbAuditValidMessage : public KoDbAuditValidInfo
{
public:
    explicit KoDbAuditValidMessage(const char16_t* message) : mMessage(message ? message : u"") {}
    std::u16string text() const override;

private:
    std::u16string mMessage;
};

class KoDbAuditValidAtomicDouble : public KoDbAuditValidInfo
{
public:
    explicit KoDbAuditValidAtomicDouble(double value) : mValue(value) {}
    std::u16string text() const override;
    double value() const { return mValue; }

private:
    double mValue;
};

/// "low - high", cut to the width of a report line.
class KoDbAuditValidRange : public KoDbAuditValidInfo
{
public:
    KoDbAuditValidRange(std::unique_ptr<KoDbAuditValidInfo> low, std::unique_ptr<KoDbAuditValidInfo> high)
        : mLow(std::move(low)), mHigh(std::move(high))
    {}
    std::u16string text() const override;

private:
    std::unique_ptr<KoDbAuditValidInfo> mLow;
    std::unique_ptr<KoDbAuditValidInfo> mHigh;
};

class KoDbAuditValidRangeDouble : public KoDbAuditValidRange
{
public:
    KoDbAuditValidRangeDouble(double low, double high)
        : KoDbAuditValidRange(std::make_unique<KoDbAuditValidAtomicDouble>(low),
                              std::make_unique<KoDbAuditValidAtomicDouble>(high))
    {}
};

/// The value that a fix gives, and its text.
class KoDbAuditDefault
{
public:
    virtual ~KoDbAuditDefault() = default;
    virtual double value() const = 0;
    virtual std::u16string text() const = 0;
};

class KoDbAuditDefaultDouble : public KoDbAuditDefault
{
public:
    explicit KoDbAuditDefaultDouble(double value) : mValue(value) {}
    double value() const override { return mValue; }
    std::u16string text() const override;

private:
    double mValue;
};

/// What a checker reports under: its validation text, its default and the value's name. Not owned.
struct KoDbAuditDescriptor
{
    const KoDbAuditValidInfo* validation = nullptr;
    const KoDbAuditDefault* fallback = nullptr;
    const char16_t* name = nullptr;
    /// The default column when there is no default object.
    const char16_t* fallbackText = nullptr;
};

class KoDbAudit
{
public:
    virtual ~KoDbAudit() = default;
    /// The check: eOk for a valid value; otherwise one error found, reported, and when fixing reset (one fixed).
    virtual Tarn::ErrorStatus run(KoDbAuditInfo* info) = 0;
    virtual bool isValid() const = 0;
    virtual Tarn::ErrorStatus setToDefault() = 0;
    virtual Tarn::ErrorStatus report(KoDbAuditInfo* info) = 0;
    virtual std::u16string valueText() const = 0;
};

class KoDbAuditImp : public KoDbAudit
{
public:
    explicit KoDbAuditImp(const KoDbAuditDescriptor& descriptor) : mDescriptor(descriptor) {}
    Tarn::ErrorStatus run(KoDbAuditInfo* info) override;
    Tarn::ErrorStatus report(KoDbAuditInfo* info) override;

protected:
    double defaultOr(double value) const { return mDescriptor.fallback ? mDescriptor.fallback->value() : value; }

    KoDbAuditDescriptor mDescriptor;
};

/// A finite real; reset to the default, else 0.
class KoDbAuditDouble : public KoDbAuditImp
{
public:
    KoDbAuditDouble(double* value, const KoDbAuditDescriptor& descriptor) : KoDbAuditImp(descriptor), mValue(value) {}
    bool isValid() const override;
    Tarn::ErrorStatus setToDefault() override;
    std::u16string valueText() const override;

protected:
    double* mValue;
};

/// A finite real; reset to the default, else 1.
class KoDbAuditScale : public KoDbAuditDouble
{
public:
    using KoDbAuditDouble::KoDbAuditDouble;
    Tarn::ErrorStatus setToDefault() override;
};

/// A finite real of 0 or more; reset to the default, else 0.
class KoDbAuditDist : public KoDbAuditDouble
{
public:
    using KoDbAuditDouble::KoDbAuditDouble;
    bool isValid() const override;
};

/// Three finite reals; reset to (0,0,0).
class KoDbAudit3DPoint : public KoDbAuditImp
{
public:
    KoDbAudit3DPoint(double* point, const KoDbAuditDescriptor& descriptor) : KoDbAuditImp(descriptor), mPoint(point) {}
    bool isValid() const override;
    Tarn::ErrorStatus setToDefault() override;
    std::u16string valueText() const override;

protected:
    double* mPoint;
};

/// Three finite reals of some length; reset to (0,0,1).
class KoDbAudit3DVector : public KoDbAudit3DPoint
{
public:
    using KoDbAudit3DPoint::KoDbAudit3DPoint;
    bool isValid() const override;
    Tarn::ErrorStatus setToDefault() override;
};
