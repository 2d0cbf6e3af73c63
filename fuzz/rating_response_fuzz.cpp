// The rating client against any answer: the input is the whole HTTP
// response (status line, header, body) that a server on a loopback port
// sends to every request, so that HTTP framing, redirections and the SOAP
// reader all see it. Nothing may crash, and a call must end within its
// deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/rating/rating_endpoint.h"
#include "core/rating/web_service.h"

namespace {

// Answers every connection with the current input: reads the request's
// header and Content-Length body, writes the answer, closes.
class AnsweringServer {
 public:
  AnsweringServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int Port() const { return port_; }

  void SetAnswer(std::string answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ReadRequest(fd);
      std::string answer;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  }

  static void ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    for (;;) {
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const std::size_t field = request.find("Content-Length: ");
      const std::size_t body = field == std::string::npos ? 0 : std::strtoul(request.c_str() + field + 16, nullptr, 10);
      if (request.size() >= end + 4 + body) return;
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

AnsweringServer& Server() {
  static AnsweringServer* server = [] {
    auto* made = new AnsweringServer();
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(made->Port()) + "/orbisite/OSTBService.php";
    ::setenv(rating::kEndpointVariable, endpoint.c_str(), 1);
    ::setenv(rating::kNamespaceVariable, "http://rating.test/ns/", 1);
    return made;
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server().SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  CWebServiceClass client;
  client.SetTimeout(500);
  client.SetDeadline(1000);
  const URLScanQueryElement queries[] = {{1, u"http://site.example/"}, {2, u"https://other.example/page"}};
  URLScanResult result;
  client.ScanUrls(2, queries, &result);
  return 0;
}
