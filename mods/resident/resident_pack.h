// mods/resident/resident_pack.h — the in-memory resident pack, its
// identity, and its "PSXRES01" file form: the serialiser and the reader.
//
// File form (little-endian, written byte by byte): a 64-byte header (magic,
// version 1, file, derived and blob counts, the 32-byte identity, the data
// length L), the file table (20 bytes a record), the derived table (28),
// the blob table (48), the SHA-256 of everything before it, then L data
// bytes. Nothing in the file names the game or the files: the identity ties
// it to the plan, the pack request and the file list.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_resident.h"

namespace QuorvalenV4 {

constexpr uint32_t kResidentSector = 2048;
constexpr uint64_t kResidentDataLimit = uint64_t(1) << 31;  // bytes of data, and of a whole pack file
constexpr uint32_t kResidentHeaderBytes = 64;
constexpr uint32_t kResidentFileRecord = 20;
constexpr uint32_t kResidentDerivedRecord = 28;
constexpr uint32_t kResidentBlobRecord = 48;

using ResidentDigest = std::array<uint8_t, 32>;

}  // namespace QuorvalenV4

struct PSXResidentPack {
  struct FileRec {
    uint32_t lba = 0;
    uint32_t size = 0;
    uint32_t stored_size = 0;  // size rounded up to whole sectors: the size of its blob
    uint32_t stock = 0;        // the kept bytes match the request's stock digest
    uint32_t blob = 0;
  };
  struct DerivedRec {
    uint32_t file = 0;
    uint32_t kind = 0;
    std::array<uint8_t, 16> params{};
    uint32_t blob = 0;
  };
  struct Blob {
    uint64_t offset = 0;
    uint32_t size = 0;
    QuorvalenV4::ResidentDigest sha256{};
  };
  std::vector<uint8_t> data;
  std::vector<FileRec> files;
  std::vector<DerivedRec> derived;
  std::vector<Blob> blobs;  // distinct byte runs of data; files and derived records may share one
  std::vector<uint32_t> lba_index;  // file indices by ascending lba
  uint32_t modified_files = 0;      // files whose stock flag is 0
};

namespace QuorvalenV4 {

// The identity of a pack: SHA-256 over the domain, the committed plan's
// fingerprint, title, format, strictness and size limit, and every file's
// path, expected size and expected digest. The request must have passed the
// preparation's checks.
ResidentDigest resident_identity(const PSXResidentSpec &spec, const std::string &plan_fingerprint);

// The header, the three tables and their digest; the data follows them.
std::vector<uint8_t> resident_serialize(const PSXResidentPack &pack, const ResidentDigest &identity);

// Reads and checks a pack file against the identity and file count the
// caller expects. Null on any refusal, with one sentence in why.
std::unique_ptr<PSXResidentPack> resident_load(const std::filesystem::path &path, const ResidentDigest &identity,
                                               uint32_t file_count, std::string *why = nullptr);

// Rebuilds the LBA index and the modified-file count.
void resident_index_lba(PSXResidentPack &pack);

}  // namespace QuorvalenV4

struct PSXResidentSink {
  PSXResidentPack *pack = nullptr;  // under construction
  std::map<QuorvalenV4::ResidentDigest, uint32_t> blob_by_digest;  // one entry per distinct content
  uint32_t file_limit = 0;  // the request's file count
  std::string error;        // set by a failing psx_resident_emit; kept across files
};

namespace QuorvalenV4 {

// One preparation record per title and format, in order of first
// preparation; never removed. The record owns its pack.
struct ResidentRecord {
  std::string title, format, state, error, path;
  std::unique_ptr<PSXResidentPack> pack;
  double ms = 0;  // the last preparation's duration
};
std::vector<std::unique_ptr<ResidentRecord>> &resident_records();

// Stores bytes once per distinct content: the index of the blob holding
// them. Throws "pack size limit" past 2^31 bytes of data.
uint32_t resident_add_blob(PSXResidentSink &sink, const uint8_t *bytes, uint32_t count);

// Forgets every record and event (tests only).
void resident_reset_for_tests();

}  // namespace QuorvalenV4
