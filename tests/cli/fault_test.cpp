// Faults around the run: a disk that fills up while a new demo is written,
// an output name taken by a directory, a blockfile shorter than its count,
// and a demo cut off in the middle of a message. Each ends with its message
// and exit status, and nothing is reported as success.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"

namespace kel::test {
namespace {

const std::string kFileError =
    "Some file may not be properly closed. Maybe Windows did not finish writing\n"
    "yet. I suggest writing KEL alone, with no parameters. This may help.\n"
    "Try again, it will probably work. Apologies for the inconvenience.\n";
const std::string kMismatch = "Blockfile x.blk does not match x.dem. Generate it again with -t.\n";

// Runs the program with files limited to `limit` bytes, as on a disk that
// fills up there: writes past it fail (SIGXFSZ is ignored, so they fail
// with an error instead of killing the process).
Outcome RunWithFileLimit(const std::vector<std::string>& args, rlim_t limit) {
  return RunChild(KEL_BINARY, args, [limit] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    return setrlimit(RLIMIT_FSIZE, &rl) == 0;
  });
}

// Forty blocks of about 8 KB, each with an update of entity 1 (so that -m
// keeps them all) and a damage message: every new demo made from it is
// larger than the window a file stream holds before it writes.
TinyDemo LargeDemo() {
  TinyDemo demo;
  EntityFields f;
  f.x = 8;
  f.y = 16;
  for (int i = 0; i < 40; ++i) demo.AddBlock({0, 0, 0}, {EntityUpdate(1, f), Damage(1, 2, 3, 4, 5), Bytes(8000, 0x01)});
  return demo;
}

TEST(FaultTest, DiskFullWhileWritingANewDemo) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-c", "x", "out", "0-9/9-0"}, "Copying blocks...\nWrite error on out.dem.\n"},
      {{"-1", "x", "out"}, "Centerprint on each block.\nWrite error on out.dem.\n"},
      {{"-z", "x", "out"}, "Adding a Camera...\nWrite error on out.dem.\n"},
      {{"-m", "x", "out", "1"}, "Compressing demo...\nWrite error on out.dem.\n"},
  };
  const TinyDemo demo = LargeDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    demo.Write(".", "x");
    const Outcome o = RunWithFileLimit(c.args, 16 * 1024);
    ASSERT_NE(o.status, 99) << "cannot limit the file size";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
    EXPECT_EQ(ReadFileBytes("x.blk"), demo.Blockfile());
  }
}

TEST(FaultTest, DiskFullWhileWritingABlockfile) {
  ScratchDir dir;
  TinyDemo demo;
  for (int i = 0; i < 400; ++i) demo.AddNoopBlock(0);
  demo.Write(".", "x", false);
  const Outcome o = RunWithFileLimit({"-t", "x"}, 1024);  // the blockfile needs 1608 bytes
  ASSERT_NE(o.status, 99) << "cannot limit the file size";
  EXPECT_EQ(o.status, 1);
  std::string progress;
  for (int i = 1; i <= 401; ++i) progress += "Block " + std::to_string(i) + "\r";
  EXPECT_EQ(o.out, progress + "\nPreparing blockfile...\nDone.\nWrite error on x.blk.\n");
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
  // What was partly written is removed, so the next run cannot trust it.
  EXPECT_FALSE(Exists("x.blk"));
  const RunResult r = RunKel({"-d", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "File x.blk not found.\n");
}

TEST(FaultTest, OutputNameIsADirectory) {
  struct Case {
    std::vector<std::string> args;
    std::string before;  // what the run prints before the failed open
  };
  const Case cases[] = {
      {{"-c", "x", "outdir", "0"}, "Copying blocks...\n"},
      {{"-1", "x", "outdir"}, "Centerprint on each block.\n"},
      {{"-z", "x", "outdir"}, ""},
      {{"-m", "x", "outdir", "1"}, "Compressing demo...\n"},
  };
  const TinyDemo demo = LargeDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    demo.Write(".", "x");
    std::filesystem::create_directory("outdir.dem");
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.before + kFileError);
    EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
    EXPECT_TRUE(std::filesystem::is_directory("outdir.dem"));
  }
}

TEST(FaultTest, OutputNameIsADirectoryForThePipeline) {
  ScratchDir dir;
  const TinyDemo demo = LargeDemo();
  demo.Write(".", "x");
  std::filesystem::create_directory("outdir.dem");
  const RunResult r = RunKel({"-k", "x", "outdir", "1"});
  EXPECT_EQ(r.code, 1);
  // The input has been indexed and cleaned in place by then, as -k does
  // before it writes its output.
  std::string blocks, blanked;
  const int count = static_cast<int>(demo.Offsets().size()) - 1;
  for (int i = 1; i <= count + 1; ++i) blocks += "Block " + std::to_string(i) + "\r";
  for (int i = 0; i < count; ++i)  // the damage message follows a 6-byte entity update
    blanked +=
        "Posici"
        "\xA2"
        "n " +
        std::to_string(demo.Offsets()[size_t(i)] + 16 + 7) + ".\n\r";
  EXPECT_EQ(r.out, "Creando blockfile...\n" + blocks + "\nPreparing blockfile...\nDone.\n" +
                       "Quitando Damage y Clientdata...\n" + blanked +
                       "Agregando c"
                       "\xA0"
                       "mara...\n" +
                       kFileError);
  EXPECT_TRUE(std::filesystem::is_directory("outdir.dem"));
}

TEST(FaultTest, PipelineOutputFileThatIsNotADemo) {
  ScratchDir dir;
  LargeDemo().Write(".", "x");
  const Bytes old = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'e', 'm', 'o', ':', ' ', 'n', 'o', ' ', 'l', 'i', 'n', 'e'};
  WriteFileBytes("out.dem", old);
  const RunResult r = RunKel({"-k", "x", "out", "1"});
  EXPECT_EQ(r.code, 1);
  // The camera demo goes after the old bytes, so the file has no block to
  // index: refused, instead of a blockfile that starts before the file.
  const std::string tail = "Generando tabla del output file...\nout.dem is not a demo file.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_FALSE(Exists("out.blk"));
  const Bytes after = ReadFileBytes("out.dem");
  EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(old.size())), old);
}

TEST(FaultTest, BlockfileNameIsADirectoryForTheTable) {
  ScratchDir dir;
  const TinyDemo demo = LargeDemo();
  WriteFileBytes("x.dem", demo.DemoBytes());
  std::filesystem::create_directory("x.blk");
  const RunResult r = RunKel({"-t", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kFileError);
  EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
}

// A demo for every switch that loads a blockfile: the camera entity, a
// damage message and a set-view message in each of six blocks.
TinyDemo CameraDemo() {
  TinyDemo demo;
  for (int i = 0; i < 6; ++i) demo.AddBlock({1, 2, 3}, {SetView(1), Damage(1, 2, 3, 4, 5), CameraUpdate()});
  return demo;
}

TEST(FaultTest, BlockfileShorterThanItsCountIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string announcement;
  };
  const Case cases[] = {
      {{"-d", "x"}, "\nRemoving DAMAGE messages...\n"},
      {{"-2", "x"}, "\nQuitar Clientdata.\n"},
      {{"-l", "x"}, "\nCleaning Damage and Clientdata.\n"},
      {{"-lp", "x"}, "\nCleaning Damage and Clientdata.\n"},
      {{"-u", "x", "1"}, "\nAutoCam...\n"},
      {{"-a", "x", "440", "1"}, "\nChanging Camera Angles...\n"},
      {{"-vq", "x", "440"}, "\nChanging Setview...\n"},
      {{"-vf", "x", "440"}, "\nChanging Setview...\n"},
      {{"-s", "x", "21"}, "\nBusqueda.\n"},
      {{"-p", "x", "0", "3"}, ""},
      {{"-c", "x", "out", "0"}, "Copying blocks...\n"},
      {{"-1", "x", "out"}, "Centerprint on each block.\n"},
      {{"-z", "x", "out"}, ""},
      {{"-m", "x", "out", "1"}, "Compressing demo...\n"},
  };
  const TinyDemo demo = CameraDemo();
  Bytes cut = demo.Blockfile();
  cut.resize(cut.size() - 4);  // the count says 7 entries, 6 follow
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    demo.Write(".", "x", false);
    WriteFileBytes("x.blk", cut);
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.announcement + kMismatch);
    EXPECT_EQ(ReadFileBytes("x.dem"), demo.DemoBytes());
    EXPECT_EQ(ReadFileBytes("x.blk"), cut);
    EXPECT_FALSE(Exists("out.dem"));
  }
}

// Three blocks of a damage message each; the file ends five bytes into the
// last block's damage message.
struct CutDemo {
  TinyDemo whole;
  Bytes cut;
  std::vector<int32_t> offsets;  // of the whole demo
};

CutDemo MakeCutDemo() {
  CutDemo d;
  for (int i = 0; i < 3; ++i) d.whole.AddBlock({0, 0, 0}, {Nop(), Damage(1, 2, 3, 4, 5)});
  d.offsets = d.whole.Offsets();
  const Bytes all = d.whole.DemoBytes();
  d.cut = Bytes(all.begin(), all.begin() + d.offsets[2] + 16 + 1 + 5);
  return d;
}

TEST(FaultTest, DemoCutInAMessageWithItsOldBlockfileIsRefused) {
  const CutDemo d = MakeCutDemo();
  struct Case {
    std::vector<std::string> args;
    std::string announcement;
  };
  const Case cases[] = {
      {{"-d", "x"}, "\nRemoving DAMAGE messages...\n"},
      {{"-s", "x", "21"}, "\nBusqueda.\n"},
      {{"-c", "x", "out", "0"}, "Copying blocks...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    WriteFileBytes("x.dem", d.cut);
    WriteFileBytes("x.blk", d.whole.Blockfile());
    const RunResult r = RunKel(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.announcement + kMismatch);
    EXPECT_EQ(ReadFileBytes("x.dem"), d.cut);
    EXPECT_FALSE(Exists("out.dem"));
  }
}

TEST(FaultTest, DemoCutInAMessageIsIndexedUpToItsCompleteBlocks) {
  const CutDemo d = MakeCutDemo();
  ScratchDir dir;
  WriteFileBytes("x.dem", d.cut);

  RunResult r = RunKel({"-t", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Block 1\rBlock 2\rBlock 3\rDemo ends inside block 2 at offset " + std::to_string(d.offsets[2]) +
                       "; it is left out.\n\nPreparing blockfile...\nDone.\n" + Closing());
  Bytes table;
  for (const int32_t v : {3, d.offsets[0], d.offsets[1], d.offsets[2]}) PutLong(table, v);
  EXPECT_EQ(ReadFileBytes("x.blk"), table);

  r = RunKel({"-b", "x"});
  EXPECT_EQ(r.out, "\n3 blocks.\n" + Closing());

  // The cut block is not in the demo any more.
  r = RunKel({"-c", "x", "out", "0-2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Copying blocks...\nBlock 2 is not in the demo (0 to 1).\n");
  EXPECT_FALSE(Exists("out.dem"));

  // Cleaning works on the complete blocks and leaves the cut one as it is.
  r = RunKel({"-d", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nRemoving DAMAGE messages...\n"
            "Posici"
            "\xA2"
            "n " +
                std::to_string(d.offsets[0] + 18) +
                ".\n\r"
                "Posici"
                "\xA2"
                "n " +
                std::to_string(d.offsets[1] + 18) + ".\n\r" + Closing());
  Bytes expected = d.cut;
  for (const size_t b : {0u, 1u})
    std::fill(expected.begin() + d.offsets[b] + 17, expected.begin() + d.offsets[b] + 26, 0x01);
  EXPECT_EQ(ReadFileBytes("x.dem"), expected);
}

}  // namespace
}  // namespace kel::test
