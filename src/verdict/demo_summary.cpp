/*
 * Maps each problem kind to the fixed lowercase name it is reported under, with one switch case
 * for each enumerator of ProblemKind.
 */
#include "verdict/demo_summary.h"

namespace kel::verdict {

const char* ProblemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kZeroLength:
      return "zero_length";
    case ProblemKind::kOverLong:
      // The name carries the 64,000-byte block limit that kOverLong stands for, so it stays fixed
      // even if the wording of messages changes.
      return "over_64000";
    case ProblemKind::kUndecodable:
      return "undecodable";
    case ProblemKind::kTruncated:
      return "truncated";
    case ProblemKind::kNoDisconnect:
      return "no_disconnect";
    case ProblemKind::kBadMessage:
      return "bad_message";
    case ProblemKind::kPlayerSlot:
      return "player_slot";
    case ProblemKind::kEntityNumber:
      return "entity_number";
    case ProblemKind::kModelNumber:
      return "model_number";
    case ProblemKind::kSoundNumber:
      return "sound_number";
    case ProblemKind::kLightStyle:
      return "light_style";
    case ProblemKind::kStatIndex:
      return "stat_index";
    case ProblemKind::kPrecacheList:
      return "precache_list";
    case ProblemKind::kStaticEntities:
      return "static_entities";
    case ProblemKind::kTempEntity:
      return "temp_entity";
    case ProblemKind::kUnknownProtocol:
      return "unknown_protocol";
    case ProblemKind::kEarlyDisconnect:
      return "early_disconnect";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer; the
  // switch has no default case, so every named kind returns above.
  return "?";
}

}  // namespace kel::verdict
