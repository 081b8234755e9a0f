// Certificate generation with the OpenSSL API: EC P-256 keys, SHA-256 signatures, X.509 v3
// extensions strict verifiers expect (key usage, SKID/AKID, SAN for the loopback names).
#include "test_certificates.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vexmoor::storage_server {
namespace {

// Reuses the PEM files of a folder or replaces all three with a new chain.
// ensure_test_certificates makes a CA key and a self-signed CA, then a server key and a
// certificate signed with the CA key, turns them into PEM text in memory and writes the files
// last. The CA key lives only in a local there, so a server certificate can't be renewed alone:
// each renewal also replaces the CA that clients hold. Failures leave as exceptions.
constexpr long CA_DAYS = 3650;
constexpr long SERVER_DAYS = 825;

// One overload per OpenSSL type lets a single deleter serve all the unique_ptrs here. Pointers
// from getters such as X509_get_subject_name belong to the certificate and must not be wrapped.
struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

[[noreturn]] void fail(const std::string& what) {
    // Takes the oldest error queued on this thread, usually the root cause. With an empty queue
    // the code is 0 and the message ends after `what`.
    const unsigned long code = ERR_get_error();
    char detail[256] = "";
    if (code != 0)
        ERR_error_string_n(code, detail, sizeof detail);
    throw std::runtime_error("TLS setup: " + what + (code != 0 ? std::string(": ") + detail : ""));
}

Key generate_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        fail("cannot generate a key");
    return key;
}

void add_extension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    std::unique_ptr<X509_EXTENSION, Free> extension(
        X509V3_EXT_conf_nid(nullptr, context, nid, value));
    // X509_add_ext stores a copy, so the unique_ptr still frees its own object; -1 appends after
    // the extensions already there.
    if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) {
        fail(std::string("cannot add extension ") + value);
    }
}

// A certificate for `key`, signed by `issuer_key` (and named after `issuer`, or self-signed
// when `issuer` is null).
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      bool is_ca, long days) {
    Cert cert(X509_new());
    // Versions count from zero: 2 means v3, which the extensions below require.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        fail("cannot make a certificate");

    unsigned char serial_bytes[16];
    if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1)
        fail("no random serial number");
    serial_bytes[0] &= 0x7F;  // serial numbers are positive
    // The bytes are read big-endian, so the byte masked above is the most significant: 0xE3
    // becomes 0x63, and 127 random bits remain.
    std::unique_ptr<BIGNUM, Free> serial(BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr));
    if (!serial || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("cannot set the serial number");
    }
    // An hour of slack for clocks that differ a little.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(days), 0, nullptr) ==
            nullptr) {
        fail("cannot set the validity");
    }
    if (X509_set_pubkey(cert.get(), key) != 1)
        fail("cannot set the public key");

    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto text = [](const char* value) {
        return reinterpret_cast<const unsigned char*>(value);
    };
    // The first -1 lets OpenSSL measure the string; the second, with the 0, appends each entry as
    // a separate name component, O before CN.
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, text("Vexmoor Storage (test)"), -1, -1,
                                   0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, text(common_name), -1, -1, 0) != 1) {
        fail("cannot set the subject");
    }
    // Verifiers match a certificate's issuer to its signer's subject. A self-signed certificate
    // copies its own, so the subject must be filled in before this point.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) {
        fail("cannot set the issuer");
    }

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Gives the extension builders the certificates they derive values from: the key identifiers
    // come out of `signer` and `cert`, not out of the value strings.
    X509V3_set_ctx(&context, signer, cert.get(), nullptr, nullptr, 0);
    add_extension(cert.get(), &context, NID_basic_constraints,
                  is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    add_extension(cert.get(), &context, NID_key_usage,
                  is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // Hashes the certificate's public key, so X509_set_pubkey has to come first.
    add_extension(cert.get(), &context, NID_subject_key_identifier, "hash");
    if (!is_ca) {
        // Copies the signer's subject key identifier and fails if it has none, which is why the CA
        // gets one above too.
        add_extension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
        add_extension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), &context, NID_subject_alt_name,
                      "IP:127.0.0.1,IP:::1,DNS:localhost");
    }
    // Must stay last: the signature covers all fields and extensions, so a later change would
    // invalidate it. Success returns the signature's size, hence the test against 0.
    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0)
        fail("cannot sign the certificate");
    return cert;
}

template <typename Write>
std::string pem_text(Write write) {
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        fail("cannot write PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO and go away with it on return, so they are copied out by length;
    // the buffer has no terminating null.
    return std::string(data, static_cast<std::size_t>(size));
}

// Writes beside the target and renames, so a reader never sees half a file; keys get mode
// 0600 from their creation on.
void write_file(const std::filesystem::path& file, const std::string& content, mode_t mode) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    ::unlink(temporary.c_str());
    // After the unlink, O_EXCL makes the open fail if the name exists again, so `mode` (less the
    // umask) applies to a newly created file and never to an older one with wider rights.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), temporary.string());
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), temporary.string());
        }
        // write() may take less than asked: if 600 of 1000 bytes go out, the next round sends 400
        // from offset 600.
        done += static_cast<std::size_t>(written);
    }
    // Synced before the rename, so that after a crash the final name doesn't point to contents
    // that never reached the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        throw std::system_error(errno, std::generic_category(), temporary.string());
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), file.string());
    }
}

// Whether the server certificate in `file` is readable and valid for at least another day.
bool still_valid(const std::filesystem::path& file) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(file.c_str(), "r"));
    if (!bio)
        return false;
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return false;
    std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
    // X509_cmp_time returns 0 for a time it can't parse, so such a certificate counts as expired
    // and leads to a new set.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

}  // namespace

TlsFiles ensure_test_certificates(const std::filesystem::path& dir) {
    TlsFiles files{dir / "server.pem", dir / "server-key.pem", dir / "ca.pem"};
    // A new set is reused for about 824 days: the server certificate runs 825, and still_valid
    // wants more than one day left.
    if (std::filesystem::exists(files.private_key) &&
        std::filesystem::exists(files.ca_certificate) && still_valid(files.certificate_chain)) {
        return files;
    }
    // True only when the folder was created by this call, so the permissions of an existing folder
    // are left alone.
    if (std::filesystem::create_directories(dir)) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    }

    const Key ca_key = generate_key();
    const Cert ca = make_certificate(ca_key.get(), "Vexmoor Storage Test CA", nullptr, ca_key.get(),
                                     true, CA_DAYS);
    const Key server_key = generate_key();
    const Cert server =
        make_certificate(server_key.get(), "localhost", ca.get(), ca_key.get(), false, SERVER_DAYS);

    // The null cipher writes the key unencrypted, so it loads without a passphrase; the file mode
    // is what restricts access.
    const std::string key_pem = pem_text([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, server_key.get(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    });
    const std::string server_pem =
        pem_text([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    const std::string ca_pem =
        pem_text([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });

    // All PEM text exists by now, so a failure while generating leaves the old files untouched.
    write_file(files.private_key, key_pem, 0600);
    write_file(files.certificate_chain, server_pem, 0644);
    write_file(files.ca_certificate, ca_pem, 0644);
    return files;
}

}  // namespace vexmoor::storage_server
