// Wall time from starting the program to its window's first frame on screen, to its
// first routed screen, and of a second launch that hands its link to the running instance. Offscreen (or the platform
// named by QUORIN_BENCH_QPA), in a fresh temporary home each run.
//   quorin_startup_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// The signed-out start beside a plain Qt Widgets window started the same way (nine starts
// each, interleaved, fresh homes, medians): time to the first painted frame of the
// populated shell (the Home pane with its sample tasks and events; the plain window's
// first frame) and the memory (PSS) of the whole process tree 5 s after that frame. Under
// Xvfb, as the limits are meant:
//   QUORIN_BENCH_QPA=xcb xvfb-run -a quorin_startup_bench --benchmark_filter='Paint|Pss'
// QUORIN_BENCH_PROGRAM=<another build's Quorin> measures that build instead in these two.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/build_paths.h"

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
            env.push_back("QT_LOGGING_RULES=quorin.host.window.debug=true;quorin.app.startup.debug=true;"
                          "quorin.app.startup.shell.debug=true");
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
    if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        child.pid = -1;
    }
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

// The process and all its descendants (the web engine's helpers among them).
std::vector<pid_t> processTree(pid_t root)
{
    if (root <= 0)
        return {};
    std::map<pid_t, pid_t> parentOf;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parentOf[pid_t(std::stol(name))] = parent;
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : parentOf) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// Proportional set size in kB, from the kernel's summary of the process's mappings.
long pssKb(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> value)
            return value;
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// Reads (and drops) the child's standard error until the deadline, so it never blocks on
// a full pipe.
void drainUntil(const Child &child, Clock::time_point deadline)
{
    char buffer[4096];
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{child.errorPipe, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<long long>(1, left))) <= 0)
            continue;
        if (::read(child.errorPipe, buffer, sizeof(buffer)) <= 0)
            std::this_thread::sleep_until(deadline);
    }
}

int finish(Child &child, bool kill)
{
    // A child that was never started has no pid: kill(-1) or kill(0) would signal every
    // process we may signal, and waitpid(-1) would reap someone else's child.
    if (child.pid <= 0) {
        if (child.errorPipe >= 0)
            ::close(child.errorPipe);
        return -1;
    }
    if (kill) {
        for (const pid_t pid : processTree(child.pid)) {
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.errorPipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `program` in a fresh home and times it to the first line of its standard error
// holding `marker`; nothing when the marker never came.
std::optional<double> secondsTo(const char *program, const char *marker)
{
    Home home;
    const auto environment = home.environment(true);
    const auto started = Clock::now();
    Child child = spawn({program}, environment);
    const bool seen = waitFor(child, marker);
    const auto elapsed = Clock::now() - started;
    finish(child, true);
    if (!seen)
        return std::nullopt;
    return std::chrono::duration<double>(elapsed).count();
}

void BM_StartToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        const std::optional<double> seconds = secondsTo(quorin::test::buildPathText("QUORIN_PROGRAM"), "first frame");
        if (!seconds) {
            state.SkipWithError("the window never showed its first frame");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// To the first routed screen: the start-up sequence behind the splash has run and the
// router shows its first page.
void BM_StartToFirstRoute(benchmark::State &state)
{
    for (auto _ : state) {
        const std::optional<double> seconds = secondsTo(quorin::test::buildPathText("QUORIN_PROGRAM"), "first route");
        if (!seconds) {
            state.SkipWithError("the program never showed a routed screen");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
// One start per repetition: --benchmark_repetitions=5 gives the median of five starts.
BENCHMARK(BM_StartToFirstRoute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SecondLaunchHandOver(benchmark::State &state)
{
    Home home;
    const auto environment = home.environment(true);
    Child first = spawn({quorin::test::buildPathText("QUORIN_PROGRAM")}, environment);
    if (!waitFor(first, "first frame")) {
        state.SkipWithError("the first instance did not start");
        finish(first, true);
        return;
    }
    for (auto _ : state) {
        const auto started = Clock::now();
        Child second = spawn({quorin::test::buildPathText("QUORIN_PROGRAM"), "com.brinvault.plovet://google?code=bench"}, environment);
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

// The two programs of the comparison, started the same way. QUORIN_BENCH_PROGRAM names
// another build of the program (an earlier one, to compare with).
const char *benchProgram()
{
    const char *other = std::getenv("QUORIN_BENCH_PROGRAM");
    return other && *other ? other : quorin::test::buildPathText("QUORIN_PROGRAM");
}
const char *const kPrograms[] = {benchProgram(), quorin::test::buildPathText("QUORIN_PLAIN_WINDOW")};
const char *const kProgramNames[] = {"Quorin", "PlainWindow"};
// What each prints on its first frame with something to see: the program once the Home
// pane painted its tasks and events (not the splash), the plain window on its first frame.
const char *const kPaintedMarkers[] = {"populated frame", "first frame"};

void BM_StartToFirstPaint(benchmark::State &state)
{
    state.SetLabel(kProgramNames[state.range(0)]);
    for (auto _ : state) {
        const std::optional<double> seconds = secondsTo(kPrograms[state.range(0)], kPaintedMarkers[state.range(0)]);
        if (!seconds) {
            state.SkipWithError("the window never showed its first populated frame");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
// Nine starts each, the two interleaved at random (see main).
BENCHMARK(BM_StartToFirstPaint)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

void BM_ProcessTreePss(benchmark::State &state)
{
    const char *program = kPrograms[state.range(0)];
    state.SetLabel(kProgramNames[state.range(0)]);
    double megabytes = 0;
    int processes = 0;
    for (auto _ : state) {
        Home home;
        const auto environment = home.environment(true);
        Child child = spawn({program}, environment);
        if (!waitFor(child, kPaintedMarkers[state.range(0)])) {
            finish(child, true);
            state.SkipWithError("the window never showed its first populated frame");
            return;
        }
        drainUntil(child, Clock::now() + std::chrono::seconds(5));
        long kb = 0;
        const std::vector<pid_t> tree = processTree(child.pid);
        for (const pid_t pid : tree)
            kb += pssKb(pid);
        finish(child, true);
        megabytes = double(kb) / 1024.0;
        processes = int(tree.size());
        state.SetIterationTime(megabytes / 1000.0); // the "time" column reads as MB
    }
    state.counters["PSS_MB"] = megabytes;
    state.counters["processes"] = processes;
}
BENCHMARK(BM_ProcessTreePss)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

// Keeps the medians (or the single runs) of what it reports, by name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.str();
            times[name] = run.GetAdjustedRealTime();
            if (const auto pss = run.counters.find("PSS_MB"); pss != run.counters.end())
                pss_mb[name] = pss->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> pss_mb;
};

} // namespace

int main(int argc, char **argv)
{
    // The program's starts and the plain window's take turns at random, so both meet the
    // same load.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2], std::thread::hardware_concurrency());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Run names carry the argument first: "BM_StartToFirstPaint/0/iterations:1/...".
    auto find = [](const std::map<std::string, double> &values, const std::string &prefix) -> std::optional<double> {
        const auto it = values.lower_bound(prefix);
        if (it == values.end() || it->first.rfind(prefix, 0) != 0)
            return std::nullopt;
        return it->second;
    };
    const std::optional<double> quorin = find(reporter.times, "BM_StartToFirstPaint/0/");
    const std::optional<double> plain = find(reporter.times, "BM_StartToFirstPaint/1/");
    if (quorin && plain && *plain > 0)
        std::printf("populated shell painted: %.1f ms against the plain window's first frame %.1f ms = %.2fx "
                    "(goal 2.00x)\n",
                    *quorin, *plain, *quorin / *plain);
    const std::optional<double> pss = find(reporter.pss_mb, "BM_ProcessTreePss/0/");
    const std::optional<double> plainPss = find(reporter.pss_mb, "BM_ProcessTreePss/1/");
    if (pss)
        std::printf("PSS of the process tree 5 s after the frame: %.1f MB = %.2f of the goal (60 MB); plain window "
                    "%.1f MB\n",
                    *pss, *pss / 60.0, plainPss.value_or(0));
    benchmark::Shutdown();
    return 0;
}
