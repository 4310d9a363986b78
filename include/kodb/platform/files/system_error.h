#pragma once

#include <cstdint>

namespace kodb::platform {

/// The outcome of an operation on the operating system, as the error numbers that the drawing containers and
/// their callers speak. The numbers reach callers and stored logs, so each stands once, beside its name. A value
/// may also hold a number that has no name here.
enum class [[nodiscard]] SystemError : std::uint32_t{
    success = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidHandle = 6,
    notEnoughMemory = 8,
    invalidData = 13,
    writeProtected = 19,
    notReady = 21,
    writeFault = 29,
    readFault = 30,
    generalFailure = 31,
    sharingViolation = 32,
    lockViolation = 33,
    handleEof = 38,
    notSupported = 50,
    fileExists = 80,
    invalidParameter = 87,
    brokenPipe = 109,
    openFailed = 110,
    bufferOverflow = 111,
    diskFull = 112,
    insufficientBuffer = 122,
    invalidName = 123,
    negativeSeek = 131,
    directoryNotEmpty = 145,
    busy = 170,
    alreadyExists = 183,
    nameTooLong = 206,
    noData = 232,
    moduleNotFound = 126,
    procedureNotFound = 127,
    badModuleFormat = 193,
    moreData = 234,
    notADirectory = 267,
    noMoreFiles = 18,
    keyDeleted = 1018,
    noUnicodeTranslation = 1113,
    ioDevice = 1117,
    notFound = 1168,
    cancelled = 1223,
    allottedSpaceExceeded = 1344,
    fileCorrupt = 1392,
    timeout = 1460,
};

/// True for success.
constexpr bool succeeded(SystemError error)
{
    return error == SystemError::success;
}

/// The number as callers see it.
constexpr std::uint32_t errorNumber(SystemError error)
{
    return static_cast<std::uint32_t>(error);
}

/// The error that an errno value stands for. Every translation from errno happens here, so that one failure
/// reads the same wherever it arises; an errno with no counterpart becomes generalFailure.
SystemError systemErrorFromErrno(int errnoValue);

/// The last error that an operation of this thread left for its caller to ask about, as the system keeps one for
/// each thread: success until one is set. Only the operations whose documentation says so set it.
SystemError lastSystemError();
void setLastSystemError(SystemError error);

/// The name of an error for logs and test output ("sharingViolation"), or "unnamed" for a number without one.
const char* systemErrorName(SystemError error);

/// A sentence that tells a user what the error means, or an empty text for a number without a name.
const char16_t* systemErrorText(SystemError error);

} // namespace kodb::platform
