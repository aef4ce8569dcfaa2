/*
 * Builds a whole ISO 9660 volume in memory as raw Mode 2 sectors. The host folder is first scanned
 * into a tree of Entry values, which checks names and sizes and sorts each folder. Placement then
 * gives every path table, directory and file its LBA, and only after that are sectors encoded,
 * because descriptors, path tables and directory records all quote LBAs and sizes of things that
 * come later. The lists of subfolders and files point into the tree, so it must not be resized or
 * sorted once they exist. Errors leave as std::runtime_error with one sentence.
 */
#include "tools/discimage/iso_volume.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "tools/discimage/mode2_sector.h"

namespace fs = std::filesystem;

namespace qv::discimage {
namespace {

constexpr uint32_t kBlockBytes = 2048;
constexpr uint32_t kSystemAreaSectors = 16;
constexpr uint32_t kPvdLba = 16;
constexpr uint32_t kTerminatorLba = 17;
constexpr uint32_t kFirstPathTableLba = 18;
// The last LBA whose disc time (LBA + 150 frames) still fits 99:59:74.
constexpr uint32_t kMaxVolumeSectors = 99 * 4500 + 59 * 75 + 74 - 150 + 1;

// Every date on the disc: 2000-01-01 00:00:00 GMT, so images depend only on
// their inputs.
constexpr uint8_t kRecordDate[7] = {100, 1, 1, 0, 0, 0, 0};  // years since 1900, month, day, h, m, s, GMT offset
constexpr char kVolumeDate[] = "2000010100000000";           // YYYYMMDDHHMMSScc, then a GMT offset byte of 0
// Sixteen ASCII zeros, not zero bytes, mark a date as not given.
constexpr char kUnsetVolumeDate[] = "0000000000000000";

// CD-XA attributes of the system-use field: read and execute for owner,
// group and world (0x0555), plus the sector kind.
constexpr uint16_t kXaPermissions = 0x0555;
constexpr uint16_t kXaForm1 = 0x0800;
constexpr uint16_t kXaForm2 = 0x1000;
constexpr uint16_t kXaInterleaved = 0x2000;
constexpr uint16_t kXaDirectory = 0x8000;
// Four bytes of owner ids, two of attributes, the letters XA, and six more bytes that put_record
// leaves zero.
constexpr uint32_t kXaSystemUseBytes = 14;

constexpr uint8_t kSubmodeBody = kSubmodeData;
// Marks the final sector of a run. The primary descriptor ends a record but not the file, since
// the terminator in the next sector follows it with this value.
constexpr uint8_t kSubmodeLast = kSubmodeData | kSubmodeEndOfRecord | kSubmodeEndOfFile;
constexpr uint8_t kSubmodeVolumeDescriptor = kSubmodeData | kSubmodeEndOfRecord;

// One file or folder, filled in two passes: the scan sets the names and, for files, the sizes;
// placement sets lba, and sectors for folders. The size of a folder stays 0 here, and its recorded
// size is worked out from its sectors.
struct Entry {
  std::string base, ext;  // the ISO 9660 name, upper case; ext empty for folders
  fs::path source;
  bool dir = false;
  bool xa = false;
  uint64_t bytes = 0;  // of the host file
  uint32_t size = 0;   // as recorded in the directory
  uint32_t lba = 0;
  uint32_t sectors = 0;
  std::vector<Entry> children;  // folders only

  // The form stored in directory records, with the version suffix for files, as in "SYSTEM.CNF;1";
  // disc_name leaves the suffix out for the listing given to callers.
  std::string identifier() const { return dir ? base : base + "." + ext + ";1"; }
  std::string disc_name() const { return dir ? base : base + "." + ext; }
};

[[noreturn]] void fail(const std::string &sentence) { throw std::runtime_error(sentence); }

std::string q(const fs::path &p) { return "\"" + p.string() + "\""; }

bool is_d_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Needs e.dir and e.source set beforehand. The split is at the first dot, so "A.B.C" gets the
// extension "B.C" and is refused for the dot in it. A file without an extension is refused too, as
// is a folder with any dot.
void name_entry(Entry &e) {
  const std::string name = upper(e.source.filename().string());
  const size_t dot = name.find('.');
  e.base = name.substr(0, dot);
  e.ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  bool ok = !e.base.empty() && e.base.size() <= 8;
  for (char c : e.base) ok = ok && is_d_char(c);
  if (e.dir) {
    if (!ok || dot != std::string::npos)
      fail("The folder name of " + q(e.source) + " is not an ISO 9660 name (1 to 8 of A-Z, 0-9 and _).");
    return;
  }
  ok = ok && !e.ext.empty() && e.ext.size() <= 3;
  for (char c : e.ext) ok = ok && is_d_char(c);
  if (!ok)
    fail("The file name of " + q(e.source) +
         " is not an ISO 9660 name (1 to 8 of A-Z, 0-9 and _, a dot, and 1 to 3 more).");
}

// ISO 9660 orders a directory by name, then extension, each compared as if
// padded with blanks; blanks sort before every d-character, so that is the
// plain string order of the two parts.
bool iso_order(const Entry &a, const Entry &b) { return a.base != b.base ? a.base < b.base : a.ext < b.ext; }

// The list may give extensions with or without the dot and in either case: "xa" and ".XA" both
// match SONG.XA. Empty items are skipped, so they cannot match files without an extension.
bool has_extension_ci(const fs::path &p, const std::vector<std::string> &exts) {
  const std::string e = upper(p.extension().string());
  for (const auto &x : exts)
    if (!x.empty() && upper(x[0] == '.' ? x : "." + x) == e) return true;
  return false;
}

void size_file(Entry &e, const std::vector<std::string> &xa_extensions) {
  std::error_code ec;
  e.bytes = fs::file_size(e.source, ec);
  if (ec) fail("The size of " + q(e.source) + " could not be read.");
  e.xa = has_extension_ci(e.source, xa_extensions);
  // An XA file holds 2336-byte sector bodies but is recorded as 2048 bytes per sector, so 23360
  // host bytes become 10 sectors and a recorded size of 20480.
  if (e.xa) {
    if (e.bytes % kSectorBodyBytes != 0)
      fail("The XA file " + q(e.source) + " is not made of whole 2336-byte sectors.");
    if (e.bytes / kSectorBodyBytes > kMaxVolumeSectors) fail("The file " + q(e.source) + " is larger than a CD.");
    e.sectors = static_cast<uint32_t>(e.bytes / kSectorBodyBytes);
    e.size = e.sectors * kBlockBytes;
  } else {
    // The directory record has 32 bits for the size. A file of 5000 bytes takes 3 sectors, and an
    // empty one takes none.
    if (e.bytes > 0xFFFFFFFFu) fail("The file " + q(e.source) + " is larger than a CD.");
    e.size = static_cast<uint32_t>(e.bytes);
    e.sectors = static_cast<uint32_t>((e.bytes + kBlockBytes - 1) / kBlockBytes);
  }
}

// The folder's entries in ISO 9660 order; depth 0 is the root.
std::vector<Entry> scan_folder(const fs::path &folder, int depth, const std::vector<std::string> &xa_extensions) {
  std::vector<Entry> out;
  std::error_code ec;
  // The error_code form of increment is used so a listing error ends the loop without throwing;
  // the check after the loop then tells an error from the normal end.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    Entry e;
    e.source = it->path();
    std::error_code sec;
    // status follows symbolic links, so a link counts as whatever it points to.
    const fs::file_status st = fs::status(e.source, sec);
    if (sec) fail("The file " + q(e.source) + " could not be examined.");
    if (fs::is_directory(st)) {
      if (depth > 0)
        fail("The folder " + q(e.source) + " is a second level of subfolders, which the disc cannot hold.");
      e.dir = true;
    } else if (!fs::is_regular_file(st)) {
      fail("The entry " + q(e.source) + " is neither a file nor a folder.");
    }
    name_entry(e);
    if (e.dir)
      e.children = scan_folder(e.source, depth + 1, xa_extensions);
    else
      size_file(e, xa_extensions);
    out.push_back(std::move(e));
  }
  if (ec) fail("The folder " + q(folder) + " could not be listed.");
  // Removes the host's listing order from the image and also brings equal names together, so
  // comparing neighbours finds every clash, such as "a.txt" and "A.TXT" on a case-sensitive host.
  std::sort(out.begin(), out.end(), iso_order);
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].base == out[i - 1].base && out[i].ext == out[i - 1].ext)
      fail("The entries " + q(out[i - 1].source) + " and " + q(out[i].source) + " have the same name on the disc.");
  return out;
}

// 33 fixed bytes, the identifier, a pad byte when its length is even, then the XA field.
// "SYSTEM.CNF;1" has 12 characters and gives 33 + 12 + 1 + 14 = 60; the one-byte "." gives 48. The
// longest permitted name gives 62, so a length always fits the record's single length byte.
uint32_t record_bytes(size_t id_length) {
  return static_cast<uint32_t>(33 + id_length + (id_length % 2 == 0 ? 1 : 0) + kXaSystemUseBytes);
}

// Padded to an even length: the root's one-byte name gives 10 and "MUSIC" gives 14.
uint32_t path_record_bytes(size_t id_length) { return static_cast<uint32_t>(8 + id_length + id_length % 2); }

// Records never cross a sector boundary: one that does not fit starts the
// next sector, the rest of the sector staying zero. Returns the offsets.
std::vector<uint32_t> place_records(const std::vector<uint32_t> &lengths, uint32_t *sectors) {
  std::vector<uint32_t> at;
  uint32_t pos = 0;
  for (uint32_t len : lengths) {
    // After "." and ".." at 48 bytes each and 32 records of 60, pos is 2016; another 60 would end
    // at 2076, so it moves to 2048. A record that ends exactly on the boundary stays where it is.
    if (pos % kBlockBytes + len > kBlockBytes) pos = (pos / kBlockBytes + 1) * kBlockBytes;
    at.push_back(pos);
    pos += len;
  }
  *sectors = std::max<uint32_t>(1, (pos + kBlockBytes - 1) / kBlockBytes);
  return at;
}

// The order here, the two special records and then the children, is the order in which
// directory_extent uses the offsets. Placement takes its sector count from the same lengths, so
// the space reserved and the bytes written agree.
std::vector<uint32_t> directory_record_lengths(const Entry &dir) {
  std::vector<uint32_t> lengths = {record_bytes(1), record_bytes(1)};  // "." and ".."
  for (const Entry &c : dir.children) lengths.push_back(record_bytes(c.identifier().size()));
  return lengths;
}

void put_le16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_be16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put_le32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_be32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Both byte orders side by side, little-endian first: 1 becomes 01 00 00 01. The field takes twice
// the width of the value, here 4 bytes and 8 for put_both32.
void put_both16(uint8_t *p, uint16_t v) {
  put_le16(p, v);
  put_be16(p + 2, v);
}
void put_both32(uint8_t *p, uint32_t v) {
  put_le32(p, v);
  put_be32(p + 4, v);
}
// A text field padded with blanks.
void put_text(uint8_t *p, size_t width, const std::string &s) {
  std::memset(p, ' ', width);
  // Text longer than the field is cut, with no terminating zero.
  std::memcpy(p, s.data(), std::min(width, s.size()));
}

// One directory record with its CD-XA system-use field; returns its length.
uint32_t put_record(uint8_t *r, const std::string &id, uint32_t lba, uint32_t size, bool dir, uint16_t xa_attributes) {
  // The caller must have this many bytes free at r; place_records provides them, using the same
  // length formula.
  const uint32_t len = record_bytes(id.size());
  std::memset(r, 0, len);
  r[0] = static_cast<uint8_t>(len);
  put_both32(r + 2, lba);
  put_both32(r + 10, size);
  std::memcpy(r + 18, kRecordDate, sizeof kRecordDate);
  r[25] = dir ? 0x02 : 0x00;
  put_both16(r + 28, 1);  // volume sequence number
  r[32] = static_cast<uint8_t>(id.size());
  std::memcpy(r + 33, id.data(), id.size());
  // Counted back from the end of the record, which steps over the pad byte whether or not there is
  // one.
  uint8_t *xa = r + len - kXaSystemUseBytes;  // owner group and user stay 0
  put_be16(xa + 4, xa_attributes);
  xa[6] = 'X';
  xa[7] = 'A';
  return len;
}

// Gives 0x8D55 for folders, 0x3555 for XA files and 0x0D55 for other files. The choice follows the
// extension match made in size_file, not the forms of the sectors inside.
uint16_t xa_attributes_of(const Entry &e) {
  if (e.dir) return kXaDirectory | kXaForm1 | kXaPermissions;
  if (e.xa) return kXaInterleaved | kXaForm2 | kXaPermissions;
  return kXaForm1 | kXaPermissions;
}

// Needs the LBAs and sector counts of dir, parent and all children, so it can run only after
// place_extents. The root is passed as its own parent, which makes its ".." point back to itself.
std::vector<uint8_t> directory_extent(const Entry &dir, const Entry &parent) {
  uint32_t sectors = 0;
  const std::vector<uint32_t> at = place_records(directory_record_lengths(dir), &sectors);
  std::vector<uint8_t> out(size_t(sectors) * kBlockBytes, 0);
  const uint32_t own_size = dir.sectors * kBlockBytes, parent_size = parent.sectors * kBlockBytes;
  // The identifiers of "." and ".." are the single bytes 0 and 1. The count constructor is needed
  // for the first, as a string made from the literal "\0" would be empty.
  put_record(&out[at[0]], std::string(1, '\0'), dir.lba, own_size, true, xa_attributes_of(dir));
  put_record(&out[at[1]], std::string(1, '\1'), parent.lba, parent_size, true, xa_attributes_of(parent));
  for (size_t i = 0; i < dir.children.size(); ++i) {
    const Entry &c = dir.children[i];
    // Folders are recorded by their whole sectors, matching the sizes in "." and "..", while files
    // keep their exact size.
    const uint32_t size = c.dir ? c.sectors * kBlockBytes : c.size;
    put_record(&out[at[i + 2]], c.identifier(), c.lba, size, c.dir, xa_attributes_of(c));
  }
  return out;
}

// The path table: the root (number 1), then its subfolders in order, each
// naming directory 1 as its parent.
std::vector<uint8_t> path_table(const Entry &root, const std::vector<const Entry *> &subdirs, bool big_endian) {
  std::vector<uint8_t> out;
  auto add = [&](const std::string &id, uint32_t lba) {
    const size_t at = out.size();
    // Growing the vector can move its storage, so the pointer to the new record is taken
    // afterwards. The zero fill covers the second byte and the padding.
    out.resize(at + path_record_bytes(id.size()), 0);
    uint8_t *r = &out[at];
    r[0] = static_cast<uint8_t>(id.size());
    if (big_endian) {
      put_be32(r + 2, lba);
      put_be16(r + 6, 1);
    } else {
      put_le32(r + 2, lba);
      put_le16(r + 6, 1);
    }
    std::memcpy(r + 8, id.data(), id.size());
  };
  add(std::string(1, '\0'), root.lba);
  for (const Entry *d : subdirs) add(d->base, d->lba);
  return out;
}

// bytes is the exact length of one table and sectors its rounded-up space. The l tables are
// little-endian, the m tables big-endian, and each has a copy.
struct PathTables {
  uint32_t bytes = 0, sectors = 0;
  uint32_t l_lba = 0, l_copy_lba = 0, m_lba = 0, m_copy_lba = 0;
};

std::vector<uint8_t> primary_volume_descriptor(const std::string &volume_id, uint32_t volume_sectors,
                                               const PathTables &pt, const Entry &root) {
  // Starts as zeros, so a field not set below reads as zero; text fields need put_text because
  // their empty form is blanks.
  std::vector<uint8_t> d(kBlockBytes, 0);
  d[0] = 1;
  std::memcpy(&d[1], "CD001", 5);
  d[6] = 1;
  put_text(&d[8], 32, "PLAYSTATION");
  put_text(&d[40], 32, volume_id);
  put_both32(&d[80], volume_sectors);
  put_both16(&d[120], 1);  // volume set size
  put_both16(&d[124], 1);  // volume sequence number
  put_both16(&d[128], static_cast<uint16_t>(kBlockBytes));
  put_both32(&d[132], pt.bytes);
  // Unlike the other numbers, each table address is stored in one byte order only, that of the
  // table it points to.
  put_le32(&d[140], pt.l_lba);
  put_le32(&d[144], pt.l_copy_lba);
  put_be32(&d[148], pt.m_lba);
  put_be32(&d[152], pt.m_copy_lba);
  // The root's record in the descriptor is the plain 34-byte form.
  uint8_t *r = &d[156];
  // 33 bytes and the one-byte name, without the XA field; the root's own "." record has it and is
  // 48 bytes long.
  r[0] = 34;
  put_both32(r + 2, root.lba);
  put_both32(r + 10, root.sectors * kBlockBytes);
  std::memcpy(r + 18, kRecordDate, sizeof kRecordDate);
  r[25] = 0x02;
  put_both16(r + 28, 1);
  r[32] = 1;
  put_text(&d[190], 128, "");  // volume set
  put_text(&d[318], 128, "");  // publisher
  put_text(&d[446], 128, "");  // data preparer
  put_text(&d[574], 128, "PLAYSTATION");
  put_text(&d[702], 37, "");              // copyright file
  put_text(&d[739], 37, "");              // abstract file
  put_text(&d[776], 37, "");              // bibliographic file
  // Each date field is 17 bytes wide and only the 16 digits are copied, so the offset byte stays
  // 0.
  std::memcpy(&d[813], kVolumeDate, 16);  // creation
  std::memcpy(&d[830], kVolumeDate, 16);  // modification
  std::memcpy(&d[847], kUnsetVolumeDate, 16);
  std::memcpy(&d[864], kUnsetVolumeDate, 16);
  d[881] = 1;                            // file structure version
  std::memcpy(&d[1024], "CD-XA001", 8);  // the CD-XA mark in the application-use area
  return d;
}

std::vector<uint8_t> read_whole(const Entry &e) {
  std::ifstream in(e.source, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(e.bytes));
  // The file must still have the length found by the scan, because its sectors are already
  // allotted. A short read shows that it shrank, and the peek for end of file shows that it grew.
  if (!in || !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      in.peek() != std::char_traits<char>::eof())
    fail("The file " + q(e.source) + " could not be read, or changed while the image was written.");
  return bytes;
}

// Owns the volume being built and encodes sectors straight into it. The buffer is sized once, and
// sector() does no range check, so every LBA passed in must be below the constructor's count.
class VolumeWriter {
 public:
  explicit VolumeWriter(uint32_t sectors) {
    volume_.raw.assign(size_t(sectors) * kRawSectorBytes, 0);
    volume_.sectors = sectors;
  }

  // bytes laid over consecutive Form 1 sectors from lba, zero-padded; the
  // last sector ends the record and the file.
  void form1_run(uint32_t lba, const uint8_t *bytes, size_t length, uint32_t sectors,
                 uint8_t last_submode = kSubmodeLast) {
    uint8_t user[kForm1UserBytes];
    for (uint32_t i = 0; i < sectors; ++i) {
      const size_t at = size_t(i) * kForm1UserBytes;
      // length may fall short of the sectors given, and may be 0; whatever is not covered is
      // encoded as zeros, and bytes is not read past length.
      const size_t take = at < length ? std::min<size_t>(kForm1UserBytes, length - at) : 0;
      std::memset(user, 0, sizeof user);
      if (take) std::memcpy(user, bytes + at, take);
      encode_form1_sector(sector(lba + i), lba + i, i + 1 == sectors ? last_submode : kSubmodeBody, user);
    }
  }

  // Needs e.sectors bodies of 2336 bytes in bytes, which read_whole ensures. The submode is left
  // as the file has it, so no end marks are added here.
  void xa_run(const Entry &e, const std::vector<uint8_t> &bytes) {
    for (uint32_t i = 0; i < e.sectors; ++i)
      if (!encode_sector_body(sector(e.lba + i), e.lba + i, bytes.data() + size_t(i) * kSectorBodyBytes))
        fail("The XA file " + q(e.source) + " has a sector whose two subheader copies differ (sector " +
             std::to_string(i) + ").");
  }

  // Moves the volume out, so it must be the last call on the writer.
  IsoVolume take() { return std::move(volume_); }
  std::vector<DiscImageFileEntry> &files() { return volume_.files; }

 private:
  uint8_t *sector(uint32_t lba) { return &volume_.raw[size_t(lba) * kRawSectorBytes]; }
  IsoVolume volume_;
};

// The four path tables' size and places, right after the descriptors.
PathTables place_path_tables(const std::vector<Entry *> &subdirs) {
  PathTables pt;
  // With one subfolder named MUSIC the table is 10 + 14 = 24 bytes, or one sector, so the four
  // tables take LBAs 18 to 21 and the root directory begins at 22.
  pt.bytes = path_record_bytes(1);
  for (const Entry *d : subdirs) pt.bytes += path_record_bytes(d->base.size());
  pt.sectors = (pt.bytes + kBlockBytes - 1) / kBlockBytes;
  pt.l_lba = kFirstPathTableLba;
  pt.l_copy_lba = pt.l_lba + pt.sectors;
  pt.m_lba = pt.l_copy_lba + pt.sectors;
  pt.m_copy_lba = pt.m_lba + pt.sectors;
  return pt;
}

// Folders first (the root, then its subfolders in order), then the files
// in the same order, each with its path on the disc. Returns the volume's
// sector count.
uint64_t place_extents(Entry &root, const std::vector<Entry *> &subdirs, const PathTables &pt,
                       std::vector<std::pair<Entry *, std::string>> &files) {
  uint64_t lba = pt.m_copy_lba + pt.sectors;
  // Called for the sector count alone; directory_extent works out the offsets again when it writes
  // the records.
  place_records(directory_record_lengths(root), &root.sectors);
  root.lba = static_cast<uint32_t>(lba);
  lba += root.sectors;
  for (Entry *d : subdirs) {
    place_records(directory_record_lengths(*d), &d->sectors);
    d->lba = static_cast<uint32_t>(lba);
    lba += d->sectors;
  }
  // Files in the root come before those of any subfolder, whatever their names. This list also
  // sets the order of writing and of the returned file entries.
  for (Entry &c : root.children)
    if (!c.dir) files.emplace_back(&c, c.disc_name());
  for (Entry *d : subdirs)
    for (Entry &c : d->children) files.emplace_back(&c, d->base + "/" + c.disc_name());
  for (auto &[f, path] : files) {
    // The 64-bit sum may pass the limit here, so the stored LBA is capped to fit 32 bits and the
    // caller refuses the volume from the returned total. An empty file does not advance lba and
    // shares its LBA with the next file.
    f->lba = static_cast<uint32_t>(std::min<uint64_t>(lba, kMaxVolumeSectors));
    lba += f->sectors;
  }
  return lba;
}

// The system area, the primary descriptor, the terminator and the path tables.
void write_descriptors(VolumeWriter &w, const std::string &volume_id, uint32_t sectors, const PathTables &pt,
                       const Entry &root, const std::vector<Entry *> &subdirs) {
  const std::vector<uint8_t> zeros(kBlockBytes, 0);
  // The length of 0 gives sectors with zero user data. They are still encoded as Mode 2 sectors,
  // not left as raw zeros, and each is its own run with no end mark.
  for (uint32_t s = 0; s < kSystemAreaSectors; ++s) w.form1_run(s, zeros.data(), 0, 1, kSubmodeBody);
  const std::vector<uint8_t> pvd = primary_volume_descriptor(volume_id, sectors, pt, root);
  w.form1_run(kPvdLba, pvd.data(), pvd.size(), 1, kSubmodeVolumeDescriptor);
  std::vector<uint8_t> terminator(kBlockBytes, 0);
  terminator[0] = 0xFF;
  std::memcpy(&terminator[1], "CD001", 5);
  terminator[6] = 1;
  w.form1_run(kTerminatorLba, terminator.data(), terminator.size(), 1);

  std::vector<const Entry *> const_subdirs(subdirs.begin(), subdirs.end());
  const std::vector<uint8_t> l_table = path_table(root, const_subdirs, false);
  const std::vector<uint8_t> m_table = path_table(root, const_subdirs, true);
  w.form1_run(pt.l_lba, l_table.data(), l_table.size(), pt.sectors);
  w.form1_run(pt.l_copy_lba, l_table.data(), l_table.size(), pt.sectors);
  w.form1_run(pt.m_lba, m_table.data(), m_table.size(), pt.sectors);
  w.form1_run(pt.m_copy_lba, m_table.data(), m_table.size(), pt.sectors);
}

}  // namespace

IsoVolume build_iso_volume(const fs::path &folder, const std::string &volume_id,
                           const std::vector<std::string> &xa_extensions) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail("The disc folder " + q(folder) + " is not a folder.");
  Entry root;
  root.dir = true;
  root.source = folder;
  root.children = scan_folder(folder, 0, xa_extensions);
  // Names are already in upper case here, so a host file "system.cnf" counts; a folder does not.
  const bool has_cnf = std::any_of(root.children.begin(), root.children.end(),
                                   [](const Entry &e) { return !e.dir && e.base == "SYSTEM" && e.ext == "CNF"; });
  if (!has_cnf) fail("The disc folder " + q(folder) + " holds no SYSTEM.CNF.");

  std::vector<Entry *> subdirs;
  for (Entry &c : root.children)
    if (c.dir) subdirs.push_back(&c);
  const PathTables pt = place_path_tables(subdirs);
  std::vector<std::pair<Entry *, std::string>> files;
  const uint64_t lba = place_extents(root, subdirs, pt, files);
  // Must come before the narrowing and before VolumeWriter allocates 2352 bytes for each sector.
  if (lba > kMaxVolumeSectors) fail("The files of " + q(folder) + " need more sectors than a CD holds.");
  const uint32_t sectors = static_cast<uint32_t>(lba);

  VolumeWriter w(sectors);
  write_descriptors(w, volume_id, sectors, pt, root, subdirs);
  const std::vector<uint8_t> root_extent = directory_extent(root, root);
  w.form1_run(root.lba, root_extent.data(), root_extent.size(), root.sectors);
  for (const Entry *d : subdirs) {
    const std::vector<uint8_t> extent = directory_extent(*d, root);
    w.form1_run(d->lba, extent.data(), extent.size(), d->sectors);
  }
  // Host files are read one at a time, so beside the volume itself only one file's contents are
  // held. An empty file gets no sector but is still listed.
  for (const auto &[f, path] : files) {
    const std::vector<uint8_t> bytes = read_whole(*f);
    if (f->xa)
      w.xa_run(*f, bytes);
    else if (f->sectors)
      w.form1_run(f->lba, bytes.data(), bytes.size(), f->sectors);
    w.files().push_back({path, f->lba, f->size, f->sectors, f->xa});
  }
  return w.take();
}

}  // namespace qv::discimage
