#pragma once
#include <string>

namespace orvana::standin {

// Writes a fresh self-signed certificate for 127.0.0.1 / localhost (with its
// key) into folder as cert.pem and key.pem. False with error set on failure.
bool MakeSelfSignedCert(const std::string& folder, std::string& certPath, std::string& keyPath, std::string& error);

}  // namespace orvana::standin
