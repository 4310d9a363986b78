/*
 * Keeps a last error for each thread and turns system errors into names and texts. An errno value
 * becomes a SystemError through one switch; that translation stores nothing, so a caller that
 * wants the error remembered passes the result to setLastSystemError. The name and text lookups
 * depend only on their argument, not on the stored error. Both return pointers to string literals,
 * which live as long as the program and must not be freed.
 */
#include <kodb/platform/files/system_error.h>

#include <cerrno>

namespace kodb::platform {

namespace {

// Thread rule: each thread has its own, which only that thread writes and reads.
thread_local SystemError tLastError = SystemError::success;

} // namespace

// Reading does not reset the value: it stays until the same thread stores another. A thread that
// has stored nothing yet gets success.
SystemError lastSystemError()
{
    return tLastError;
}

// Nothing in the translation or the lookups calls this, so an old error outlives later successes
// unless a caller stores success itself.
void setLastSystemError(SystemError error)
{
    tLastError = error;
}

// Takes the value as an argument and never reads errno, so the caller must save errno before
// another library call can change it. Several values share one result, so the errno cannot be
// recovered from the SystemError.
SystemError systemErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return SystemError::success;
    // The system reports ENOENT for a missing folder along the path as well as for a missing file,
    // so both arrive as fileNotFound. The next case covers a part of the path that exists but is
    // not a folder.
    case ENOENT: return SystemError::fileNotFound;
    case ENOTDIR: return SystemError::pathNotFound;
    // The limit of the process and that of the whole system are not told apart.
    case EMFILE:
    case ENFILE: return SystemError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    // Opening a folder for writing fails with EISDIR and so looks like a lack of rights.
    case EISDIR: return SystemError::accessDenied;
    case EBADF: return SystemError::invalidHandle;
    case ENOMEM: return SystemError::notEnoughMemory;
    case EROFS: return SystemError::writeProtected;
    case EIO: return SystemError::ioDevice;
    // A refused record lock can report EAGAIN, but so does a non-blocking read or write that would
    // have to wait; both become lockViolation here. On Linux EWOULDBLOCK is the same number, so a
    // case of its own would not compile.
    case EAGAIN: return SystemError::lockViolation;
    case EEXIST: return SystemError::fileExists;
    case EINVAL:
    case EFAULT: return SystemError::invalidParameter;
    case EPIPE: return SystemError::brokenPipe;
    case ENOSPC:
    case EDQUOT: return SystemError::diskFull;
    // Concerns the size of one file, unlike diskFull above, which stands for a full disk or a
    // used-up quota.
    case EFBIG: return SystemError::allottedSpaceExceeded;
    case ENOTEMPTY: return SystemError::directoryNotEmpty;
    case EBUSY:
    // ETXTBSY comes from opening a program for writing while it runs.
    case ETXTBSY: return SystemError::busy;
    case ENAMETOOLONG: return SystemError::nameTooLong;
    // Too many symbolic links were met while the path was followed, as in a link that leads back
    // to itself.
    case ELOOP: return SystemError::invalidName;
    // A rename between two file systems gives EXDEV. A caller that wants to copy instead must look
    // at errno itself, since the result is the same as for an operation that is not supported.
    case EXDEV:
    case EOPNOTSUPP: return SystemError::notSupported;
    case ENXIO:
    case ENODEV: return SystemError::notReady;
    case ETIMEDOUT: return SystemError::timeout;
    case ECANCELED: return SystemError::cancelled;
    // EINTR ends here too, so a call that should be repeated after a signal must be repeated
    // before its errno is translated.
    default: return SystemError::generalFailure;
    }
}

// The result is the enumerator's own spelling, so renaming an enumerator also changes the text
// that callers see.
const char* systemErrorName(SystemError error)
{
    switch (error) {
// The # operator makes a string of the argument: KODB_NAME(busy) becomes case SystemError::busy:
// return "busy"; and label and name cannot drift apart.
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
        KODB_NAME(moduleNotFound)
        KODB_NAME(procedureNotFound)
        KODB_NAME(badModuleFormat)
        KODB_NAME(moreData)
        KODB_NAME(notADirectory)
        KODB_NAME(noMoreFiles)
        KODB_NAME(keyDeleted)
        KODB_NAME(noUnicodeTranslation)
        KODB_NAME(ioDevice)
        KODB_NAME(notFound)
        KODB_NAME(cancelled)
        KODB_NAME(allottedSpaceExceeded)
        KODB_NAME(fileCorrupt)
        KODB_NAME(timeout)
#undef KODB_NAME
    }
    // Reached by a value without an entry above, such as a number cast to SystemError. The switch
    // has no default label, which lets a compiler that checks switches over enums report an
    // enumerator left out.
    return "unnamed";
}

// A new enumerator needs a line here and one in systemErrorName; neither list is derived from the
// other.
const char16_t* systemErrorText(SystemError error)
{
    switch (error) {
    case SystemError::success: return u"The operation completed.";
    case SystemError::fileNotFound: return u"The file cannot be found.";
    case SystemError::pathNotFound: return u"The folder on the file's path cannot be found.";
    case SystemError::tooManyOpenFiles: return u"Too many files are open.";
    case SystemError::accessDenied: return u"Access is denied.";
    case SystemError::invalidHandle: return u"The file or object is not open.";
    case SystemError::notEnoughMemory: return u"There is not enough memory.";
    case SystemError::invalidData: return u"The data are invalid.";
    case SystemError::writeProtected: return u"The medium is write-protected.";
    case SystemError::notReady: return u"The device is not ready.";
    case SystemError::writeFault: return u"The device cannot be written.";
    case SystemError::readFault: return u"The device cannot be read.";
    case SystemError::generalFailure: return u"The system reported a failure.";
    case SystemError::sharingViolation: return u"The file is in use by another program.";
    case SystemError::lockViolation: return u"A part of the file is locked by another program.";
    case SystemError::handleEof: return u"The end of the file was reached.";
    case SystemError::notSupported: return u"The request is not supported.";
    case SystemError::fileExists: return u"The file exists.";
    case SystemError::invalidParameter: return u"A parameter is not valid.";
    case SystemError::brokenPipe: return u"The other end of the pipe has closed.";
    case SystemError::openFailed: return u"The file cannot be opened.";
    // The same text as for nameTooLong, so a text does not always identify its error;
    // systemErrorName does.
    case SystemError::bufferOverflow: return u"The file name is too long.";
    case SystemError::diskFull: return u"There is not enough space on the disk.";
    case SystemError::insufficientBuffer: return u"The data do not fit the space given for them.";
    case SystemError::invalidName: return u"The file name or folder name is not valid.";
    case SystemError::negativeSeek: return u"A position before the start of the file was asked for.";
    case SystemError::directoryNotEmpty: return u"The folder is not empty.";
    case SystemError::busy: return u"The resource is in use.";
    case SystemError::alreadyExists: return u"The file or key exists already.";
    case SystemError::nameTooLong: return u"The file name is too long.";
    case SystemError::noData: return u"There are no data.";
    case SystemError::moduleNotFound: return u"The module cannot be found.";
    case SystemError::procedureNotFound: return u"The entry point cannot be found in the module.";
    case SystemError::badModuleFormat: return u"The file is not a module that this system can load.";
    case SystemError::moreData: return u"More data are available.";
    case SystemError::notADirectory: return u"The name is not that of a folder.";
    case SystemError::noMoreFiles: return u"There are no more files.";
    case SystemError::keyDeleted: return u"The settings key has been removed.";
    case SystemError::noUnicodeTranslation: return u"The text holds bytes that stand for no character.";
    case SystemError::ioDevice: return u"The device reported an input or output error.";
    case SystemError::notFound: return u"The element cannot be found.";
    case SystemError::cancelled: return u"The operation was cancelled.";
    case SystemError::allottedSpaceExceeded: return u"The file has grown past the space allowed for it.";
    case SystemError::fileCorrupt: return u"The file is damaged and cannot be read.";
    case SystemError::timeout: return u"The operation timed out.";
    }
    // A value without a text gives an empty string, not null, so the result can be read without a
    // null check.
    return u"";
}

} // namespace kodb::platform
