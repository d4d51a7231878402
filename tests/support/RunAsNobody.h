#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Exit codes of RunAsNobody besides the work's own.
inline constexpr int NobodyNotBecome = 10;  // the child could not become "nobody"
inline constexpr int NobodyStillRoot = 11;  // the child kept its privileges: the work would prove nothing
inline constexpr int NobodyNoExitCode = -1; // the child did not end normally

// Root may read and write every file, so a test of a file the user may not touch runs its work in a child
// process that first gives up its privileges for user and group "nobody", keeping no supplementary group (a
// test not run as root runs it as itself). Returns the work's result, which the child exits with, or one of
// the codes above. The work must do no more than file operations: the child of a threaded program may not use
// its other threads.
inline int RunAsNobody(const std::function<int()> &AWork)
{
    const pid_t pid = fork();
    if (pid < 0)
        return NobodyNoExitCode;
    if (pid == 0) {
        // The supplementary groups go first (root's group 0 would still open what its group may read),
        // then the group, then the user, after which nothing can be given up any more.
        const bool root = geteuid() == 0;
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(NobodyNotBecome);
        if (geteuid() == 0 || getegid() == 0 || (root && getgroups(0, nullptr) > 0))
            _exit(NobodyStillRoot);
        _exit(AWork());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return NobodyNoExitCode;
    return WEXITSTATUS(status);
}

} // namespace testsupport
