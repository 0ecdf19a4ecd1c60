// Bytes written straight to a connected socket, for an answer the HTTP library will not send
// itself (a request cut half way through its body).
#pragma once

#include <string_view>

namespace corvane {

// Sends what the socket takes at once without blocking; false when it takes nothing.
bool SendWithoutWaiting(int socket, std::string_view bytes);

}  // namespace corvane
