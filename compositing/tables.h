// The three blend tables of the table-driven draw ops and the 8-bit product table.
// Built once during static initialisation; read-only afterwards, indexed directly.
#pragma once

#include <cstdint>

// Index s * 256 + d: s the source (sprite) channel, d the destination channel.
alignas(64) extern std::uint8_t SoftLightTable[65536];
alignas(64) extern std::uint8_t ColorDodgeTable[65536];
alignas(64) extern std::uint8_t ColorBurnTable[65536];
// Index a * 256 + b: (a * b) >> 8.
alignas(64) extern std::uint8_t ProductTable[65536];

// Both run from static initialisers; a second call does nothing.
void InitBlendTables();
void InitProductTable();
