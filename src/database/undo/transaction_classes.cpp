/*
 * Supplies the do-nothing defaults behind the transaction interfaces, so a reactor overrides just
 * the notices it needs and the manager can send the rest without asking.
 */
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoTransaction, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoTransactionReactor, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbTransactionManager, KoRxObject)

void KoTransactionReactor::transactionAboutToStart(std::int32_t&, KoDbTransactionManager*) {}
void KoTransactionReactor::transactionStarted(std::int32_t&, KoDbTransactionManager*) {}
void KoTransactionReactor::transactionAboutToEnd(std::int32_t&, KoDbTransactionManager*) {}
// Sent while the ending transaction is still on the stack, so another end or abort from here is
// refused.
void KoTransactionReactor::transactionEnded(std::int32_t&, KoDbTransactionManager*) {}
void KoTransactionReactor::transactionAboutToAbort(std::int32_t&, KoDbTransactionManager*) {}
// The count is already lowered: aborting at 2 announces 2 beforehand and 1 here.
void KoTransactionReactor::transactionAborted(std::int32_t&, KoDbTransactionManager*) {}
void KoTransactionReactor::endCalledOnOutermostTransaction(std::int32_t&, KoDbTransactionManager*) {}
void KoTransactionReactor::objectIdSwapped(const KoDbObject*, const KoDbObject*, KoDbTransactionManager*) {}

KoDbUndoController::~KoDbUndoController() = default;
