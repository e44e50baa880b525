#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/tcpclient.h"
#include "support/privatenetwork.h"

namespace
{

/// Restricts the ports a socket of this network is given to one (the setting is the network's).
bool UseOnlyLocalPort(int port)
{
    std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range << port << " " << port << "\n";
    range.flush();
    return static_cast<bool>(range);
}

} // namespace

// A connect that is given the very port it asks for, with nothing listening there, meets itself;
// that counts as no host, while a real listener is still reached.
TEST(TcpClient, AConnectionThatMeetsItselfIsNoHost)
{
    const TPrivateNetwork network;
    if (!network.IsPrivate() || !UseOnlyLocalPort(40001))
        GTEST_SKIP() << "no network of the test's own here";
    TTcpClient client;
    std::string error;
    EXPECT_FALSE(client.Connect("127.0.0.1", 40001, false, error));
    EXPECT_EQ(error, "connection refused");

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(40002);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_TRUE(UseOnlyLocalPort(40010));
    error.clear();
    EXPECT_TRUE(client.Connect("127.0.0.1", 40002, false, error)) << error;
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    if (accepted >= 0)
        close(accepted);
    close(listener);
}
