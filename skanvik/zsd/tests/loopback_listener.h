#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

// A loopback listener standing in for the scanner: accepts the link and stays silent unless
// told to write.
class LoopbackListener {
public:
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~LoopbackListener()
    {
        if (peer >= 0)
            ::close(peer);
        ::close(fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    void accept() { peer = ::accept(fd, nullptr, nullptr); }
    // strlen leaves out the terminating zero, so only the visible text is sent. The assertion
    // returns only from this helper.
    void write(const char* text) { ASSERT_GT(::send(peer, text, strlen(text), 0), 0); }

    int fd = -1;
    int peer = -1;
    int port = 0;
};
