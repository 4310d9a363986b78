#pragma once

// The evaluation of solids' histories once a drawing, an exchange file or a deep clone has been read in full.

class KoDbDatabase;
class KoDbObjectId;

namespace kodb::history {

/// Makes the process-wide re-evaluation reactor hear of reads; once.
void attachReevaluationReactor();
/// Takes it off again, at the library's clean-up.
void removeReevaluationReactor();
/// Evaluates again the history of every solid waiting in the database's lists, and empties them.
void processDeferredEvaluations(KoDbDatabase* database);
void clearDeferredEvaluations(KoDbDatabase* database);

/// Remembers a solid of an older file that took its history back from its round-trip sections: once the read of
/// its drawing completes, the history must evaluate to the solid's body, or the solid drops it. Solids of one
/// drawing are remembered at a time, that of the first solid until the check has run or the drawing goes.
void rememberSolidForHistoryCheck(const KoDbObjectId& solidId, KoDbDatabase* database);
/// Runs the check for the remembered solids of the drawing and forgets them; nothing for another drawing.
void checkRememberedHistories(KoDbDatabase* database);

} // namespace kodb::history
