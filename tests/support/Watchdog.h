#pragma once

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace testsupport {

// While it lives, a call that blocks for good (a FIFO opened for reading, a lock never released) ends the
// test program with a failure after ASeconds instead of hanging it. Meant for code that must never wait at
// all, so the time is generous; nothing is measured.
class TWatchdog
{
public:
    explicit TWatchdog(unsigned ASeconds = 60)
    {
        struct sigaction action
        {
        };
        action.sa_handler = &TWatchdog::Expired;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &FOld);
        alarm(ASeconds);
    }
    ~TWatchdog()
    {
        alarm(0);
        sigaction(SIGALRM, &FOld, nullptr);
    }
    TWatchdog(const TWatchdog &) = delete;
    TWatchdog &operator=(const TWatchdog &) = delete;

private:
    static void Expired(int)
    {
        static const char text[] = "\nFAILED: the watchdog fired: the code under test blocked\n";
        (void)!write(STDERR_FILENO, text, sizeof(text) - 1);
        _exit(3);
    }
    struct sigaction FOld
    {
    };
};

} // namespace testsupport
