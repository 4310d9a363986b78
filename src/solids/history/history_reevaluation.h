#pragma once

// The evaluation of solids' histories once a drawing, an exchange file or a deep clone has been read in full.

class KoDbDatabase;

namespace kodb::history {

/// Makes the process-wide re-evaluation reactor hear of reads; once.
void attachReevaluationReactor();
/// Takes it off again, at the library's clean-up.
void removeReevaluationReactor();
/// Evaluates again the history of every solid waiting in the database's lists, and empties them.
void processDeferredEvaluations(KoDbDatabase* database);
void clearDeferredEvaluations(KoDbDatabase* database);

} // namespace kodb::history
