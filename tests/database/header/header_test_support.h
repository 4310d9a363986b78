/*
 * Two helpers that watch what a header change does. HeaderReactor lists the names announced before
 * and after each change, and RecordingUndoController takes the place of the database's undo
 * controller and keeps the old values in memory. A test sets variables, moves the records out and
 * replays them from last to first. The setters that a replay runs record again, which is why the
 * list must be moved or cleared first.
 */
#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/colors/color.h>

#include "database/core/database_imp.h"

#include <cstring>
#include <string>
#include <vector>

namespace kodb::test {

/// Hears the header notifications of one database.
class HeaderReactor : public KoDbDatabaseReactor
{
public:
    // Both lists keep the order of arrival and any repeated names, so a test can compare them
    // whole.
    std::vector<std::u16string> willChange;
    std::vector<std::u16string> changed;

    void headerSysVarWillChange(const KoDbDatabase*, const char16_t* name) override { willChange.push_back(name); }
    void headerSysVarChanged(const KoDbDatabase*, const char16_t* name, bool success) override
    {
        // A change that did not succeed is listed as "failed" in place of its name, so a
        // comparison by name catches it.
        changed.push_back(success ? name : u"failed");
    }
};

/// Keeps the header records given to it as a real undo file would: the descriptor and the old value's bytes
/// (a string's characters with the terminator, a colour's serialized form). It is the database's undo controller
/// while it lives, and leaves the database with none when it ends, so that the database, which does not own it,
/// never keeps a controller that is gone: the database's destructor still asks its controller what it is.
class RecordingUndoController : public KoDbUndoController
{
public:
    struct Record
    {
        // Borrowed, not copied: the descriptor has to live as long as the record.
        const SysVarUndoDescriptor* descriptor;
        // A copy of the old value, so the record stays good after the variable has changed.
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Record> records;

    explicit RecordingUndoController(KoDbDatabase& database) : mDatabase(database)
    {
        KoDbImpDatabase::of(&mDatabase)->setOwnUndoController(this, false);
    }
    ~RecordingUndoController() override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(&mDatabase);
        // A controller that was put in place after this one is left there.
        if (imp->ownUndoController() == this)
            imp->setOwnUndoController(nullptr, false);
    }
    // The database holds the address of this one object, so a copy would not be the controller
    // that the database knows.
    RecordingUndoController(const RecordingUndoController&) = delete;
    RecordingUndoController& operator=(const RecordingUndoController&) = delete;

    // Copies the old value into a new record. The descriptor tells its form: a serialized colour,
    // a value of fixed size, or text.
    bool writeHdrVar(const SysVarUndoDescriptor* descriptor, const KoDbDatabase*, const void* value,
                     std::int32_t) override
    {
        Record record{descriptor, {}};
        if (descriptor->isColor()) {
            const auto* serialized = static_cast<const SysVarUndoDescriptor::SerializedValue*>(value);
            const auto* bytes = static_cast<const std::uint8_t*>(serialized->bytes);
            record.bytes.assign(bytes, bytes + serialized->count);
        } else {
            std::size_t size = static_cast<std::size_t>(descriptor->size);
            // Size 0 marks text, whose length is measured here. The terminator is included because
            // the restore gets bare bytes: "pier" takes (4 + 1) * 2 = 10 bytes.
            if (size == 0)
                size = (std::char_traits<char16_t>::length(static_cast<const char16_t*>(value)) + 1) * 2;
            record.bytes.resize(size);
            std::memcpy(record.bytes.data(), value, size);
        }
        records.push_back(std::move(record));
        return true;
    }
    /// Plays a record back as the undo file does, through its descriptor's restore.
    static Tarn::ErrorStatus replay(KoDbDatabase* database, const Record& record)
    {
        // A descriptor may come without a restore function; the record then cannot be played back,
        // and the call says so.
        if (!record.descriptor->restore)
            return Tarn::eNotApplicable;
        return record.descriptor->restore(database, record.descriptor, record.bytes.data(),
                                          static_cast<std::uint32_t>(record.bytes.size()));
    }

    // From here on the interface is filled in just enough to make the class usable: the calls
    // succeed and do nothing.
    Tarn::ErrorStatus setAuto(bool) override { return Tarn::eOk; }
    Tarn::ErrorStatus beginGroup() override { return Tarn::eOk; }
    Tarn::ErrorStatus endGroup() override { return Tarn::eOk; }
    Tarn::ErrorStatus setMark() override { return Tarn::eOk; }
    Tarn::ErrorStatus goBackToMark(std::uint16_t) override { return Tarn::eOk; }
    std::int16_t markCount() const override { return 0; }
    Tarn::ErrorStatus undoCommand(std::int32_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus undoSubCommand(std::int32_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus writeBoundary(UndoBoundary, const char16_t*) override { return Tarn::eOk; }
    Tarn::ErrorStatus setUndoRequiresRegen() override { return Tarn::eOk; }
    Tarn::ErrorStatus setControlFlag(UndoControl) override { return Tarn::eOk; }
    // Undo is reported as fully on at all times; setControlFlag does not change this answer.
    UndoControl controlFlag() const override { return kUndoFull; }
    void disableUndoRecording(bool) override {}
    Tarn::ErrorStatus setForcedOn() override { return Tarn::eOk; }
    Tarn::ErrorStatus clearForcedOn() override { return Tarn::eOk; }
    Tarn::ErrorStatus setForcedOff() override { return Tarn::eOk; }
    Tarn::ErrorStatus clearForcedOff() override { return Tarn::eOk; }
    void startWrite(bool) override {}
    void writeControl(std::uint16_t) override {}
    void writeMode(std::int16_t, const void*, std::int16_t, bool) override {}
    // The writers for other kinds of variables keep nothing and answer false, so records holds
    // header changes alone.
    bool writeSysVar(const SysVarUndoDescriptor*, const void*, std::int32_t) override { return false; }
    bool writeSysVar(const asymb*, const void*, std::int32_t) override { return false; }
    bool writeRTPOINT(const asymb*, const double*, const double*, std::int32_t) override { return false; }
    void writeSysVarNotification(std::uint16_t, const char16_t*) override {}
    void writeString(char16_t* const*) override {}
    void setDbMod(std::int32_t) override {}
    bool isValidDatabase(const KoDbDatabase*) const override { return true; }
    void disable() override {}
    KoDbTransactionManager* transactionManager() override { return nullptr; }

private:
    // Used again by the destructor, so the database must outlive the controller: declare the
    // controller after it.
    KoDbDatabase& mDatabase;
};

} // namespace kodb::test
