#pragma once
// A small web server on the loopback address for the tests of the web panel: it
// answers every request with a tiny page and records the request lines.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class LoopbackHttpServer {
public:
    // Listens on 127.0.0.1 at a port the system picks; Port() is 0 when that failed.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    int Port() const { return m_port; }
    // "127.0.0.1:<port>", the host part of an address that reaches this server.
    std::string Host() const;
    // Request lines ("GET /path HTTP/1.1") in the order they came.
    std::vector<std::string> Requests() const;

private:
    void Serve();

    uintptr_t m_listener = ~uintptr_t(0);
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace test
