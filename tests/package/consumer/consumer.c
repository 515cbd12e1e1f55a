/*
 * An outside consumer of an installed nimbra, built against the installed
 * prefix only (pkg-config or find_package): header and library agree on the
 * version, and the library works for a UTF-8 host.
 */
#include <stdio.h>
#include <string.h>

#include <nimbra.h>

static int fail(const char* what) {
  char* message = NULL;
  GetExceptionMessage(&message);
  fprintf(stderr, "consumer: %s failed: %s\n", what, message != NULL ? message : "");
  return 1;
}

int main(void) {
  char numbers[64];
  snprintf(numbers, sizeof numbers, "%d.%d.%d", NIMBRA_VERSION_MAJOR, NIMBRA_VERSION_MINOR, NIMBRA_VERSION_PATCH);
  if (strcmp(numbers, NIMBRA_VERSION_STRING) != 0 || strcmp(NimbraVersion(), NIMBRA_VERSION_STRING) != 0) {
    fprintf(stderr, "consumer: versions differ: macros %s, string %s, library %s\n", numbers,
            NIMBRA_VERSION_STRING, NimbraVersion());
    return 1;
  }

  if (SetAnsiCodePage(65001) != 0) return fail("SetAnsiCodePage");
  if (SetCipherPassphrase("0123456789abcdef", 16) != 0) return fail("SetCipherPassphrase");
  const char* text = "M\xC3\xA9xico";
  const char* armour = Encrypt(text);
  if (armour == NULL) return fail("Encrypt");
  char copy[256];
  snprintf(copy, sizeof copy, "%s", armour);
  const char* back = Decrypt(copy);
  if (back == NULL) return fail("Decrypt");
  if (strcmp(back, text) != 0) {
    fprintf(stderr, "consumer: Decrypt gave \"%s\"\n", back);
    return 1;
  }
  printf("consumer: nimbra %s\n", NimbraVersion());
  return 0;
}
