// diag/snapshot_fields.h — the cursors a machine-snapshot section is written,
// sized and read with.
//
// A section's layout is written once, as a function template that hands
// every field to the cursor in section order:
//
//   template <class Io, class S> void dma_fields(Io &io, S &s) {
//     for (auto &c : s.ch) io(c.madr, c.bcr, c.chcr);
//     io(s.dpcr);
//   }
//
// Writing, counting and reading all run that one list, so no offset is ever
// counted by hand; S is the module's record (const when written). Each
// integer field takes the bytes of its own type, little-endian; arrays are
// their elements in order. Both cursors work in constant expressions, so a
// section's size can be checked against its published constant:
//
//   static_assert(qv::diag::snapshot::size_of<DmaState>(
//                     [](auto &io, auto &s) { dma_fields(io, s); }) == PSX_DMA_SNAPSHOT_BYTES);
//
// (the field function and what it calls are then constexpr).
#ifndef QV_DIAG_SNAPSHOT_FIELDS_H
#define QV_DIAG_SNAPSHOT_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qv::diag::snapshot {

// Writes fields to out; with out null it only counts their bytes.
class Writer {
 public:
  constexpr explicit Writer(uint8_t *out = nullptr) : out_(out) {}
  template <class T>
    requires std::is_integral_v<T>
  constexpr void operator()(T v) {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(v);
    for (size_t i = 0; i < sizeof(T); ++i)
      if (out_) out_[size_ + i] = static_cast<uint8_t>(u >> (8 * i));
    size_ += sizeof(T);
  }
  template <class T, size_t N>
  constexpr void operator()(const T (&a)[N]) {
    for (const T &v : a) (*this)(v);
  }
  template <class T, class... More>
    requires(sizeof...(More) > 0)
  constexpr void operator()(const T &v, const More &...more) {
    (*this)(v);
    (*this)(more...);
  }
  constexpr size_t size() const { return size_; }

 private:
  uint8_t *out_;
  size_t size_ = 0;
};

// Reads fields from a section the caller has checked is long enough.
class Reader {
 public:
  constexpr explicit Reader(const uint8_t *in) : in_(in) {}
  template <class T>
    requires std::is_integral_v<T>
  constexpr void operator()(T &v) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(in_[size_ + i]) << (8 * i));
    v = static_cast<T>(u);
    size_ += sizeof(T);
  }
  template <class T, size_t N>
  constexpr void operator()(T (&a)[N]) {
    for (T &v : a) (*this)(v);
  }
  template <class T, class... More>
    requires(sizeof...(More) > 0)
  constexpr void operator()(T &v, More &...more) {
    (*this)(v);
    (*this)(more...);
  }
  constexpr size_t size() const { return size_; }

 private:
  const uint8_t *in_;
  size_t size_ = 0;
};

// The bytes of the section laid out by fields over a default record.
template <class Record, class Fields>
constexpr size_t size_of(Fields fields) {
  Writer w;
  const Record r{};
  fields(w, r);
  return w.size();
}

}  // namespace qv::diag::snapshot

#endif
