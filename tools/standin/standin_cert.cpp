/*
 * Creates a new P-256 key and a self-signed CA certificate for the loopback address, then writes
 * both as PEM files into a folder. MakeSelfSignedCert makes the key and passes it to
 * FillCertificate, which sets the fields and signs. The output files are opened only after that
 * succeeds. The Deleter overloads let one unique_ptr alias own each OpenSSL object and FILE
 * handle, so each early return frees what was made so far.
 */
#include "standin_cert.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace orvana::standin {
namespace {

struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(std::FILE* f) const { std::fclose(f); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Reads the oldest entry of OpenSSL's error queue and prefixes it with the failing step, as in
// "certificate: <reason>".
std::string OpenSslError(const char* what) {
  char buf[256] = {0};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are both this certificate, which lets the "hash" subject key identifier
  // read its public key; the key must therefore be set before any extension is added.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool FillCertificate(X509* cert, EVP_PKEY* key) {
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return false;
  long s = 0;
  // Folds the eight random bytes into one integer; the 31-bit mask below keeps the serial
  // positive.
  for (unsigned char b : serial) s = (s << 8) | b;
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), s & 0x7fffffffL);
  // Valid from one hour ago, so a client clock running slightly behind still accepts it, for 365
  // days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("OrvanaIF stand-in"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Extensions go in one by one and the chain stops at the first failure; signing comes last
  // because the signature covers every field set before it.
  return AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
         AddExtension(cert, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert, NID_subject_key_identifier, "hash") &&
         AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
}

}  // namespace

bool MakeSelfSignedCert(const std::string& folder, std::string& certPath, std::string& keyPath, std::string& error) {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  if (!key) return error = OpenSslError("key generation"), false;
  Owned<X509> cert(X509_new());
  if (!cert || !FillCertificate(cert.get(), key.get())) return error = OpenSslError("certificate"), false;
  certPath = folder + "/cert.pem";
  keyPath = folder + "/key.pem";
  Owned<std::FILE> cf(std::fopen(certPath.c_str(), "wb"));
  Owned<std::FILE> kf(std::fopen(keyPath.c_str(), "wb"));
  // If only one file opened, its owner closes it on return, leaving that file empty on disk.
  if (!cf || !kf) return error = "cannot write " + folder, false;
  if (PEM_write_X509(cf.get(), cert.get()) != 1 ||
      PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return error = OpenSslError("PEM"), false;
  return true;
}

}  // namespace orvana::standin
