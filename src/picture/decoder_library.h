// The libraries of the JPEG, GIF, TIFF and WebP decoders are opened on the
// first picture of their format instead of when the process starts: most
// invoices carry a PNG logo or none, and loading and linking those libraries
// (and libtiff's own: LERC, JBIG, LZMA, zstd, libdeflate) would cost every
// process about a millisecond. Each decoder names the functions it calls in
// a list; its DecoderFunctions holds their addresses. Where the libraries are
// linked into the build (nimbra.dll) the list is bound directly.
//
// The library names are the sonames the build was linked against, fixed when
// nimbra is built; nothing from outside chooses what is opened. A library,
// once open, stays loaded until the process ends, as if it had been linked.
#pragma once

#include <string>

#include "picture/picture_decoder.h"

namespace nimbra::picture {

// One shared library opened by a fixed name.
class DecoderLibrary {
 public:
  explicit DecoderLibrary(const char* soname) noexcept;
  ~DecoderLibrary();
  DecoderLibrary(const DecoderLibrary&) = delete;
  DecoderLibrary& operator=(const DecoderLibrary&) = delete;

  bool loaded() const noexcept { return handle_ != nullptr; }
  // The address of an exported function, or null.
  void* symbol(const char* name) const noexcept;

  template <typename Function>
  bool bind(const char* name, Function& out) const noexcept {
    out = reinterpret_cast<Function>(symbol(name));
    return out != nullptr;
  }

 private:
  void* handle_ = nullptr;
};

// A decoder's function table, bound once per process (thread-safe, on the
// first call of `functions`). `Table` has a static `bind(table, library)`
// that returns whether every function was found, and a static `bind(table)`
// for a linked build.
template <typename Table>
class DecoderFunctions {
 public:
#if NIMBRA_LAZY_DECODERS
  explicit DecoderFunctions(const char* soname) : library_(soname) {
    ready_ = library_.loaded() && Table::bind(table_, library_);
  }
#else
  explicit DecoderFunctions(const char*) : ready_(true) { Table::bind(table_); }
#endif

  // Throws PictureError ("FORMAT decoder not available") when the library or
  // one of its functions is missing.
  const Table& get(const char* format) const {
    if (!ready_) throw PictureError(std::string(format) + " decoder not available");
    return table_;
  }

 private:
#if NIMBRA_LAZY_DECODERS
  DecoderLibrary library_;
#endif
  Table table_{};
  bool ready_ = false;
};

}  // namespace nimbra::picture

// Helpers for a decoder's list of functions, X(name) per function:
//   struct GifFunctions {
//     NIMBRA_GIF_FUNCTIONS(NIMBRA_DECODER_FIELD)
//     NIMBRA_DECODER_BINDERS(GifFunctions, NIMBRA_GIF_FUNCTIONS)
//   };
#define NIMBRA_DECODER_FIELD(name) decltype(&::name) name = nullptr;
#define NIMBRA_DECODER_BIND_LOADED(name) ok = library.bind(#name, table.name) && ok;
#define NIMBRA_DECODER_BIND_LINKED(name) table.name = &::name;
#define NIMBRA_DECODER_BINDERS(Table, LIST)                                             \
  static bool bind([[maybe_unused]] Table& table,                                       \
                   [[maybe_unused]] const ::nimbra::picture::DecoderLibrary& library) { \
    bool ok = true;                                                                     \
    LIST(NIMBRA_DECODER_BIND_LOADED)                                                    \
    return ok;                                                                          \
  }                                                                                     \
  static void bind([[maybe_unused]] Table& table) { LIST(NIMBRA_DECODER_BIND_LINKED) }
