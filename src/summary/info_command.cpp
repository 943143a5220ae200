#include "summary/info_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command/arguments.h"
#include "command/inputs.h"
#include "summary/info_format.h"
#include "summary/summary.h"

namespace kel::summary {

namespace {

struct FileReport {
  std::string out;    // the summary, or empty
  std::string error;  // why the file could not be summarised
  bool done = false;
};

// The summary of the demo at `path`, named `name` in it.
std::string Report(const std::string& path, const std::string& name, bool json, bool twoThreads, std::string* error) {
  *error = command::DemoInputProblem(path);
  if (!error->empty()) return {};
  verdict::DemoSummary summary;
  if (!SummariseFile(path, &summary, error, twoThreads)) return {};
  return json ? FormatJson(name, summary) : FormatText(name, summary);
}

}  // namespace

int InfoMain(const command::Invocation& call) {
  command::Arguments args(call);
  std::vector<std::string> paths;
  bool json = false;
  args.App().add_option("FILE", paths, "demos")->required();
  args.App().add_flag("--json", json, "one JSON object per demo");
  if (!args.Parse()) return command::kWrongArguments;

  // Standard input ("-") is read into a temporary file before any work starts.
  std::vector<std::unique_ptr<command::InputName>> inputs;
  for (const std::string& path : paths) {
    inputs.push_back(std::make_unique<command::InputName>());
    if (!inputs.back()->Take(call.console, path)) return command::kFailed;
  }

  // Workers take files in turn; the caller prints each report as soon as it
  // and every one before it are done, so the order never changes and only
  // the reports of files finished early wait in memory.
  std::vector<FileReport> reports(paths.size());
  std::mutex lock;
  std::condition_variable finished;
  std::atomic<size_t> next{0};
  // With a core to spare for each, a file is read in two halves at once.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const bool twoThreads = paths.size() * 2 <= cores;
  auto work = [&] {
    for (size_t k = next++; k < paths.size(); k = next++) {
      std::string error;
      std::string out = Report(inputs[k]->Path(), inputs[k]->Name(), json, twoThreads, &error);
      const std::lock_guard<std::mutex> hold(lock);
      reports[k].out = std::move(out);
      reports[k].error = std::move(error);
      reports[k].done = true;
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (size_t k = 0; k < std::min(cores, paths.size()); ++k) workers.emplace_back(work);

  int status = command::kDone;
  bool printed = false;
  for (size_t k = 0; k < paths.size(); ++k) {
    FileReport report;
    {
      std::unique_lock<std::mutex> hold(lock);
      finished.wait(hold, [&] { return reports[k].done; });
      report = std::move(reports[k]);
    }
    if (!report.error.empty()) {
      status = command::Fail(call.console, inputs[k]->Name(), report.error);
      continue;
    }
    if (printed && !json) call.console.out << '\n';
    call.console.out << report.out;
    call.console.out.flush();
    printed = true;
  }
  for (std::thread& t : workers) t.join();
  return status;
}

}  // namespace kel::summary
