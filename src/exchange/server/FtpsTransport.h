// The FTPS session (FTP with explicit TLS, passive data connections) over
// libcurl. The server's certificate is verified against the system's trust
// store; one that does not verify (a self-signed club server) is pinned on
// first contact and a changed one refused.
#pragma once

#include "FtpTransport.h"

#include <memory>

// Nothing is sent yet. Throws EFtpError when the client cannot be set up.
std::unique_ptr<TFtpTransport> MakeFtpsTransport(const QString &host, const QString &user,
                                                 const QString &password, int port);
