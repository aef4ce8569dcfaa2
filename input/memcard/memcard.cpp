// input/memcard/memcard.cpp — the two card images, their card files and flushing.
//
// Card files are published whole, through a uniquely named temporary
// sibling (qv::platform::SiblingFile) written, committed to the disk and moved
// over the card file (the folder is synced after the move). A card whose trailing
// bytes could not be kept, or that the extension codec refused, is never
// written, so its file keeps everything it held.
#include "input/memcard/memcard.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 2;
constexpr size_t kPathMax = MEMCARD_PATH_CAP - 1;  // bytes of a card path

struct MemcardSlot {
  uint8_t image[MEMCARD_IMAGE_BYTES];
  char path[MEMCARD_PATH_CAP];  // empty: no file bound
  int32_t present;              // the image serves the guest
  int32_t dirty;                // written since the last successful flush
  std::unique_ptr<uint8_t[]> extension;  // trailing bytes of the file, or the codec's output
  uint32_t extension_len;
  int32_t extension_lost;  // trailing bytes not kept: flushing is refused
  int32_t codec_refused;   // the codec rejected the card: flushing is refused
  int32_t last_flush_result;
};

struct MemcardState {
  MemcardSlot cards[kSlots];
  MemcardExtensionLoadFn extension_load = nullptr;
  MemcardExtensionSaveFn extension_save = nullptr;
  // Per card, what binding left for the host to tell the player: the card
  // file it leaves out or will not write, in one sentence (empty: nothing).
  std::string bind_note[kSlots];
};
MemcardState m;

bool slot_ok(int slot) { return slot >= 0 && slot < kSlots; }
bool codec_installed() { return m.extension_load && m.extension_save; }

void drop_extension(MemcardSlot &c) {
  c.extension.reset();
  c.extension_len = 0;
}

void clear_card(MemcardSlot &c) {
  drop_extension(c);
  std::memset(c.image, 0, sizeof c.image);
  c.path[0] = '\0';
  c.present = c.dirty = 0;
  c.extension_lost = c.codec_refused = 0;
  c.last_flush_result = 0;
}

// Stores path in the card's field. A path that does not fit is refused:
// cutting it could make two cards share one file.
bool set_path(MemcardSlot &c, const std::string &path) {
  if (path.size() > kPathMax || path.find('\0') != std::string::npos) return false;
  std::memcpy(c.path, path.c_str(), path.size() + 1);
  return true;
}

__attribute__((format(printf, 2, 3))) void note(int slot, const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  m.bind_note[slot].assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(m.bind_note[slot].data(), static_cast<size_t>(n) + 1, format, again);
  va_end(again);
}

std::string card_path_in(const std::string &folder, int slot) {
  return folder + "/card" + std::to_string(slot + 1) + ".mcd";
}

// Creates the folder and its parents; failures (a folder that exists, no
// right to create it) are left to the file operations that follow.
void ensure_dir(const std::string &folder) {
  if (folder.empty() || folder.size() > kPathMax) return;
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
}

// Creates the card file at path, which must not exist yet: the image is
// written to a sibling, committed to the disk and moved into place only
// while nothing is there, so a crash never leaves a torn card and a file
// that appeared meanwhile stays. False (errno says why) when nothing was
// created.
bool create_card_file(const std::string &path, const uint8_t *image) {
  qv::platform::SiblingFile card(path, 0600);
  if (!card.is_open()) return false;
  if (!card.write(image, MEMCARD_IMAGE_BYTES)) return false;
  const qv::platform::Publish r = card.commit_new();
  if (r == qv::platform::Publish::kExists) errno = EEXIST;
  return r == qv::platform::Publish::kOk;
}

// Publishes image + trailing bytes at path; 0 or -1. The card file is
// always either the old or the new whole file. The sibling is the platform's
// uniquely named one (process id, serial and a nonce drawn per process), not
// a name of the card's own made of the process id and a count: that name is
// the same for two runs with one process id in separate pid namespaces
// sharing the folder, and a crashed run's leftovers under it use up the
// attempts, so a save would fail.
int publish_card(const std::string &path, const uint8_t *image, const uint8_t *ext, uint32_t ext_len) {
  qv::platform::SiblingFile card(path, 0600);
  if (!card.write(image, MEMCARD_IMAGE_BYTES) || (ext_len && !card.write(ext, ext_len))) return -1;
  return card.commit() == qv::platform::Publish::kOk ? 0 : -1;
}

enum class Load { Loaded, Short, CannotOpen };

// Loads the bound file into the card. errno_out: why it did not open.
Load load_file(int slot, int *errno_out) {
  MemcardSlot &c = m.cards[slot];
  drop_extension(c);
  c.extension_lost = c.codec_refused = 0;
  FILE *f = qv::platform::open_regular_file(c.path);
  if (!f) {
    if (errno_out) *errno_out = errno;
    return Load::CannotOpen;
  }
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[MEMCARD_IMAGE_BYTES]);
  if (!image || std::fread(image.get(), 1, MEMCARD_IMAGE_BYTES, f) != MEMCARD_IMAGE_BYTES) {
    std::fclose(f);
    return Load::Short;
  }
  std::memcpy(c.image, image.get(), MEMCARD_IMAGE_BYTES);
  if (std::ferror(f)) {
    c.extension_lost = 1;
  } else {
    // One byte more than may be kept tells a too-long tail from a full one.
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[MEMCARD_EXTENSION_MAX + 1]);
    if (!tail) {
      c.extension_lost = 1;
    } else {
      const size_t n = std::fread(tail.get(), 1, MEMCARD_EXTENSION_MAX + 1, f);
      if (std::ferror(f) || n > MEMCARD_EXTENSION_MAX) {
        c.extension_lost = 1;
      } else if (n) {
        c.extension.reset(new (std::nothrow) uint8_t[n]);
        if (c.extension) {
          std::memcpy(c.extension.get(), tail.get(), n);
          c.extension_len = static_cast<uint32_t>(n);
        } else {
          c.extension_lost = 1;
        }
      }
    }
  }
  std::fclose(f);
  if (codec_installed() && m.extension_load(slot, c.image, c.extension.get(), c.extension_len) < 0)
    c.codec_refused = 1;
  return Load::Loaded;
}

void flush_card(int slot) {
  MemcardSlot &c = m.cards[slot];
  if (!c.dirty || !c.path[0]) return;
  if (c.extension_lost || c.codec_refused) {
    c.last_flush_result = MEMCARD_FLUSH_REFUSED;
    return;
  }
  if (!codec_installed()) {
    const int r = publish_card(c.path, c.image, c.extension.get(), c.extension_len);
    if (r == 0) c.dirty = 0;
    c.last_flush_result = r;
    return;
  }
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[MEMCARD_EXTENSION_MAX]);
  if (!out) {
    c.last_flush_result = MEMCARD_FLUSH_FAILED;
    return;
  }
  const int n = m.extension_save(slot, c.image, out.get(), MEMCARD_EXTENSION_MAX);
  if (n < 0 || static_cast<uint32_t>(n) > MEMCARD_EXTENSION_MAX) {
    c.last_flush_result = MEMCARD_FLUSH_REFUSED;
    return;
  }
  const int r = publish_card(c.path, c.image, out.get(), static_cast<uint32_t>(n));
  if (r == 0) {
    c.dirty = 0;
    c.extension = std::move(out);
    c.extension_len = static_cast<uint32_t>(n);
  }
  c.last_flush_result = r;
}

// A card file that does not exist yet is created formatted. One that exists
// but cannot be opened (no right to read it, a folder in its place) is left
// alone and its card stays absent: replacing it would lose a player's saves.
// Each card file the program leaves out or will not write is named once, in
// the card's bind note, when it is bound; the host says it to the player.
void bind_at_boot(int slot) {
  MemcardSlot &c = m.cards[slot];
  int why = 0;
  const Load r = load_file(slot, &why);
  if (r == Load::Loaded) {
    c.present = 1;
    if (c.extension_lost)
      note(slot, "memory card %d (%s) holds more than %u bytes after its %u-byte image, so saves to it are not written "
                 "and the file stays as it is",
           slot + 1, c.path, MEMCARD_EXTENSION_MAX, MEMCARD_IMAGE_BYTES);
    return;
  }
  if (r == Load::Short) {
    struct stat st {};
    ::stat(c.path, &st);
    note(slot, "memory card %d (%s) is %lld byte%s, shorter than a %u-byte card image, so port %d has no card and "
               "the file stays as it is",
         slot + 1, c.path, static_cast<long long>(st.st_size), st.st_size == 1 ? "" : "s", MEMCARD_IMAGE_BYTES,
         slot + 1);
    return;
  }
  // A FIFO, a device or a folder in the card's place is never opened for
  // reading (that could wait for a writer), nor replaced.
  if (why == EINVAL || why == EISDIR) {
    note(slot, "memory card %d (%s) is not a file, so port %d has no card and it stays as it is", slot + 1, c.path,
         slot + 1);
    return;
  }
  memcard_format(c.image);  // the image a card that does not open keeps
  if (why != ENOENT) {
    note(slot, "memory card %d (%s) cannot be read (%s), so port %d has no card and the file stays as it is",
         slot + 1, c.path, std::strerror(why), slot + 1);
    return;
  }
  if (!create_card_file(c.path, c.image)) {
    note(slot, "memory card %d (%s) cannot be created (%s), so port %d has no card", slot + 1, c.path,
         std::strerror(errno), slot + 1);
    return;
  }
  c.present = 1;
  if (codec_installed() && m.extension_load(slot, c.image, nullptr, 0) < 0) c.codec_refused = 1;
}

}  // namespace

extern "C" {

void memcard_init_slots(const char *folder, const PsxMemcardSlots *slots) {
  for (MemcardSlot &c : m.cards) clear_card(c);
  for (std::string &text : m.bind_note) text.clear();
  // An empty folder names no folder: the cards would otherwise land at the
  // root of the file system.
  const std::string dir = folder ? folder : "";
  ensure_dir(dir);
  const char *given[kSlots] = {slots ? slots->slot1_path : nullptr, slots ? slots->slot2_path : nullptr};
  const int enabled[kSlots] = {slots ? slots->slot1_enabled : 1, slots ? slots->slot2_enabled : 1};
  for (int i = 0; i < kSlots; ++i) {
    if (!enabled[i]) continue;
    std::string path;
    if (given[i] && given[i][0]) path = given[i];
    else if (!dir.empty()) path = card_path_in(dir, i);
    else continue;
    if (!set_path(m.cards[i], path)) {
      note(i, "the memory card path of port %d is longer than %zu bytes, so port %d has no card: %s", i + 1, kPathMax,
           i + 1, path.c_str());
      continue;
    }
    bind_at_boot(i);
  }
}

void memcard_init(const char *folder) { memcard_init_slots(folder, nullptr); }

const char *memcard_bind_note(int slot) { return slot_ok(slot) ? m.bind_note[slot].c_str() : ""; }

int memcard_is_present(int slot) { return slot_ok(slot) ? m.cards[slot].present : 0; }

static_assert(MEMCARD_IMAGE_BYTES == MEMCARD_SECTORS * MEMCARD_SECTOR_BYTES, "an image is its sectors");

int memcard_read_sector(int slot, uint32_t sector, uint8_t out[128]) {
  if (!slot_ok(slot) || !m.cards[slot].present || sector >= MEMCARD_SECTORS || !out) return -1;
  std::memcpy(out, m.cards[slot].image + sector * MEMCARD_SECTOR_BYTES, MEMCARD_SECTOR_BYTES);
  return 0;
}

int memcard_write_sector(int slot, uint32_t sector, const uint8_t in[128]) {
  if (!slot_ok(slot) || !m.cards[slot].present || sector >= MEMCARD_SECTORS || !in) return -1;
  std::memcpy(m.cards[slot].image + sector * MEMCARD_SECTOR_BYTES, in, MEMCARD_SECTOR_BYTES);
  m.cards[slot].dirty = 1;
  return 0;
}

void memcard_flush(int slot) {
  if (slot_ok(slot)) flush_card(slot);
}

int memcard_last_flush_result(int slot) { return slot_ok(slot) ? m.cards[slot].last_flush_result : -1; }

void memcard_flush_all(void) {
  flush_card(0);
  flush_card(1);
}

void memcard_set_extension_codec(MemcardExtensionLoadFn load, MemcardExtensionSaveFn save) {
  if (load && save) {
    m.extension_load = load;
    m.extension_save = save;
    // Cards loaded before the codec were not shown to it: what it would
    // write for them is unknown, so they stay unwritten until reloaded.
    for (MemcardSlot &c : m.cards)
      if (c.present) c.codec_refused = 1;
    return;
  }
  m.extension_load = nullptr;
  m.extension_save = nullptr;
  for (MemcardSlot &c : m.cards) c.codec_refused = 0;
}

int memcard_extension_codec_active(void) { return codec_installed() ? 1 : 0; }

int memcard_format_file(const char *path) {
  if (!path || !path[0]) return -1;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[MEMCARD_IMAGE_BYTES]);
  if (!image) return -1;
  memcard_format(image.get());
  return publish_card(path, image.get(), nullptr, 0);
}

int velderui_memcard_format_file(const char *path) { return memcard_format_file(path); }

int memcard_debug_info(int slot, const char **path, uint8_t first_bytes[2], int *present, int *dirty) {
  if (!slot_ok(slot)) return -1;
  const MemcardSlot &c = m.cards[slot];
  if (path) *path = c.path;
  if (first_bytes) {
    first_bytes[0] = c.image[0];
    first_bytes[1] = c.image[1];
  }
  if (present) *present = c.present;
  if (dirty) *dirty = c.dirty;
  return 0;
}

uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t *dst) {
  if (!slot_ok(slot) || !m.cards[slot].present || !dst || !length || offset >= MEMCARD_IMAGE_BYTES) return 0;
  const uint32_t n = length < MEMCARD_IMAGE_BYTES - offset ? length : MEMCARD_IMAGE_BYTES - offset;
  std::memcpy(dst, m.cards[slot].image + offset, n);
  return n;
}

int memcard_export_raw(int slot, uint8_t dst[131072]) {
  if (!slot_ok(slot) || !dst || !m.cards[slot].present) return -1;
  std::memcpy(dst, m.cards[slot].image, MEMCARD_IMAGE_BYTES);
  return 0;
}

int memcard_import_raw(int slot, const uint8_t src[131072]) {
  if (!slot_ok(slot) || !src || !m.cards[slot].path[0]) return -1;
  MemcardSlot &c = m.cards[slot];
  std::memcpy(c.image, src, MEMCARD_IMAGE_BYTES);
  drop_extension(c);
  c.extension_lost = c.codec_refused = 0;
  if (codec_installed() && m.extension_load(slot, c.image, nullptr, 0) < 0) c.codec_refused = 1;
  c.present = 1;
  c.dirty = 1;
  flush_card(slot);
  return c.last_flush_result;
}

int memcard_rebind_dir(const char *folder) {
  if (!folder || !folder[0]) return -1;
  ensure_dir(folder);
  int result = 0;
  for (int i = 0; i < kSlots; ++i) {
    MemcardSlot &c = m.cards[i];
    if (!c.present && !c.path[0]) continue;
    const std::string path = card_path_in(folder, i);
    if (!set_path(c, path)) {
      result = -1;
      continue;
    }
    c.dirty = 1;
    flush_card(i);
  }
  return result;
}

int memcard_rebind_paths(const char *path1, const char *path2) {
  const char *given[kSlots] = {path1, path2};
  int result = 0;
  for (int i = 0; i < kSlots; ++i) {
    if (!given[i] || !given[i][0]) continue;
    if (!set_path(m.cards[i], given[i])) result = -1;
  }
  return result;
}

int memcard_rebind_path(int slot, const char *path) {
  if (!slot_ok(slot)) return -1;
  MemcardSlot &c = m.cards[slot];
  if (!path || !path[0]) {
    c.path[0] = '\0';
    c.present = c.dirty = 0;
    return 0;
  }
  if (!set_path(c, path)) return -1;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && parent != parent.root_path()) ensure_dir(parent.string());
  return 0;
}

int memcard_reload_bound(void) {
  for (int i = 0; i < kSlots; ++i) {
    MemcardSlot &c = m.cards[i];
    if (c.path[0] && load_file(i, nullptr) == Load::Loaded) {
      c.present = 1;
      c.dirty = 0;
      continue;
    }
    drop_extension(c);
    c.present = c.dirty = 0;
    c.extension_lost = c.codec_refused = 0;
  }
  return 0;
}

}  // extern "C"
