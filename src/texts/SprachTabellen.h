// The built-in user-text tables. Position i of every table translates
// position i of the German table; there is no other key.
#pragma once

#include <array>

namespace SprachTabellen {

inline constexpr int Anzahl = 358;
using Tabelle = std::array<const char *, Anzahl>; // UTF-8 texts

extern const Tabelle De;
extern const Tabelle En;
extern const Tabelle Es;
extern const Tabelle It;
extern const Tabelle Ca;

} // namespace SprachTabellen
