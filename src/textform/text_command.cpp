/*
 * Two command entry points share one pattern. TextMain writes a demo's text form, and BuildMain
 * builds a demo back from text. Each parses its arguments, checks the input, and refuses an output
 * that the input or an existing file forbids unless --force is given. Each opens the output only
 * after those checks pass, runs the conversion under a progress bar, and commits the file last.
 * InputFile, DemoNameFor and OpenOutput are the helpers BuildMain uses to read the text and name
 * and open its demo.
 */
#include "textform/text_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/arguments.h"
#include "command/inputs.h"
#include "command/output_file.h"
#include "command/progress.h"
#include "textform/text_form.h"

namespace kel::textform {
namespace {

using command::Fail;

// An input file opened for reading, closed when done.
class InputFile {
 public:
  // O_CLOEXEC keeps the descriptor out of child processes. When open fails, fd_ is negative,
  // callers test Fd() for that, and the destructor skips close.
  explicit InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int Fd() const { return fd_; }
  // A failed fstat yields 0, not an error, so the progress bar simply gets a zero total.
  int64_t Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }

 private:
  int fd_;
};

// The text's name with its extension replaced by ".dem" (added when it has none).
std::string DemoNameFor(const std::string& text) {
  const size_t slash = text.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Only a dot after the last slash counts. "v1.2/run" has its dot at 2, before base 5, so it
  // becomes "v1.2/run.dem", while "notes/a.txt" becomes "notes/a.dem".
  const size_t dot = text.rfind('.');
  // The dot must come after base, not merely at it, so a leading dot gives ".hidden.dem".
  const bool hasExtension = dot != std::string::npos && dot > base;  // ".hidden" has none
  return (hasExtension ? text.substr(0, dot) : text) + ".dem";
}

// Opens `out` (a new file under a temporary name) unless refused.
bool OpenOutput(const command::Console& console, command::OutputFile& file, const std::string& path, bool force) {
  std::string error;
  // On refusal, Open's error text is reported against the output path.
  if (file.Open(path, force, &error)) return true;
  Fail(console, path, error);
  return false;
}

}  // namespace

int TextMain(const command::Invocation& call) {
  const command::Console& console = call.console;
  std::string demoPath, outPath;
  bool force = false;
  command::Arguments args(call);
  args.App().add_option("DEMO.dem", demoPath, "the demo")->required();
  args.App().add_option("OUT.txt", outPath, "the text (standard output when not given)");
  args.App().add_flag("--force", force, "replace an existing OUT.txt");
  if (!args.Parse()) return command::kWrongArguments;

  command::InputName input;
  if (!input.Take(console, demoPath)) return command::kFailed;
  const std::string& name = input.Name();
  if (const std::string problem = command::DemoInputProblem(input.Path()); !problem.empty())
    return Fail(console, name, problem);
  // From here on, an empty outPath means console.out, so later steps test only emptiness.
  if (command::IsStandardOutput(outPath)) outPath.clear();
  // Standard output too may be the input itself (kel --text in.dem >> in.dem).
  if (const std::string refusal =
          command::OutputRefusal(outPath.empty() ? "-" : outPath, {input.Path()}, force, command::OutputKind::kText);
      !refusal.empty())
    return Fail(console, outPath.empty() ? "-" : outPath, refusal);
  // The demo is opened and checked before any output exists, so a bad input leaves no file behind.
  msg::DemoReader demo;
  std::string error;
  if (!demo.Open(input.Path(), &error)) return Fail(console, name, error);
  // A file that is no demo is refused before any output is opened.
  if (!demo.IsDemo()) return Fail(console, name, kNotADemo);

  command::OutputFile file;
  if (!outPath.empty() && !OpenOutput(console, file, outPath, force)) return command::kFailed;
  std::ostream& sink = outPath.empty() ? console.out : file.Stream();
  OutputBuffer text(sink);
  // A file is written by a thread of its own while the text is made.
  if (!outPath.empty()) text.WriteOnThread();
  command::Progress bar(console, "text", demo.FileSize());
  const std::string problem = WriteText(demo, text, &bar);
  bar.Finish();
  // Returning here skips Commit, so the output file is never committed.
  if (!problem.empty()) return Fail(console, name, problem);
  if (outPath.empty()) {
    // A failed write to standard output is reported, with its reason, as the program ends.
    text.Flush();
    sink.flush();
    // The stream's state after flush decides the exit code, so a full disk or closed pipe gives
    // kFailed.
    return sink ? command::kDone : command::kFailed;
  }
  // Flushing comes first so that every buffered line reaches the file stream before Commit.
  text.Flush();
  if (!file.Commit(&error)) return Fail(console, outPath, error);
  return command::kDone;
}

int BuildMain(const command::Invocation& call) {
  const command::Console& console = call.console;
  std::string textPath, outPath;
  bool force = false, fit = false, keepDamage = false;
  command::Arguments args(call);
  args.App().add_option("TEXT", textPath, "the text form")->required();
  args.App().add_option("OUT.dem", outPath, "the demo (the text's name with .dem when not given)");
  args.App().add_flag("--force", force, "replace an existing OUT.dem");
  args.App().add_flag("--fit-blocks", fit, "split blocks over 64,000 bytes at message lines, leave empty ones out");
  args.App().add_flag("--keep-damage", keepDamage, "write empty and over-long blocks as the text says");
  if (!args.Parse()) return command::kWrongArguments;
  // Without this, DemoNameFor("-") would name the output "-.dem".
  if (outPath.empty() && textPath == "-")
    return command::WrongArguments(call, "give OUT.dem (or -) when the text comes from standard input");
  if (fit && keepDamage) return command::WrongArguments(call, "give --fit-blocks or --keep-damage, not both");
  BuildOptions options;
  if (fit) options.blocks = BuildOptions::Blocks::kFit;
  if (keepDamage) options.blocks = BuildOptions::Blocks::kKeep;
  // Said once the progress bar is gone.
  std::string fitted;
  // The notes are collected as "kel: path:line:column: what" lines and printed only after
  // bar.Finish, so they do not mix with the bar.
  options.fitted = [&](const TextError& e) {
    fitted += "kel: " + textPath + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what + "\n";
  };
  if (outPath.empty()) outPath = DemoNameFor(textPath);

  command::InputName input;
  if (!input.Take(console, textPath)) return command::kFailed;
  const std::string& name = input.Name();
  if (const std::string problem = command::InputProblem(input.Path()); !problem.empty())
    return Fail(console, name, problem);
  InputFile in(input.Path());
  if (in.Fd() < 0) return Fail(console, name, command::ErrnoText(errno));
  InputBuffer text(in.Fd());
  // LooksLikeDemo reads the first bytes, so a read error it met is tested just after.
  if (LooksLikeDemo(text))
    return Fail(console, name, "is a demo, not its text (kel --text " + textPath + " makes the text)");
  if (text.Error() != 0) return Fail(console, name, "read error: " + command::ErrnoText(text.Error()));
  if (const std::string refusal = command::OutputRefusal(outPath, {input.Path()}, force); !refusal.empty())
    return Fail(console, outPath, refusal);

  command::OutputFile file;
  if (!OpenOutput(console, file, outPath, force)) return command::kFailed;
  command::Progress bar(console, "build", in.Size());
  TextError error;
  const bool built = BuildDemo(text, file.Stream(), options, &error, &bar);
  bar.Finish();
  console.err << fitted;
  // A read error is reported before a build failure, since a short read can surface as a bogus
  // text error at some line.
  if (text.Error() != 0) return Fail(console, name, "read error: " + command::ErrnoText(text.Error()));
  if (!built)
    return Fail(console, name + ":" + std::to_string(error.line) + ":" + std::to_string(error.column), error.what);
  std::string problem;
  if (!file.Commit(&problem)) return Fail(console, outPath, problem);
  return command::kDone;
}

}  // namespace kel::textform
