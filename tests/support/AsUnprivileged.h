// Work done as someone other than root: root passes every access check, so a
// folder's modes only show in a child that has dropped to nobody. The child's
// answer comes back through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

inline constexpr uid_t kNobodyId = 65534;

struct UnprivilegedAnswer {
    bool shown = false;  // false: the child could not work as nobody
    std::string text;
};

// The text work answers in a child that is not root. Not shown when the child
// could not drop to nobody or work answers nullopt (its set-up could not be
// done as nobody); a child that ends otherwise than by answering says so in
// the text, which no test expects.
inline UnprivilegedAnswer answerAsUnprivileged(const std::function<std::optional<std::string>()>& work)
{
    constexpr int kAnswered = 0, kCannotShow = 77;
    int said[2];
    if (::pipe(said) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(said[0]);
        if (::geteuid() == 0 && (::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0))
            ::_exit(kCannotShow);
        const std::optional<std::string> answer = work();
        if (!answer)
            ::_exit(kCannotShow);
        const ssize_t written = ::write(said[1], answer->data(), answer->size());
        ::_exit(written == ssize_t(answer->size()) ? kAnswered : kCannotShow);
    }
    ::close(said[1]);
    UnprivilegedAnswer answer{true, {}};
    char chunk[256];
    for (ssize_t got; pid > 0 && (got = ::read(said[0], chunk, sizeof chunk)) > 0;)
        answer.text.append(chunk, size_t(got));
    ::close(said[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return {true, "<the child could not be started or waited for>"};
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotShow)
        return {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kAnswered)
        return {true, "<the child ended with status " + std::to_string(status) + ">"};
    return answer;
}
