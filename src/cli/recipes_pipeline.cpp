// The combined camera pipeline, -k: index and clean the input, write the
// camera demo, index it, switch the view, place and aim the camera.
#include <unistd.h>

#include <utility>

#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "command/print.h"
#include "demo/blockfile.h"
#include "message/synthetic.h"
#include "parser/parser.h"
#include "switches/camera_demo.h"
#include "switches/camera_passes.h"
#include "switches/clean.h"
#include "switches/setview.h"

namespace kel::cli {
namespace {

// Remakes the blockfile of `demo` and keeps the offsets it has just written
// as the run's block table: a fresh walk describes the demo exactly, so it
// needs no reading back nor checking. The output demo is written after
// whatever its file held, so it may not start like a demo at all; it is
// refused then, as an input would be.
bool IndexDemo(Context& c, codec::FileStream& demo, const std::string& demoName, const std::string& blkName) {
  const int64_t first = demo::FindFirstBlock(demo);
  if (first < 0) {
    command::Print(c.out, "%s is not a demo file.\n", demoName.c_str());
    return false;
  }
  codec::FileStream writer;
  if (!OpenOrReport(c, writer, blkName, codec::OpenMode::kTruncate)) return false;
  demo::BlockWalk walk = demo::BuildBlockfile(demo, writer, first, c.out);
  if (walk.pastOffsets) {
    RefuseLongDemo(c, demoName);
    CloseAll(c, {&writer});
    ::unlink(blkName.c_str());
    return false;
  }
  if (!CloseAll(c, {&writer})) return false;
  c.run.blockOffsets = std::move(walk.offsets);
  return true;
}

}  // namespace

Status RecipePipeline(Context& c) {
  const int cleantype = c.SwitchChar(2) == 'p' ? parser::kModeAnglesOnly : parser::kModeCleanAll;
  const char view = c.SwitchChar(2) != '\0' ? c.SwitchChar(3) : '\0';

  codec::FileStream in;
  if (!OpenOrReport(c, in, c.inputDemo, codec::OpenMode::kUpdate)) return Status::kFail;
  if (CheckHeader(c, in) < 0) return Status::kFail;
  command::Print(c.out, "Creando blockfile...\n");
  if (!IndexDemo(c, in, c.inputDemo, c.inputBlockfile)) return Status::kFail;
  command::Print(c.out, "Quitando Damage y Clientdata...\n");
  if (!NeedBlocks(c, 5) || !RefuseUnreadable(c, in)) return Status::kFail;
  switches::CleanDemo(in, c.run, static_cast<int32_t>(c.run.blockOffsets.size()), cleantype, c.out);

  command::Print(c.out,
                 "Agregando c"
                 "\xA0"
                 "mara...\n");
  {
    codec::FileStream out;
    if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
    out.Write(demo::kHeaderLine, sizeof demo::kHeaderLine);
    switches::WriteCameraDemo(in, out, c.run.blockOffsets, FollowsProtocols(c, in), c.run.camera);
    msg::WriteDisconnect(out);
    if (!CloseAll(c, {&in, &out})) return Status::kFail;
  }

  command::Print(c.out, "Generando tabla del output file...\n");
  codec::FileStream out;
  if (!OpenOrReport(c, out, c.outputDemo, codec::OpenMode::kUpdate)) return Status::kFail;
  if (!IndexDemo(c, out, c.outputDemo, c.outputBlockfile)) return Status::kFail;
  const int32_t count = static_cast<int32_t>(c.run.blockOffsets.size());

  command::Print(c.out, "Cambiando el Setview...\n");
  if (view == 'r') switches::SetViewTo(out, c.run, c.run.camera, count, parser::kQuickChange, c.out);
  if (view == 'f') switches::SetViewTo(out, c.run, c.run.camera, count, parser::kFullChange, c.out);

  command::Print(c.out, "AutoCam...\n");
  c.run.track = c.Number(3);
  switches::AutoCam(out, c.run, count, c.out);

  command::Print(c.out,
                 "Recalculando los "
                 "\xA0"
                 "ngulos de la c"
                 "\xA0"
                 "mara...\n");
  switches::FollowEntityAngles(out, c.run, parser::kAnglePassSearch, c.run.camera, count, c.out);
  command::Print(c.out, "Listo!!\n");
  if (!CloseAll(c, {&out})) return Status::kFail;
  return c.run.regionmisses > 0 ? Status::kNotDone : Status::kOk;
}

}  // namespace kel::cli
