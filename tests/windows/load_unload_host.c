/*
 * A host that loads nimbra.dll around each job, as some invoicing programs do:
 * LoadLibrary, a few calls that do not start the crypto library, FreeLibrary,
 * many times over. Nothing may stay behind once the DLL is unloaded: the free
 * TLS indexes, the committed private memory and the open handles must be back
 * where they were after the first cycles (within 1 %), and no more than 8
 * bytes of committed memory a cycle may stay (so that a shorter run still
 * shows the smallest heap block left behind each cycle).
 *
 *   load_unload_host DLL CYCLES           the loop
 *   load_unload_host DLL 0 pinned         a crypto call pins the DLL: it stays
 *                                         loaded after FreeLibrary
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef char*(WINAPI* EncryptFn)(const char*);
typedef int32_t(WINAPI* SetPassphraseFn)(const char*, int32_t);
typedef void(WINAPI* GetExceptionMessageFn)(char**);
typedef int32_t(WINAPI* SetAnsiCodePageFn)(int32_t);
typedef void(WINAPI* GetErrorFn)(int32_t, char**);

/* An export as the function type it has (through the generic function type). */
#define EXPORT(type, dll, name) ((type)(void (*)(void))need(dll, name))

/* TLS indexes still free: taken one by one until none is left, then given back. */
static int free_tls_indexes(void) {
  static DWORD taken[2048];
  int count = 0;
  while (count < (int)(sizeof taken / sizeof taken[0])) {
    DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) break;
    taken[count++] = index;
  }
  for (int i = 0; i < count; ++i) TlsFree(taken[i]);
  return count;
}

/* Committed private memory of the process, from its address space. */
static SIZE_T committed_private(void) {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* address = NULL;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = (const char*)info.BaseAddress + info.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

/* Open handles, found by probing every handle value up to a bound: Wine's
   GetProcessHandleCount answers 0. */
static DWORD handle_count(void) {
  DWORD count = 0, flags;
  for (uintptr_t value = 4; value < 0x40000; value += 4)
    if (GetHandleInformation((HANDLE)value, &flags)) ++count;
  return count;
}

static FARPROC need(HMODULE dll, const char* name) {
  FARPROC f = GetProcAddress(dll, name);
  if (f == NULL) {
    fprintf(stderr, "%s not exported\n", name);
    exit(1);
  }
  return f;
}

/* One job: load, call what needs no crypto library, unload. */
static void cycle(const char* path) {
  HMODULE dll = LoadLibraryA(path);
  if (dll == NULL) {
    fprintf(stderr, "LoadLibrary failed: %lu\n", GetLastError());
    exit(1);
  }
  static const char passphrase[16] = "0123456789abcdef";
  if ((EXPORT(SetPassphraseFn, dll, "SetCipherPassphrase"))(passphrase, 16) != 0) exit(1);
  if ((EXPORT(SetAnsiCodePageFn, dll, "SetAnsiCodePage"))(1252) != 0) exit(1);
  if ((EXPORT(EncryptFn, dll, "Encrypt"))("Texto de prueba") == NULL) {
    fprintf(stderr, "Encrypt failed\n");
    exit(1);
  }
  char* message = NULL;
  (EXPORT(GetExceptionMessageFn, dll, "GetExceptionMessage"))(&message);
  if (!FreeLibrary(dll)) exit(1);
  if (GetModuleHandleA(path) != NULL) {
    fprintf(stderr, "the DLL stayed loaded after FreeLibrary\n");
    exit(1);
  }
}

static int within_one_percent(const char* what, double before, double after) {
  double change = before == 0 ? after : (after - before) / before;
  printf("%s: %.0f before, %.0f after (%+.2f %%)\n", what, before, after, 100 * change);
  return change <= 0.01 && change >= -0.01;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DLL CYCLES [pinned]\n", argv[0]);
    return 64;
  }
  const char* path = argv[1];
  if (argc == 4 && strcmp(argv[3], "pinned") == 0) {
    HMODULE dll = LoadLibraryA(path);
    if (dll == NULL) return 1;
    char* message = NULL;
    (EXPORT(GetErrorFn, dll, "GetError"))(1, &message);
    FreeLibrary(dll);
    if (GetModuleHandleA(path) == NULL) {
      fprintf(stderr, "the DLL was unloaded after the crypto library started\n");
      return 1;
    }
    printf("the DLL stays loaded once the crypto library started\n");
    return 0;
  }
  int cycles = atoi(argv[2]);
  /* The first cycles set up what Wine and the C runtime keep for good. */
  for (int i = 0; i < 20; ++i) cycle(path);
  int tls_before = free_tls_indexes();
  SIZE_T memory_before = committed_private();
  DWORD handles_before = handle_count();
  for (int i = 0; i < cycles; ++i) cycle(path);
  int tls_after = free_tls_indexes();
  SIZE_T memory_after = committed_private();
  DWORD handles_after = handle_count();
  int ok = within_one_percent("free TLS indexes", tls_before, tls_after);
  ok &= within_one_percent("handles", handles_before, handles_after);
  ok &= within_one_percent("committed private bytes", (double)memory_before, (double)memory_after);
  double kept = ((double)memory_after - (double)memory_before) / (cycles > 0 ? cycles : 1);
  printf("committed private bytes kept a cycle: %.1f\n", kept);
  ok &= kept <= 8;
  if (!ok) return 1;
  printf("%d load/unload cycles left nothing behind\n", cycles);
  return 0;
}
