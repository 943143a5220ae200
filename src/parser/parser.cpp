// The parser frame: type byte, the search type's hook and dispatch; and the
// plan by which a walk passes over the messages the parser need not read.
#include "parser/parser.h"

#include "codec/field_codec.h"
#include "parser/handlers.h"

namespace kel::parser {

bool ParseMessage(codec::DemoStream& stream, RunState& run, const demo::BlockSpan& block, const ParserMode& mode,
                  std::ostream& out) {
  const int64_t start = stream.Tell();
  const int typebyte = codec::ReadByte(stream);
  if (typebyte < 0) return false;  // nothing left in the block or the file

  handlers::Call c{{stream, run, block, out, mode, start}};
  if (typebyte == mode.searchedType) c.edits.SearchedType(c);

  if (typebyte <= msg::UPDATEFRAGS) return handlers::ServerMessage(c, typebyte);
  if (typebyte == msg::CLIENTDATA) return handlers::ClientData(c);
  if (typebyte <= msg::SPAWNBASELINE) return handlers::SpawnMessage(c, typebyte);
  if (typebyte <= msg::SELLSCREEN) return handlers::EventMessage(c, typebyte);
  if (typebyte & msg::UPDATEENTITY) return handlers::EntityUpdate(c, typebyte);
  if (msg::IsMessageCode(static_cast<uint8_t>(typebyte))) return handlers::LaterMessage(c, typebyte);
  return false;  // any other type byte below 0x80: a one-byte message with no meaning
}

void PlanSteps(ParserMode& mode) {
  const MessageEdits& edits = mode.edits != nullptr ? *mode.edits : handlers::kNoEdits;
  mode.steps.fill(Step::kParse);
  mode.hookEntity = edits.updates == MessageEdits::Updates::kHooked ? edits.hookEntity : -1;
  if (mode.show) return;  // every message is printed
  for (int type = 0; type < 256; ++type) {
    Step& step = mode.steps[static_cast<size_t>(type)];
    if (type & msg::UPDATEENTITY) {
      const bool everyUpdateHooked = edits.updates == MessageEdits::Updates::kHooked && edits.hookEntity < 0;
      if (!everyUpdateHooked) step = Step::kEntityUpdate;
    } else if (type > msg::SELLSCREEN || (handlers::InertWhenSilent(type) && !edits.Hooks(type))) {
      step = Step::kSkip;
    } else if (type == msg::TEMP_ENTITY && !edits.Hooks(type)) {
      step = Step::kTempEntity;
    } else if (type == msg::CLIENTDATA && !edits.Hooks(type)) {
      // Its statistics are read only by the cleanings, from the message itself.
      step = mode.keeps == Keeps::kAll ? Step::kClientData : Step::kSkip;
    }
  }
  if (mode.searchedType >= 0 && mode.searchedType < 256 && edits.HooksSearchedType())
    mode.steps[static_cast<size_t>(mode.searchedType)] = Step::kParse;
}

}  // namespace kel::parser
