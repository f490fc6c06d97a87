#include "stashel/download/DownloadCertificateHandler.h"

namespace stashel {

bool DownloadCertificateHandler::ValidateCertificate(const std::vector<unsigned char>& certificateData) {
    return !certificateData.empty();
}

}  // namespace stashel
