#include "platform/socket_send.h"

#include <sys/socket.h>

#include <cerrno>

namespace corvane {

bool SendWithoutWaiting(int socket, std::string_view bytes) {
  bool sent = false;
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent = true;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return sent;
}

}  // namespace corvane
