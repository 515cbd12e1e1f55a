/*
 * The control for the threads benchmark: a DLL from the same toolchain and
 * the same static crypto library that converts the key and seals with the
 * crypto library alone (no nimbra code), so that the benchmark shows which
 * share of the time under many threads is the crypto library's and Wine's.
 */
#include <windows.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdio.h>
#include <string.h>

__declspec(dllexport) int __stdcall ControlKeySeal(const char* key_path, const char* password, const char* text) {
  FILE* f = fopen(key_path, "rb");
  if (f == NULL) return 1;
  X509_SIG* encrypted = d2i_PKCS8_fp(f, NULL);
  fclose(f);
  if (encrypted == NULL) return 2;
  PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(encrypted, password, (int)strlen(password));
  X509_SIG_free(encrypted);
  if (info == NULL) return 3;
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (key == NULL) return 4;
  /* The PEM text the key export hands out, then the seal (MD5, as the seal export signs). */
  BIO* pem = BIO_new(BIO_s_mem());
  int ok = pem != NULL && PEM_write_bio_PrivateKey(pem, key, NULL, NULL, 0, NULL, NULL) == 1;
  BIO_free(pem);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char seal[1024];
  size_t seal_length = sizeof seal;
  ok = ok && context != NULL && EVP_DigestSignInit(context, NULL, EVP_md5(), NULL, key) == 1 &&
       EVP_DigestSign(context, seal, &seal_length, (const unsigned char*)text, strlen(text)) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return ok ? 0 : 5;
}
