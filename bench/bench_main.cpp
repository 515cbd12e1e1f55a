// Runs the benchmarks and then prints, for every pair "GROUP/nimbra" and
// "GROUP/reference" measured in this same run, nimbra's time over the
// reference's; a group with further references ("GROUP/cairo") also gets
// nimbra's time over each of them, on a line "GROUP over cairo". Ratios, not
// absolute times, are what the project tracks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the benchmark.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string group = name.substr(0, slash);
      std::string rest = name.substr(slash + 1);
      if (median) rest = rest.substr(0, rest.rfind('_'));
      std::string suffix;
      const auto next = rest.find('/');
      if (next != std::string::npos) {
        suffix = rest.substr(next);
        rest = rest.substr(0, next);
      }
      auto& slot = times_[group + suffix][rest];
      if (median || slot == 0) slot = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s\n", "ratio (nimbra / reference, CPU time)", "");
    for (const auto& [group, times] : times_) {
      auto ours = times.find("nimbra");
      if (ours == times.end()) continue;
      for (const auto& [name, time] : times) {
        if (name == "nimbra" || time <= 0) continue;
        const std::string label = name == "reference" ? group : group + " over " + name;
        std::printf("%-40s %12.3f\n", label.c_str(), ours->second / time);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
