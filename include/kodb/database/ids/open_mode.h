#pragma once

namespace KoDb {

/// How an object is opened. Any number of readers (up to 255) may hold an object, or one writer; notify opens
/// are layered over either, for an object that tells its reactors of a change. The values reach callers.
enum OpenMode : int {
    kForRead = 0,
    kForWrite = 1,
    kForNotify = 2,
};

} // namespace KoDb
