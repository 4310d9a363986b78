#pragma once

#include <kodb/platform/files/file.h>
#include <kodb/platform/files/system_error.h>

#include <string>

namespace kodb::platform {

/// A name beside the target that no other replacement in this process uses at the same time: the target's name, ".~",
/// the process number, "-", a count, ".tmp". A writer holds its scratch file open, shared with nobody, until it is
/// renamed or removed.
std::u16string scratchNameBeside(const std::u16string& target);
/// Removes the scratch files of replacements of the target that no process holds any more: writers that were ended
/// before they could remove their own. A scratch that a running writer holds is left alone.
void removeStaleScratchesBeside(const std::u16string& target);

/// The replacement of a file by a new one that a writer writes beside it and renames over it in one step, so that the
/// file is either as it was or the new one whole. The file replaced is the one that the name given stands for: a
/// symbolic link is followed, and stays. The new file takes the access rights of the one it replaces. A replacement
/// that ends without being completed removes the new file.
class FileReplacement
{
public:
    FileReplacement() = default;
    ~FileReplacement() { discard(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    /// Finds the file that the name stands for, removes what earlier writers of it left beside it and names the new
    /// file, which the caller then writes, flushes and closes. accessDenied for a read-only file, which stays as it is,
    /// and for a folder.
    SystemError begin(const std::u16string& name);
    /// The file replaced.
    const std::u16string& target() const { return mTarget; }
    /// The new file beside it.
    const std::u16string& scratch() const { return mScratch; }
    /// sharingViolation while another open holds the target, which complete would refuse to replace.
    SystemError targetIsFree() const;
    /// Puts the new file in the target's place and syncs the folder, so that the rename outlasts a loss of power;
    /// when the rename fails, the new file is removed and the target stays. A failed sync is answered after the
    /// rename, which may then not last. sharingViolation while another open holds the target, as writing it in
    /// place would be refused.
    SystemError complete();
    /// Removes the new file, unless the replacement was completed.
    void discard();

private:
    /// Opens the target, when there is one, shared with nobody.
    SystemError holdTarget(File& held) const;

    std::u16string mTarget;
    std::u16string mScratch;
    bool mCompleted = false;
};

/// Writes the bytes to a new file and puts it in the place of the file that the name stands for, as FileReplacement
/// does: a link stays and leads to the new file, which keeps the old one's access rights. A file that was not there
/// is made as the options say (ownerOnly: private to its owner). On failure the file is as it was.
SystemError replaceFileWith(const std::u16string& name, const void* bytes, std::size_t size,
                            const FileOptions& options = {});

} // namespace kodb::platform
