// Giving the host's records of a reference their own names back, for editing the reference in place, and taking
// them back into the reference.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "fonts/font_resolution.h"
#include "fonts/shape_store.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_merge.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Thread rule: both are written by the restores on the thread that holds the host's document. The records that
// took their own names back, by the drawing whose restore gave them back; a drawing's entry is read only while
// its database says it is restored.
bool gRestoreRunning = false;
std::map<const KoDbDatabase*, std::vector<KoDbObjectId>>& restoredRecords()
{
    static std::map<const KoDbDatabase*, std::vector<KoDbObjectId>> records;
    return records;
}

// The host's records to which the drawing's own records forward.
std::vector<KoDbObjectId> forwardedRecords(KoDbDatabase& xref, const KoDbDatabase* host)
{
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&xref)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        if (!stub->isForwarding())
            continue;
        KoDbStub* target = stub->forwarded();
        if (target && target->database() == host &&
            std::find(ids.begin(), ids.end(), KoDbObjectId(target)) == ids.end())
            ids.emplace_back(target);
    }
    return ids;
}

struct Running
{
    Running() { gRestoreRunning = true; }
    ~Running() { gRestoreRunning = false; }
};

// The undo of the drawing learns of a restore, so that undoing it does the other one.
void recordRestore(const KoDbImpDatabase& imp, KoDbDatabase* database, std::uint16_t kind)
{
    KoDbImpUndoController* undo = kodb::undo::activeController(&imp);
    if (undo && undo->isRecording()) {
        undo->writeXrefRestore(database, kind);
        undo->writeTrailer();
    }
}

// The controller that recorded the drawing's attach.
KoDbImpXrefUndoController* attachRecording(const KoDbImpDatabase& imp)
{
    return static_cast<KoDbImpXrefUndoController*>(imp.xrefUndoController());
}

// The reference block takes the drawing's model space as its entities again; its references are queued to be
// drawn anew.
Tarn::ErrorStatus lendModelSpaceAgain(KoDbObjectId blockId, KoDbDatabase& xref)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    const KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&xref)->modelSpaceId(), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return space.status();
    const Tarn::ErrorStatus status = block->blockImp()->setSubspace(&space->blockImp()->entities(), true);
    (void)block->blockImp()->queueBlkRefsForRegen();
    return status;
}

} // namespace

// The fonts of the host's text styles that the merge carried are loaded again, the last carried first: the
// typeface with its weight and slant, or else the font or shape file, and the big font.
void kodb::xrefs::reloadStyleFonts(const XrefMerge& merge, KoDbDatabase* host)
{
    std::vector<KoDbObjectId> styles;
    for (const kodb::xrefs::XrefMerge::Forward& each : merge.forwards) {
        const KoDbObjectPointer<KoDbTextStyleTableRecord> style(each.to, KoDb::kForRead);
        if (style.status() == Tarn::eOk && std::find(styles.begin(), styles.end(), each.to) == styles.end())
            styles.push_back(each.to);
    }
    reloadFontsOfStyles(styles, host);
}

// The host's text styles that the drawing's own forward to have their fonts loaded again.
void kodb::xrefs::reloadDependentStyleFonts(KoDbDatabase& host, KoDbDatabase& xref)
{
    std::vector<KoDbObjectId> styles;
    for (const KoDbObjectId id : kodb::liveRecordIds(xref.textStyleTableId())) {
        const KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        if (style.status() == Tarn::eOk && style->database() == &host &&
            std::find(styles.begin(), styles.end(), style->objectId()) == styles.end())
            styles.push_back(style->objectId());
    }
    reloadFontsOfStyles(styles, &host);
}

// The fonts of the styles are loaded again, the last first.
void kodb::xrefs::reloadFontsOfStyles(const std::vector<KoDbObjectId>& styles, KoDbDatabase* host)
{
    for (auto each = styles.rbegin(); each != styles.rend(); ++each) {
        const KoDbObjectPointer<KoDbTextStyleTableRecord> style(*each, KoDb::kForWrite);
        if (style.status() != Tarn::eOk)
            continue;
        char16_t* typeface = nullptr;
        int bold = 0;
        int italic = 0;
        int charset = 0;
        int pitchAndFamily = 0;
        (void)style->font(typeface, bold, italic, charset, pitchAndFamily);
        const std::u16string face = typeface ? typeface : u"";
        void* buffer = typeface;
        koutDelBuffer(buffer);
        const char16_t* file = nullptr;
        (void)style->fileName(file);
        if (face.empty()) {
            if (file && *file)
                (void)kodb::shpload(file, style->isShapeFile() ? kodb::kUseShapeLibrary : kodb::kUseTextFont, host,
                                    false);
        } else {
            (void)kodb::shpload(u" ", kodb::kUseTextFont, host, false, face, bold != 0, italic != 0, charset,
                                pitchAndFamily);
        }
        const char16_t* bigFont = nullptr;
        if (style->bigFontFileName(bigFont) == Tarn::eOk && bigFont && *bigFont)
            (void)kodb::shpload(bigFont, kodb::kUseBigFont, host, false);
    }
}

Tarn::ErrorStatus KoDbDatabase::restoreOriginalXrefSymbols()
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(this);
    if (!isAnActiveXref() || !attachRecording(imp) || gRestoreRunning)
        return Tarn::eNotApplicable;
    if (imp.xrefSymbolsRestored())
        return Tarn::eAlreadyInDb;
    const Running running;
    KoDbDatabase* host = xrefBlockId().database();
    std::vector<KoDbObjectId>& restored = restoredRecords()[this];
    restored.clear();
    for (const KoDbObjectId id : forwardedRecords(*this, host)) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk || !record->isDependent() ||
            record->recordImp()->xrefBlockId() != xrefBlockId())
            continue;
        KoDbImpSymbolTableRecord& state = *record->recordImp();
        const std::u16string name = state.name();
        if (const std::size_t bar = name.find(u'|'); bar != std::u16string::npos)
            state.assignName(name.substr(bar + 1).c_str());
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        state.setXrefDependentFlag(false);
        (void)state.setXrefBlockId(KoDbObjectId());
        restored.push_back(id);
    }
    imp.xrefSymbolsRestored() = true;
    recordRestore(imp, this, KoDbImpUndoController::kXrefRestoreOriginal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::restoreForwardingXrefSymbols()
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(this);
    KoDbImpXrefUndoController* recording = attachRecording(imp);
    if (!imp.xrefSymbolsRestored() || !recording || gRestoreRunning)
        return Tarn::eNotApplicable;
    if (!isAnActiveXref())
        return Tarn::eIllegalReplacement;
    const Running running;
    const KoDbObjectId blockId = xrefBlockId();
    KoDbDatabase* host = blockId.database();
    // The block's name and path, as an operation on the reference reports them, lead the merge.
    kodb::xrefs::XrefReportEntry reference;
    if (const Tarn::ErrorStatus opened = kodb::xrefs::fillXrefReportEntryFromId(reference, blockId);
        opened != Tarn::eOk)
        return opened;
    const std::u16string& prefix = reference.name;
    const auto entry = restoredRecords().find(this);
    const std::vector<KoDbObjectId> restored =
        entry != restoredRecords().end() ? entry->second : std::vector<KoDbObjectId>();
    restoredRecords().erase(this);
    recordRestore(imp, this, KoDbImpUndoController::kXrefRestoreForwarding);
    // What the attach recorded and an undo took back since comes again; nothing was undone when something was
    // recorded after it, and then nothing is played.
    (void)recording->redoXrefAttach();
    for (const KoDbObjectId id : restored) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk || record->isDependent())
            continue;
        KoDbImpSymbolTableRecord& state = *record->recordImp();
        state.assignName((prefix + u"|" + state.name()).c_str());
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
        state.setXrefDependentFlag(true);
        (void)state.setXrefBlockId(blockId);
    }
    // The redo ends as a command of its own; what the drawing gained while it was edited comes into the host.
    if (recording->isRecording())
        recording->writeControl(KoDbImpUndoController::kCommand);
    // Undoing the merge wants the drawing regenerated.
    if (KoDbImpUndoController* undo = host ? kodb::undo::activeController(KoDbImpDatabase::of(host)) : nullptr;
        undo && undo->isRecording())
        (void)undo->setUndoRequiresRegen();
    kodb::xrefs::XrefMerge merge;
    merge.host = host;
    merge.xref = this;
    merge.block = blockId;
    merge.name = prefix;
    merge.path = reference.path;
    Tarn::ErrorStatus status = kodb::xrefs::mergeXrefTables(merge);
    // Whatever the merge gave, the block shows the drawing's model space again and its references are drawn anew.
    if (const Tarn::ErrorStatus lent = lendModelSpaceAgain(blockId, *this); lent != Tarn::eOk)
        status = lent;
    kodb::xrefs::reloadStyleFonts(merge, host);
    if (status == Tarn::eOk)
        imp.xrefSymbolsRestored() = false;
    (void)recording->closeUndoFiles();
    if (host)
        kodb::xrefs::dropStaleBlockReferences(*host);
    return status;
}
