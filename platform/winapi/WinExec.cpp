/*
 * Starts programs for WinExec. The command line is split at blanks into words, and a file manager
 * name is replaced by a list of file manager commands on the home folder. Each candidate is looked
 * up along PATH and started detached, until one starts. StartDetached forks twice and learns
 * through a close-on-exec pipe whether the exec succeeded.
 */
#include "platform/winapi/WinExec.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// Any value above 31 means success to callers of WinExec.
constexpr UINT kStarted = 33;
constexpr UINT kErrorFileNotFound = 2;

std::string HomeFolder()
{
    // Uses HOME when it is set and non-empty, else the password entry's folder, else "/".
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::vector<std::string> SplitBlanks(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    // Splits at whitespace only, with no quoting, so a quoted name that contains blanks becomes
    // several words.
    while (in >> w)
        words.push_back(w);
    return words;
}

bool IsFileManagerName(const std::string& word)
{
    std::string lower;
    for (char c : word)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return lower == "explorer.exe" || lower == "explorer";
}

// Starts argv[0] found at executable, detached. True when its exec worked.
bool StartDetached(const std::string& executable, const std::vector<std::string>& args)
{
    // Everything the children need is made before fork: after it, only
    // async-signal-safe calls until exec.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int status[2];
    // Close-on-exec means a successful exec closes the child's write end, so the parent's read
    // sees end of file; a failed exec writes errno into the pipe instead.
    if (pipe2(status, O_CLOEXEC) != 0)
        return false;
    pid_t middle = fork();
    if (middle < 0) {
        close(status[0]);
        close(status[1]);
        return false;
    }
    if (middle == 0) {
        pid_t child = fork();
        if (child == 0) {
            // A new session keeps the program from being tied to this process's terminal or
            // process group.
            setsid();
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            // Signal dispositions and the signal mask can survive exec, so they are reset to the
            // defaults and emptied for the new program.
            for (int sig : {SIGXFSZ, SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
                sigaction(sig, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // Standard input comes from /dev/null, while standard output and error stay as
            // inherited.
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) {
                dup2(devnull, 0);
                if (devnull != 0)
                    close(devnull);
            }
            execv(executable.c_str(), argv.data());
            int e = errno;
            (void)!write(status[1], &e, sizeof e);
            // Reached only when execv failed, after errno has been written to the pipe.
            _exit(127);
        }
        // The middle process ends at once, exiting 0 when the grandchild was forked and 1
        // otherwise.
        _exit(child < 0 ? 1 : 0);
    }
    // The parent's own write end must be closed, or read would never see end of file.
    close(status[1]);
    int middleStatus = 0;
    while (waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes unread when the exec worked.
    int execError = 0;
    ssize_t n;
    while ((n = read(status[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    // True only when the middle process exited 0 and nothing was read; a positive n means the pipe
    // carried the exec's errno.
    return WIFEXITED(middleStatus) && WEXITSTATUS(middleStatus) == 0 && n == 0;
}

}   // namespace

std::vector<std::vector<std::string>> FileManagerCommands(const std::string& home)
{
    std::vector<std::vector<std::string>> commands;
    for (const char* program : {"xdg-open", "nautilus", "dolphin", "nemo", "caja", "thunar", "pcmanfm", "pcmanfm-qt",
                                "konqueror", "spacefm", "xfe"})
        commands.push_back({program, home});
    return commands;
}

std::string FindOnPath(const std::string& name, const std::string& searchPath)
{
    if (name.empty())
        return "";
    auto usable = [](const std::string& p) {
        struct stat st;
        // Usable means a regular file that this process may execute.
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    // A name that contains a slash is checked as given, not searched for.
    if (name.find('/') != std::string::npos)
        return usable(name) ? name : "";
    size_t start = 0;
    // The <= makes a trailing colon yield a final empty entry, and an empty entry means the
    // current directory. With "/usr/bin:" and "x", the candidates are "/usr/bin/x", then "./x".
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        std::string dir = searchPath.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (usable(candidate))
            return candidate;
        start = end + 1;
    }
    return "";
}

UINT WinExec(LPCSTR cmdLine, UINT)
{
    std::vector<std::string> words = SplitBlanks(cmdLine ? cmdLine : "");
    if (words.empty())
        return kErrorFileNotFound;
    std::vector<std::vector<std::string>> commands;
    if (IsFileManagerName(words[0]))
        commands = FileManagerCommands(HomeFolder());
    else
        commands.push_back(words);
    const char* path = std::getenv("PATH");
    const std::string searchPath = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Candidates are tried in order and the first that starts wins; a command that is found but
    // fails to exec falls through to the next one.
    for (const auto& command : commands) {
        std::string executable = FindOnPath(command[0], searchPath);
        if (!executable.empty() && StartDetached(executable, command))
            return kStarted;
    }
    return kErrorFileNotFound;
}
