// The leaders of a multileader's per-scale data and their lines, and how both are filed.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/context.h>

#include "annotation/leaders/mleader_records.h"

#include <new>

namespace {

enum Group : std::int16_t {
    kGroupPoint = 10,
    kGroupDogleg = 11,
    kGroupBreakStart = 12,
    kGroupBreakEnd = 13,
    kGroupLength = 40,
    kGroupIndex = 90,
    kGroupLineIndex = 91,
    kGroupPointSet = 290,
    kGroupDoglegSet = 291,
    kGroupOpen = 304,
    kGroupClose = 305,
};

// The caller must know from restype that the item carries a point, since resval holds different
// kinds of value in the same storage.
KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// A count read from the file is believed only as far as reads succeed: the loop that uses it stops at the first
// failure, so that a damaged count costs no more than the data that is there.
Tarn::ErrorStatus readPairs(KoDbZsfFiler* filer, std::vector<TextEditorPointPair>& pairs)
{
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        TextEditorPointPair pair;
        // The pair is appended only after both of its points have been read, so a failure halfway
        // leaves no half-filled pair behind.
        if (filer->readPoint3d(&pair.first) != Tarn::eOk || filer->readPoint3d(&pair.second) != Tarn::eOk)
            return filer->filerStatus();
        pairs.push_back(pair);
    }
    return Tarn::eOk;
}

// The count goes first because readPairs relies on it. Results are ignored here; the callers
// report the filer's status once at their end.
void writePairs(KoDbZsfFiler* filer, const std::vector<TextEditorPointPair>& pairs)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(pairs.size()));
    for (const TextEditorPointPair& pair : pairs) {
        (void)filer->writePoint3d(pair.first);
        (void)filer->writePoint3d(pair.second);
    }
}

} // namespace

// Reader and record must agree on this answer, because a wrong one shifts every later read of the
// record.
bool mleaderRecordHasIndexes(const KoDbZsfFiler* filer, bool oldRecord)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // The old-record flag counts only for a file filer; with any other kind of filer it has no
    // effect.
    const bool oldFileRecord = filer->isFileFiler() && oldRecord;
    if (version != KoDb::kZsf2010)
        return !oldFileRecord;
    if (maintenance >= 21)
        return true;
    // Within the 2010 format the maintenance number outranks the flag: 18 gives false and 21 gives
    // true whatever oldRecord says, while 10 falls through to the flag.
    if (maintenance >= 16)
        return false;
    return !oldFileRecord;
}

// The line

Tarn::ErrorStatus MLeaderLeaderLine::zsfOut(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullPtr;
    (void)filer->writeUInt32(static_cast<std::uint32_t>(vertices.size()));
    for (const KoGePoint3d& vertex : vertices)
        (void)filer->writePoint3d(vertex);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(breaks.size()));
    // Each break is filed as its index, a pair count and the pairs, in the ascending index order
    // of the map.
    for (const auto& [index, pairs] : breaks) {
        (void)filer->writeInt32(index);
        writePairs(filer, pairs);
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(lineIndex));
    // The single writes above are not checked, so this status is the only report of a failed one.
    return filer->filerStatus();
}

// Reads in the exact order of zsfOut. On a failure it returns at once and keeps what was read up
// to there.
Tarn::ErrorStatus MLeaderLeaderLine::zsfIn(KoDbZsfFiler* filer, bool oldRecord)
{
    if (!filer)
        return Tarn::eNullPtr;
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d vertex;
        if (filer->readPoint3d(&vertex) != Tarn::eOk)
            return filer->filerStatus();
        vertices.push_back(vertex);
    }
    // Needed because emplace below does not replace an entry: a list left from before would win
    // over the one just read.
    breaks.clear();
    std::uint32_t entries = 0;
    if (filer->readUInt32(&entries) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::int32_t index = 0;
        if (filer->readInt32(&index) != Tarn::eOk)
            return filer->filerStatus();
        std::vector<TextEditorPointPair> pairs;
        if (const Tarn::ErrorStatus read = readPairs(filer, pairs); read != Tarn::eOk)
            return read;
        // If an index comes twice, the first list stays. The second has still been read from the
        // filer, so the reads after it keep their place.
        breaks.emplace(index, std::move(pairs));
    }
    // A record without the index leaves lineIndex as it was, which is 0 for a new line.
    if (mleaderRecordHasIndexes(filer, oldRecord)) {
        std::uint32_t index = 0;
        (void)filer->readUInt32(&index);
        // The index travels as an unsigned number and the cast brings the sign back: -1 is written
        // as 4294967295 and read as -1 again.
        lineIndex = static_cast<std::int32_t>(index);
    }
    return filer->filerStatus();
}

// No counts are written in the text form. The group codes alone tell the reader where one thing
// ends and the next begins.
Tarn::ErrorStatus MLeaderLeaderLine::ztxOut(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eNullPtr;
    for (const KoGePoint3d& vertex : vertices)
        (void)filer->writePoint3d(kGroupPoint, vertex);
    // The index must come before its pairs, since ztxIn adds pairs to the break opened last. A
    // break with no pairs still comes back as an empty entry.
    for (const auto& [index, pairs] : breaks) {
        (void)filer->writeInt32(kGroupIndex, index);
        for (const TextEditorPointPair& pair : pairs) {
            (void)filer->writePoint3d(kGroupDogleg, pair.first);
            (void)filer->writePoint3d(kGroupBreakStart, pair.second);
        }
    }
    (void)filer->writeInt32(kGroupLineIndex, lineIndex);
    return filer->filerStatus();
}

Tarn::ErrorStatus MLeaderLeaderLine::ztxIn(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eNullPtr;
    // Points into a map entry. It stays valid while further breaks are added, because std::map
    // does not move its elements.
    std::vector<TextEditorPointPair>* current = nullptr;
    KoGePoint3d pending;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupPoint: vertices.push_back(pointOf(item)); break;
        // Makes the entry if it is new. An index that comes again continues its old list, so later
        // pairs are appended to it.
        case kGroupIndex: current = &breaks[item.resval.rlong]; break;
        case kGroupDogleg: pending = pointOf(item); break;
        case kGroupBreakStart:
            // A pair before any break index belongs to no break.
            if (current)
                current->push_back({pending, pointOf(item)});
            break;
        case kGroupLineIndex: lineIndex = item.resval.rlong; break;
        // The code that closes the line also lands here; it is given back and then consumed by
        // MLeaderLeader::ztxIn.
        default: (void)filer->pushBackItem(); return filer->filerStatus();
        }
    }
    return filer->filerStatus();
}

// The leader

MLeaderLeader::MLeaderLeader(const MLeaderLeader& other)
{
    *this = other;
}

// The lines are owned through unique_ptr and point back at their leader, so a plain member copy
// will not do. As the class declares its copy operations, it gets no implicit move: moving a
// leader also comes here and makes new lines.
MLeaderLeader& MLeaderLeader::operator=(const MLeaderLeader& other)
{
    // Without this test, clearing the lines below would destroy the very lines that are to be
    // copied.
    if (this == &other)
        return *this;
    pointSet = other.pointSet;
    doglegSet = other.doglegSet;
    point = other.point;
    doglegDirection = other.doglegDirection;
    breaks = other.breaks;
    leaderIndex = other.leaderIndex;
    doglegLength = other.doglegLength;
    lines.clear();
    for (const auto& line : other.lines) {
        auto copy = std::make_unique<MLeaderLeaderLine>(*line);
        // The copied line still points at the other leader; left so, it would dangle once that
        // leader is gone.
        copy->leader = this;
        lines.push_back(std::move(copy));
    }
    return *this;
}

Tarn::ErrorStatus MLeaderLeader::zsfOut(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullPtr;
    (void)filer->writeBool(pointSet);
    (void)filer->writeBool(doglegSet);
    (void)filer->writePoint3d(point);
    (void)filer->writeVector3d(doglegDirection);
    writePairs(filer, breaks);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(leaderIndex));
    (void)filer->writeDouble(doglegLength);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(lines.size()));
    // The number of lines was written just before, and zsfIn reads that many.
    for (const auto& line : lines)
        (void)line->zsfOut(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus MLeaderLeader::zsfIn(KoDbZsfFiler* filer, bool oldRecord)
{
    if (!filer)
        return Tarn::eNullPtr;
    (void)filer->readBool(&pointSet);
    (void)filer->readBool(&doglegSet);
    (void)filer->readPoint3d(&point);
    (void)filer->readVector3d(&doglegDirection);
    breaks.clear();
    if (const Tarn::ErrorStatus read = readPairs(filer, breaks); read != Tarn::eOk)
        return read;
    // Decides the layout of this record; the same flag is handed on to the lines, which make the
    // same choice for their own index.
    if (mleaderRecordHasIndexes(filer, oldRecord)) {
        std::uint32_t index = 0;
        (void)filer->readUInt32(&index);
        leaderIndex = static_cast<std::int32_t>(index);
        (void)filer->readDouble(&doglegLength);
    } else {
        // Older records keep the length in the dog-leg vector.
        doglegLength = doglegDirection.length();
        // A vector of (3, 4, 0) gives the length 5 and the direction (0.6, 0.8, 0). A zero vector
        // has no direction and stays as it is.
        if (!doglegDirection.isZeroLength(KoGeContext::gTol))
            doglegDirection = doglegDirection.normal();
    }
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto line = std::make_unique<MLeaderLeaderLine>(this);
        // The failed line is dropped and the earlier ones stay. If the filer itself shows no
        // error, a general read error is returned, so that the failure is not reported as eOk.
        if (line->zsfIn(filer, oldRecord) != Tarn::eOk)
            return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eZsfObjectImproperlyRead;
        lines.push_back(std::move(line));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus MLeaderLeader::ztxOut(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eNullPtr;
    (void)filer->writeBool(kGroupPointSet, pointSet);
    (void)filer->writeBool(kGroupDoglegSet, doglegSet);
    (void)filer->writePoint3d(kGroupPoint, point);
    (void)filer->writeVector3d(kGroupDogleg, doglegDirection);
    for (const TextEditorPointPair& pair : breaks) {
        (void)filer->writePoint3d(kGroupBreakStart, pair.first);
        (void)filer->writePoint3d(kGroupBreakEnd, pair.second);
    }
    (void)filer->writeInt32(kGroupIndex, leaderIndex);
    (void)filer->writeDouble(kGroupLength, doglegLength);
    // The open and close groups fence each line, because a line uses codes that also mean
    // something in the leader.
    for (const auto& line : lines) {
        (void)filer->writeString(kGroupOpen, u"LEADER_LINE{");
        (void)line->ztxOut(filer);
        (void)filer->writeString(kGroupClose, u"}");
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus MLeaderLeader::ztxIn(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eNullPtr;
    KoGePoint3d pending;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupPointSet: pointSet = item.resval.rint != 0; break;
        case kGroupDoglegSet: doglegSet = item.resval.rint != 0; break;
        case kGroupPoint: point = pointOf(item); break;
        case kGroupDogleg: doglegDirection = pointOf(item).asVector(); break;
        case kGroupBreakStart: pending = pointOf(item); break;
        case kGroupBreakEnd: breaks.push_back({pending, pointOf(item)}); break;
        case kGroupIndex: leaderIndex = item.resval.rlong; break;
        case kGroupLength: doglegLength = item.resval.rreal; break;
        // The code alone opens a line; its text is not compared. The line then takes items from
        // the same filer until one that it gives back.
        case kGroupOpen: {
            auto line = std::make_unique<MLeaderLeaderLine>(this);
            (void)line->ztxIn(filer);
            lines.push_back(std::move(line));
            break;
        }
        // This is the closing group that the line's ztxIn gave back. Consuming it here lets the
        // loop go on to the next line.
        case kGroupClose: break;
        default: (void)filer->pushBackItem(); return filer->filerStatus();
        }
    }
    return filer->filerStatus();
}
