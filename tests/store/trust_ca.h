// A test CA made trusted in the Wine prefix, for the tests that meet servers over TLS.
#ifndef MAILVANE_TRUST_CA_H
#define MAILVANE_TRUST_CA_H

#include <string>

// Puts a test CA (a PEM file) among the machine's trusted roots of this prefix, as an
// administrator would add a company's CA. A process reads the trusted roots at its first TLS
// connection: call it before that.
bool TrustCa(const std::string &pemPath);

#endif
