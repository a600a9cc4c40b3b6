// A club server behind a dead link: it takes connections on 127.0.0.1 and
// never says a word, so a client waits for its greeting until its own time
// limit. Closing it resets every connection it took: the client fails at
// once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentServer {
  public:
    SilentServer()
    {
        fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fFd < 0 || ::bind(fFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(fFd, 16) != 0 ||
            ::getsockname(fFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            Close();
            return;
        }
        fPort = ntohs(address.sin_port);
    }
    ~SilentServer() { Close(); }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool IsListening() const { return fFd >= 0; }
    int Port() const { return fPort; }
    // A client has connected and waits for the greeting.
    bool HasClient() const
    {
        pollfd waiting{fFd, POLLIN, 0};
        return fFd >= 0 && ::poll(&waiting, 1, 0) > 0;
    }
    void Close()
    {
        if (fFd >= 0)
            ::close(fFd);
        fFd = -1;
    }

  private:
    int fFd = -1;
    int fPort = 0;
};
