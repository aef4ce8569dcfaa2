// tests/support/golden_bytes.h — byte fixtures committed under tests/.
//
// A golden fixture pins bytes an earlier build wrote (a snapshot section, a
// file) so that a later build can be held to reading them and writing them
// back unchanged. The fixture is made once by the test itself, from the code
// as it then was, and committed; it is never made again to follow a change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// The bytes of the fixture at `relative` (a path under tests/). With
// QV_WRITE_GOLDEN=1 in the environment the fixture is first written from
// make(), which is how it was made; otherwise make is not called. A missing
// or unreadable fixture gives no bytes.
std::vector<uint8_t> golden_bytes(const std::string &relative, const std::function<std::vector<uint8_t>()> &make);

}  // namespace qv::test
