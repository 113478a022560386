#include "tests/cli/CliRun.h"

#include "tests/core/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr auto kHangsAfter = std::chrono::seconds(60);

// What the program wrote, read as the text it is: a Windows program ends
// its lines with CR LF on standard output and error.
std::string ReadText(const std::string& path) {
#ifdef _WIN32
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
#else
    return ReadFileBytes(path);
#endif
}

#ifdef _WIN32

// One argument as the C runtime of the started program splits it off its
// command line again: quoted, with the backslashes before a quote doubled.
std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char ch : arg) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += ch;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TRun Run(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& cwd) {
    const TTempDir capture;
    const std::string outPath = capture / "out", errPath = capture / "err";
    // The path is the build machine's; under wine it names a file on the
    // current drive, which the started program's own folder may not be on.
    const std::string exe = std::filesystem::absolute(program).string();
    std::string commandLine = Quoted(exe);
    for (const std::string& arg : args)
        commandLine += " " + Quoted(arg);

    TRun run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const bool handlesOpen = startup.hStdInput != INVALID_HANDLE_VALUE &&
                             startup.hStdOutput != INVALID_HANDLE_VALUE &&
                             startup.hStdError != INVALID_HANDLE_VALUE;
    bool started = false;
    // Wine on a loaded machine now and then refuses a new process with
    // ERROR_INTERNAL_ERROR before it runs a line of it; Windows does not.
    // Such a start is tried again, a few times; any other error is the test's.
    for (int attempt = 0; handlesOpen && !started; ++attempt) {
        started = ::CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, cwd.string().c_str(), &startup, &process);
        if (started || ::GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4)
            break;
        ::Sleep(200 * (attempt + 1));
    }
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    if (!started) {
        ADD_FAILURE() << "cannot start " << commandLine << ": " << ::GetLastError();
        return run;
    }
    ::CloseHandle(process.hThread);
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kHangsAfter);
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hProcess);
        ADD_FAILURE() << program << " hangs";
        return run;
    }
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code))
        run.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

#else

// A cross build's programs start through the emulator that runs the tests
// (its words separated by "|"): the build machine runs none by itself.
std::vector<std::string> EmulatorWords() {
    std::vector<std::string> words;
#ifdef VORLIX_TEST_EMULATOR
    const std::string text = VORLIX_TEST_EMULATOR;
    for (size_t at = 0; at <= text.size();) {
        const size_t bar = std::min(text.find('|', at), text.size());
        words.push_back(text.substr(at, bar - at));
        at = bar + 1;
    }
#endif
    return words;
}
std::vector<std::string> Emulator = EmulatorWords();

// The searched file that a child's File row names, or else the file its
// last argument names (--find-text WORD FILE), if any.
std::string FileRowOf(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg.rfind("File=", 0) == 0)
            return arg.substr(5);
    std::error_code ec;
    if (!args.empty() && args.back().rfind('-', 0) != 0 &&
        std::filesystem::is_regular_file(args.back(), ec))
        return args.back();
    return {};
}

// True once the process holds `path` open or mapped, so that it has got past
// its start (handlers installed, options read), however slowly an emulator or
// a loaded machine started it. Where /proc cannot tell, the time alone counts.
bool HasOpened(pid_t pid, const std::string& path) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(proc, ec))
        return true;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    for (const auto& entry : std::filesystem::directory_iterator(proc / "fd", ec))
        if (std::filesystem::read_symlink(entry.path(), ec) == wanted)
            return true;
    std::ifstream maps(proc / "maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(wanted.string()) != std::string::npos)
            return true;
    return false;
}

TRun Run(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& cwd, int actAfter,
         const std::function<void(int pid)>& action = nullptr) {
    const std::string searched = actAfter > 0 ? FileRowOf(args) : std::string();
    const TTempDir capture;
    const std::string outPath = capture / "out", errPath = capture / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (std::string& word : Emulator)
            argv.push_back(word.data());
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    bool acted = false;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (actAfter > 0 && !acted && elapsed >= std::chrono::milliseconds(actAfter) &&
            HasOpened(pid, searched)) {
            if (action)
                action(static_cast<int>(pid));
            else
                ::kill(pid, SIGINT);
            acted = true;
        }
        if (elapsed >= kHangsAfter) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << program << " hangs";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

#endif

} // namespace

#ifdef _WIN32

TRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                const std::filesystem::path& cwd) {
    return Run(exe, args, cwd);
}

#else

TRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                const std::filesystem::path& cwd) {
    return Run(exe, args, cwd, 0);
}

#ifdef VORLIX_SEARCH_EXE
TRun RunCliInterrupted(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       int interruptAfter) {
    return Run(VORLIX_SEARCH_EXE, args, cwd, interruptAfter);
}

TRun RunCliWhile(const std::vector<std::string>& args, const std::filesystem::path& cwd, int after,
                 const std::function<void(int pid)>& action) {
    return Run(VORLIX_SEARCH_EXE, args, cwd, after, action);
}
#endif

#endif

std::string Join(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += " " + arg;
    return text;
}
