#pragma once

// A console reporter that keeps each run's real time per iteration, so a benchmark's
// figure can be divided by its plain counterpart's at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The median of each benchmark's repetitions (real and CPU time per iteration), for runs
// made with --benchmark_repetitions and --benchmark_enable_random_interleaving, so that a
// figure and its plain counterpart are measured side by side under the same load.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_real[run.run_name.str()].push_back(run.GetAdjustedRealTime());
                m_cpu[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
                for (const auto &[counter, value] : run.counters)
                    m_counters[run.run_name.str() + "#" + counter].push_back(value.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Zero for a benchmark that did not run.
    double realMedian(const std::string &name) const { return median(m_real, name); }
    double cpuMedian(const std::string &name) const { return median(m_cpu, name); }
    double counterMedian(const std::string &name, const std::string &counter) const
    {
        return median(m_counters, name + "#" + counter);
    }
    std::size_t runs(const std::string &name) const
    {
        const auto found = m_real.find(name);
        return found == m_real.end() ? 0 : found->second.size();
    }

private:
    static double median(const std::map<std::string, std::vector<double>> &map, const std::string &name)
    {
        const auto found = map.find(name);
        if (found == map.end() || found->second.empty())
            return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> m_real;
    std::map<std::string, std::vector<double>> m_cpu;
    std::map<std::string, std::vector<double>> m_counters;
};

// Seven interleaved repetitions unless the command line says otherwise.
inline std::vector<char *> withInterleavedRepetitions(int argc, char **argv)
{
    static std::string repetitions = "--benchmark_repetitions=7";
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args(argv, argv + argc);
    bool hasRepetitions = false;
    for (int i = 1; i < argc; ++i)
        hasRepetitions = hasRepetitions || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!hasRepetitions) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    args.push_back(nullptr);
    return args;
}

// The first figure of /proc/loadavg, or -1.
inline double oneMinuteLoad();

// Runs the benchmarks the command line selects, seven interleaved repetitions each unless
// it says otherwise, into `reporter`; the one-minute load average before the run.
inline double runInterleaved(int argc, char **argv, MedianReporter &reporter)
{
    std::vector<char *> args = withInterleavedRepetitions(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    const double load = oneMinuteLoad();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return load;
}

// The first figure of /proc/loadavg, or -1.
inline double oneMinuteLoad()
{
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    double load = -1;
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// Prints a figure beside its plain counterpart, their ratio and whether the figure meets
// its limit. Runs are named "<function>/…"; nothing prints when either did not run.
inline void printRatioAgainstLimit(const RatioReporter &reporter, const char *name, const char *ours, const char *plain,
                                   double limitMs, const char *oursLabel)
{
    const auto find = [&reporter](const std::string &function) {
        return std::find_if(reporter.times.begin(), reporter.times.end(), [&function](const auto &entry) {
            return entry.first == function || entry.first.rfind(function + "/", 0) == 0;
        });
    };
    const auto a = find(ours);
    const auto b = find(plain);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
        return;
    std::printf("%s: %s %.3f ms, plain Qt %.3f ms, ratio %.2f; limit %.1f ms: %s\n", name, oursLabel, a->second, b->second,
                a->second / b->second, limitMs, a->second <= limitMs ? "met" : "NOT met");
}
