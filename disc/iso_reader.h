// disc/iso_reader.h — the disc image reader: one mounted image served as a
// run of CD sectors by LBA (LBA 0 is the first sector of track 1, disc time
// 00:02:00), with a table of contents, synthesised Q-subchannel records and
// ISO 9660 file lookups.
//
// Images: a CHD file (".chd"), a cue sheet whose FILE entries are BINARY
// track files (".cue"), or any other single file taken as a sector dump, raw
// 2352-byte sectors when it opens with the CD sync pattern and 2048-byte user
// data otherwise.
//
// Each user owns its readers; several may be open on the same image. A
// reader has no locks: its streams and its CHD hunk cache change on every
// read, so one thread uses a reader at a time. Nothing here logs or throws:
// failures are false, 0 or empty, and Open's refusal leaves one sentence in
// GetLastError().
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QuorvalenV4 {
struct CueSheet;
}

namespace PS1 {

// One TOC entry.
struct CDTrack {
  int32_t number = 0;
  bool audio = false;
  uint32_t start_lba = 0;   // where index 01 begins
  uint32_t pregap_lba = 0;  // where the pregap begins (start_lba when none)
};

// One open image file of a cue or single-file image.
struct BinSegment {
  std::string path;  // UTF-8
  std::unique_ptr<std::ifstream> stream;
  uint32_t first_lba = 0;
  uint32_t sector_count = 0;  // whole sectors; a trailing partial one is never read
  bool raw = false;           // 2352-byte sectors, else 2048
};

// A contiguous LBA range; segment -1 is a gap no file stores (reads as zeros).
struct BinSpan {
  uint32_t first_lba = 0;
  uint32_t count = 0;
  int32_t segment = -1;
  uint32_t first_sector = 0;  // inside the segment
};

// One ISO 9660 directory entry.
struct ISOFileEntry {
  std::string name;  // without the ";1" version; "." and ".." for the specials
  uint32_t lba = 0;
  uint32_t size = 0;  // bytes, never more than the image holds from lba on
  bool directory = false;
};

struct CHDState;

class ISOReader {
 public:
  ISOReader();
  ~ISOReader();
  ISOReader(const ISOReader &) = delete;
  ISOReader &operator=(const ISOReader &) = delete;

  // Mounts the image, replacing any that was open.
  bool Open(const std::string &path);
  void Close();
  bool IsOpen() const { return open_; }
  // Why the last Open failed, as one sentence; empty after a success.
  const std::string &GetLastError() const { return error_; }

  bool ReadSector(uint32_t lba, uint8_t *out);     // 2048 user-data bytes
  // 2352 raw bytes; a CHD's cooked Mode 1 track gives its sectors made
  // whole, a cooked Mode 2 track (and a cooked image file) none.
  bool ReadRawSector(uint32_t lba, uint8_t *out);
  // A CHD's sector as its track stores it, into out (2352 bytes of room):
  // the whole sector of a raw or audio track (audio little-endian), the
  // 2048, 2324 or 2336 bytes a cooked track keeps, zeros for a pregap the image does not store. The byte
  // count, or 0 when the sector cannot be read or the image is no CHD.
  uint32_t ReadChdStoredSector(uint32_t lba, uint8_t *out);
  bool ReadSubChannelQ(uint32_t lba, uint8_t *out, bool *valid) const;  // 12 bytes

  uint32_t GetSectorCount() const;
  int TrackCount() const { return static_cast<int>(toc_.size()); }
  // By track number, not position; an unknown number gives 0 / false.
  uint32_t TrackStartLBA(int track) const;
  uint32_t TrackPregapLBA(int track) const;
  bool TrackIsAudio(int track) const;
  const std::vector<CDTrack> &Tracks() const { return toc_; }

  std::string GetVolumeID() const { return volume_id_; }
  std::string GetBinPath() const { return image_path_; }

  bool ParseVolumeDescriptor();
  std::optional<BinSpan> SpanForLBA(uint32_t lba) const;

  // Whether the first file of an image (the first FILE of a cue sheet) holds
  // raw sectors, without mounting it.
  static bool FirstFileIsRaw(const std::string &path, bool *raw);

  // ISO 9660: the root directory and one level below it.
  void GetRootDirectory(uint32_t *lba, uint32_t *size) const;
  static uint32_t Read733(const uint8_t *field);
  bool ParseDirectoryRecord(const uint8_t *record, ISOFileEntry *entry) const;
  std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
  std::vector<ISOFileEntry> ListFiles(const std::string &directory);
  bool FindFile(const std::string &path, ISOFileEntry *entry);
  uint64_t ReadFile(const std::string &path, uint8_t *out, uint64_t max_bytes);
  uint32_t GetFileSize(const std::string &path);

 private:
  bool OpenSegments(const std::filesystem::path &path);
  // Lays the files out one after another, with the gaps no file stores.
  bool LayOutSpans(const QuorvalenV4::CueSheet &sheet, const std::filesystem::path &path);
  bool OpenChd(const std::filesystem::path &path);
  bool ReadChdSector(uint32_t lba, uint8_t *out);
  bool ReadChdRawSector(uint32_t lba, uint8_t *out);
  bool Refuse(std::string sentence);

  bool open_ = false;
  std::string volume_id_;
  std::string image_path_;
  uint32_t root_lba_ = 0;
  uint32_t root_size_ = 0;
  std::vector<CDTrack> toc_;
  std::vector<BinSegment> segments_;
  std::vector<BinSpan> spans_;
  uint32_t sector_count_ = 0;
  std::unique_ptr<CHDState> chd_;
  std::string error_;
};

// Decides raw or cooked for a file of size bytes: a declared 2336 refuses;
// a declared 2352 or 2048 decides; 0 sniffs the first 12 bytes for the sync
// pattern (a file shorter than that is raw when its size is a multiple of
// 2352).
bool stored_file_is_raw(std::istream &stream, uint64_t size, int64_t declared, bool *raw);

// The entries of one directory extent of size bytes, held in buffer (whole
// 2048-byte sectors covering size). Every record is bounded by its length
// and by the buffer; "." and ".." are left out. Sizes are not clamped here.
std::vector<ISOFileEntry> iso9660_walk_directory(const uint8_t *buffer, size_t buffer_bytes, uint32_t size);
// One directory record of at most available bytes (its own length counts
// too); false when it is too short or its identifier overruns it.
bool iso9660_parse_record(const uint8_t *record, size_t available, ISOFileEntry *entry);

}  // namespace PS1
