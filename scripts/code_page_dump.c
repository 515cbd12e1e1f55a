/*
 * Prints how Windows converts every single-byte code page it has, for
 * scripts/make-code-page-tables.sh (run under Wine, whose conversion tables
 * follow Windows'):
 *
 *   P CODEPAGE DEFAULT        the default character's byte
 *   T CODEPAGE BYTE UNIT      MultiByteToWideChar of each byte
 *   F CODEPAGE UNIT BYTE|--   WideCharToMultiByte of each BMP code unit (best
 *                             fit on, as by default) where it is not the
 *                             lowest byte that reads back as the unit: its
 *                             best fit, another byte, or "--" for the default
 *                             character
 *
 * All numbers hexadecimal but the code pages.
 */
#include <windows.h>

#include <stdio.h>

int main(void) {
  for (UINT page = 1; page < 65536; ++page) {
    CPINFO info;
    if (!IsValidCodePage(page) || !GetCPInfo(page, &info) || info.MaxCharSize != 1) continue;
    printf("P %u %02X\n", page, info.DefaultChar[0]);
    int lowest[65536];
    for (int c = 0; c < 65536; ++c) lowest[c] = -1;
    for (int b = 255; b >= 0; --b) {
      const char byte = (char)b;
      WCHAR unit = 0;
      if (MultiByteToWideChar(page, 0, &byte, 1, &unit, 1) != 1) {
        fprintf(stderr, "code page %u: byte %02X does not convert\n", page, b);
        return 1;
      }
      printf("T %u %02X %04X\n", page, b, unit);
      lowest[unit] = b;
    }
    for (int c = 0; c < 65536; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const WCHAR unit = (WCHAR)c;
      char byte = 0;
      BOOL used_default = FALSE;
      if (WideCharToMultiByte(page, 0, &unit, 1, &byte, 1, NULL, &used_default) != 1) used_default = TRUE;
      if (used_default) {
        if (lowest[c] >= 0) printf("F %u %04X --\n", page, c);
      } else if ((unsigned char)byte != lowest[c]) {
        printf("F %u %04X %02X\n", page, c, (unsigned char)byte);
      }
    }
  }
  return 0;
}
