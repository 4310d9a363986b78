#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/array.h>

#include "database/filers/id_ref_queue.h"
#include "database/filers/memory_buffer.h"

#include <cstdint>

class KoDbDatabase;
class KoDbHandle;
class KoDbIdMapping;

/// The filer through which objects reach drawing files: every value is encoded into a bit stream (the compact
/// forms of the binary format: two-bit prefixes for common integers and reals, handles as a code and their
/// significant bytes, strings in the drawing's code page for versions up to 25 and UTF-16 after). References are
/// recorded besides being written, for the saver and the clone filers; in handle-stream mode they are read from or
/// written to a separate stream, and from version 26 strings may live in a block of their own.
///
/// Reads check every count and length against the bits really there before allocating or copying: a damaged
/// record gives eOutOfRange or eFilerError, never a read out of bounds.
class KoDbMemoryZsfFiler : public KoDbZsfFiler
{
    KORX_DECLARE_MEMBERS(KoDbMemoryZsfFiler);

public:
    explicit KoDbMemoryZsfFiler(KoDbDatabase* database = nullptr);
    ~KoDbMemoryZsfFiler() override;

#include "database/filers/zsf_filer_operations.inc"
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;
    bool usesReferences() const override;
    KoDbAuditInfo* getAuditInfo() const override;

    /// Empties the filer for the next object.
    virtual void reset();
    /// Writes the used bytes into another filer (the unused low bits of a last partial byte set to 1).
    virtual Tarn::ErrorStatus copyTo(KoDbZsfFiler* target);
    /// Reads count bytes from another filer into the stream. eFilerError on a short read.
    virtual Tarn::ErrorStatus fillFrom(KoDbZsfFiler* source, std::uint32_t count);

    KoDbMemoryBuffer& data()
    {
        return mData;
    }
    KoDbDatabase* database() const
    {
        return mDatabase;
    }
    void setDatabase(KoDbDatabase* database)
    {
        mDatabase = database;
    }
    void setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);
    void setParent(KoDbZsfFiler* parent)
    {
        mParent = parent;
    }
    void setIdMap(KoDbIdMapping* idMap)
    {
        mIdMap = idMap;
    }
    /// The bit where an object's data ends and its references begin, set by the object loader.
    void setDataEndBits(std::uint32_t bits)
    {
        mDataEndBits = bits;
    }
    void setHandleStreamMode(bool on, std::uint32_t startBits = 0);
    void setStringStreamMode(bool on, std::uint32_t startBits = 0);
    void setSkipErased(bool skip)
    {
        mSkipErased = skip;
    }
    void setAllowNoDatabase(bool allow)
    {
        mAllowNoDatabase = allow;
    }
    /// The references recorded while writing.
    const KoDbIdRefQueue& references() const
    {
        return mReferences;
    }

protected:
    Tarn::ErrorStatus writeReference(KoDbObjectId id, KoDbReferenceKind kind);
    Tarn::ErrorStatus readReference(KoDbObjectId& id, KoDbReferenceKind kind);

private:
    KoDbMemoryBuffer mData;
    std::uint32_t mDataEndBits = 0;
    KoDbDatabase* mDatabase;
    std::uint32_t mHandleStreamBits = 0;
    KoDbIdRefQueue mReferences;
    KoDbIdRefQueue mAddedReferences;
    bool mHasAddedReferences = false;
    KoDbIdMapping* mIdMap = nullptr;
    KoDbZsfFiler* mParent = nullptr;
    bool mSkipErased = true;
    bool mHandleStreamMode = false;
    bool mGatherHardReferences = false;
    bool mAllowNoDatabase = false;
    std::uint8_t mCrossDatabaseMode = 0;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion mMaintenance = KoDb::kMReleaseCurrent;
    KoDbMemoryBuffer mStrings;
    KoDbMemoryBuffer* mStringTarget = &mData;
    std::uint32_t mStringBits = 0;
    std::uint32_t mStringStart = 0;
    bool mStringStreamMode = false;
    std::uint32_t mStringBlockBits = 0;
};

/// A memory filer that also records a type tag for every value written, for data of classes whose module is
/// missing, so that it can be read back value by value.
class KoDbMemoryZsfFilerWithTypeInfo : public KoDbMemoryZsfFiler
{
public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;

    const KoArray<std::uint32_t>& typeTags() const { return mTypeTags; }
    void setRecordTypes(bool on) { mRecordTypes = on; }
    void reset() override;

private:
    KoArray<std::uint32_t> mTypeTags{0, 8};
    bool mRecordTypes = false;
};

/// A memory filer of the copy type.
class KoDbMemoryCopyFiler : public KoDbMemoryZsfFiler
{
public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
    KoDb::FilerType filerType() const override { return KoDb::kCopyFiler; }
};

/// Takes every value and gives back nothing: reads leave their output as it was and answer eOk.
class KoDbDummyZsfFiler : public KoDbZsfFiler
{
public:
#include "database/filers/zsf_filer_operations.inc"
};

/// Reads and writes raw bytes of a caller's block, which it does not own; every access is bounded by the block's
/// size (eOutOfRange, nothing copied past it).
class KoDbRawMemoryFiler : public KoDbDummyZsfFiler
{
public:
    KoDbRawMemoryFiler(void* block, std::uint32_t size) : mBlock(static_cast<std::uint8_t*>(block)), mSize(size) {}

    Tarn::ErrorStatus readBytes(void* bytes, std::uint32_t count) override;
    Tarn::ErrorStatus writeBytes(const void* bytes, std::uint32_t count) override;
    Tarn::ErrorStatus seek(std::int64_t offset, std::int32_t method) override;
    std::int64_t tell() const override { return mPosition; }

private:
    std::uint8_t* mBlock;
    std::uint32_t mSize;
    std::uint32_t mPosition = 0;
};
