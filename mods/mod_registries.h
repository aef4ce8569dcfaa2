// mods/mod_registries.h — the mod runtime's registries that the mod package
// code consults while it resolves and prepares: built-in resolvers, media
// preparers and the in-build plugins, and the loader of donor media.
//
// The registries are process-wide, created empty on first use and destroyed
// at exit. They are filled before main (registration calls) and afterwards
// only read, without a lock. Ids are checked with the package id rule; the
// first registration of an id stays.
//
// The plugin registry is mods/mod_plugins.h. Nothing in this build
// registers a resolver or a preparer yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/package/mod_packages.h"

namespace QuorvalenV4 {

using ModBuiltinResolver =
    std::function<bool(const ModPackage &, const ModSelection &, const ModBuiltinResolverContext &,
                       std::vector<ModResolution::Write> &, std::vector<std::string> &)>;

// Outputs (resource id to file path) and one sentence of error text.
using ModMediaPreparer = std::function<bool(const ModPrepareContext &, std::map<std::string, std::filesystem::path> &,
                                            std::string &)>;
// The first operation is always present; the second (chosen by the alternate
// flag of preparation) may be empty.
using ModMediaPreparerPair = std::pair<ModMediaPreparer, ModMediaPreparer>;

const std::map<std::string, ModBuiltinResolver> &builtin_resolvers();
// False without change for an id breaking the id rule, an empty callable or an
// id already registered.
bool mod_register_builtin_resolver(const std::string &id, ModBuiltinResolver resolver);
void mod_clear_builtin_resolvers_for_tests();

const std::map<std::string, ModMediaPreparerPair> &media_preparers();
bool mod_register_media_preparer(const std::string &id, ModMediaPreparer first, ModMediaPreparer second);
void mod_clear_media_preparers_for_tests();

// Reads and verifies one donor medium. Formats: "psx-disc" (the data track
// of a disc image as 2,048-byte sectors of an ISO 9660 volume), "file" and
// "n64-rom" (the whole file; an N64 ROM is rewritten to big-endian byte
// order). size is 1 to 512 MiB and must be the medium's length; sha256 (64
// lowercase hex digits) its digest. out is emptied first and holds the bytes
// only on success; failure leaves one sentence in error. Never throws.
bool load_mod_media(const std::filesystem::path &path, const std::string &format, uint64_t size,
                    const std::string &sha256, ModMediaBytes &out, std::string *error);

// The bytes of a donor file whose size on disk was found to be size: exactly
// size bytes must come, and nothing after them (a file that grew since its
// size was taken is as incomplete as one that shrank). False otherwise.
bool read_donor_bytes(std::istream &in, uint64_t size, std::vector<uint8_t> &bytes);

}  // namespace QuorvalenV4
