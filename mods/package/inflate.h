// mods/package/inflate.h — the raw DEFLATE decoder (RFC 1951, no zlib or gzip
// wrapper, no preset dictionary) that unpacks deflated archive entries.
//
// The output length is known in advance (the entry's declared size) and is a
// hard bound: every literal, match and stored copy is checked against it
// before it is written, and the stream must end with the output exactly that
// long. The decoder never reads past the given input. Every fault — a bad
// stream, a truncated one, one of the wrong length — is the same false
// result. Bytes after the final block are ignored.
//
// Its own decisions beyond the RFC: code tables over 15 bits or
// over-subscribed fail, incomplete codes are accepted; a block whose
// distance code has no lengths at all fails (even for literal-only data);
// symbols 286/287 and distances 30/31 fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QuorvalenV4::modpkg {

// Decodes into out (resized to expected; emptied on failure).
// Table-driven: codes of up to ten bits are looked up, longer ones and the
// last bits of the input go through the bit-serial walk of the reference.
bool inflate_deflate(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out);

// The plain form: bytes loaded one at a time, every code walked bit by bit
// through the canonical counts. Accepts and refuses exactly what
// inflate_deflate does (held equal by a differential test).
bool inflate_deflate_reference(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out);

}  // namespace QuorvalenV4::modpkg
