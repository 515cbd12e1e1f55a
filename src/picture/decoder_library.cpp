#include "picture/decoder_library.h"

#if NIMBRA_LAZY_DECODERS
#include <dlfcn.h>
#endif

namespace nimbra::picture {

#if NIMBRA_LAZY_DECODERS
// RTLD_LOCAL: the library's symbols serve only these tables; RTLD_NOW: a
// library that cannot be linked fails here, not in the middle of a picture;
// RTLD_NODELETE: closing it at exit never unmaps code that another thread
// (one the host did not end before exiting) may still be running.
DecoderLibrary::DecoderLibrary(const char* soname) noexcept
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}

DecoderLibrary::~DecoderLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* DecoderLibrary::symbol(const char* name) const noexcept {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}
#else
DecoderLibrary::DecoderLibrary(const char*) noexcept {}
DecoderLibrary::~DecoderLibrary() = default;
void* DecoderLibrary::symbol(const char*) const noexcept { return nullptr; }
#endif

}  // namespace nimbra::picture
