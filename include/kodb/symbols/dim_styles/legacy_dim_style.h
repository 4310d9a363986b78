#pragma once

#include <kodb/symbols/tables/legacy_record.h>

#include <cstdint>

/// A dimension style in the form of the old procedural table interface and of the release-12 files. The texts
/// hold at most 120 (the suffixes) and 256 (the arrowhead names) characters before their terminator.
struct dv_ent
{
    s_hdr header;
    double dimscale = 0.0;
    double dimasz = 0.0;
    double dimexo = 0.0;
    double dimdli = 0.0;
    double dimexe = 0.0;
    double dimrnd = 0.0;
    double dimdle = 0.0;
    double dimtp = 0.0;
    double dimtm = 0.0;
    double dimtxt = 0.0;
    double dimcen = 0.0;
    double dimtsz = 0.0;
    double dimaltf = 0.0;
    double dimlfac = 0.0;
    double dimtvp = 0.0;
    std::uint8_t dimtol = 0;
    std::uint8_t dimlim = 0;
    std::uint8_t dimtih = 0;
    std::uint8_t dimtoh = 0;
    std::uint8_t dimse1 = 0;
    std::uint8_t dimse2 = 0;
    std::uint8_t dimtad = 0;
    std::uint8_t dimzin = 0;
    std::uint8_t dimalt = 0;
    std::uint8_t dimaltd = 0;
    std::uint8_t dimtofl = 0;
    std::uint8_t dimsah = 0;
    std::uint8_t dimtix = 0;
    std::uint8_t dimsoxd = 0;
    char16_t dimpost[121] = {};
    char16_t dimapost[121] = {};
    char16_t dimblk[257] = {};
    char16_t dimblk1[257] = {};
    char16_t dimblk2[257] = {};
    std::int16_t dimclrd = 0;
    std::int16_t dimclre = 0;
    std::int16_t dimclrt = 0;
    double dimtfac = 0.0;
    double dimgap = 0.0;
    std::uint8_t dimjust = 0;
    std::uint8_t dimfit = 0;
    std::uint8_t dimsd1 = 0;
    std::uint8_t dimsd2 = 0;
    std::uint8_t dimtolj = 0;
    std::uint8_t dimtzin = 0;
    std::uint8_t dimaltz = 0;
    std::uint8_t dimalttz = 0;
    std::uint8_t dimupt = 0;
    std::int16_t dimunit = 0;
    std::int16_t dimaunit = 0;
    std::int16_t dimdec = 0;
    std::int16_t dimtdec = 0;
    std::int16_t dimaltu = 0;
    std::int16_t dimalttd = 0;
    /// The table index of the text style; 65535 for none.
    std::uint16_t textStyleIndex = 65535;
};

/// Builds a dimension style from an entry of an old-release dimension style table: a new record when `record`
/// is null (eOutOfMemory when none can be made), with the entry's arrowhead names looked up in the database
/// and the variables of later releases taken from its header.
KODB_API Tarn::ErrorStatus kodbDimStyleFromLegacyEntry(KoDbDatabase* database, dv_ent& entry,
                                                       class KoDbDimStyleTableRecord*& record);
