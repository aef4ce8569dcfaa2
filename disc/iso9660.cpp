// ISO 9660 lookups of the disc reader: the root directory and one level
// below it, names compared without case and without their ";1" version.
//
// Directory records come from the disc, so each is bounded by its own
// length and by the directory buffer, and sizes are bounded by what the
// image holds: a hostile disc can make a lookup fail, not read past a buffer
// or ask for gigabytes.
#include <algorithm>
#include <cstring>

#include "disc/cd_sector.h"
#include "disc/iso_reader.h"

namespace PS1 {
namespace {

// Directory record fields (little-endian halves of the both-endian fields).
constexpr size_t kRecordLength = 0;
constexpr size_t kRecordExtent = 2;
constexpr size_t kRecordDataLength = 10;
constexpr size_t kRecordFlags = 25;
constexpr size_t kRecordIdLength = 32;
constexpr size_t kRecordId = 33;
constexpr uint8_t kFlagDirectory = 0x02;

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool iso9660_parse_record(const uint8_t *r, size_t available, ISOFileEntry *entry) {
  const size_t length = r[kRecordLength];
  if (length <= 32 || length > available) return false;
  const size_t id_length = r[kRecordIdLength];
  if (id_length == 0 || kRecordId + id_length > length) return false;
  entry->lba = ISOReader::Read733(r + kRecordExtent);
  entry->size = ISOReader::Read733(r + kRecordDataLength);
  entry->directory = (r[kRecordFlags] & kFlagDirectory) != 0;
  const uint8_t *id = r + kRecordId;
  if (id_length == 1 && id[0] == 0x00) {
    entry->name = ".";
  } else if (id_length == 1 && id[0] == 0x01) {
    entry->name = "..";
  } else {
    entry->name.clear();
    for (size_t i = 0; i < id_length && id[i] != ';'; ++i) entry->name += static_cast<char>(id[i]);
  }
  return true;
}

std::vector<ISOFileEntry> iso9660_walk_directory(const uint8_t *buffer, size_t buffer_bytes, uint32_t size) {
  std::vector<ISOFileEntry> out;
  const size_t end = std::min<size_t>(size, buffer_bytes);
  size_t at = 0;
  while (at < end) {
    size_t length = buffer[at];
    if (length == 0) {
      // Records never cross a sector boundary; zeros pad a sector's end.
      if (at % kUserSectorBytes == 0) break;
      at = (at / kUserSectorBytes + 1) * kUserSectorBytes;
      if (at >= end || buffer[at] == 0) break;
      length = buffer[at];
    }
    if (at + length > buffer_bytes) break;
    ISOFileEntry e;
    if (length >= 33 && iso9660_parse_record(buffer + at, length, &e) && e.name != "." && e.name != "..")
      out.push_back(std::move(e));
    at += length;
  }
  return out;
}

uint32_t ISOReader::Read733(const uint8_t *field) {
  return uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
}

void ISOReader::GetRootDirectory(uint32_t *lba, uint32_t *size) const {
  if (lba) *lba = root_lba_;
  if (size) *size = root_size_;
}

bool ISOReader::ParseDirectoryRecord(const uint8_t *record, ISOFileEntry *entry) const {
  if (!record || !entry) return false;
  // A record is never longer than its length byte says.
  return iso9660_parse_record(record, record[kRecordLength], entry);
}

std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
  if (!open_ || lba == 0 || size == 0) return {};
  const uint32_t count = GetSectorCount();
  const uint64_t sectors = (uint64_t(size) + kUserSectorBytes - 1) / kUserSectorBytes;
  // A directory the image cannot hold lists as empty before anything is
  // allocated for it.
  if (lba >= count || sectors > count - lba) return {};
  std::vector<uint8_t> buffer(static_cast<size_t>(sectors) * kUserSectorBytes);
  for (uint64_t i = 0; i < sectors; ++i)
    if (!ReadSector(uint32_t(lba + i), buffer.data() + i * kUserSectorBytes)) return {};
  std::vector<ISOFileEntry> entries = iso9660_walk_directory(buffer.data(), buffer.size(), size);
  for (auto &e : entries) {
    const uint64_t holds = e.lba < count ? uint64_t(count - e.lba) * kUserSectorBytes : 0;
    if (e.size > holds) e.size = uint32_t(holds);
  }
  return entries;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string &directory) {
  if (!open_) return {};
  std::vector<ISOFileEntry> root = ListFilesByLBA(root_lba_, root_size_);
  if (directory.empty()) return root;
  const std::string want = upper(directory);
  for (const auto &e : root)
    if (e.directory && upper(e.name) == want) return ListFilesByLBA(e.lba, e.size == 0 ? kUserSectorBytes : e.size);
  return {};
}

bool ISOReader::FindFile(const std::string &path, ISOFileEntry *entry) {
  if (!open_ || !entry) return false;
  size_t sep = path.find('/');
  if (sep == std::string::npos) sep = path.find('\\');
  std::vector<ISOFileEntry> listing;
  std::string name = path;
  if (sep == std::string::npos) {
    listing = ListFilesByLBA(root_lba_, root_size_);
  } else {
    listing = ListFiles(path.substr(0, sep));
    name = path.substr(sep + 1);
  }
  const std::string want = upper(name);
  for (const auto &e : listing)
    if (upper(e.name) == want) {
      *entry = e;
      return true;
    }
  return false;
}

uint64_t ISOReader::ReadFile(const std::string &path, uint8_t *out, uint64_t max_bytes) {
  ISOFileEntry e;
  if (!out || !FindFile(path, &e)) return 0;
  const uint64_t wanted = std::min<uint64_t>(max_bytes, e.size);
  uint8_t sector[kUserSectorBytes];
  uint64_t copied = 0;
  for (uint32_t lba = e.lba; copied < wanted; ++lba) {
    if (!ReadSector(lba, sector)) break;
    const uint64_t take = std::min<uint64_t>(kUserSectorBytes, wanted - copied);
    std::memcpy(out + copied, sector, static_cast<size_t>(take));
    copied += take;
  }
  return copied;
}

uint32_t ISOReader::GetFileSize(const std::string &path) {
  ISOFileEntry e;
  return FindFile(path, &e) ? e.size : 0;
}

}  // namespace PS1
