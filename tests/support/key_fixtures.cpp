/*
 * Makes the key files the tests read, afresh in each process that asks for them. Well-formed keys
 * come from the openssl command line, starting from two RSA keys from which most other files are
 * derived, so the order of the steps matters. Key information with an unusual or wrong structure
 * is put together by hand from DER pieces and then encrypted under the same password, so that a
 * reader must decrypt it before meeting the odd part. A separate function makes RSA keys in
 * memory, without touching the disk.
 */
#include "support/key_fixtures.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

using Bytes = std::string;

// Writes one DER element: tag, length, content. Lengths below 128 take one byte; longer ones get a
// prefix telling how many length bytes follow, so 200 becomes 81 C8 and 300 becomes 82 01 2C.
// Content must stay below 65,536 bytes, the most that two length bytes can express.
Bytes tlv(unsigned char tag, const Bytes& content) {
  Bytes out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else if (n < 0x100) {
    out.push_back(static_cast<char>(0x81));
    out.push_back(static_cast<char>(n));
  } else {
    out.push_back(static_cast<char>(0x82));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  }
  return out + content;
}
Bytes seq(const Bytes& c) { return tlv(0x30, c); }
// Holds a single content byte, so v must be at most 127: DER integers are signed, and a set top
// bit would make the value negative.
Bytes integer(unsigned char v) { return tlv(0x02, Bytes(1, static_cast<char>(v))); }
Bytes octets(const Bytes& c) { return tlv(0x04, c); }
// The length is given because the string constructor would otherwise stop at the zero byte and
// keep only the tag.
const Bytes kNull("\x05\x00", 2);
const Bytes kRsaOid = tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01");
const Bytes kDsaOid = tlv(0x06, "\x2A\x86\x48\xCE\x38\x04\x01");
const Bytes kUnknownOid = tlv(0x06, "\x2A\x03\x04\x05");

// Encrypts arbitrary plaintext into a PKCS #8 EncryptedPrivateKeyInfo (PBES2,
// AES-256-CBC), so that the library's own decryption can be exercised on
// key information that current tools refuse to write.
Bytes envelope(const Bytes& plaintext, const std::string& password) {
  // With null for salt and IV, OpenSSL draws random ones, so the file differs on each run though
  // the plaintext may not. They are stored in the algorithm, which is used for the encryption and
  // then written ahead of the data.
  std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> algorithm(
      PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), 2048, nullptr, 0, nullptr, NID_hmacWithSHA256), X509_ALGOR_free);
  if (!algorithm) throw std::runtime_error("PKCS5_pbe2_set_iv failed");
  unsigned char* out = nullptr;
  int out_length = 0;
  // The closing 1 asks for encryption. OpenSSL allocates the output, which is copied into a string
  // below and then released with OPENSSL_free.
  if (PKCS12_pbe_crypt(algorithm.get(), password.data(), static_cast<int>(password.size()),
                       reinterpret_cast<const unsigned char*>(plaintext.data()), static_cast<int>(plaintext.size()),
                       &out, &out_length, 1) == nullptr)
    throw std::runtime_error("PKCS12_pbe_crypt failed");
  // Must be null before the call: that makes i2d_X509_ALGOR allocate the buffer instead of writing
  // into one of ours.
  unsigned char* alg_der = nullptr;
  const int alg_length = i2d_X509_ALGOR(algorithm.get(), &alg_der);
  const Bytes alg(reinterpret_cast<char*>(alg_der), static_cast<std::size_t>(alg_length));
  OPENSSL_free(alg_der);
  const Bytes data(reinterpret_cast<char*>(out), static_cast<std::size_t>(out_length));
  OPENSSL_free(out);
  // EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm, encryptedData OCTET STRING }
  return seq(alg + octets(data));
}

}  // namespace

// The first call runs all the openssl commands and later calls share the result. If the
// constructor throws, the next call starts it again.
const KeyFixtures& KeyFixtures::get() {
  static const KeyFixtures fixtures;
  return fixtures;
}

std::string KeyFixtures::file_text(const std::string& path) const { return read_file(path); }

KeyFixtures::KeyFixtures() {
  // The pass: prefix is how openssl is told that the password itself follows; envelope() takes the
  // bare password.
  const std::string pass = "pass:" + password;
  rsa1024_pem = dir.file("rsa1024.pem");
  rsa2048_pem = dir.file("rsa2048.pem");
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsa1024_pem});
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", rsa2048_pem});
  rsa1024_public = dir.file("rsa1024.pub");
  rsa2048_public = dir.file("rsa2048.pub");
  openssl({"pkey", "-in", rsa1024_pem, "-pubout", "-out", rsa1024_public});
  openssl({"pkey", "-in", rsa2048_pem, "-pubout", "-out", rsa2048_public});

  des3_der = dir.file("des3.key");
  openssl({"pkcs8", "-topk8", "-in", rsa2048_pem, "-outform", "DER", "-v2", "des3", "-passout", pass, "-out", des3_der});
  aes256_der = dir.file("aes256.key");
  openssl({"pkcs8", "-topk8", "-in", rsa1024_pem, "-outform", "DER", "-v2", "aes-256-cbc", "-passout", pass, "-out",
           aes256_der});
  sha1_3des_der = dir.file("sha1-3des.key");
  // -v1 selects the older password-based schemes, where the -v2 files use PBES2.
  openssl({"pkcs8", "-topk8", "-in", rsa1024_pem, "-outform", "DER", "-v1", "PBE-SHA1-3DES", "-passout", pass, "-out",
           sha1_3des_der});
  unencrypted_der = dir.file("plain.der");
  openssl({"pkcs8", "-topk8", "-in", rsa1024_pem, "-outform", "DER", "-nocrypt", "-out", unencrypted_der});
  // No new file: the path of the PEM key again, for use where a DER key is expected.
  pem_as_key = rsa1024_pem;

  ec_pem = dir.file("ec.pem");
  openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec_pem});
  ec_der = dir.file("ec.key");
  openssl({"pkcs8", "-topk8", "-in", ec_pem, "-outform", "DER", "-v2", "aes-256-cbc", "-passout", pass, "-out", ec_der});
  encrypted_pem = dir.file("encrypted.pem");
  // With no -outform this one is PEM, unlike the encrypted keys above.
  openssl({"pkcs8", "-topk8", "-in", rsa1024_pem, "-v2", "aes-256-cbc", "-passout", pass, "-out", encrypted_pem});
  certificate_pem = dir.file("certificate.pem");
  // Self-signed with the 1024-bit key, so its public key is the one in rsa1024_public. It is valid
  // for a day, enough as it is made anew with the other files.
  openssl({"req", "-x509", "-new", "-key", rsa1024_pem, "-subj", "/CN=nimbra test", "-days", "1", "-out",
           certificate_pem});

  // The RSAPrivateKey inside the unencrypted PrivateKeyInfo, for the
  // encoding that omits the OCTET STRING wrapper.
  const std::string rsa_private = dir.file("rsa1024.rsa.der");
  // -traditional asks for the bare RSAPrivateKey; without it, newer OpenSSL versions write a
  // PrivateKeyInfo around it.
  openssl({"rsa", "-in", rsa1024_pem, "-outform", "DER", "-traditional", "-out", rsa_private});
  const Bytes rsa_der = read_file(rsa_private);
  const Bytes version = integer(0);
  broken_no_octet = dir.write("broken-no-octet.key", envelope(seq(version + seq(kRsaOid + kNull) + rsa_der), password));
  // Toy DSA parameters p = 23, q = 11, g = 4, small enough for one-byte integers.
  const Bytes dsa_params = seq(integer(23) + integer(11) + integer(4));
  // The algorithm carries NULL and the parameters sit beside the private value 7 inside the OCTET
  // STRING.
  broken_dsa_params = dir.write(
      "broken-dsa-params.key",
      envelope(seq(version + seq(kDsaOid + kNull) + octets(seq(dsa_params + integer(7)))), password));
  // Here the parameters are in their usual place, but the OCTET STRING holds a sequence of a
  // public and a private value instead of the private integer alone.
  broken_dsa_public = dir.write(
      "broken-dsa-public.key",
      envelope(seq(version + seq(kDsaOid + dsa_params) + octets(seq(integer(9) + integer(7)))), password));
  unknown_algorithm_der = dir.write(
      "unknown-algorithm.key", envelope(seq(version + seq(kUnknownOid + kNull) + octets("\x01\x02")), password));
  // Decrypts properly with the right password, so a failure to read it comes from parsing the
  // plaintext.
  garbage_plaintext_der = dir.write("garbage.key", envelope("this is not key information", password));
}

std::string new_rsa_pem(int bits) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  // The null checks come first, as the write uses both pointers. The null cipher leaves the PEM
  // unencrypted.
  if (!key || !out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("RSA key generation failed");
  char* data = nullptr;
  // data points into the BIO's own memory, so the string must copy it before `out` is freed on
  // return.
  const long n = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace nimbra::test
