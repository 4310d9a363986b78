#include <kodb/platform/files/file_replacement.h>

#include <kodb/platform/files/file_system.h>
#include <kodb/platform/system/machine.h>

#include <atomic>
#include <string>
#include <vector>

namespace kodb::platform {

namespace {

// The most bytes that a name in a folder may have, and the most that scratchNameBeside adds to the target's: ".~",
// ten digits, "-", ten digits, ".tmp".
constexpr std::size_t kNameRoom = 255;
constexpr std::size_t kScratchSuffixRoom = 27;

// The target's name as its scratch files begin: cut, where it is long, so that a scratch name still fits in a
// folder. The cut falls between characters, and counts the bytes that the name takes on disk.
std::u16string_view scratchStem(std::u16string_view targetName)
{
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < targetName.size();) {
        const char16_t c = targetName[at];
        const bool pair = c >= 0xD800 && c < 0xDC00 && at + 1 < targetName.size() && targetName[at + 1] >= 0xDC00 &&
                          targetName[at + 1] < 0xE000;
        const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes + size > kNameRoom - kScratchSuffixRoom)
            return targetName.substr(0, at);
        bytes += size;
        at += pair ? 2 : 1;
    }
    return targetName;
}

} // namespace

std::u16string scratchNameBeside(const std::u16string& target)
{
    // Thread rule: atomic, as any thread may begin a replacement.
    static std::atomic<std::uint32_t> counter{0};
    const std::string suffix = ".~" + std::to_string(processId()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    const std::size_t slash = target.find_last_of(u"/\\");
    const std::size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    return target.substr(0, nameAt) + std::u16string(scratchStem(std::u16string_view(target).substr(nameAt))) +
           std::u16string(suffix.begin(), suffix.end());
}

namespace {

// Whether a name is the target's name (as scratchStem cuts it) followed by what scratchNameBeside adds: ".~",
// digits, "-", digits, ".tmp".
bool isScratchOf(std::u16string_view name, std::u16string_view targetName)
{
    targetName = scratchStem(targetName);
    constexpr std::u16string_view kOpen = u".~";
    constexpr std::u16string_view kClose = u".tmp";
    if (name.size() < targetName.size() + kOpen.size() + kClose.size() + 3 ||
        name.substr(0, targetName.size()) != targetName)
        return false;
    std::u16string_view rest = name.substr(targetName.size());
    if (rest.substr(0, kOpen.size()) != kOpen || rest.substr(rest.size() - kClose.size()) != kClose)
        return false;
    rest = rest.substr(kOpen.size(), rest.size() - kOpen.size() - kClose.size());
    const std::size_t dash = rest.find(u'-');
    const auto digits = [](std::u16string_view text) {
        if (text.empty())
            return false;
        for (const char16_t c : text)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    return dash != std::u16string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

} // namespace

void removeStaleScratchesBeside(const std::u16string& target)
{
    const std::size_t slash = target.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : target.substr(0, slash + 1);
    const std::u16string targetName = slash == std::u16string::npos ? target : target.substr(slash + 1);
    FolderSearch search;
    if (search.start(folder + u"*.tmp") != SystemError::success)
        return;
    std::vector<std::u16string> stale;
    FolderEntry entry;
    while (search.next(entry))
        if (isScratchOf(entry.name, targetName))
            stale.push_back(folder + entry.name);
    for (const std::u16string& path : stale) {
        // A writer that runs holds its scratch shared with nobody, so only a scratch that nobody holds opens here.
        File probe;
        if (probe.open(path, FileAccess::readWrite, FileShare::none, FileDisposition::openExisting) !=
            SystemError::success)
            continue;
        (void)probe.close();
        (void)removeFile(path);
    }
}

SystemError FileReplacement::begin(const std::u16string& name)
{
    discard();
    mCompleted = false;
    mTarget = followLinks(name);
    // A rename would replace a read-only file as readily as any other, where writing it is refused. A folder is no
    // file to replace, however its name is spelt: with a separator at its end the new file would land inside it.
    FileAttributes attributes;
    if (fileAttributes(mTarget, attributes) == SystemError::success && (attributes.isFolder || attributes.readOnly))
        return SystemError::accessDenied;
    removeStaleScratchesBeside(mTarget);
    mScratch = scratchNameBeside(mTarget);
    return SystemError::success;
}

SystemError FileReplacement::holdTarget(File& held) const
{
    // Writing the file in place would be refused while another open holds it without sharing writes, or while it
    // is open at all: the rename is, too.
    FileAttributes attributes;
    if (fileAttributes(mTarget, attributes) == SystemError::success && !attributes.isFolder)
        if (const SystemError refused =
                held.open(mTarget, FileAccess::readWrite, FileShare::none, FileDisposition::openExisting);
            refused != SystemError::success && refused != SystemError::fileNotFound)
            return refused;
    return SystemError::success;
}

SystemError FileReplacement::targetIsFree() const
{
    File held;
    return holdTarget(held);
}

SystemError FileReplacement::complete()
{
    // The file is held, shared with nobody, until it has been replaced.
    File held;
    if (const SystemError refused = holdTarget(held); refused != SystemError::success) {
        discard();
        return refused;
    }
    // The file keeps who may read and write it: a private one does not become readable by all.
    if (held.isOpen())
        if (const SystemError kept = copyAccessRights(mTarget, mScratch); kept != SystemError::success) {
            (void)held.close();
            discard();
            return kept;
        }
    const SystemError renamed = renameFile(mScratch, mTarget, true);
    (void)held.close();
    if (renamed != SystemError::success) {
        discard();
        return renamed;
    }
    mCompleted = true;
    // The rename lives in the folder: until the folder is synced, a loss of power may bring the old file back.
    return syncFolderOf(mTarget);
}

void FileReplacement::discard()
{
    if (!mCompleted && !mScratch.empty())
        (void)removeFile(mScratch);
    mScratch.clear();
}

SystemError replaceFileWith(const std::u16string& name, const void* bytes, std::size_t size, const FileOptions& options)
{
    FileReplacement replacement;
    if (const SystemError refused = replacement.begin(name); refused != SystemError::success)
        return refused;
    // The scratch is made with the rights that a new file is to have; complete gives it the old file's, when there
    // is one.
    File file;
    if (const SystemError error =
            file.open(replacement.scratch(), FileAccess::write, FileShare::none, FileDisposition::createNew, options);
        error != SystemError::success)
        return error;
    std::size_t put = 0;
    SystemError error = file.write(bytes, size, put);
    if (error == SystemError::success && put != size)
        error = SystemError::diskFull;
    if (error == SystemError::success)
        error = file.flush();
    const SystemError closed = file.close();
    if (error == SystemError::success)
        error = closed;
    return error == SystemError::success ? replacement.complete() : error;
}

} // namespace kodb::platform
