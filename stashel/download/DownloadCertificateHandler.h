#pragma once
// The certificate hook of the file transfers' body requests: it accepts a server certificate exactly when the
// platform's normal checks accept it (the engine asks the hook only about certificates those checks passed).
// Made on the main thread; ValidateCertificate runs on the network thread and touches no state.
#include "engine/net/WebRequest.h"

namespace stashel {

class DownloadCertificateHandler final : public engine::CertificateHandler {
public:
    bool ValidateCertificate(const std::vector<unsigned char>& certificateData) override;
    bool MayRefuseWhatTheNormalChecksAccept() const override { return false; }
};

}  // namespace stashel
