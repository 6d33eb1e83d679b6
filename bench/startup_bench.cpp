// Wall time from starting the program to its window's first frame on screen, to its
// first routed screen, and of a second launch that hands its link to the running instance. Offscreen (or the platform
// named by QUORIN_BENCH_QPA), in a fresh temporary home each run.
//   quorin_startup_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Home {
    fs::path root;
    Home()
    {
        char pattern[] = "/tmp/quorin-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char *sub : {".config", ".local/share", ".cache", "run"})
            fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
    }
    ~Home() { fs::remove_all(root); }

    std::vector<std::string> environment(bool trace) const
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("QT_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + root.string());
        env.push_back("XDG_CONFIG_HOME=" + (root / ".config").string());
        env.push_back("XDG_DATA_HOME=" + (root / ".local/share").string());
        env.push_back("XDG_CACHE_HOME=" + (root / ".cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
        const char *platform = std::getenv("QUORIN_BENCH_QPA");
        env.push_back(std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen"));
        if (trace)
            env.push_back("QT_LOGGING_RULES=quorin.host.window.debug=true;quorin.app.startup.debug=true");
        return env;
    }
};

struct Child {
    pid_t pid = -1;
    int errorPipe = -1;
};

Child spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv, envp;
    for (const auto &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.errorPipe = fds[0];
    return child;
}

// Reads the child's standard error until `marker` appears; false on end or time-out.
bool waitFor(const Child &child, const char *marker)
{
    std::string seen;
    char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd p{child.errorPipe, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(child.errorPipe, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        seen.append(buffer, size_t(n));
        if (seen.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

int finish(Child &child, bool kill)
{
    if (kill)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.errorPipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_StartToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Home home;
        const auto environment = home.environment(true);
        const auto started = Clock::now();
        Child child = spawn({QUORIN_PROGRAM}, environment);
        const bool shown = waitFor(child, "first frame");
        const auto elapsed = Clock::now() - started;
        finish(child, true);
        if (!shown) {
            state.SkipWithError("the window never showed its first frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// To the first routed screen: the start-up sequence behind the splash has run and the
// router shows its first page.
void BM_StartToFirstRoute(benchmark::State &state)
{
    for (auto _ : state) {
        Home home;
        const auto environment = home.environment(true);
        const auto started = Clock::now();
        Child child = spawn({QUORIN_PROGRAM}, environment);
        const bool routed = waitFor(child, "first route");
        const auto elapsed = Clock::now() - started;
        finish(child, true);
        if (!routed) {
            state.SkipWithError("the program never showed a routed screen");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
// One start per repetition: --benchmark_repetitions=5 gives the median of five starts.
BENCHMARK(BM_StartToFirstRoute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SecondLaunchHandOver(benchmark::State &state)
{
    Home home;
    const auto environment = home.environment(true);
    Child first = spawn({QUORIN_PROGRAM}, environment);
    if (!waitFor(first, "first frame")) {
        state.SkipWithError("the first instance did not start");
        finish(first, true);
        return;
    }
    for (auto _ : state) {
        const auto started = Clock::now();
        Child second = spawn({QUORIN_PROGRAM, "com.brinvault.plovet://google?code=bench"}, environment);
        const int code = finish(second, false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (code != 0) {
            state.SkipWithError("the second launch did not exit with 0");
            break;
        }
    }
    finish(first, true);
}
BENCHMARK(BM_SecondLaunchHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
