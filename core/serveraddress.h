#pragma once
// The servers the log-in tries by itself (the saved server, the relays a discovery names):
// an address and a port it refuses are never tried. plexa-standin uses the same rule to warn
// when it listens where the program would not come.

#include <QVariant>

namespace core {

// True for a dotted address of four whole numbers from 1 to 255 (blanks around the digits
// allowed). Host names are always refused.
bool ip_valida(const QVariant& texto);
// True for a text of 1 to 5 characters, whatever they are.
bool puerto_valido(const QVariant& texto);

} // namespace core
