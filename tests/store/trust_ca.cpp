// A test CA made trusted in the Wine prefix.
#include "tests/store/trust_ca.h"
#include "tests/store/run_unix.h"

#include <windows.h>
#include <wincrypt.h>

// Decodes a PEM file's base64 body into DER and adds that certificate to the machine's Root store,
// replacing an existing copy; each failed step returns false.
bool TrustCa(const std::string &pemPath)
{
    std::string pem = ReadTextFile(pemPath);
    // A certificate larger than 8192 bytes in DER makes the decode fail, so the function returns
    // false.
    BYTE der[8192];
    DWORD size = sizeof der;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr))
        return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    if (!root)
        return false;
    BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}
