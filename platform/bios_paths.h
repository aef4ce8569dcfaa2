// platform/bios_paths.h — the BIOS model token of a file name and the
// same-model lookup beside a path.
#pragma once

#include <filesystem>
#include <string>

namespace QuorvalenV4 {
// Model token of a file name: the stem, cut to what follows its last "-",
// upper-cased ("SCPH-1001.bin" gives "1001", "OpenBIOS.BIN" gives "OPENBIOS").
std::string bios_model_token(const std::filesystem::path &path);

// Same-model lookup: an empty path or an existing non-folder is returned as
// it is; otherwise the first ".bin"/".rom" file (any case) with the same
// model token in the path's folder, then in its "bios" subfolder; else the
// path unchanged.
std::filesystem::path resolve_bios_rom(const std::filesystem::path &path);
}  // namespace QuorvalenV4
