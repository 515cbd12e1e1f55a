/*
 * nimbra - key, seal, cipher and printable-invoice services for Mexican
 * electronic invoices, behind a small C interface.
 *
 * Text conventions
 *   Every `const char*` input is a zero-terminated string in the host's ANSI
 *   code page: the one SetAnsiCodePage set, else NIMBRA_ANSI_CODEPAGE;
 *   without either (or with the variable empty) the system's on Windows,
 *   65001 (UTF-8) elsewhere. A variable that names no code page the library can
 *   convert makes every export that converts text fail as described under
 *   "Failures that are not result codes". A null pointer reads as the empty
 *   string. Paths, passwords and PEM text are used as raw bytes.
 *
 * Hosts of another code page
 *   On Linux a host's strings are UTF-8 unless it says otherwise. A host
 *   ported from Windows whose strings are Windows-1252 says so: in its
 *   environment (NIMBRA_ANSI_CODEPAGE=1252), or, before its other calls:
 *
 *     char* message;
 *     if (SetAnsiCodePage(1252) != 0) GetExceptionMessage(&message);
 *
 *   Without it each of its accented letters reads as a broken UTF-8 sequence,
 *   and the seal covers other text than the host's. On Windows the default
 *   is the system's ANSI code page. Cipher texts of a Linux host that sets
 *   no code page hold the code page 1252 bytes of its text, as Windows
 *   hosts' do (UTF-8 only for a text with characters 1252 lacks); Decrypt
 *   reads deciphered bytes as UTF-8 only when they are UTF-8 beyond ASCII.
 *
 * Ownership of returned text (result slots)
 *   Every `char*` the library hands out points into storage owned by the
 *   library: one slot per export and per calling thread. The text stays valid
 *   and unchanged until the same export is called again on the same thread,
 *   or the thread ends. Never free it; copy it if you need it longer.
 *   A slot that held PEM key text is wiped before it is reused or released.
 *   GenerarFacturaPDF's slot also keeps the storage of the text before the
 *   current one and writes a later PDF text over it when it is large enough
 *   (and not more than four times too large), so a thread holds up to two
 *   PDF texts' storage until it ends.
 *
 * Threads
 *   Every export may be called from any thread; result slots are per thread,
 *   so one thread's call never replaces the text another thread was handed.
 *   A thread's slots are released when the thread ends. The library starts
 *   no threads. It takes short internal locks, never held across a call
 *   into the host: one guards the cipher passphrase setting while
 *   SetCipherPassphrase replaces it; the font provider's guard its font
 *   caches, each face while it is measured and the font library while a
 *   face is opened or closed; on Linux one guards the cache of code-page
 *   data; one guards the code pages SetAnsiCodePage opened, and the code
 *   page in effect is switched atomically. Process-wide tables (code pages,
 *   regional settings, fonts, the crypto providers) are built once, on first
 *   use.
 *
 * Loading and unloading (Windows)
 *   The DLL may be loaded and freed any number of times (LoadLibrary,
 *   FreeLibrary) while no export that starts the crypto library has been
 *   called: each unload gives back what the load took. The first call of
 *   GetError, DecodePrimaryKeyFromDERToPEM, DigitalSignature or
 *   DigitalSignatureWithDigest starts the statically linked crypto library,
 *   which then pins the DLL: FreeLibrary no longer unloads it, a later
 *   LoadLibrary returns the same, already initialised copy (settings such as
 *   SetCipherPassphrase and SetAnsiCodePage survive), and the file stays in
 *   use until the process ends. The crypto library cannot be shut down and
 *   started again in one process, and other threads may still hold its
 *   per-thread state at FreeLibrary: its own clean-up runs only when the
 *   process ends. Each host thread's share of that state is released when
 *   the thread ends.
 *
 * Failures that are not result codes
 *   A failure that is not a result code (the crypto library cannot be set
 *   up, a cipher failure, running out of memory) makes an export that
 *   returns a result code return -1, and an export that returns text return
 *   a null pointer. GetExceptionMessage then gives the failure's message.
 *   No C++ exception ever leaves the library.
 *
 * Result codes of DecodePrimaryKeyFromDERToPEM, DigitalSignature and
 * DigitalSignatureWithDigest
 *   0 success; 1 cannot open the key file; 2 cannot open output file (never
 *   returned); 3 the key cannot be read; 4 the key cannot be decrypted;
 *   5 the key cannot be converted; 6..9 legacy broken key encodings;
 *   10 decode error (never returned); 11 no in-memory buffer; -1 see above.
 *   GetError turns a code into its message.
 */
#ifndef NIMBRA_H
#define NIMBRA_H

#include <stdint.h>

/* NIMBRA_VERSION_MAJOR, _MINOR, _PATCH and NIMBRA_VERSION_STRING
   ("MAJOR.MINOR.PATCH"): the version of this header. */
#include "nimbra_version.h"

#if defined(_WIN32) && !defined(_WIN64)
#define NIMBRA_CALL __stdcall
#else
#define NIMBRA_CALL
#endif

#if defined(_WIN32)
#if defined(NIMBRA_BUILDING_LIBRARY)
#define NIMBRA_API __declspec(dllexport)
#else
#define NIMBRA_API __declspec(dllimport)
#endif
#else
#define NIMBRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
  NIMBRA_OK = 0,
  NIMBRA_ERR_OPEN_INPUT = 1,
  NIMBRA_ERR_OPEN_OUTPUT = 2,
  NIMBRA_ERR_READ_KEY = 3,
  NIMBRA_ERR_DECRYPT_KEY = 4,
  NIMBRA_ERR_CONVERT_KEY = 5,
  NIMBRA_WARN_NO_OCTET = 6,
  NIMBRA_WARN_DSA_PARAMS = 7,
  NIMBRA_WARN_DSA_PUBLIC_KEY = 8,
  NIMBRA_WARN_UNKNOWN_BROKEN = 9,
  NIMBRA_ERR_DECODE_DATA = 10,
  NIMBRA_ERR_OPEN_MEMORY = 11,
  NIMBRA_EXCEPTION = -1
};

/*
 * Converts a password-protected PKCS #8 DER key file to unencrypted PEM.
 *   KeyFileName  path of the key file (bytes, not converted)
 *   Password     the key's password (bytes, not converted)
 *   PemText      out: on 0, the PEM text (header, Base64 lines, footer, each
 *                ended by "\n"); result slot of this export
 *   PemLength    out: on 0, the PEM text's length in bytes, zero not counted
 * Returns 0, one of 1, 3, 4, 5, 6..9, 11, or -1. On any result but 0 neither
 * output is written.
 */
NIMBRA_API int32_t NIMBRA_CALL DecodePrimaryKeyFromDERToPEM(
    const char* KeyFileName, const char* Password, char** PemText,
    int32_t* PemLength);

/*
 * Normalises an invoice's original string and signs its UTF-8 form with an
 * RSA key (PKCS #1 v1.5 over MD5).
 *   PemKey          unencrypted PEM private key, as the function above gives
 *   OriginalString  in: the original string (ANSI); set to null at once.
 *                   out, on 0: the normalised string (ANSI), result slot
 *   Signature       out, on 0: the Base64 seal, result slot
 *   SignatureLength out, on 0: the seal's length in characters
 * Returns 0, 3 (no readable unencrypted RSA key, or signing failed), 11, or
 * -1. On any result but 0, only the null in *OriginalString is written.
 *
 * Kept key: after a seal the calling thread keeps the key it read, parsed,
 * next to a copy of the PEM text it came from, so that the next seal with
 * the same text skips reading the key. It stays until the thread seals with
 * another key (the old one is freed, its text wiped), calls
 * ReleaseThreadSecrets, ends, or the crypto library cleans up, whichever
 * comes first; it is never shared with another thread. A host that must not
 * keep a private key in memory between seals calls ReleaseThreadSecrets
 * after its last seal (or after each).
 */
NIMBRA_API int32_t NIMBRA_CALL DigitalSignature(
    const char* PemKey, char** OriginalString, char** Signature,
    int32_t* SignatureLength);

/*
 * DigitalSignature over a digest the host names: the same normalisation,
 * outputs, result slots (those of DigitalSignature) and result codes, the
 * seal made with PKCS #1 v1.5 over that digest of the UTF-8 form.
 *   Digest  "md5" (what DigitalSignature uses), "sha1" or "sha256"; ASCII
 *           letter case is ignored
 * Returns what DigitalSignature returns; an unknown digest name (the empty
 * text and a null pointer too) returns -1, and GetExceptionMessage then
 * names the digest. On any result but 0, only the null in *OriginalString
 * is written.
 */
NIMBRA_API int32_t NIMBRA_CALL DigitalSignatureWithDigest(
    const char* PemKey, const char* Digest, char** OriginalString,
    char** Signature, int32_t* SignatureLength);

/*
 * Stores through Message the message of a result code: the empty text for
 * codes outside 1..11. For codes 1..5 and 11 the oldest error still queued
 * by the crypto library on the calling thread is taken off the queue and
 * appended. Message always receives a valid address; constant texts for
 * 6..10, a result slot of this export otherwise.
 */
NIMBRA_API void NIMBRA_CALL GetError(int32_t Code, char** Message);

/*
 * Stores through Message the message of the failure that ended the calling
 * thread's latest export call with -1 or a null pointer, or the empty text
 * when that call ended normally. Result slot of this function.
 */
NIMBRA_API void NIMBRA_CALL GetExceptionMessage(char** Message);

/*
 * String cipher. A text is enciphered as: its bytes in the ANSI code page,
 * RC4 keyed with the SHA-256 digest of the 16-byte cipher passphrase, Base64,
 * and every Base64 character as two uppercase hexadecimal digits. There is no
 * salt or initialisation vector: the same text under the same passphrase
 * always gives the same cipher text.
 *
 * The passphrase comes from the environment, read once when first needed:
 * NIMBRA_CIPHER_PASSPHRASE (the 16 bytes as they are) or
 * NIMBRA_CIPHER_PASSPHRASE_HEX (32 hexadecimal digits); an empty variable
 * counts as unset, and setting both is an error. SetCipherPassphrase
 * replaces it. No passphrase is built into the library.
 */

/*
 * Enciphers a text.
 *   Text  the text (ANSI); a null pointer reads as the empty string
 * Returns the cipher text (uppercase hexadecimal digits, 8 for every started
 * group of 3 bytes; the empty text for the empty text) in this export's
 * result slot: valid until Encrypt is called again on the same thread (a
 * Decrypt call does not replace it). Returns a null pointer when no valid
 * passphrase is configured (GetExceptionMessage says what is missing) or on
 * another failure. Any number of threads may call Encrypt and Decrypt at once.
 */
NIMBRA_API char* NIMBRA_CALL Encrypt(const char* Text);

/*
 * Deciphers a text that Encrypt made under the same passphrase.
 *   Text  the cipher text; a null pointer reads as the empty string.
 *         Nothing is validated: lowercase digits work as uppercase ones, any
 *         other character counts as 0, and an unpaired last character is
 *         ignored. Text that Encrypt did not make gives meaningless bytes,
 *         seen only up to their first zero byte.
 * Returns the deciphered text (ANSI; characters the code page cannot hold
 * come back as their best-fit or default character) in this export's result
 * slot, valid until Decrypt is called again on the same thread (an Encrypt
 * call does not replace it); or a null pointer, as Encrypt does.
 */
NIMBRA_API char* NIMBRA_CALL Decrypt(const char* Text);

/*
 * Replaces the cipher passphrase for the whole process (every thread), in
 * place of the environment setting.
 *   Bytes   the passphrase's bytes (any values, zero bytes included)
 *   Length  their count, which must be 16
 * Returns 0 on success. Returns -1 when Length is not 16 or Bytes is null;
 * the passphrase in effect then stays as it was, and GetExceptionMessage
 * gives the reason. The library keeps its own copy. It may be called while
 * other threads run Encrypt and Decrypt (the setting is swapped under a short
 * internal lock); calls already running finish with the passphrase they
 * started with.
 */
NIMBRA_API int32_t NIMBRA_CALL SetCipherPassphrase(const char* Bytes,
                                                   int32_t Length);

/*
 * Lays out the printable invoice (Letter pages: issuer and receiver blocks,
 * number and date, one row per invoice line, totals, amount in words,
 * payment form, certificate and approval data, seal and original string, an
 * optional logo, page numbers) and returns the PDF file as Base64 text.
 *   HeaderPacket     XML data packet of the invoice header (one row); its
 *                    bytes are read as UTF-8 when it says so, else ANSI
 *   DetailPacket     XML data packet of the invoice lines (one row each)
 *   ImporteConLetra  the total in words (ANSI); line breaks (CR LF, CR or LF)
 *                    start new lines
 *   CadenaOriginal   the original string (ANSI), printed under the seal
 *   LogoBase64       the logo picture's file bytes as Base64 text (PNG, JPEG,
 *                    GIF, WMF/EMF, ICO, TIFF, WebP or BMP); read in place
 *   LogoBase64Length how many characters of LogoBase64 to use (whole groups
 *                    of four; never read past its terminating zero);
 *                    0 or less: no logo
 *   PdfBase64        out, on success: the PDF as Base64, result slot
 *   PdfBase64Length  out, on success: its length in characters
 * Returns the empty string on success; otherwise the failure's message
 * (ANSI, result slot of this export), and neither output is written. A
 * packet that cannot be read gives the reader's message as it is
 * ("Mismatch in datapacket.", "Invalid field type.", "Datapacket contains no
 * meta data."); an empty packet, a missing column, a column of the wrong
 * kind and a value its column cannot hold give a message that begins with
 * the data set's name and ": " (cdsFactura for the header, cdsFacturaDetalle
 * for the lines); a Factura_Fecha text that is no date gives "''%s'' is not
 * a valid date and time". A null pointer
 * is returned only for a failure without a message (see GetExceptionMessage).
 * Calls on different threads may run at the same time. Positions are
 * computed in 80-bit extended precision: for the call's duration the calling
 * thread's x87 unit runs at 64-bit precision, and the host's own setting
 * (e.g. 53 bits) is restored before the call returns.
 */
NIMBRA_API char* NIMBRA_CALL GenerarFacturaPDF(
    const char* HeaderPacket, const char* DetailPacket,
    const char* ImporteConLetra, const char* CadenaOriginal,
    const char* LogoBase64, int64_t LogoBase64Length, char** PdfBase64,
    int64_t* PdfBase64Length);

/*
 * Notices: short texts the library hands the host while a call runs, such as
 * "Imagen Correcta" when GenerarFacturaPDF took its logo through the system
 * decoder (TIFF or WebP): once per call, on the calling thread, before the
 * call returns.
 *   handler  called with a zero-terminated ANSI text that is valid only
 *            during the call; null clears the handler
 * One handler serves the whole process (every thread); the latest call
 * wins. Without a handler notices are dropped.
 */
NIMBRA_API void NIMBRA_CALL SetNoticeHandler(
    void(NIMBRA_CALL* handler)(const char* text));

/*
 * Sets the host's ANSI code page for the whole process, in place of
 * NIMBRA_ANSI_CODEPAGE and the system's: every later call of every thread
 * reads and returns text in it. For hosts that cannot set the environment
 * before the library loads; a UTF-8 host sets 65001 (see "UTF-8 hosts").
 *   CodePage  a Windows code page number: 1252, 1250, 932, 65001, ...
 * Returns 0 on success. Returns -1 for a number that names no code page the
 * library can convert (0 to 3, which Windows reads as "the current one",
 * UTF-16, unknown numbers); the code page in effect then stays as it was,
 * and GetExceptionMessage gives the reason. It may be called again; the
 * latest successful call wins. Call it before the other exports: the switch
 * itself is atomic and safe on any thread, but a call running on another
 * thread at that moment may read part of its text in one code page and
 * return it in the other.
 */
NIMBRA_API int32_t NIMBRA_CALL SetAnsiCodePage(int32_t CodePage);

/*
 * The version of the library actually loaded, "MAJOR.MINOR.PATCH" (the
 * NIMBRA_VERSION_STRING it was built with); a host may compare it with the
 * header's. The text is static: constant, the same on every thread, valid
 * as long as the library stays loaded. Never free it. Never fails.
 */
NIMBRA_API const char* NIMBRA_CALL NimbraVersion(void);

/*
 * Extension. Drops the secrets the library keeps for the calling thread: the
 * parsed key and the copy of its PEM text kept by DigitalSignature and
 * DigitalSignatureWithDigest (see "Kept key" above), and the PEM text in
 * DecodePrimaryKeyFromDERToPEM's result slot, all wiped before their memory
 * is freed. The PEM text pointer that export handed out is invalid
 * afterwards; the other result slots are untouched. The next seal reads its
 * key again and gives the same seal. Other threads keep theirs (each calls
 * this for itself). Safe on any thread, at any time; never fails.
 */
NIMBRA_API void NIMBRA_CALL ReleaseThreadSecrets(void);

#ifdef __cplusplus
}
#endif

#endif /* NIMBRA_H */
