#include "platform/socket_send.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

bool SendLastAnswer(int socket, std::string_view bytes) {
  bool sent = false;
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent = true;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  ::shutdown(socket, SHUT_WR);
  // Unread bytes at the close would reset the connection, and a reset can discard the answer
  // before the client reads it.
  char drain[4096];
  while (::recv(socket, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  return sent;
}

void CutConnection(int socket) {
  ::shutdown(socket, SHUT_RDWR);
}

int DuplicateSocket(int socket) {
  return ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

void CloseSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

}  // namespace corvane
