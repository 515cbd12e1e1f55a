// Fixtures and one-line calls of every export for the programs that run many
// threads over the C interface. Each call gives its whole outcome as text, so
// a result on one thread compares with the same call made on another.
// The keys come from the openssl command line only: making them calls nothing
// in this process's crypto library, which the cold-start test needs untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "invoice/invoice_packets.h"
#include "nimbra.h"
#include "support/base64_text.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {

// The passphrase the tests' environment sets (NIMBRA_CIPHER_PASSPHRASE_HEX)
// and a second one a setter thread swaps in.
inline const std::string kEnvironmentPassphrase("0123456789abcdef", 16);
inline const std::string kOtherPassphrase("other\0passphrase", 16);

// 2 x 2 pixels, uncompressed RGB TIFF: the system decoder takes it, so every
// invoice with it as logo sends one notice.
inline std::string tiff_logo() {
  std::string b;
  auto u8 = [&b](unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); };
  auto u16 = [&u8](unsigned v) { u8(v); u8(v >> 8); };
  auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b = "II*";
  u8(0);
  u32(8);
  struct Entry { unsigned tag, type; std::uint32_t count, value; };
  const std::vector<Entry> entries = {
      {256, 3, 1, 2},   {257, 3, 1, 2}, {258, 3, 3, 134}, {259, 3, 1, 1}, {262, 3, 1, 2},
      {273, 4, 1, 140}, {277, 3, 1, 3}, {278, 3, 1, 2},   {279, 4, 1, 12}, {284, 3, 1, 1}};
  u16(static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == 3 && e.count == 1) { u16(e.value); u16(0); } else { u32(e.value); }
  }
  u32(0);
  u16(8); u16(8); u16(8);
  b += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  return b;
}

inline std::string utf8_header() {
  auto columns = typical_header();
  for (auto& [name, value] : columns)
    if (name == "Receptor_RazonSocial") value = "\xC8\x98" "erban \xC4\x82" "la \xC5\x90" "z SRL";  // Şerban Ăla Őz
  std::string packet = header_packet(columns);
  const std::string declaration = "<?xml version=\"1.0\" ";
  return declaration + "encoding=\"UTF-8\" " + packet.substr(declaration.size());
}

struct ExportFixtures {
  TempDir dir;
  std::string password = "stress-pw";
  std::string key_der;   // PBES2 + AES-256-CBC, 1024-bit RSA key
  std::string pem;       // the same key, unencrypted PEM text
  // UTF-8, with letters the ANSI code page lacks (they print as their base
  // letters).
  std::string header = utf8_header();
  std::string detail = detail_packet(12, "Articulo con acentos \xE1\xE9\xED");
  std::string logo = base64_of(tiff_logo());

  ExportFixtures() {
    const std::string pem_file = dir.file("key.pem");
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", pem_file});
    key_der = dir.file("key.der");
    openssl({"pkcs8", "-topk8", "-in", pem_file, "-outform", "DER", "-v2", "aes-256-cbc", "-passout",
             "pass:" + password, "-out", key_der});
    pem = read_file(pem_file);
  }
};

inline std::string text_or_null(const char* text) { return text == nullptr ? "<null>" : text; }

inline std::string convert_key(const std::string& file, const std::string& password) {
  char* pem = nullptr;
  int32_t length = -1;
  const int32_t code = DecodePrimaryKeyFromDERToPEM(file.c_str(), password.c_str(), &pem, &length);
  std::string out = std::to_string(code);
  if (code == 0) out += "\n" + std::string(pem, static_cast<std::size_t>(length));
  return out;
}

// Originals with characters the normalisation changes (accents, spacing).
inline std::string seal(const std::string& pem, const std::string& original) {
  std::string copy = original;
  char* text = copy.data();
  char* signature = nullptr;
  int32_t length = -1;
  const int32_t code = DigitalSignature(pem.c_str(), &text, &signature, &length);
  std::string out = std::to_string(code);
  if (code == 0) out += "\n" + text_or_null(text) + "\n" + std::string(signature, static_cast<std::size_t>(length));
  else if (text != nullptr) out += "\noriginal not cleared";
  return out;
}

inline std::string seal_with_digest(const std::string& pem, const char* digest, const std::string& original) {
  std::string copy = original;
  char* text = copy.data();
  char* signature = nullptr;
  int32_t length = -1;
  const int32_t code = DigitalSignatureWithDigest(pem.c_str(), digest, &text, &signature, &length);
  std::string out = std::to_string(code);
  if (code == 0) out += "\n" + text_or_null(text) + "\n" + std::string(signature, static_cast<std::size_t>(length));
  return out;
}

inline std::string error_message(int32_t code) {
  char* message = nullptr;
  GetError(code, &message);
  return text_or_null(message);
}

inline std::string exception_message() {
  char* message = nullptr;
  GetExceptionMessage(&message);
  return text_or_null(message);
}

inline std::string encrypt(const std::string& text) { return text_or_null(Encrypt(text.c_str())); }
inline std::string decrypt(const std::string& text) { return text_or_null(Decrypt(text.c_str())); }

inline int32_t set_passphrase(const std::string& bytes) {
  return SetCipherPassphrase(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline std::string invoice(const ExportFixtures& fixtures, const std::string& importe) {
  char* pdf = nullptr;
  int64_t length = -1;
  const char* message =
      GenerarFacturaPDF(fixtures.header.c_str(), fixtures.detail.c_str(), importe.c_str(), "||1.0|A|123||",
                        fixtures.logo.c_str(), static_cast<int64_t>(fixtures.logo.size()), &pdf, &length);
  std::string out = text_or_null(message);
  if (message != nullptr && *message == '\0') out += "\n" + std::string(pdf, static_cast<std::size_t>(length));
  return out;
}

// Notices counted per thread, with the texts that were not the logo's.
struct NoticeCount {
  int logo = 0;
  int other = 0;
};
inline thread_local NoticeCount notices;
inline void NIMBRA_CALL count_notice(const char* text) {
  if (std::string(text) == "Imagen Correcta") ++notices.logo; else ++notices.other;
}
// A second handler that counts the same way, for a thread that keeps
// replacing the handler while others are notified.
inline void NIMBRA_CALL count_notice_too(const char* text) { count_notice(text); }

}  // namespace nimbra::test
