// The SFTP session over SSH (libssh2): password or keyboard-interactive
// authentication, host keys checked against the installation's known hosts.
#pragma once

#include "FtpTransport.h"

#include <memory>

// Nothing is sent yet; startDir is resolved by the server when the session
// opens. Throws EFtpError when the client cannot be set up.
std::unique_ptr<TFtpTransport> MakeSftpTransport(const QString &host, const QString &user,
                                                 const QString &password, int port,
                                                 const QString &startDir);
