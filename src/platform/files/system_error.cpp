#include <kodb/platform/files/system_error.h>

#include <cerrno>

namespace kodb::platform {

SystemError systemErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return SystemError::success;
    case ENOENT: return SystemError::fileNotFound;
    case ENOTDIR: return SystemError::pathNotFound;
    case EMFILE:
    case ENFILE: return SystemError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return SystemError::accessDenied;
    case EBADF: return SystemError::invalidHandle;
    case ENOMEM: return SystemError::notEnoughMemory;
    case EROFS: return SystemError::writeProtected;
    case EIO: return SystemError::ioDevice;
    case EAGAIN: return SystemError::lockViolation;
    case EEXIST: return SystemError::fileExists;
    case EINVAL:
    case EFAULT: return SystemError::invalidParameter;
    case EPIPE: return SystemError::brokenPipe;
    case ENOSPC:
    case EDQUOT: return SystemError::diskFull;
    case EFBIG: return SystemError::allottedSpaceExceeded;
    case ENOTEMPTY: return SystemError::directoryNotEmpty;
    case EBUSY:
    case ETXTBSY: return SystemError::busy;
    case ENAMETOOLONG: return SystemError::nameTooLong;
    case ELOOP: return SystemError::invalidName;
    case EXDEV:
    case EOPNOTSUPP: return SystemError::notSupported;
    case ENXIO:
    case ENODEV: return SystemError::notReady;
    case ETIMEDOUT: return SystemError::timeout;
    case ECANCELED: return SystemError::cancelled;
    default: return SystemError::generalFailure;
    }
}

const char* systemErrorName(SystemError error)
{
    switch (error) {
#define KODB_NAME(name) \
    case SystemError::name: return #name;
        KODB_NAME(success)
        KODB_NAME(fileNotFound)
        KODB_NAME(pathNotFound)
        KODB_NAME(tooManyOpenFiles)
        KODB_NAME(accessDenied)
        KODB_NAME(invalidHandle)
        KODB_NAME(notEnoughMemory)
        KODB_NAME(invalidData)
        KODB_NAME(writeProtected)
        KODB_NAME(notReady)
        KODB_NAME(writeFault)
        KODB_NAME(readFault)
        KODB_NAME(generalFailure)
        KODB_NAME(sharingViolation)
        KODB_NAME(lockViolation)
        KODB_NAME(handleEof)
        KODB_NAME(notSupported)
        KODB_NAME(fileExists)
        KODB_NAME(invalidParameter)
        KODB_NAME(brokenPipe)
        KODB_NAME(openFailed)
        KODB_NAME(bufferOverflow)
        KODB_NAME(diskFull)
        KODB_NAME(insufficientBuffer)
        KODB_NAME(invalidName)
        KODB_NAME(negativeSeek)
        KODB_NAME(directoryNotEmpty)
        KODB_NAME(busy)
        KODB_NAME(alreadyExists)
        KODB_NAME(nameTooLong)
        KODB_NAME(noData)
        KODB_NAME(moreData)
        KODB_NAME(notADirectory)
        KODB_NAME(noMoreFiles)
        KODB_NAME(keyDeleted)
        KODB_NAME(ioDevice)
        KODB_NAME(notFound)
        KODB_NAME(cancelled)
        KODB_NAME(allottedSpaceExceeded)
        KODB_NAME(fileCorrupt)
        KODB_NAME(timeout)
#undef KODB_NAME
    }
    return "unnamed";
}

} // namespace kodb::platform
