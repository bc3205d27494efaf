/*
 * Judges an image in a fixed order and stops at the first reason to refuse: parse the signature,
 * recompute the image digest, verify the PKCS#7 signature, then check the signer's chain, key
 * usage and name. The digest step ties the file to the signed content and the signature step ties
 * that content to the signer, so neither is enough alone. Malformed images and failed checks come
 * back as text. The anchors' store is kept between calls, so a const check may still change the
 * object.
 */
#include "app/update/openssl_authenticode_check.h"

#include "app/update/pe_authenticode.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace lumvale {

namespace {

constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";

// The free function is a template argument, so the deleter holds no state; unique_ptr does not
// call it for null.
template <class T, auto Free>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// Frees the stack alone: PKCS7_get0_signers lends certificates that the PKCS7 still owns, and
// freeing them here would release them twice.
void freeSigners(STACK_OF(X509) * signers) { sk_X509_free(signers); }

// Reports the oldest queued error and drops the rest, so that they cannot turn up in a later
// message. With an empty queue the text is `what` alone.
std::string openSslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return what;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return what + ": " + text;
}

// Reads through the held file.
class HeldSource final : public PeByteSource {
public:
    explicit HeldSource(const HeldInstaller& installer) : _installer(installer) {}
    std::int64_t size() const override { return _installer.size(); }
    std::string read(std::int64_t offset, std::size_t length) const override { return _installer.read(offset, length); }

private:
    // Borrowed: the installer must outlive this source.
    const HeldInstaller& _installer;
};

std::string objectText(const ASN1_OBJECT* object) {
    char text[128];
    // The last argument asks for dotted digits instead of a name. The result is the length the
    // text needs, so 128 or more means it was cut; that gives an empty string, which equals no
    // identifier.
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text ? std::string(text, length) : std::string();
}

// The signer's common name when its subject has exactly one.
std::optional<std::string> commonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    // Searching on from the first hit finds a second common name, which would leave open which of
    // them counts.
    if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0) return std::nullopt;
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length < 0) return std::nullopt;
    // Built with its length, so a zero byte inside the name stays part of the comparison instead
    // of ending it.
    std::string name(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return name;
}

}  // namespace

struct OpenSslAuthenticodeCheck::Anchors {
    Owned<X509_STORE, X509_STORE_free> store{X509_STORE_new()};
};

// Leaves _anchors null, which tells anchorStore to load the system's store.
OpenSslAuthenticodeCheck::OpenSslAuthenticodeCheck(std::string publisher) : _publisher(std::move(publisher)) {}

// Loads at once and throws on failure. With _anchors set here, anchorStore never turns to the
// system's store.
OpenSslAuthenticodeCheck::OpenSslAuthenticodeCheck(std::string publisher, const std::string& anchorsFile)
    : _publisher(std::move(publisher)), _anchors(std::make_unique<Anchors>()) {
    if (!_anchors->store || X509_STORE_load_file(_anchors->store.get(), anchorsFile.c_str()) != 1) {
        throw std::runtime_error(openSslError("Cannot load the trust anchors " + anchorsFile));
    }
}

// Defined here because unique_ptr can only delete Anchors where the type is complete.
OpenSslAuthenticodeCheck::~OpenSslAuthenticodeCheck() = default;

// The system's store is read at the first check, not when the client starts: its
// certificates cost tens of milliseconds and megabytes that most runs never use.
X509_STORE* OpenSslAuthenticodeCheck::anchorStore() const {
    if (!_anchors) {
        auto anchors = std::make_unique<Anchors>();
        // _anchors is set only after success, so a failed load is tried again at the next check.
        if (!anchors->store || X509_STORE_set_default_paths(anchors->store.get()) != 1) return nullptr;
        _anchors = std::move(anchors);
    }
    return _anchors->store.get();
}

std::optional<std::string> OpenSslAuthenticodeCheck::refusal(const HeldInstaller& installer) const {
    return refusalOf(HeldSource(installer));
}

std::optional<std::string> OpenSslAuthenticodeCheck::refusalOf(const PeByteSource& source) const {
    // Errors left on this thread by earlier OpenSSL calls would otherwise show up in this check's
    // messages.
    ERR_clear_error();
    X509_STORE* anchors = anchorStore();
    if (!anchors) return openSslError("Cannot load the system's trust anchors");
    PeSignatureLayout layout;
    try {
        layout = readPeSignature(source);
    } catch (const PeFormatError& e) {
        return e.what();
    }

    // d2i_PKCS7 moves this pointer past what it has parsed, so it needs a variable of its own.
    const auto* der = reinterpret_cast<const unsigned char*>(layout.pkcs7.data());
    const Owned<PKCS7, PKCS7_free> signature(d2i_PKCS7(nullptr, &der, static_cast<long>(layout.pkcs7.size())));
    if (!signature || !PKCS7_type_is_signed(signature.get()) || !signature->d.sign->contents) {
        return openSslError("The signature is not PKCS#7 signed data");
    }
    PKCS7* content = signature->d.sign->contents;
    // The type is tested first because d is a union: d.other is the member in use only for content
    // types outside PKCS#7's own.
    if (objectText(content->type) != kSpcIndirectDataOid || !content->d.other ||
        content->d.other->type != V_ASN1_SEQUENCE) {
        return "The signature's content is not Authenticode";
    }
    // OpenSSL keeps a sequence of this kind with its tag and length, which readSpcIndirectData
    // expects as the outer element.
    const ASN1_STRING* sequence = content->d.other->value.sequence;
    const std::string_view contentDer(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)),
                                      static_cast<std::size_t>(ASN1_STRING_length(sequence)));
    SpcIndirectData stated;
    try {
        stated = readSpcIndirectData(contentDer);
    } catch (const PeFormatError& e) {
        return e.what();
    }

    // The image digest over the held bytes, with the algorithm the signature names.
    const Owned<ASN1_OBJECT, ASN1_OBJECT_free> algorithm(OBJ_txt2obj(stated.digestAlgorithm.c_str(), 1));
    const EVP_MD* md = algorithm ? EVP_get_digestbyobj(algorithm.get()) : nullptr;
    // 32 bytes is the length of SHA-256, so MD5 (16) and SHA-1 (20) are refused like an unknown
    // algorithm.
    if (!md || EVP_MD_get_size(md) < 32) return "Unsupported digest algorithm " + stated.digestAlgorithm;
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return openSslError("Cannot hash the image");
    try {
        forEachDigestedBlock(source, layout, [&](std::string_view bytes) {
            EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
        });
    } catch (const PeFormatError& e) {
        return e.what();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(context.get(), digest, &digestLength);
    // The views compare length as well as bytes, so a stated digest that is cut short also
    // differs.
    if (std::string_view(reinterpret_cast<const char*>(digest), digestLength) != stated.digest) {
        return "The image digest differs from the signed one: the installer was changed after signing";
    }

    // The signature over the content's value bytes (its outer tag and length
    // excluded, as Authenticode signs it); the chain is checked below, for code signing.
    // Behind a pass-through filter: OpenSSL 3.0 copies a bare memory source into a
    // buffer of its own, which it leaks when the signature cannot even be read.
    const Owned<BIO, BIO_free_all> signedBytes(BIO_new(BIO_f_null()));
    // The source reads from stated.signedBytes without copying, so stated must live until the
    // verification is over.
    BIO* memory = BIO_new_mem_buf(stated.signedBytes.data(), static_cast<int>(stated.signedBytes.size()));
    if (!signedBytes || !memory) {
        // Not yet part of the chain, so it is freed by itself; BIO_free accepts null.
        BIO_free(memory);
        return openSslError("Cannot read the signed content");
    }
    // From here BIO_free_all on signedBytes releases memory too.
    BIO_push(signedBytes.get(), memory);
    // With no extra certificates given, the signer's is looked up in the signature itself. Success
    // shows only that its key signed these bytes, not whose key it is.
    if (PKCS7_verify(signature.get(), nullptr, anchors, signedBytes.get(), nullptr,
                     PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
        return openSslError("The signature does not verify");
    }
    const Owned<STACK_OF(X509), freeSigners> signers(PKCS7_get0_signers(signature.get(), nullptr, 0));
    // With exactly one signer, the certificate checked below is the one whose signature has just
    // been verified.
    if (!signers || sk_X509_num(signers.get()) != 1) return "The signature must have exactly one signer";
    X509* signer = sk_X509_value(signers.get(), 0);

    const Owned<X509_STORE_CTX, X509_STORE_CTX_free> chain(X509_STORE_CTX_new());
    // The signature's own certificates serve only as untrusted links for building the chain, which
    // must still end in the anchors.
    if (!chain || X509_STORE_CTX_init(chain.get(), anchors, signer, signature->d.sign->cert) != 1) {
        return openSslError("Cannot check the signer's chain");
    }
    // Any purpose passes here; the code signing purpose is tested on the signer itself below.
    X509_STORE_CTX_set_purpose(chain.get(), X509_PURPOSE_ANY);
    if (X509_verify_cert(chain.get()) != 1) {
        return std::string("The signer's chain is not trusted: ") +
               X509_verify_cert_error_string(X509_STORE_CTX_get_error(chain.get()));
    }
    // Without the extension OpenSSL reports every usage as allowed, so its presence has to be
    // tested as well.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0 ||
        (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) {
        return "The signer's certificate is not meant for code signing";
    }
    const std::optional<std::string> name = commonName(signer);
    // A missing or repeated common name gives none and is refused, shown as an empty name.
    if (!name || *name != _publisher) {
        return "The signer \"" + name.value_or("") + "\" is not the publisher \"" + _publisher + "\"";
    }
    return std::nullopt;
}

}  // namespace lumvale
