#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KoDbZsfFiler;
class KoDbZtxFiler;

/// The two ends of one break of a multileader's leader or leader line.
struct TextEditorPointPair
{
    KoGePoint3d first;
    KoGePoint3d second;
};

class MLeaderLeader;

/// One line of a multileader's leader: its vertices, the first at the arrowhead, and its breaks grouped by the
/// index of the break they belong to.
class MLeaderLeaderLine
{
public:
    explicit MLeaderLeaderLine(MLeaderLeader* leader) : leader(leader) {}

    /// eOutOfMemory when a break list cannot be made, else the filer's status. `oldRecord` is the context data's
    /// flag that the record may come from before the indexes were filed.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, bool oldRecord);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// Reads its groups until one that is not its own, which it gives back.
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    MLeaderLeader* leader;
    std::vector<KoGePoint3d> vertices;
    std::map<std::int32_t, std::vector<TextEditorPointPair>> breaks;
    std::int32_t lineIndex = 0;
};

/// One leader of a multileader: where it meets the content, its dog-leg, its own breaks and its lines.
class MLeaderLeader
{
public:
    MLeaderLeader() = default;
    MLeaderLeader(const MLeaderLeader& other);
    MLeaderLeader& operator=(const MLeaderLeader& other);

    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, bool oldRecord);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    bool pointSet = false;
    bool doglegSet = false;
    KoGePoint3d point;
    KoGeVector3d doglegDirection;
    std::vector<std::unique_ptr<MLeaderLeaderLine>> lines;
    std::vector<TextEditorPointPair> breaks;
    std::int32_t leaderIndex = 0;
    double doglegLength = 0.0;
};

/// Whether a binary leader record holds the leader and line indexes and the dog-leg length: every record but those
/// of the 2010 format's maintenance releases 16 to 20, and those of a file read with the old-record flag.
bool mleaderRecordHasIndexes(const KoDbZsfFiler* filer, bool oldRecord);
