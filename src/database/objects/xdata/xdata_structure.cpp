// The structure of extended data: a machine of six states over the items of a chain.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/resbuf/resbuf.h>

#include <string_view>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"

namespace kodb {
namespace {

// The states: an application name is due; after one; in its data; just inside a brace; inside braces after
// data; the end.
enum State : int { kStart = 0, kAfterName = 1, kInData = 2, kInBrace = 3, kInBraces = 4, kEnd = 5 };
constexpr int kError = -1;

// The input of an item by its kind and the nesting level after it: below 0, 0, above 0.
enum Kind : int { kName = 0, kClose = 1, kOpen = 2, kOther = 3, kListEnd = 4 };

int inputOf(Kind kind, int level)
{
    return 1 + 3 * kind + (level < 0 ? 0 : level == 0 ? 1 : 2);
}

int transition(int state, int input)
{
    switch (state) {
    case kStart: return input == 2 ? kAfterName : kError;
    case kAfterName: return input == 8 || input == 9 ? kInBrace : input == 11 ? kInData : kError;
    case kInData:
        switch (input) {
        case 2: return kAfterName;
        case 9: return kInBrace;
        case 11: return kInData;
        case 14: return kEnd;
        default: return kError;
        }
    case kInBrace:
        switch (input) {
        case 5: return kInData;
        case 8:
        case 9: return kInBrace;
        case 12: return kInBraces;
        case 14: return kEnd;
        default: return kError;
        }
    case kInBraces:
        switch (input) {
        case 5: return kInData;
        case 6:
        case 8:
        case 9:
        case 11:
        case 12: return kInBraces;
        case 14: return kEnd;
        default: return kError;
        }
    case kEnd: return input == 15 ? kEnd : kError;
    default: return kError;
    }
}

enum class Repair { kNone, kOpen, kClose, kRemove };

// The repairs cover an application name at the wrong level only; the new state is the one the rule names.
bool repairOf(int input, int state, Repair& repair, int& next)
{
    static constexpr int kCloseStates[] = {kStart, kAfterName, kInData, kInData, kInData, kEnd};
    switch (input) {
    case 1:
        repair = state == kStart ? Repair::kRemove : Repair::kOpen;
        next = state;
        return true;
    case 2:
        repair = Repair::kNone;
        next = state;
        return true;
    case 3:
        repair = state == kStart ? Repair::kRemove : Repair::kClose;
        next = kCloseStates[state];
        return true;
    default: return false;
    }
}

resbuf* braceAfter(resbuf* item, const char16_t* text)
{
    resbuf* brace = koutNewRb(kodb::ztx::kXDataControlString);
    if (!brace || koutNewString(text, brace->resval.rstring) != Tarn::eOk) {
        if (brace)
            (void)koutRelRb(brace);
        return nullptr;
    }
    brace->rbnext = item->rbnext;
    item->rbnext = brace;
    return brace;
}

Kind kindOf(const resbuf* item)
{
    if (!item)
        return kListEnd;
    if (item->restype == kodb::ztx::kXDataAppName)
        return kName;
    if (item->restype != kodb::ztx::kXDataControlString)
        return kOther;
    const std::u16string_view text = item->resval.rstring ? item->resval.rstring : u"";
    return text == u"{" || text == u"{POLY" ? kOpen : kClose;
}

} // namespace

Tarn::ErrorStatus checkXDataStructure(resbuf*& chain, KoDbAuditInfo* info, const KoDbObject* object, bool& changed)
{
    KoDbAuditResbufState machine;
    int& state = machine.state;
    int& level = machine.level;
    resbuf*& previous = machine.previous;
    resbuf* item = chain;
    for (bool atEnd = false; !atEnd;) {
        atEnd = item == nullptr;
        const Kind kind = kindOf(item);
        if (kind == kOpen)
            ++level;
        else if (kind == kClose)
            --level;
        const int input = inputOf(kind, level);
        if (input < 1 || input > 15)
            return Tarn::eFSMError;
        const int next = transition(state, input);
        resbuf* following = item ? item->rbnext : nullptr;
        if (next != kError) {
            state = next;
        } else {
            if (info) {
                info->errorsFound(1);
                info->printError(object, u"XData format", u"Problem", u"Fix or remove");
            }
            Repair repair = Repair::kNone;
            int after = state;
            if (info && info->fixErrors() && repairOf(input, state, repair, after)) {
                bool done = true;
                if (repair == Repair::kOpen || repair == Repair::kClose) {
                    // The braces go right after the name; the walk goes on after the last of them.
                    const bool opening = repair == Repair::kOpen;
                    resbuf* last = item;
                    while (done && (opening ? level < 0 : level > 0)) {
                        done = (last = braceAfter(last, opening ? u"{" : u"}")) != nullptr;
                        level += opening ? 1 : -1;
                    }
                    if (last) {
                        following = last->rbnext;
                        item = last;
                    }
                } else if (repair == Repair::kRemove && item) {
                    (previous ? previous->rbnext : chain) = item->rbnext;
                    item->rbnext = nullptr;
                    (void)koutRelRb(item);
                    item = previous;
                }
                if (!done)
                    return Tarn::eOutOfMemory;
                if (repair != Repair::kNone) {
                    changed = true;
                    info->errorsFixed(1);
                }
            }
            state = after;
        }
        previous = item;
        item = following;
    }
    return Tarn::eOk;
}

} // namespace kodb
