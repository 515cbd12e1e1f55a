#include "picture/decoder_library.h"

#if NIMBRA_LAZY_DECODERS
#include <dlfcn.h>
#endif

namespace nimbra::picture {

#if NIMBRA_LAZY_DECODERS
// RTLD_LOCAL: the library's symbols serve only these tables; RTLD_NOW: a
// library that cannot be linked fails here, not in the middle of a picture.
DecoderLibrary::DecoderLibrary(const char* soname) noexcept : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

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
