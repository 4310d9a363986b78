// The universal names of paths on shares that this machine mounts from servers.

#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/interop/utf8.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kodb::platform {

namespace {

// The table writes a space, a tab, a line end and a backslash in a name as three octal digits behind a backslash.
std::string unescaped(const std::string& field)
{
    // A backslash without three octal digits behind it is copied as it stands, so odd input passes
    // through and is not refused.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 because the value must fit one byte: \377 is 255. For \040
        // the sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // The loop's own step passes the fourth character of the escape.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isShareKind(const std::string& kind)
{
    return kind == "cifs" || kind == "smb3" || kind == "smbfs" || kind == "nfs" || kind == "nfs4";
}

// The server and the shared folder that a mount's source names: "//server/share" or "server:/export".
bool serverAndShare(const std::string& source, std::string& server, std::string& share)
{
    if (source.size() > 2 && (source.compare(0, 2, "//") == 0 || source.compare(0, 2, "\\\\") == 0)) {
        const std::size_t end = source.find_first_of("/\\", 2);
        // No separator after the server means no share; one at index 2 means an empty server name.
        if (end == std::string::npos || end == 2)
            return false;
        server = source.substr(2, end - 2);
        share = source.substr(end + 1);
    } else if (const std::size_t colon = source.find(':'); colon != std::string::npos && colon > 0) {
        server = source.substr(0, colon);
        share = source.substr(colon + 1);
    } else {
        return false;
    }
    // For "server:/export" the share becomes "export"; for "server:/" nothing is left and the
    // result is false.
    while (!share.empty() && (share.front() == '/' || share.front() == '\\'))
        share.erase(share.begin());
    while (!share.empty() && (share.back() == '/' || share.back() == '\\'))
        share.pop_back();
    return !share.empty();
}

// Whether the mount point holds the path: the same folder, or a folder on the way to it.
bool holds(const std::string& mountPoint, const std::string& path)
{
    // The root needs its own case: in "/home" the character after the matched "/" is "h", which
    // the test below would refuse.
    if (mountPoint == "/")
        return true;
    // The character after the prefix must be a slash, so "/mnt/a" holds "/mnt/a/b" but not
    // "/mnt/ab".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::u16string backslashed(const std::string& text)
{
    std::u16string out = utf16FromUtf8(text);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    return out;
}

} // namespace

SystemError universalNameIn(std::u16string_view path, std::string_view mounts, std::u16string& out)
{
    // Cleared first, so that every failure leaves an empty name.
    out.clear();
    if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\') {
        out = path;
        return SystemError::success;
    }
    const std::string native = utf8FromUtf16(withSlashes(path));
    if (native.empty() || native[0] != '/')
        return SystemError::invalidParameter;
    // The mount nearest to the path decides: a later line of the same point covers an earlier one.
    std::string bestPoint;
    std::string bestRoot;
    std::string bestKind;
    std::string bestSource;
    bool found = false;
    std::istringstream lines{std::string(mounts)};
    for (std::string line; std::getline(lines, line);) {
        // Splitting at blanks comes before unescaping; the other way round, a space in a folder's
        // name would shift the later fields.
        std::istringstream fields(line);
        std::vector<std::string> parts{std::istream_iterator<std::string>(fields),
                                       std::istream_iterator<std::string>()};
        // The number of fields before the lone "-" varies, so the kind and the source are found by
        // counting from it.
        std::size_t dash = 0;
        while (dash < parts.size() && parts[dash] != "-")
            ++dash;
        if (parts.size() < 5 || dash + 2 >= parts.size())
            continue;
        // In "36 25 0:32 / /mnt/data rw - cifs //server/share rw" the root is part 3, the point
        // part 4, the dash part 6, the kind part 7 and the source part 8.
        const std::string point = unescaped(parts[4]);
        // Two points of equal length that both hold the path are the same point, so comparing
        // lengths is enough.
        if (!holds(point, native) || (found && point.size() < bestPoint.size()))
            continue;
        found = true;
        bestPoint = point;
        bestRoot = unescaped(parts[3]);
        bestKind = parts[dash + 1];
        bestSource = unescaped(parts[dash + 2]);
    }
    std::string server;
    std::string share;
    // The kind is tested only after the search: a local mount inside a share hides it, and paths
    // there give notFound.
    if (!found || !isShareKind(bestKind) || !serverAndShare(bestSource, server, share))
        return SystemError::notFound;
    std::string rest = bestPoint == "/" ? native : native.substr(bestPoint.size());
    // The root is the folder inside the share that is mounted. With root "/sub" and point
    // "/mnt/data", "/mnt/data/a.txt" becomes \\server\share\sub\a.txt.
    if (bestRoot != "/" && !bestRoot.empty())
        rest = bestRoot + rest;
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    // The rest is empty or starts with a slash, so no separator is put before it.
    out = u"\\\\" + backslashed(server) + u"\\" + backslashed(share) + backslashed(rest);
    return SystemError::success;
}

SystemError universalName(std::u16string_view path, std::u16string& out)
{
    // A name that is universal already is answered before the table is opened, and before
    // resolvePath could turn its backslashes into slashes.
    out.clear();
    if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\')
        return universalNameIn(path, {}, out);
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return SystemError::notSupported;
    const std::string mounts{std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()};
    // Mount points are compared byte by byte, so the path first takes the letter case found on
    // disk. A relative path stays relative and gives invalidParameter.
    return universalNameIn(resolvePath(path), mounts, out);
}

} // namespace kodb::platform
