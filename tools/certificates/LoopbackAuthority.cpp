#include "tools/certificates/LoopbackAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace certificates {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by `issuerKey` (itself when `issuer` is null).
Certificate NewCertificate(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuerKey) {
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    X509_set_version(c, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* subject = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    Check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "signature");
    return certificate;
}

void WriteFile(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "open file");
    int ok = write(file);
    std::fclose(file);
    Check(ok == 1, "write file");
}

}  // namespace

struct LoopbackAuthority::Keys {
    Key key;
    Certificate certificate;
};

LoopbackAuthority::LoopbackAuthority(const std::filesystem::path& folder, const std::string& name)
    : keys_(std::make_unique<Keys>()), folder_(folder), certificateFile_(folder / (name + ".pem")) {
    std::filesystem::create_directories(folder);
    keys_->key = NewKey();
    keys_->certificate = NewCertificate(keys_->key.get(), name, nullptr, keys_->key.get());
    WriteFile(certificateFile_, [this](FILE* f) { return PEM_write_X509(f, keys_->certificate.get()); });
}

LoopbackAuthority::~LoopbackAuthority() = default;

ServerIdentity LoopbackAuthority::Issue(const std::string& serverName) const {
    Key key = NewKey();
    Certificate certificate = NewCertificate(key.get(), serverName, keys_->certificate.get(), keys_->key.get());
    ServerIdentity identity{folder_ / (serverName + ".crt"), folder_ / (serverName + ".key")};
    WriteFile(identity.certificateFile, [&](FILE* f) { return PEM_write_X509(f, certificate.get()); });
    WriteFile(identity.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

}  // namespace certificates
