/*
 * Key conversion and seal on 1, 4 and 16 host threads started at the same
 * moment (one event releases them), under Wine: each thread's mean time per
 * key+seal, as a ratio to one thread alone, against nimbra.dll and against
 * the control DLL (the crypto library alone), alternated in the same run;
 * medians of REPETITIONS (default 7):
 *
 *   key_seal_threads EXAMPLES_DIR [ROUNDS [REPETITIONS]]
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nimbra.h"

typedef int(__stdcall* ControlFn)(const char*, const char*, const char*);

static char key_path[MAX_PATH + 32];
static char password[256];
static ControlFn control;
static HANDLE start;
static int rounds = 5;
static int use_control;

static DWORD WINAPI worker(LPVOID parameter) {
  double* seconds = parameter;
  WaitForSingleObject(start, INFINITE);
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  for (int i = 0; i < rounds; ++i) {
    if (use_control) {
      if (control(key_path, password, "||1.0|A|1||") != 0) exit(2);
      continue;
    }
    char* pem = NULL;
    int32_t pem_length = 0;
    if (DecodePrimaryKeyFromDERToPEM(key_path, password, &pem, &pem_length) != NIMBRA_OK) exit(2);
    char original[] = "||1.0|A|1||";
    char* text = original;
    char* seal = NULL;
    int32_t seal_length = 0;
    if (DigitalSignature(pem, &text, &seal, &seal_length) != NIMBRA_OK) exit(2);
  }
  QueryPerformanceCounter(&end);
  *seconds = (double)(end.QuadPart - begin.QuadPart) / (double)frequency.QuadPart / rounds;
  return 0;
}

/* The mean time per key+seal of `count` threads released at once. */
static double at_once(int count) {
  HANDLE threads[16];
  double seconds[16];
  start = CreateEventA(NULL, TRUE, FALSE, NULL);
  for (int i = 0; i < count; ++i) threads[i] = CreateThread(NULL, 0, worker, &seconds[i], 0, NULL);
  SetEvent(start);
  WaitForMultipleObjects((DWORD)count, threads, TRUE, INFINITE);
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    CloseHandle(threads[i]);
    sum += seconds[i];
  }
  CloseHandle(start);
  return sum / count;
}

#define MAX_REPETITIONS 64

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, by_value);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s EXAMPLES_DIR [ROUNDS [REPETITIONS]]\n", argv[0]);
    return 64;
  }
  if (argc > 2) rounds = atoi(argv[2]);
  int repetitions = argc > 3 ? atoi(argv[3]) : 7;
  if (rounds < 1 || repetitions < 1 || repetitions > MAX_REPETITIONS) return 64;
  snprintf(key_path, sizeof key_path, "%s/issuer.key", argv[1]);
  char path[MAX_PATH + 32];
  snprintf(path, sizeof path, "%s/issuer.password", argv[1]);
  FILE* f = fopen(path, "rb");
  if (f == NULL || fgets(password, sizeof password, f) == NULL) return 1;
  fclose(f);
  password[strcspn(password, "\r\n")] = '\0';
  HMODULE control_dll = LoadLibraryA("nimbra_bench_control.dll");
  if (control_dll == NULL) return 1;
  control = (ControlFn)(void (*)(void))GetProcAddress(control_dll, "ControlKeySeal@12");
  if (control == NULL) control = (ControlFn)(void (*)(void))GetProcAddress(control_dll, "ControlKeySeal");
  if (control == NULL) return 1;
  /* Warm: the crypto library set up, the key read once, in both. */
  for (use_control = 0; use_control < 2; ++use_control) at_once(1);
  /* Repetitions alternate between the two DLLs (which goes first too), so
     that a change in the machine's load falls on both alike. */
  const int counts[] = {1, 4, 16};
  static double milliseconds[2][3][MAX_REPETITIONS], ratios[2][3][MAX_REPETITIONS];
  for (int r = 0; r < repetitions; ++r) {
    for (int k = 0; k < 2; ++k) {
      use_control = (r + k) % 2;
      double alone = 0;
      for (int c = 0; c < 3; ++c) {
        const double t = at_once(counts[c]);
        if (c == 0) alone = t;
        milliseconds[use_control][c][r] = t * 1000;
        ratios[use_control][c][r] = t / alone;
      }
    }
  }
  printf("medians of %d alternated repetitions, %d key+seals a thread:\n", repetitions, rounds);
  for (int which = 0; which < 2; ++which)
    for (int c = 0; c < 3; ++c)
      printf("%-8s %2d threads at once: %7.1f ms per key+seal, %5.2f x one thread\n", which ? "control" : "nimbra",
             counts[c], median(milliseconds[which][c], repetitions), median(ratios[which][c], repetitions));
  return 0;
}
