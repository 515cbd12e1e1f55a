// nimbra.dll's entry point, in front of the C runtime's.
//
// Thread detach: the statically linked crypto library keeps state per thread
// (error queue, random generators) that only its thread stop releases; host
// threads come and go, so every detaching thread ends it.
//
// Unload: what the static POSIX thread layer holds (its TLS index, the record
// of every host thread that entered the DLL with its thread handle and event,
// its locks) and the C++ runtime's emergency exception buffer would otherwise
// stay in the process at each FreeLibrary. Both are given back once the
// runtime has shut down; the thread layer is the prefix's build, which has a
// function for that (scripts/windows-deps/). At process exit nothing is
// freed: the process's end releases everything.
#include <windows.h>

#include "keys/crypto_scope.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);
extern "C" void __winpthreads_release_module(void);

// The C++ runtime's emergency exception buffer, allocated at start-up and
// otherwise never released.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI nimbra_dll_entry(HANDLE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_THREAD_DETACH:
      nimbra::keys::EndThreadCryptoState();
      return DllMainCRTStartup(module, reason, reserved);
    case DLL_PROCESS_DETACH: {
      if (reserved == nullptr) nimbra::keys::EndThreadCryptoState();
      const BOOL stopped = DllMainCRTStartup(module, reason, reserved);
      if (reserved == nullptr) {
        __gnu_cxx::__freeres();
        __winpthreads_release_module();
      }
      return stopped;
    }
    default:
      return DllMainCRTStartup(module, reason, reserved);
  }
}
