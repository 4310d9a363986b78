#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/operations/xrefs/xrefs.h>

#include "operations/xrefs/xref_merge.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KoDbBlockTable;
class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbXrefGraph;
class KoDbXrefGraphNode;
class KoZsfFileHandle;

/// The host's message function (host function 46): a printf-like function over wide texts.
using KoDbHostMessageFunction = std::int32_t (*)(const char16_t* format, ...);

/// Whether the file at a found path opens as a drawing file: it is opened and closed again at once, status gets
/// the open's status, and a failure is told through the host's message function. True also for a failure when
/// the host has no message function (the load then meets it); false for a null path or a failure told. Defined
/// with the drawing files.
bool probeDrawingFile(const void* caller, const char16_t* path, Tarn::ErrorStatus& status);

namespace kodb::xrefs {

/// The ids of the external reference blocks of a drawing, in table order, erased ones left out.
std::vector<KoDbObjectId> xrefBlockIds(KoDbDatabase& database);

/// The file name a drawing was read from or saved to; empty for a new one.
std::u16string fileNameOf(const KoDbDatabase& database);

/// The names a host gives of its working drawing, by the number of its function.
enum class HostDrawingName : std::int32_t {
    kDisplay = 48,   ///< the name the host shows for it
    kCurrent = 87,   ///< the name a reference to the drawing itself is told by
    kWorking = 89,   ///< the name its graph and its references' names are measured against
    kLocalFile = 112 ///< the local file it was fetched into
};
/// The host's name of that kind for a drawing: none unless the host gives the function and the drawing is its
/// working database.
std::optional<std::u16string> hostNameOfDrawing(HostDrawingName which, const KoDbDatabase* database);
/// The name a drawing goes by as the host of references: the host's display name of its working drawing, else the
/// file name.
std::u16string hostDisplayName(const KoDbDatabase& database);
/// The name of a drawing as the file its references' paths are kept relative to: the host's display name when the
/// drawing is the one its current document holds, else the file name.
std::u16string currentDocumentName(const KoDbDatabase& database);

/// Whether a drawing read may be referenced by the host when either is marked as not to be mixed with others: a
/// host that takes such a mix as it is (its function 49 answering true, or a host without it) is not asked; else
/// the user is asked (function 47, with the host's question for a resolve or for an attach, and the reference's
/// path; no one to ask is a no), and the host hears the answer (117).
bool userTakesMixedDrawings(const KoDbDatabase& host, const KoDbDatabase& xref, bool resolving,
                            const std::u16string& path);

/// The host hears of a drawing read whole for a reference (its function 56), and whether the drawing's version was
/// why it was not kept to be read on demand.
void tellDrawingReadWhole(KoDbDatabase& xref, bool becauseOfVersion);
/// Whether a referenced drawing of a version can stay with its file and be read as its objects are needed: the
/// releases after 2004, whose files are paged containers read page by page.
bool loadsOnDemand(KoDb::KoDbZsfVersion version);

/// Shows a line through the host when the drawing is the host's working database and the host shows messages,
/// unless an operation asked for quiet.
void tell(const KoDbDatabase* database, const std::u16string& line);
/// Renames a nested reference that has its parent's name to that name and the first number that neither the host
/// nor the nested drawing holds as a block; false, the name kept, when its file is named as its parent (a drawing
/// placing itself, told) or no such name fits.
bool makeUniqueNestedXrefName(KoDbObjectId nestedId, std::u16string& name, const std::u16string& parentName,
                              KoDbDatabase& nested, KoDbDatabase& host);
/// Tells which reference the lines that follow are about: its name and its stored path.
void tellReference(const KoDbDatabase* database, std::u16string_view name, std::u16string_view path);
/// While one lives, nothing is told: an operation the caller asked to be quiet holds one.
class QuietMessages
{
public:
    explicit QuietMessages(bool quiet);
    ~QuietMessages();
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;
    static bool active();

private:
    bool mQuiet;
};
/// The host's progress meter (host function 82) for the time of a long step on references: opened, given a range
/// and a text, stepped, and closed when this ends. There is none without that function, while quiet, or for a
/// drawing other than the host's working database, or when the host does not open one.
class XrefProgressMeter
{
public:
    XrefProgressMeter(const KoDbDatabase* host, std::int32_t range, const std::u16string& text);
    ~XrefProgressMeter();
    XrefProgressMeter(const XrefProgressMeter&) = delete;
    XrefProgressMeter& operator=(const XrefProgressMeter&) = delete;
    void step();

    /// The operations of the host's meter, and its signature: an opening that answers 0 opened none.
    enum Operation : std::int32_t { kOpen = 0, kRange = 1, kText = 2, kStep = 3, kClose = 4 };
    using Function = std::int32_t (*)(std::int32_t operation, std::int32_t value, const char16_t* text);

private:
    Function mMeter = nullptr;
};

/// The host's views of references follow the commands through its functions; each is skipped when the host has
/// none. Interactive: the host has function 74 and the drawing is its working database.
bool hostViewsInteractive(const KoDbDatabase* host);
/// Whether the host wants it told that its references are being worked on: its preference flag is set and its
/// function 74, asked with 0, answers so.
bool hostWantsXrefNotice();
/// Function 121: a command on references starts (2 reload, 4 detach, 6 unload), with 0.
void tellHostXrefCommand(std::int32_t command);
/// Function 122: the nodes the command works on, the nested ones included.
void tellHostXrefNodes(const std::vector<KoDbXrefGraphNode*>& nodes);
/// Function 123: a reference block open for write is about to be erased by a detach.
void tellHostDetaching(KoDbBlockTableRecord* block);
/// Function 124: a reference of the drawing was bound, detached or unloaded, by name.
void tellHostXrefDone(KoDbDatabase* host, const char16_t* name);
/// Function 125: a detach removed every reference of the working drawing.
void tellHostAllDetached();
/// Function 75: the command on references is over.
void tellHostXrefCommandEnds();
/// Function 117, with 1: an operation on references failed and was taken back.
void tellHostRolledBack();

/// The text of a message filled with the arguments (all texts).
std::u16string formatMessage(const char16_t* format, std::u16string_view first = {}, std::u16string_view second = {});

/// The xref subcommand that reactors hear for a command.
std::int32_t subCommandOf(KoDb::XrefCmd command);

/// What an operation on references reports of one reference block.
struct XrefReportEntry
{
    std::u16string name;
    std::u16string path;
    KoDbObjectId blockId;
};

/// Fills the entry from a block open for read: its name, path (empty when none) and id; a failure of the name or
/// the path leaves the entry as it was.
Tarn::ErrorStatus fillXrefReportEntry(XrefReportEntry& entry, const KoDbBlockTableRecord* block);
/// The same from a block's id; the status of opening it (erased blocks are not opened).
Tarn::ErrorStatus fillXrefReportEntryFromId(XrefReportEntry& entry, KoDbObjectId blockId);

/// Tells the listeners that a subcommand starts over the nodes: their block ids, names and paths.
Tarn::ErrorStatus sendSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                      const std::vector<KoDbXrefGraphNode*>& nodes);
/// The same over reference blocks by id, each named as its block is.
Tarn::ErrorStatus sendSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                      const std::vector<KoDbObjectId>& blockIds);

/// Forgets the xref-dependent records of a block in the host for a command (a reload, a resolve, or
/// KoDb::kXrefDetach): erased, except text styles another reference still uses, and, while the host keeps them
/// and the command is no detach, layers, linetypes and text styles, which stay unresolved. A reload also leaves
/// the font loaded under each text style's name without that name. Used by unresolving and detaching.
void removeDependentRecords(std::int32_t command, KoDbDatabase& host, KoDbObjectId blockId);

/// Gives a block an empty list of its own in place of the borrowed one and the unresolved state, forgetting
/// the dependent records of its drawing.
Tarn::ErrorStatus unresolveBlock(KoDb::XrefCmd command, KoDbBlockTableRecord& block, KoDbDatabase& host);
/// The records of a reference that is not loaded, whether unloaded or its drawing not read, are resolved as a
/// resolve does: the block lends nothing and its dependent records go.
void resolveUnloadedXref(KoDbBlockTableRecord& block, KoDbDatabase& host);

/// After a resolve, the dependent layers, linetypes and text styles of the graph's drawing that are not resolved
/// and whose reference is gone or loaded are made the drawing's own (a name without '|') or erased; dimension
/// styles stay. With report each table's unresolved dependent records are told, those of an unloaded reference
/// only while the drawing does not keep them. eInvalidInput for an empty graph.
Tarn::ErrorStatus cleanUpXrefDependentRecords(KoDbXrefGraph& graph, bool report);

/// After reference blocks were replaced, no block of the drawing keeps the id of a reference that now places another.
void dropStaleBlockReferences(KoDbDatabase& database);

/// The post-processing after attach, overlay, resolve or reload.
Tarn::ErrorStatus postProcessXrefChanges(KoDb::XrefCmd command, KoDbDatabase* host, KoDbObjectId blockId,
                                         bool interactive);

} // namespace kodb::xrefs

namespace kodb::xrefs {

/// Whether two stored paths name the same file: either separator, case ignored.
bool sameStoredPath(std::u16string_view left, std::u16string_view right);
/// Takes an erased layer out of the frozen lists of every viewport of the drawing.
void removeLayerFromViewportFreezeLists(KoDbDatabase& database, KoDbObjectId layerId);
/// Adds an empty anonymous block to the drawing, through its block table when the caller holds it open for write.
Tarn::ErrorStatus makeEmptyBlock(KoDbDatabase& host, KoDbObjectId& id, KoDbBlockTable* openTable = nullptr);
/// The block that broken cycles are redirected to: null until one was needed, or made now.
KoDbObjectId placeholderBlockIfAny(KoDbDatabase& host);
Tarn::ErrorStatus placeholderBlock(KoDbDatabase& host, KoDbObjectId& id);
/// The drawing that places a reference block (the host when the host places it or nothing does).
KoDbDatabase* parentDatabaseOfBlock(KoDbDatabase& host, KoDbObjectId blockId);
/// Breaks the cycles the host reaches; attachedBlock, when given, is first joined to the root.
Tarn::ErrorStatus breakCycles(KoDbDatabase* database, KoDbXrefGraph& graph, bool report, bool reportEdges,
                              bool graphOnly, KoDbObjectId attachedBlock);
/// Searches the file of a reference path (see kodbFindXrefFile). A host that gives function 90 performs the whole
/// search, with the project context. The host may redirect what was found: it is told the drawing that references
/// the file (the host's own when none is named) and the reference's name when one is given. Where the path leads
/// nowhere, parentPath (the path by which the nesting drawing names the reference) is searched instead, and
/// tookParentPath says whether it found the file.
bool xrefFileSearch(KoDbDatabase* host, std::u16string_view path, std::u16string_view searchBase,
                    std::u16string& fullPath, KoProjectInfo* project = nullptr, const char16_t* referencing = nullptr,
                    const char16_t* name = nullptr, std::int32_t command = KoDb::kXrefCmdResolve,
                    std::u16string_view parentPath = {}, bool* tookParentPath = nullptr);
/// Redirects a reference path as redirectXrefPath does, for a command: a host without a registered redirector that
/// hands out a resolver of remote paths (its function 119) has that resolver answer in place of its services.
bool resolveReferencePath(std::u16string& result, const char16_t* path, const char16_t* referencingDrawing,
                          const char16_t* name, std::int32_t kind, std::int32_t mode, std::int32_t command);
/// The file name of a drawing as a base of relative reference paths: read through the host's parser context
/// (function 53) where the host gives one, else as it stands.
std::u16string searchBaseFrom(const std::u16string& fileName);

/// The project context of a run of searches: the one given, or one that host function 54 makes for the host and
/// function 55 ends when this goes.
class ProjectContext
{
public:
    ProjectContext(KoProjectInfo* given, KoDbDatabase* host);
    ~ProjectContext();
    ProjectContext(const ProjectContext&) = delete;
    ProjectContext& operator=(const ProjectContext&) = delete;

    KoProjectInfo* get() const { return mProject; }

private:
    KoProjectInfo* mProject = nullptr;
    bool mOwned = false;
};

} // namespace kodb::xrefs

namespace kodb::xrefs {

/// Opens a referenced drawing's file for reading: read only and shared for reading, or, when its sharing refuses
/// that, as any drawing is opened. The handle reports reportedName, when one is given, as its file name (a copy
/// stands for the file it copies). Null, with the status, on failure. Defined with the drawing files.
KoZsfFileHandle* openXrefDrawingFile(const char16_t* fileName, const char16_t* reportedName, Tarn::ErrorStatus& status);
/// The format version of the drawing an open handle reads; false when the handle cannot tell.
bool xrefDrawingVersion(const KoZsfFileHandle* handle, KoDb::KoDbZsfVersion& version);
/// Reads a drawing into a database made without contents from a handle that openXrefDrawingFile gave: the database
/// takes the handle, or it is closed on failure; either way the caller's pointer is null after.
Tarn::ErrorStatus readXrefDrawingFrom(KoDbDatabase& database, KoZsfFileHandle*& handle);
/// Keeps with a referenced drawing the size and time of the file it was read from, by which a later look tells
/// whether the file changed since (koedHasXrefChanged).
void recordXrefFileState(KoDbDatabase& xref, const std::u16string& foundPath);
/// Whether the file at the path has the size and the write time, to the platform's finest tick, that were
/// recorded when the drawing was read; false when it is gone.
bool xrefFileAsRead(const KoDbDatabase& xref, const std::u16string& path);
/// Inserts a drawing read elsewhere (through a background copy) into the host through the block, as a resolve
/// does after its own read; the nested references it brings go to pending.
Tarn::ErrorStatus insertReadDrawing(KoDbDatabase& host, KoDbObjectId blockId, std::unique_ptr<KoDbDatabase>& read,
                                    const std::u16string& foundPath, std::vector<PendingXref>& pending);
/// Resolves one reference and, pass by pass, the references the drawings read bring. blockId is the block (null
/// for a new attach, and then gets the new one). The searches run in the project context given, or in one the
/// host makes for this call. With markChanged each drawing inserted sets the host's change bits.
Tarn::ErrorStatus xresolve(KoDb::XrefCmd command, KoDbObjectId& blockId, bool fileNameOnly, const char16_t* name,
                           const char16_t* path, KoDbDatabase* host, KoDbObjectId* resultId, KoProjectInfo* project,
                           bool redirectOnly, bool quiet, bool markChanged);
/// The host's change bits after a drawing was inserted through a reference.
void markXrefsInserted(KoDbDatabase& host);
/// The watcher of a drawing forgets its placeholder block before a new resolution.
void refreshWatcher(KoDbDatabase& host);
/// Dependent records whose resolution is pending go back to unresolved; answers whether the drawing has any
/// dependent records.
bool resetPendingDependents(KoDbDatabase& host);

} // namespace kodb::xrefs

namespace kodb::xrefs {

/// Reloads the nodes marked in list of which the chosen (selected) are read again; the nested ones lose their
/// handled mark so that the reload reaches them too.
Tarn::ErrorStatus reloadXrefs(KoDbXrefGraph& graph, KoDbDatabase* host, bool redirectOnly);

} // namespace kodb::xrefs
