// Bytes written straight to a connected socket, for an answer the HTTP library will not send
// itself (a request cut half way through its body).
#pragma once

#include <string_view>

namespace corvane {

// Sends what the socket takes at once without blocking, then ends the sending side, so that the
// client reads the answer before the connection closes; what the client sent and was not read is
// dropped. False when the socket took nothing.
bool SendLastAnswer(int socket, std::string_view bytes);

}  // namespace corvane
