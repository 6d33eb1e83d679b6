#pragma once

namespace quorin::test {

// The generated table's JSON text in pieces, ended by a null pointer.
extern const char *const kServiceApiTablePieces[];

} // namespace quorin::test
