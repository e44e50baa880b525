#pragma once
// A network of the calling thread's own for a test that listens on or connects to a fixed port:
// a fresh network namespace with only its loopback interface up, so that no other program on
// the machine (a player started by hand, a second test run) can meet the test's traffic, and
// parallel test processes do not meet each other's. Threads and child processes started by the
// thread afterwards share it. Where the system does not allow a namespace (no privilege), the
// machine's network stays in use. The thread goes back to the network it had on destruction.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

class TPrivateNetwork
{
  public:
    TPrivateNetwork()
    {
        m_iPrevious = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_iPrevious < 0 || unshare(CLONE_NEWNET) != 0)
            return;
        m_bPrivate = true;
        // A new namespace's loopback interface starts down.
        const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (ioctl(probe, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
            ioctl(probe, SIOCSIFFLAGS, &request);
        }
        close(probe);
    }
    ~TPrivateNetwork()
    {
        if (m_bPrivate)
            setns(m_iPrevious, CLONE_NEWNET);
        if (m_iPrevious >= 0)
            close(m_iPrevious);
    }
    TPrivateNetwork(const TPrivateNetwork&) = delete;
    TPrivateNetwork& operator=(const TPrivateNetwork&) = delete;

    /// True when the thread is in a namespace of its own.
    bool IsPrivate() const { return m_bPrivate; }

  private:
    int m_iPrevious = -1;
    bool m_bPrivate = false;
};
