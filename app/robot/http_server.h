// HTTP over libmicrohttpd: a thread per connection with a cap, a deadline per request against
// clients that send slowly, the body of a form (URL-encoded or multipart) gathered up to a limit.
// The server lives as long as the robot; its handlers run on the connections' threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

namespace corvane::robot {

struct HttpRequest {
  std::string method, path;  // path without the query
  std::string client;        // the client's address (a trusted proxy's X-Forwarded-For)
  std::map<std::string, std::string> query, form, cookies;
  std::string accept, contentType;
  std::optional<uint64_t> contentLength;
  std::string file;  // the multipart field `log`
  bool hasFile = false;

  std::string Query(const std::string& key) const;
  std::string Form(const std::string& key) const;
  std::string Cookie(const std::string& key) const;
  bool WantsJson() const;
};

struct HttpResponse {
  unsigned status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ServerSettings {
  std::string host;
  uint16_t port = 0;
  std::string trustedProxy;
  uint64_t maxBodyBytes = 0;  // beyond this, 413
  int maxConnections = 64, connectionsPerAddress = 16, requestSeconds = 30, idleSeconds = 10;
};

struct Handlers {
  // Before the body is read: an answer that ends the request at once (413, 429, ...), or none.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> admit;
  // The whole request.
  std::function<HttpResponse(const HttpRequest&)> handle;
  // The answers the server gives by itself: the request was too slow, too large, or not a form.
  std::function<HttpResponse(unsigned status)> refusal;
};

class HttpServer {
 public:
  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Throws std::runtime_error when the address cannot be listened on.
  void Start(const ServerSettings& settings, Handlers handlers);
  uint16_t Port() const;
  void Stop();

  struct Exchange;  // one request as it arrives

 private:
  // A connection whose request has not reached the handler (its headers still coming) by
  // `requestSeconds` is answered 408 and cut: the library's own timeout counts idleness only.
  struct Open {
    int socket = -1;
    std::chrono::steady_clock::time_point since;
    bool inRequest = false, cut = false;
  };
  void Watch();

  ServerSettings settings_;
  Handlers handlers_;
  MHD_Daemon* daemon_ = nullptr;
  std::mutex openMutex_;
  std::map<MHD_Connection*, Open> open_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
  std::thread watcher_;

  friend struct ServerAccess;
};

// The headers every answer carries, whatever it is.
void AddSecurityHeaders(HttpResponse& r);

}  // namespace corvane::robot
