/*
 * Entry point of the repair command. It parses IN, OUT and --force, vets the input, asks
 * OutputRefusal whether OUT may be written given the input's path and the flag, and opens the
 * input. It then reads the header line and streams RepairDemo into an OutputFile. That file is
 * committed only after the repair has read the whole input. Each change is printed on its own line
 * as it is made, and a progress bar follows the reader's position against the input's size.
 */
#include "summary/repair_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "summary/repair.h"

namespace kel::summary {

namespace {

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

  // Reports go through a console chosen by whether OUT names standard output, which then carries
  // the mended demo.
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
  // An empty file is refused here, before any header is read.
  if (st.st_size == 0) return command::Fail(console, in, "empty file, not a demo");

  BlockReader reader(input.fd);
  std::string header;
  if (!reader.ReadHeader(&header)) {
    // A failed header read is either a read error or a file with no line feed where the header
    // should end.
    if (reader.Error() != 0) return command::Fail(console, in, "read error: " + command::ErrnoText(reader.Error()));
    return command::Fail(console, in, "not a demo (no line feed in its first 16 bytes)");
  }
  command::OutputFile out;
  std::string error;
  if (!out.Open(outPath, &error)) return command::Fail(console, outPath, error);
  command::Progress bar(console, "repairing", st.st_size);
  const int64_t changes = RepairDemo(
      reader, header, out.Stream(), [&](const std::string& what) { console.out << what << '\n'; },
      [&](int64_t done) { bar.Update(done); });
  bar.Finish();
  // On a read error the command returns before Commit.
  if (changes < 0) return command::Fail(console, in, "read error: " + command::ErrnoText(reader.Error()));
  if (!out.Commit(&error)) return command::Fail(console, outPath, error);
  // With nothing changed, the copy is still written and committed.
  if (changes == 0) console.out << "nothing to repair\n";
  return command::kDone;
}

}  // namespace kel::summary
