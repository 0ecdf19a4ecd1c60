/*
 * Runs an HTTP server whose library calls back on each connection's thread. OnRequest is called
 * several times for one request and keeps its state in an Exchange: Begin fills in the headers,
 * OnField gathers the form, and the last call hands the whole to `handle`, unless `admit` or a
 * limit has answered before. A separate watcher thread covers the time before OnRequest is first
 * called, using the open_ map that the connection callbacks maintain under openMutex_. Settings
 * and handlers are set before the daemon starts and are then read without a lock.
 */
#include "app/robot/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/socket_send.h"
#include "rules/text.h"

namespace corvane::robot {

namespace {

using Clock = std::chrono::steady_clock;

// Form fields other than the file are short (a password, a token): a request may not send more.
constexpr size_t kFieldBytes = 4096;
constexpr size_t kFieldCount = 16;
// What the multipart framing adds to the file's own bytes, at most.
constexpr uint64_t kFramingBytes = 16384;

// Gives an empty text for a null address or a family other than IPv4 and IPv6.
std::string AddressText(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (!a) return {};
  if (a->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

std::string Trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

// emplace keeps the first value when a name is repeated. Past 64 names the rest are ignored, but
// the answer stays MHD_YES because MHD_NO would only end the iteration.
MHD_Result CollectValue(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto& into = *static_cast<std::map<std::string, std::string>*>(cls);
  if (key && into.size() < 64) into.emplace(key, value ? value : "");
  return MHD_YES;
}

}  // namespace

std::string HttpRequest::Query(const std::string& key) const {
  const auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}
std::string HttpRequest::Form(const std::string& key) const {
  const auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}
std::string HttpRequest::Cookie(const std::string& key) const {
  const auto it = cookies.find(key);
  return it == cookies.end() ? std::string() : it->second;
}
bool HttpRequest::WantsJson() const {
  return accept.find("application/json") != std::string::npos;
}

// Appends without looking for headers already there, so it must run once per response object, or
// each of these would be sent twice.
void AddSecurityHeaders(HttpResponse& r) {
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'self'; img-src 'self'; form-action "
                         "'self'; base-uri 'none'; frame-ancestors 'none'");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  r.headers.emplace_back("Cache-Control", "no-store");
}

// Created by the first OnRequest call of a request and deleted in OnCompleted. `started` is
// therefore the moment the headers were complete, not the moment the connection opened.
struct HttpServer::Exchange {
  HttpRequest request;
  MHD_PostProcessor* post = nullptr;
  Clock::time_point started = Clock::now();
  uint64_t bodyBytes = 0;
  bool tooLarge = false, notAForm = false, answered = false;
  uint64_t fileLimit = 0;

  ~Exchange() {
    if (post) MHD_destroy_post_processor(post);
  }
};

// The callbacks libmicrohttpd calls, with the server as their context.
struct ServerAccess {
  static MHD_Result Queue(MHD_Connection* c, HttpResponse r) {
    AddSecurityHeaders(r);
    // The body is copied because r ends with this function, while the library may still be
    // sending. MHD_destroy_response drops only our own reference; a queued response keeps the
    // library's.
    MHD_Response* response =
        MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", r.contentType.c_str());
    for (const auto& [name, value] : r.headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(c, r.status, response);
    MHD_destroy_response(response);
    return queued;
  }

  // The post processor delivers a field in pieces, so each call appends. MHD_NO makes
  // MHD_post_process fail, and OnRequest then refuses the request: with 413 if tooLarge was set
  // here, otherwise with 400.
  static MHD_Result OnField(void* cls, MHD_ValueKind, const char* key, const char*, const char*,
                            const char*, const char* data, uint64_t, size_t size) {
    auto& ex = *static_cast<HttpServer::Exchange*>(cls);
    if (!key) return MHD_YES;
    if (std::strcmp(key, "log") == 0) {
      ex.request.hasFile = true;
      // Tested before appending, so the file never grows past the limit; a file of exactly
      // fileLimit bytes still passes.
      if (ex.request.file.size() + size > ex.fileLimit) {
        ex.tooLarge = true;
        return MHD_NO;
      }
      ex.request.file.append(data, size);
      return MHD_YES;
    }
    auto it = ex.request.form.find(key);
    if (it == ex.request.form.end()) {
      if (ex.request.form.size() >= kFieldCount) return MHD_NO;
      it = ex.request.form.emplace(key, std::string()).first;
    }
    if (it->second.size() + size > kFieldBytes) return MHD_NO;
    it->second.append(data, size);
    return MHD_YES;
  }

  // Fills in what is known before the body: address, headers, query and cookies. `admit` sees the
  // request in this state, with form and file still empty.
  static void Begin(HttpServer& s, MHD_Connection* c, HttpServer::Exchange& ex, const char* url,
                    const char* method) {
    HttpRequest& r = ex.request;
    r.method = method;
    r.path = url;
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    r.client = AddressText(info ? info->client_addr : nullptr);
    if (const char* forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
        forwarded && !s.settings_.trustedProxy.empty() && r.client == s.settings_.trustedProxy) {
      // The proxy adds the address it saw last; what comes before it is the client's own word.
      const std::string_view all = forwarded;
      // "a, b, c" gives "c", and a header without a comma is taken whole. An empty last part
      // leaves the peer's own address in place.
      const size_t comma = all.rfind(',');
      const std::string last =
          Trimmed(comma == std::string_view::npos ? all : all.substr(comma + 1));
      if (!last.empty()) r.client = last;
    }
    if (const char* a = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Accept")) r.accept = a;
    if (const char* t = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Type"))
      r.contentType = t;
    // The length is kept only if the whole text parses as a number. Otherwise it stays unset, and
    // the count of arriving bytes in OnRequest enforces the limit alone.
    if (const char* n = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length")) {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(n, &end, 10);
      if (end && *end == '\0') r.contentLength = v;
    }
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, CollectValue, &r.query);
    MHD_get_connection_values(c, MHD_COOKIE_KIND, CollectValue, &r.cookies);
    ex.fileLimit = s.settings_.maxBodyBytes;
  }

  // Half way through a body, libmicrohttpd 0.9.75 queues no answer: the answer is then written to
  // the socket directly, and the connection closed.
  static MHD_Result Refuse(HttpServer& s, MHD_Connection* c, HttpServer::Exchange& ex,
                           unsigned status) {
    // Set before anything is sent, so that OnRequest drops whatever body still arrives and does
    // not answer a second time.
    ex.answered = true;
    HttpResponse r = s.handlers_.refusal(status);
    // Queue works on a copy of r, so the headers it added are not in this one and have to be added
    // again for the raw answer. Returning MHD_NO at the end makes the library close the
    // connection.
    if (Queue(c, r) == MHD_YES) return MHD_YES;
    AddSecurityHeaders(r);
    std::string raw =
        "HTTP/1.1 " + std::to_string(r.status) + " " +
        (MHD_get_reason_phrase_for(r.status) ? MHD_get_reason_phrase_for(r.status) : "Refused") +
        "\r\nConnection: close\r\nContent-Type: " + r.contentType +
        "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [name, value] : r.headers) raw += name + ": " + value + "\r\n";
    raw += "\r\n" + r.body;
    if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
      (void)SendLastAnswer(info->connect_fd, raw);  // the connection ends either way
    return MHD_NO;
  }

  // Called with true at a request's first OnRequest call and with false once it has completed. In
  // between, the deadline is OnRequest's business and Watch leaves the connection alone.
  static void SetInRequest(HttpServer& s, MHD_Connection* c, bool inRequest) {
    std::lock_guard lock(s.openMutex_);
    const auto it = s.open_.find(c);
    if (it == s.open_.end()) return;
    it->second.inRequest = inRequest;
    it->second.since = Clock::now();  // the next request's headers have their own time
  }

  static void OnConnection(void* cls, MHD_Connection* c, void**,
                           MHD_ConnectionNotificationCode code) {
    auto& s = *static_cast<HttpServer*>(cls);
    std::lock_guard lock(s.openMutex_);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      if (const auto it = s.open_.find(c); it != s.open_.end()) {
        // Closed under the mutex that Watch holds while it sends, so the watcher cannot write to a
        // descriptor number that has been closed and given out again.
        CloseSocket(it->second.socket);
        s.open_.erase(it);
      }
      return;
    }
    // A descriptor of our own: the watcher's socket can never be another connection's.
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    // If the duplicate cannot be made, the connection is served all the same but has no entry, so
    // Watch does not time its headers.
    const int own = info ? DuplicateSocket(info->connect_fd) : -1;
    if (own >= 0) s.open_[c] = HttpServer::Open{own, Clock::now(), false, false};
  }

  // The library calls this first with the headers alone and *state null, then once per piece of
  // body, and last with *size 0. Setting *size to 0 reports a piece as consumed; bytes left over
  // would be offered again.
  static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                              const char*, const char* data, size_t* size, void** state) {
    auto& s = *static_cast<HttpServer*>(cls);
    auto* ex = static_cast<HttpServer::Exchange*>(*state);
    if (!ex) {
      SetInRequest(s, c, true);
      ex = new HttpServer::Exchange;
      *state = ex;
      Begin(s, c, *ex, url, method);
      // Nothing is queued yet for other methods: the closing call with *size 0 passes them to
      // `handle`. They get no post processor, so a body they bring is counted and dropped.
      if (ex->request.method != "POST") return MHD_YES;
      if (auto early = s.handlers_.admit(ex->request)) {
        ex->answered = true;
        return Queue(c, std::move(*early));
      }
      // Refuses by the declared length before any body is read. With a limit of 2 MiB the sum is
      // 2097152 + 16384 = 2113536, so a length of 2113537 gets 413.
      if (ex->request.contentLength &&
          *ex->request.contentLength > s.settings_.maxBodyBytes + kFramingBytes)
        return Refuse(s, c, *ex, 413);
      ex->post = MHD_create_post_processor(c, 16384, OnField, ex);
      // Only a form's encodings are read; anything else is no upload.
      if (!ex->post) return Refuse(s, c, *ex, 400);
      return MHD_YES;
    }
    // Measured only when the library calls, so it catches a body that trickles in. A client that
    // sends nothing at all meets the connection timeout set in Start.
    const bool late = Clock::now() - ex->started > std::chrono::seconds(s.settings_.requestSeconds);
    if (*size > 0) {
      const size_t got = *size;
      if (ex->answered) {
        *size = 0;  // the rest of a refused body, dropped
        return MHD_YES;
      }
      *size = 0;
      if (late) return Refuse(s, c, *ex, 408);
      // Counts the bytes that really arrive, since a chunked body declares no length for the
      // earlier test to see.
      ex->bodyBytes += got;
      if (ex->bodyBytes > s.settings_.maxBodyBytes + kFramingBytes) return Refuse(s, c, *ex, 413);
      if (ex->post && MHD_post_process(ex->post, data, got) != MHD_YES)
        return Refuse(s, c, *ex, ex->tooLarge ? 413 : 400);
      return MHD_YES;
    }
    // The closing call also comes after an early answer, and a second one must not be queued.
    if (ex->answered) return MHD_YES;
    if (late) return Refuse(s, c, *ex, 408);
    ex->answered = true;
    return Queue(c, s.handlers_.handle(ex->request));
  }

  // Runs when a request ends, whether it was answered or broken off, so the Exchange is freed
  // here. The connection may stay open for another request, whose headers Watch times from now.
  static void OnCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
    delete static_cast<HttpServer::Exchange*>(*state);
    *state = nullptr;
    SetInRequest(*static_cast<HttpServer*>(cls), c, false);
  }
};

HttpServer::~HttpServer() {
  Stop();
}

// A colon in the host selects IPv6. inet_pton takes numeric addresses only, so a name such as
// "localhost" throws.
void HttpServer::Start(const ServerSettings& settings, Handlers handlers) {
  settings_ = settings;
  handlers_ = std::move(handlers);
  sockaddr_storage address{};
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
  if (settings.host.find(':') != std::string::npos) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(settings.port);
    if (::inet_pton(AF_INET6, settings.host.c_str(), &a6.sin6_addr) != 1)
      throw std::runtime_error("cannot listen on " + EscapeControls(settings.host) +
                               ": not an IP address");
    flags |= MHD_USE_IPv6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(address);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.host.c_str(), &a4.sin_addr) != 1)
      throw std::runtime_error("cannot listen on " + EscapeControls(settings.host) +
                               ": not an IP address");
  }
  // The option values travel through a variable argument list, where the library reads an unsigned
  // int; hence the casts. A per-address limit of 0 means none, and MHD_OPTION_END must close the
  // list.
  daemon_ = MHD_start_daemon(
      flags, settings.port, nullptr, nullptr, &ServerAccess::OnRequest, this, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(settings.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      static_cast<unsigned>(settings.connectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(settings.idleSeconds), MHD_OPTION_NOTIFY_COMPLETED,
      &ServerAccess::OnCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, &ServerAccess::OnConnection,
      this, MHD_OPTION_END);
  // The watcher starts only with a running daemon, so the throw below leaves no thread to be
  // joined.
  if (daemon_) watcher_ = std::thread([this] { Watch(); });
  if (!daemon_)
    throw std::runtime_error("cannot listen on " + EscapeControls(settings.host) + ":" +
                             std::to_string(settings.port) + " (in use, or not this machine's)");
}

// Wakes every 250 ms, or at once when Stop notifies. The mutex is released during the wait and
// held during the scan, so no entry can vanish from open_ while it is being used.
void HttpServer::Watch() {
  std::unique_lock lock(openMutex_);
  while (!stopWatch_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stopping_; })) {
    const auto now = Clock::now();
    for (auto& [connection, open] : open_) {
      // With requestSeconds at 30, a connection still without complete headers is answered at the
      // first scan after 30 seconds. `cut` prevents a second answer, because the entry remains
      // until OnConnection is told of the close.
      if (open.inRequest || open.cut ||
          now - open.since < std::chrono::seconds(settings_.requestSeconds))
        continue;
      HttpResponse r = handlers_.refusal(408);
      AddSecurityHeaders(r);
      std::string raw =
          "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: " + r.contentType +
          "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
      for (const auto& [name, value] : r.headers) raw += name + ": " + value + "\r\n";
      (void)SendLastAnswer(open.socket, raw + "\r\n" + r.body);
      CutConnection(open.socket);
      open.cut = true;
    }
  }
}

// When Start was given port 0 the system picks one, and only the daemon knows which. Gives 0
// before Start and after Stop.
uint16_t HttpServer::Port() const {
  if (!daemon_) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

// Ends the watcher before the daemon. The flag is set under the mutex so that the wait cannot miss
// it, and the mutex is released before join because Watch needs it to leave its wait.
// MHD_stop_daemon ends the connection threads, after which no handler runs. A second call, as from
// the destructor, finds nothing left to do.
void HttpServer::Stop() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(openMutex_);
      stopping_ = true;
    }
    stopWatch_.notify_all();
    watcher_.join();
  }
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace corvane::robot
