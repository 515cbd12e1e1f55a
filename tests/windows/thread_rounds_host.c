/*
 * Rounds of host threads that call every export and then end: nothing a
 * thread leaves behind may pile up. Each round's threads wait at a gate and
 * make their calls at once, so that every round needs as much memory at its
 * peak as the first. After the last round the process's committed private
 * memory (Windows) or resident set (Linux) must be within MAX_GROWTH_PERCENT
 * of where it was after round 5. Each printed round also gives the bytes
 * the heaps hand out (blocks in use), which a leak would make grow.
 *
 *   thread_rounds_host EXAMPLES_DIR [ROUNDS THREADS [MAX_GROWTH_PERCENT]]
 *                                        (default 50 x 32, 2 %)
 */
#include "host_calls.h"

#ifdef _WIN32
#include <windows.h>

typedef HANDLE Thread;

static HANDLE gate;

static DWORD WINAPI worker(LPVOID parameter) {
  (void)parameter;
  WaitForSingleObject(gate, INFINITE);
  call_every_export();
  return 0;
}

static void close_gate(void) {
  if (gate == NULL) gate = CreateEventA(NULL, TRUE, FALSE, NULL);
  ResetEvent(gate);
}

static void open_gate(void) { SetEvent(gate); }

static int start_thread(Thread* thread) {
  *thread = CreateThread(NULL, 0, worker, NULL, 0, NULL);
  return *thread != NULL;
}

static void join_thread(Thread thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

/* Committed private memory, from the address space. */
static double memory_in_use(void) {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* address = NULL;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = (const char*)info.BaseAddress + info.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return (double)total;
}

/* Bytes in the busy blocks of every heap of the process. */
static double heap_blocks_in_use(void) {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  double total = 0;
  for (DWORD h = 0; h < count && h < 256; ++h) {
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = NULL;
    if (!HeapLock(heaps[h])) continue;
    while (HeapWalk(heaps[h], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += (double)entry.cbData;
    HeapUnlock(heaps[h]);
  }
  return total;
}
#else
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

typedef pthread_t Thread;

static pthread_mutex_t gate_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gate_opened = PTHREAD_COND_INITIALIZER;
static int gate_open;

static void* worker(void* parameter) {
  (void)parameter;
  pthread_mutex_lock(&gate_mutex);
  while (!gate_open) pthread_cond_wait(&gate_opened, &gate_mutex);
  pthread_mutex_unlock(&gate_mutex);
  call_every_export();
  return NULL;
}

static void close_gate(void) {
  pthread_mutex_lock(&gate_mutex);
  gate_open = 0;
  pthread_mutex_unlock(&gate_mutex);
}

static void open_gate(void) {
  pthread_mutex_lock(&gate_mutex);
  gate_open = 1;
  pthread_cond_broadcast(&gate_opened);
  pthread_mutex_unlock(&gate_mutex);
}

static int start_thread(Thread* thread) { return pthread_create(thread, NULL, worker, NULL) == 0; }

static void join_thread(Thread thread) { pthread_join(thread, NULL); }

/* Resident set size. */
static double memory_in_use(void) {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == NULL || fscanf(f, "%ld %ld", &pages, &resident) != 2) exit(1);
  fclose(f);
  return (double)resident * (double)sysconf(_SC_PAGESIZE);
}

/* Bytes malloc has handed out and not had back, over every arena. */
static double heap_blocks_in_use(void) { return (double)mallinfo2().uordblks; }
#endif

#define MAX_THREADS 256

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) {
    fprintf(stderr, "usage: %s EXAMPLES_DIR [ROUNDS THREADS [MAX_GROWTH_PERCENT]]\n", argv[0]);
    return 64;
  }
  int rounds = argc >= 4 ? atoi(argv[2]) : 50;
  int count = argc >= 4 ? atoi(argv[3]) : 32;
  double limit = argc == 5 ? atof(argv[4]) / 100 : 0.02;
  if (rounds < 6 || count < 1 || count > MAX_THREADS) return 64;
  load_examples(argv[1]);
  double settled = 0;
  for (int round = 1; round <= rounds; ++round) {
    Thread threads[MAX_THREADS];
    close_gate();
    for (int i = 0; i < count; ++i) {
      if (!start_thread(&threads[i])) {
        fprintf(stderr, "a thread cannot be started\n");
        return 1;
      }
    }
    open_gate();
    for (int i = 0; i < count; ++i) join_thread(threads[i]);
    double now = memory_in_use();
    if (round == 5) settled = now;
    if (round == 1 || round % 5 == 0)
      printf("round %d: %.2f MB, heap blocks in use %.3f MB\n", round, now / 1e6, heap_blocks_in_use() / 1e6);
    fflush(stdout);
    if (failures != 0) return 1;
  }
  const double last = memory_in_use();
  const double growth = (last - settled) / settled;
  printf("growth from round 5 to %d: %+.2f %%\n", rounds, 100 * growth);
  free_examples();
  if (growth > limit) return 1;
  printf("%d rounds of %d threads left nothing behind\n", rounds, count);
  return 0;
}
