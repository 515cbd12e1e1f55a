/*
 * A control DLL for the load/unload host: the POSIX thread layer alone (a
 * static mutex and the caller's thread record, as nimbra.dll's start-up takes
 * them), behind the exports the host calls, with nimbra.dll's way of giving
 * the layer's state back on FreeLibrary. Built against the toolchain's own
 * winpthreads instead (CONTRIBUTING.md, "Windows test hosts"), each cycle
 * keeps a TLS index, two handles and about 0.4 KiB, as nimbra.dll did.
 */
#include <windows.h>

#include <pthread.h>
#include <stdint.h>

BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);
void __winpthreads_release_module(void);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char text[] = "";

BOOL WINAPI thread_layer_entry(HANDLE module, DWORD reason, LPVOID reserved) {
  const BOOL done = DllMainCRTStartup(module, reason, reserved);
#ifndef STOCK_THREAD_LAYER
  if (reason == DLL_PROCESS_DETACH && reserved == NULL) __winpthreads_release_module();
#endif
  return done;
}

__declspec(dllexport) int32_t WINAPI SetCipherPassphrase(const char* passphrase, int32_t length) {
  (void)passphrase;
  (void)length;
  pthread_mutex_lock(&lock);
  pthread_mutex_unlock(&lock);
  return 0;
}

__declspec(dllexport) int32_t WINAPI SetAnsiCodePage(int32_t code_page) {
  (void)code_page;
  return pthread_self() == 0;
}

__declspec(dllexport) char* WINAPI Encrypt(const char* plain) {
  (void)plain;
  return text;
}

__declspec(dllexport) void WINAPI GetExceptionMessage(char** message) { *message = text; }
