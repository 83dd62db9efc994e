/*
 * Serves one fixed page over loopback TCP and keeps the first line of each request head it
 * receives. The constructor opens the listening socket, learns its port and starts a thread that
 * runs Serve, which handles one connection at a time. The request list is shared between that
 * thread and the test under the mutex. The destructor stops and joins the thread before it closes
 * the socket the thread uses.
 */
#include "tests/support/HttpServer.h"
#include <winsock2.h>
#include <ws2tcpip.h>

namespace test {

namespace {

// Content-Length must match the body: the markup takes 26 characters and "ok" 2, which makes 28.
const char kResponse[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: 28\r\nConnection: close\r\n\r\n"
    "<html><body>ok</body></html>";

// Reads the request head, waiting at most two seconds for it.
std::string ReadRequestHead(SOCKET client)
{
    std::string head;
    DWORD start = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps to zero.
    while (head.find("\r\n\r\n") == std::string::npos && ::GetTickCount() - start < 2000) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval wait = {0, 100 * 1000};
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char buf[1024];
        int got = ::recv(client, buf, sizeof(buf), 0);
        // On a close or an error the part received so far is returned, which may be empty.
        if (got <= 0) break;
        head.append(buf, got);
    }
    return head;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Stored before the checks, so that the destructor closes the socket even when a later step
    // fails.
    m_listener = listener;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof(address);
    // Port 0 in the bind lets the system choose, and getsockname then puts the chosen port into
    // address. A failure leaves m_port at 0 and starts no thread.
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Serve looks at the flag at least every 100 ms while it waits for a connection, so the join
    // is short when no client is being served.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != INVALID_SOCKET) ::closesocket(m_listener);
    ::WSACleanup();
}

std::string LoopbackHttpServer::Host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::Serve()
{
    SOCKET listener = m_listener;
    while (!m_stop) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval wait = {0, 100 * 1000};
        // A timeout leads back to the stop flag; a plain accept would block until a client came.
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = ::accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string head = ReadRequestHead(client);
        // A connection that sent nothing is answered but not recorded.
        if (!head.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(head.substr(0, head.find("\r\n")));
        }
        ::send(client, kResponse, sizeof(kResponse) - 1, 0);
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }
}

}  // namespace test
