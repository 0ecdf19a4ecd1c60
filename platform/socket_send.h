// Bytes written straight to a connected socket, for an answer the HTTP library will not send
// itself (a request cut half way through its body).
#pragma once

#include <string_view>

namespace corvane {

// Sends what the socket takes at once without blocking, then ends the sending side, so that the
// client reads the answer before the connection closes; what the client sent and was not read is
// dropped. False when the socket took nothing.
bool SendLastAnswer(int socket, std::string_view bytes);

// Ends the connection both ways, waking whoever waits on it; the socket stays its owner's to close.
void CutConnection(int socket);
// A descriptor of the caller's own for a connection's socket (close-on-exec), -1 when none is had:
// it stays valid however the connection's owner closes its own; CloseSocket gives it back.
int DuplicateSocket(int socket);
void CloseSocket(int socket);

}  // namespace corvane
