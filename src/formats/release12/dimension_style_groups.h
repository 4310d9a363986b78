/*
 * Maps group codes to the fields of the old dimension style record through pointers to members, so
 * that one loop over a table can serve its fields. There is one table for each field type: double,
 * byte and short.
 */
#pragma once

// The groups of a dimension style record of release 12 exchange files, each with the member of the old record
// that it fills.

#include <kodb/symbols/dim_styles/legacy_dim_style.h>

#include <cstdint>

namespace kodb::release12 {

// A field is reached as record.*member, so an entry holds no record and can be used with any of
// them.
struct DimStyleRealGroup
{
    std::int16_t code;
    double dv_ent::*member;
};
struct DimStyleByteGroup
{
    std::int16_t code;
    std::uint8_t dv_ent::*member;
};
struct DimStyleShortGroup
{
    std::int16_t code;
    std::int16_t dv_ent::*member;
};

// The codes do not repeat within or across the three tables, so a code picks one field: 40 is
// found here as dimscale, and 176 in the shorts as dimclrd.
inline constexpr DimStyleRealGroup kDimStyleReals[] = {
    {40, &dv_ent::dimscale}, {41, &dv_ent::dimasz},   {42, &dv_ent::dimexo},  {43, &dv_ent::dimdli},
    {44, &dv_ent::dimexe},   {45, &dv_ent::dimrnd},   {46, &dv_ent::dimdle},  {47, &dv_ent::dimtp},
    {48, &dv_ent::dimtm},    {140, &dv_ent::dimtxt},  {141, &dv_ent::dimcen}, {142, &dv_ent::dimtsz},
    {143, &dv_ent::dimaltf}, {144, &dv_ent::dimlfac}, {145, &dv_ent::dimtvp}, {146, &dv_ent::dimtfac},
    {147, &dv_ent::dimgap},
};
// The type of the member pointer keeps a field of another width out of this table.
inline constexpr DimStyleByteGroup kDimStyleBytes[] = {
    {71, &dv_ent::dimtol},    {72, &dv_ent::dimlim},   {73, &dv_ent::dimtih},   {74, &dv_ent::dimtoh},
    {75, &dv_ent::dimse1},    {76, &dv_ent::dimse2},   {77, &dv_ent::dimtad},   {78, &dv_ent::dimzin},
    {170, &dv_ent::dimalt},   {171, &dv_ent::dimaltd}, {172, &dv_ent::dimtofl}, {173, &dv_ent::dimsah},
    {174, &dv_ent::dimtix},   {175, &dv_ent::dimsoxd}, {280, &dv_ent::dimjust}, {281, &dv_ent::dimsd1},
    {282, &dv_ent::dimsd2},   {283, &dv_ent::dimtolj}, {284, &dv_ent::dimtzin}, {285, &dv_ent::dimaltz},
    {286, &dv_ent::dimalttz}, {287, &dv_ent::dimfit},  {288, &dv_ent::dimupt},
};
inline constexpr DimStyleShortGroup kDimStyleShorts[] = {
    {176, &dv_ent::dimclrd}, {177, &dv_ent::dimclre},  {178, &dv_ent::dimclrt},
    {270, &dv_ent::dimunit}, {271, &dv_ent::dimdec},   {272, &dv_ent::dimtdec},
    {273, &dv_ent::dimaltu}, {274, &dv_ent::dimalttd}, {275, &dv_ent::dimaunit},
};

} // namespace kodb::release12
