#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Told of each text of a drawing file: the handle of the object it belongs to (null for texts of the drawing's
/// properties), where the object lies in the objects stream, and the text.
class KODB_API KoHsObjStringNotifier
{
public:
    virtual ~KoHsObjStringNotifier() = default;
    virtual void foundString(const std::uint64_t* handle, std::uint32_t position, const char16_t* text) = 0;
};

/// Told of the application information history of a drawing file: first the number of entries, then each.
class KODB_API KoHsAppInfoNotifier
{
public:
    virtual ~KoHsAppInfoNotifier() = default;
    virtual void entryCount(std::uint32_t count) = 0;
    virtual void entry(const std::uint8_t (&guid)[16], const char16_t* text) = 0;
};

/// Told of each object that differs between two drawing files: the file (1 or 2), the object's handle and how it
/// differs: 1 changed, 2 only in that file, 3 no longer in that file.
class KODB_API KoHsObjDiffNotifier
{
public:
    virtual ~KoHsObjDiffNotifier() = default;
    virtual void difference(std::int32_t fileNumber, const std::uint64_t* handle, std::int32_t kind) = 0;
};

class ZsfClientStream;

/// The state of a piecewise string read.
class KoHsStringReading;

/// Looks into drawing files of the paged layouts without reading them into a database. Nothing is written to the
/// files. A protected drawing's objects cannot be looked into.
class KODB_API KoHsUtil
{
public:
    enum CompareReturnStatus : std::int32_t {
        kCompareFailed = 0,
        kComparedByHistory = 1, ///< the histories of the two files told the differences
        kComparedObjects = 2,   ///< every object was compared
    };

    /// Every text of every object of a version 27 drawing, in ascending handle order. False when the file
    /// cannot be read that far.
    static bool readZsfStrings(const char16_t* fileName, KoHsObjStringNotifier* notifier);
    /// The same for a drawing held in a file of the caller's (a version 27 drawing: the layout whose container
    /// can live in one). The stream is read only, from its start, and stays the caller's.
    static bool readZsfStrings(ZsfClientStream* drawing, KoHsObjStringNotifier* notifier);
    /// The same, piecewise: the start reports the texts of the drawing's properties and makes the reading; each
    /// chunk reports the texts of up to count objects (false once none are left); the end frees the reading and
    /// sets it to null.
    static bool readZsfStringsStart(const char16_t* fileName, KoHsStringReading*& reading,
                                    KoHsObjStringNotifier* notifier);
    static bool readZsfStringsChunk(std::int32_t count, KoHsStringReading* reading, KoHsObjStringNotifier* notifier);
    static bool readZsfStringsEnd(KoHsStringReading*& reading);
    /// The application information history of a drawing of version 25 or 27.
    static bool readZsfAppInfoHistory(const char16_t* fileName, KoHsAppInfoNotifier* notifier);
    /// Tells which objects differ between two drawing files: from the drawings' histories when both are
    /// versions of one drawing that keeps one, else by comparing every object's record.
    static CompareReturnStatus compareZsfFiles(const char16_t* fileName1, const char16_t* fileName2,
                                               KoHsObjDiffNotifier* notifier);
};
