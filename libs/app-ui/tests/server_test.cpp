// The automation server on raw sockets: framing, authentication, limits and
// every error code, with a stand-in for the interface thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app-ui/control/server.hpp"

namespace {

using namespace quillet::ui::control;
using namespace std::chrono_literals;

// Answers the jobs the server hands over: "echo" with its params, "fail"
// with an error, "drop" by closing the answer, "hang" never.
class FakeInterface {
 public:
  FakeInterface() {
    handle.jobs = std::make_shared<JobChannel>();
    thread = std::thread([this] {
      while (!stop) {
        auto job = handle.jobs->try_take();
        if (!job) {
          std::this_thread::sleep_for(1ms);
          continue;
        }
        methods.push_back(job->method);
        if (job->method == "echo")
          job->answer.send_result(job->params);
        else if (job->method == "fail")
          job->answer.send_error("it failed");
        else if (job->method == "hang")
          hung.push_back(std::move(*job));
        else if (job->method != "drop")
          job->answer.send_result(Json{{"method", job->method}});
      }
    });
  }
  ~FakeInterface() {
    stop = true;
    thread.join();
  }
  ControlHandle handle;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::string> methods;
  std::vector<ControlJob> hung;
};

class Client {
 public:
  explicit Client(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "no connection";
  }
  ~Client() { ::close(fd); }
  void send(const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // One line without its line feed; "<closed>" at the end, "<timeout>" without one.
  std::string line(std::chrono::milliseconds limit = 5000ms) {
    for (;;) {
      if (auto lf = buffer.find('\n'); lf != std::string::npos) {
        std::string out = buffer.substr(0, lf);
        buffer.erase(0, lf + 1);
        return out;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "<timeout>";
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return "<closed>";
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  int fd = -1;
  std::string buffer;
};

class Server : public ::testing::Test {
 protected:
  void start(ServerSettings settings = {}) {
    auto started = start_server(ui.handle, settings);
    ASSERT_TRUE(started.has_value()) << started.error();
    info = *started;
  }
  std::string auth_line() const { return R"({"id":0,"method":"auth","params":{"token":")" + info.token + "\"}}\n"; }
  FakeInterface ui;
  ServerInfo info;
};

constexpr const char* kAuthOk = R"({"id":0,"jsonrpc":"2.0","result":{"ok":true}})";

TEST_F(Server, AuthenticatesThenServesRequests) {
  start();
  ASSERT_EQ(info.token.size(), 32u);
  EXPECT_EQ(info.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  Client c(info.port);
  c.send(auth_line());
  EXPECT_EQ(c.line(), kAuthOk);
  c.send("\n   \r\n");  // blank lines get no reply
  c.send(R"({"id":"x","method":"echo","params":[1,{"b":2,"a":1}]})"
         "\r\n");
  EXPECT_EQ(c.line(), R"({"id":"x","jsonrpc":"2.0","result":[1,{"a":1,"b":2}]})");
  c.send(R"({"id":{"k":[1]},"jsonrpc":"1.0","method":"fail"})"
         "\n");
  EXPECT_EQ(c.line(), R"({"error":{"code":-32000,"message":"it failed"},"id":{"k":[1]},"jsonrpc":"2.0"})");
  c.send(R"({"method":7})"
         "\n");
  EXPECT_EQ(c.line(), R"({"id":null,"jsonrpc":"2.0","result":{"method":""}})");
  c.send(R"({"id":3,"method":"auth","params":{"token":"x"}})"
         "\n");  // a second auth goes to the interface
  EXPECT_EQ(c.line(), R"({"id":3,"jsonrpc":"2.0","result":{"method":"auth"}})");
  c.send(R"({"id":4,"method":"drop"})"
         "\n");
  EXPECT_EQ(c.line(),
            R"({"error":{"code":-32002,"message":"the app did not answer within 30 s"},"id":4,"jsonrpc":"2.0"})");
  // After authentication a parse error keeps the connection, and so does a
  // line of any length or depth.
  c.send("not json\n");
  EXPECT_TRUE(c.line().starts_with(R"({"error":{"code":-32700,"message":"parse error: )"));
  c.send(std::string(100000, '[') + "\n");
  EXPECT_EQ(
      c.line(),
      R"({"error":{"code":-32700,"message":"parse error: nesting deeper than 128 levels"},"id":null,"jsonrpc":"2.0"})");
  c.send(R"({"id":5,"method":"echo","params":")" + std::string(100000, 'x') + "\"}\n");
  EXPECT_EQ(c.line().size(), 100000u + 36u);
  c.send("\xff\n");  // not UTF-8: the connection ends without a reply
  EXPECT_EQ(c.line(), "<closed>");
  EXPECT_EQ(ui.methods, (std::vector<std::string>{"echo", "fail", "", "auth", "drop", "echo"}));
}

TEST_F(Server, AnswerWaitRunsOut) {
  ServerSettings settings;
  settings.answer_wait = 200ms;
  start(settings);
  Client c(info.port);
  c.send(auth_line());
  EXPECT_EQ(c.line(), kAuthOk);
  c.send(R"({"id":1,"method":"hang"})"
         "\n");
  EXPECT_EQ(c.line(),
            R"({"error":{"code":-32002,"message":"the app did not answer within 30 s"},"id":1,"jsonrpc":"2.0"})");
}

TEST_F(Server, RefusalsBeforeAuthentication) {
  start();
  struct Case {
    std::string sent;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"nope\n", R"({"error":{"code":-32700,"message":"parse error: )"},
      {R"({"id":7,"method":"auth","params":{"token":"00000000000000000000000000000000"}})"
       "\n",
       R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":"s","method":"auth","params":{"token":"abc"}})"
       "\n",
       R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":"s","jsonrpc":"2.0"})"},
      {R"({"id":8,"method":"ui.state"})"
       "\n",
       R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":8,"jsonrpc":"2.0"})"},
      {std::string(4097, ' '),
       R"({"error":{"code":-32600,"message":"request line longer than 4096 bytes before auth"},"id":null,"jsonrpc":"2.0"})"},
  };
  for (const Case& c : cases) {
    Client client(info.port);
    client.send(c.sent);
    const std::string reply = client.line();
    EXPECT_TRUE(reply.starts_with(c.reply)) << reply;
    EXPECT_EQ(client.line(), "<closed>");
  }
  // 4096 bytes and the line feed are read and handled.
  std::string line = auth_line();
  line.pop_back();
  line.resize(4096, ' ');
  Client exact(info.port);
  exact.send(line + "\n");
  EXPECT_EQ(exact.line(), kAuthOk);
  EXPECT_TRUE(ui.methods.empty());
}

TEST_F(Server, NinthWaitingClientIsTurnedAway) {
  start();
  std::vector<std::unique_ptr<Client>> waiting;
  for (int i = 0; i < 8; ++i) waiting.push_back(std::make_unique<Client>(info.port));
  std::this_thread::sleep_for(200ms);
  Client ninth(info.port);
  EXPECT_EQ(
      ninth.line(),
      R"({"error":{"code":-32003,"message":"too many connections waiting to authenticate; try again later"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(ninth.line(), "<closed>");
  waiting[0]->send(auth_line());
  EXPECT_EQ(waiting[0]->line(), kAuthOk);
  Client tenth(info.port);
  tenth.send(auth_line());
  EXPECT_EQ(tenth.line(), kAuthOk);
}

TEST_F(Server, SilentClientTimesOutAfterTenSeconds) {
  start();
  Client c(info.port);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(c.line(12000ms),
            R"({"error":{"code":-32004,"message":"not authenticated within 10 s"},"id":null,"jsonrpc":"2.0"})");
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, 9900ms);
  EXPECT_LE(waited, 11500ms);
  EXPECT_EQ(c.line(), "<closed>");
}

}  // namespace
