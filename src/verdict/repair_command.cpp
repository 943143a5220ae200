#include "verdict/repair_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "demo/copy.h"
#include "verdict/repair.h"

namespace kel::verdict {

namespace {

constexpr size_t kHeldChanges = size_t{1} << 20;

// Closes the input however the command ends.
struct InputFd {
  int fd = -1;
  ~InputFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int RepairMain(const command::Invocation& call) {
  command::Arguments args(call);
  std::string in, outPath;
  bool force = false;
  args.App().add_option("IN", in, "damaged demo")->required();
  args.App().add_option("OUT", outPath, "mended demo")->required();
  args.App().add_flag("--force", force, "replace an existing OUT");
  if (!args.Parse()) return command::kWrongArguments;

  const command::Console console = command::ReportsBeside(call.console, command::IsStandardOutput(outPath));
  command::InputName name;
  if (!name.Take(console, in)) return command::kFailed;
  in = name.Name();
  if (const std::string problem = command::DemoInputProblem(name.Path()); !problem.empty())
    return command::Fail(console, in, problem);
  if (const std::string refusal = command::OutputRefusal(outPath, {name.Path()}, force); !refusal.empty())
    return command::Fail(console, outPath, refusal);
  InputFd input;
  input.fd = ::open(name.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (input.fd < 0) return command::Fail(console, in, command::ErrnoText(errno));
  struct stat st {};
  if (::fstat(input.fd, &st) != 0) return command::Fail(console, in, command::ErrnoText(errno));
  if (st.st_size == 0) return command::Fail(console, in, "empty file, not a demo");

  demo::BlockReader reader(input.fd);
  std::string header;
  if (!reader.ReadHeader(&header)) {
    if (reader.Error() != 0) return command::Fail(console, in, "read error: " + command::ErrnoText(reader.Error()));
    return command::Fail(console, in, "not a demo (no line feed in its first 16 bytes)");
  }
  command::OutputFile out;
  std::string error;
  if (!out.Open(outPath, force, &error)) return command::Fail(console, outPath, error);
  command::Progress bar(console, "repairing", st.st_size);
  // The changes are held back (up to a bound), so that a demo found out to
  // be one that cannot be mended is refused without them.
  std::string changes;
  const auto change = [&](const std::string& what) {
    changes += what;
    changes += '\n';
    if (changes.size() > kHeldChanges) {
      console.out << changes;
      changes.clear();
    }
  };
  // Blocks that play as they are go from file to file in bulk. A pipe is
  // read once, so all of it is written; standard output, a device or a FIFO
  // is written as it always was, so that what a refused demo leaves there
  // stays the same.
  std::optional<demo::BackgroundCopy> copy;
  struct stat written {};
  if (S_ISREG(st.st_mode) && !command::IsStandardOutput(outPath) && ::fstat(out.Descriptor(), &written) == 0 &&
      S_ISREG(written.st_mode))
    copy.emplace(input.fd, out.Descriptor());
  const Repaired repaired = RepairDemo(
      reader, header, out.Stream(), change, [&](int64_t done) { bar.Update(done); }, copy ? &*copy : nullptr, input.fd);
  bar.Finish();
  if (repaired.status == Repaired::Status::kDone) console.out << changes;
  if (repaired.status == Repaired::Status::kReadError)
    return command::Fail(console, in, "read error: " + command::ErrnoText(reader.Error()));
  if (repaired.status == Repaired::Status::kCopyError)
    return command::Fail(console, outPath, "write error: " + command::ErrnoText(repaired.error));
  if (repaired.status == Repaired::Status::kOtherProtocol) {
    // Standard output, a device or a FIFO may already hold the blocks before
    // it: say so rather than claim that nothing was written.
    const int64_t sent = out.InPlace() ? out.BytesOut() : 0;
    const std::string left = sent == 0 ? "nothing written"
                                       : "the first " + std::to_string(sent) + " bytes, already written to " +
                                             (command::IsStandardOutput(outPath) ? "standard output" : outPath) +
                                             ", are not a whole demo";
    return command::Fail(console, in,
                         "protocol " + std::to_string(repaired.protocol) + " (block " + std::to_string(repaired.block) +
                             "): its messages are not decoded, so it cannot be mended; " + left);
  }
  if (!out.Commit(&error)) return command::Fail(console, outPath, error);
  if (repaired.changes == 0) console.out << "nothing to repair\n";
  return command::kDone;
}

}  // namespace kel::verdict
