/*
 * Turns an error status into words for a user by looking it up in one constant table.
 * statusMeaning walks the table and hands out the text of the matching row, and describeStatus
 * puts that text in parentheses behind the status name. Nothing here changes after start-up, so
 * both can be called from any thread without a lock as far as the table goes. To give another
 * status a meaning, a row in the table is enough; neither function has to change.
 */
#include "foundation/basics/status_description.h"

#include <kodb/foundation/basics/error_status.h>

namespace {

// The rows need no particular order, because the lookup compares them one after another and does
// not rely on sorting.
struct StatusMeaning
{
    // Should appear in one row only: the lookup ends at the first match, so a second row with the
    // same status would never be reached.
    Tarn::ErrorStatus status;
    // Worded to stand inside parentheses behind a name, hence the lower-case start and the missing
    // full stop. It points to a literal, so the pointer that callers get stays valid for the whole
    // run and must not be freed.
    const char16_t* meaning;
};

// The statuses that opening, reading and saving drawing and exchange files give, each with what it tells a user.
constexpr StatusMeaning kMeanings[] = {
    {Tarn::eInvalidInput, u"an argument or a value read is not valid here"},
    {Tarn::eOutOfMemory, u"there is not enough memory"},
    {Tarn::eOutOfDisk, u"the disk is full"},
    {Tarn::eInvalidZsfVersion, u"the file is of a version that this build cannot read or write"},
    {Tarn::eEndOfFile, u"the file ends before all that it announces"},
    {Tarn::eMissingZtxField, u"a value that the record must hold is missing"},
    {Tarn::eDuplicateZtxField, u"a value stands twice in a record"},
    {Tarn::eInvalidZtxCode, u"a group code stands where the record cannot hold it"},
    {Tarn::eBadZtxSequence, u"the records or groups stand in an order the format does not allow"},
    {Tarn::eFilerError, u"a read or write of the file failed"},
    {Tarn::eZsfNotRecoverable, u"the drawing is damaged beyond what a recovering read mends"},
    {Tarn::eZtxPartiallyRead, u"only a part of the exchange file was read"},
    {Tarn::eZtxReadAborted, u"the exchange read was stopped"},
    {Tarn::eZsfCRCDoesNotMatch, u"a check sum of the file does not match its bytes: the file is damaged"},
    {Tarn::eZsfSentinelDoesNotMatch, u"a section's marker is wrong: the file is damaged"},
    {Tarn::eZsfObjectImproperlyRead, u"an object of the file could not be read"},
    {Tarn::eFileLockedByTARN, u"another program holds the file locked"},
    {Tarn::eFileAccessErr, u"the file cannot be opened or made: access is refused, or the name is a folder"},
    {Tarn::eFileSystemErr, u"the file system reported an error"},
    {Tarn::eFileInternalErr, u"the file could not be handled, for a reason inside the library"},
    {Tarn::eFileTooManyOpen, u"too many files are open"},
    {Tarn::eFileNotFound, u"the file or its folder does not exist"},
    {Tarn::eRirLockFileFound, u"a lock file beside the drawing says that another program has it open"},
    {Tarn::eIsWriteProtected, u"the file or its medium is write-protected"},
    {Tarn::eUserBreak, u"the user stopped the operation"},
    {Tarn::eSomeInputDataLeftUnread, u"the file holds data that the read did not use"},
    {Tarn::eZsfNeedsRecovery, u"the drawing is damaged: read it with recovery"},
    {Tarn::eCannotRestoreFromAcisFile, u"a stored body of the solid modeler cannot be read"},
    {Tarn::eNotSupportedInZsfApi, u"the drawing holds what this build cannot read"},
    {Tarn::eBadZsfHeader, u"the file is no drawing file, or its header is damaged"},
    {Tarn::eInvalidFileExtension, u"the file's extension is not one that this operation takes"},
    {Tarn::eFileExists, u"the file exists already"},
    {Tarn::eCantOpenFile, u"the file cannot be opened"},
    {Tarn::eNoFileName, u"no file name was given"},
    {Tarn::eBadZtxFile, u"the file is no exchange file, or it is damaged or ends early"},
    {Tarn::eUnknownZtxFileFormat, u"the exchange file is of a form that this build does not know"},
    {Tarn::eMissingZtxSection, u"a section of the exchange file is missing or has no name"},
    {Tarn::eInvalidZtxSectionName, u"a section of the exchange file has a name the format does not know"},
    {Tarn::eNotZtxHeaderGroupCode, u"the header section holds a group that is no header variable"},
    {Tarn::eUndefinedZtxGroupCode, u"the exchange file holds a group code that the format does not define"},
    {Tarn::eInvalidZtx2dPoint, u"a 2D point of the exchange file is incomplete"},
    {Tarn::eInvalidZtx3dPoint, u"a 3D point of the exchange file is incomplete"},
    {Tarn::eOpenFileCancelled, u"the opening of the file was cancelled"},
    {Tarn::eFileSharingViolation, u"another program has the file open in a way that refuses this access"},
    {Tarn::eUnsupportedFileFormat, u"the file's format is not one that this build reads"},
    {Tarn::eObsoleteFileFormat, u"the file's format is too old for this operation"},
    {Tarn::eFileMissingSections, u"the file lacks sections that every drawing has"},
    {Tarn::eRepeatedZsfRead, u"a drawing can be read into a database only once"},
    {Tarn::eSecErrorReadingFile, u"the protected or signed parts of the file cannot be read"},
    {Tarn::eSecErrorWritingFile, u"the protected or signed parts of the file cannot be written"},
    {Tarn::eSecErrorDecryptingData, u"the drawing cannot be decrypted: the password may be wrong"},
    {Tarn::eSecErrorEncryptingData, u"the drawing cannot be protected with the parameters given"},
    {Tarn::eSecInvalidDigitalID, u"the digital ID asked for the signature is not valid"},
    {Tarn::eSecErrorComputingSignature, u"the signature could not be computed"},
    {Tarn::eSecErrorWritingSignature, u"the signature could not be written"},
};

} // namespace

namespace kodb {

// The cost is one pass over a few dozen rows, which suits a message about a failure but not a
// tight loop.
const char16_t* statusMeaning(Tarn::ErrorStatus status)
{
    for (const StatusMeaning& entry : kMeanings)
        if (entry.status == status)
            return entry.meaning;
    // Reached for a status without a row, such as eOk. It must not become a null pointer, since
    // describeStatus reads the first character of the answer without a check.
    return u"";
}

// Builds a new string on each call. For eOutOfDisk the name is followed by " (the disk is full)";
// for a status with no row, the name stands alone.
std::u16string describeStatus(Tarn::ErrorStatus status)
{
    std::u16string text = tarnErrorStatusText(status);
    // The test looks at the first character, not at the pointer, so that a status without a
    // meaning does not end in a pair of empty parentheses.
    if (const char16_t* meaning = statusMeaning(status); *meaning)
        text.append(u" (").append(meaning).append(u")");
    return text;
}

} // namespace kodb
