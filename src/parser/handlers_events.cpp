// Temporary entities and the event messages, TEMP_ENTITY to SELLSCREEN,
// through the message layer.
#include <array>
#include <cstdint>

#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

// Highest type byte TempEntity accepts. Any type above it gets a warning, which is printed even
// outside show mode.
constexpr int kLastTempEntity = msg::kLastTempEntityType;

// Counters that a statistic message may have set to any value wrap instead
// of overflowing.
void CountUp(int32_t& counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

struct Triple {
  double v[3];
};
// Converts x, y and z in that order through CoordOf, which is handed the whole call so that the
// conversion follows the walk's state.
Triple Coords(const Call& c, const msg::Coords& steps) {
  return {{CoordOf(c, steps[0]), CoordOf(c, steps[1]), CoordOf(c, steps[2])}};
}

// Returns false on every path. The type is printed first, so in show mode even a rejected type
// appears before its warning.
bool TempEntity(Call& c, const Reading& r) {
  const msg::TempEntity& m = r.As<msg::TempEntity>();
  const int type = r.Byte(&msg::TempEntity::type);
  if (c.showing) {
    command::Print(c.out, "0x17 -> Entidad temporaria:\n");
    command::Print(c.out, "Tipo de Entidad: %d\n", type);
  }
  if (type > kLastTempEntity) {
    command::Print(c.out, "Tipo de entidad incorrecto\n\n");
    return false;
  }
  // Outside show mode nothing more is needed, because everything after this point only feeds the
  // printout.
  if (type < 0 || !c.showing) return false;  // the block ended before the sub-type
  const Triple origin = Coords(c, m.origin);
  // The shape of the type decides what follows. kOrigin prints one point, kExplosion2 adds its two
  // colour bytes, and any other shape prints a source entity, the origin and an end point.
  const msg::TempEntityShape shape = msg::TempEntityShapeOf(m.type);
  if (shape == msg::TempEntityShape::kOrigin || shape == msg::TempEntityShape::kExplosion2) {
    command::Print(c.out, "Origen:%f\n%f\n%f\n", origin.v[0], origin.v[1], origin.v[2]);
    if (shape == msg::TempEntityShape::kExplosion2)
      command::Print(c.out, "Colores: %d %d\n", r.Byte(&msg::TempEntity::colorStart),
                     r.Byte(&msg::TempEntity::colorLength));
    return false;
  }
  const Triple endpos = Coords(c, m.endPos);
  command::Print(c.out, "Entidad causante: %d\n", static_cast<int>(m.source));
  command::Print(c.out, "Origen:%f\n%f\n%f\n", origin.v[0], origin.v[1], origin.v[2]);
  command::Print(c.out, "EndPos:%f\n%f\n%f\n", endpos.v[0], endpos.v[1], endpos.v[2]);
  return false;
}

// Kept in the run in every mode; any nonzero byte counts as pause on.
bool SetPause(Call& c, const Reading& r) {
  c.run.paused = static_cast<int8_t>(r.Byte(&msg::SetPause::state));
  if (c.showing) {
    command::Print(c.out, "0x18 -> Setear pausa:\n");
    command::Print(c.out, c.run.paused != 0 ? "Pausa ON\n" : "Pausa OFF\n");
  }
  return false;
}

bool SignonNum(Call& c, const Reading& r) {
  const int stage = r.Byte(&msg::SignonNum::stage);
  if (c.showing) {
    command::Print(c.out, "0x19 -> Signonnum ");
    command::Print(c.out, "%d\n", stage);
  }
  return false;
}

bool CenterPrint(Call& c, const Reading& r) {
  // Kept in run.instring whether or not it is shown, so instring holds the text of the latest
  // string message read.
  KeepString(c.run.instring, r.As<msg::CenterPrint>().text);
  if (c.showing) {
    command::Print(c.out, "0x1A -> Centerprint:\n");
    command::Print(c.out, "%s\n", c.run.instring.c_str());
  }
  return false;
}

bool KilledMonster(Call& c) {
  // Counted before printing, so the shown total includes this kill. This is also the counter that
  // UPDATESTAT index 14 sets.
  CountUp(c.run.killedMonsters);
  if (c.showing) {
    command::Print(c.out, "0x1B -> Killed Monster.\n");
    command::Print(c.out, "Total kills: %d\n", static_cast<int>(c.run.killedMonsters));
  }
  return false;
}

bool FoundSecret(Call& c) {
  // Same as above, for the counter that UPDATESTAT index 13 sets.
  CountUp(c.run.foundSecrets);
  if (c.showing) {
    command::Print(c.out, "0x1C -> Secreto descubierto.\n");
    command::Print(c.out, "Secrets found: %d\n", static_cast<int>(c.run.foundSecrets));
  }
  return false;
}

// The name the sound list holds for `sound`, or "?" when it holds none.
const char* SoundName(const RunState& run, int sound) {
  // soundCount also counts the list's empty terminator and any names past the table, so both tests
  // are needed. Example: names "a", "b" then the end give soundCount 3; sounds 1 and 2 are named,
  // while 0 and 3 give "?".
  if (sound < 1 || sound >= run.soundCount || sound > kMaxPrecache) return "?";
  return run.precache_sounds[static_cast<size_t>(sound)].c_str();
}

bool SpawnStaticSound(Call& c, const Reading& r) {
  // The message changes no run state, so outside show mode nothing is read.
  if (!c.showing) return false;
  const Triple origin = Coords(c, r.As<msg::SpawnStaticSound>().origin);
  const int soundnum = r.Byte(&msg::SpawnStaticSound::sound);
  const int volume = r.Byte(&msg::SpawnStaticSound::volume);
  const int attenuation = r.Byte(&msg::SpawnStaticSound::attenuation);
  // Example: a byte of 255 gives 510 / 5 = 102.
  const int vol = volume * 2 / 5;  // the byte times 0.4, cut towards zero
  command::Print(c.out,
                 "0x1D -> Sonido est"
                 "\xA0"
                 "tico:\n");
  // attenuation / 64 is integer division: 64 prints as 1, and 63 prints as 0.
  command::Print(c.out, "%s en %f %f %f\nVolumen %d, attn %d\n", SoundName(c.run, soundnum), origin.v[0], origin.v[1],
                 origin.v[2], vol, attenuation / 64);
  return false;
}

bool Intermission(Call& c) {
  if (c.showing) command::Print(c.out, "0x1E -> Intermission screen.\n");
  return false;
}

bool Finale(Call& c, const Reading& r) {
  KeepString(c.run.instring, r.As<msg::Finale>().text);
  if (c.showing) {
    command::Print(c.out, "0x1F -> Final del episodio/juego.\n");
    command::Print(c.out, "%s\n", c.run.instring.c_str());
  }
  return false;
}

bool CdTrack(Call& c, const Reading& r) {
  const int from = r.Byte(&msg::CdTrack::from);
  const int to = r.Byte(&msg::CdTrack::to);
  if (c.showing) {
    command::Print(c.out, "0x20 -> Track CD: ");
    command::Print(c.out, "From %d", from);
    command::Print(c.out, " to %d\n", to);
  }
  return false;
}

bool SellScreen(Call& c) {
  if (c.showing) command::Print(c.out, "0x21 -> Pantalla de ayuda/venta.\n");
  return false;
}

// ReadAndDispatch calls this with the message already read. Type bytes outside these cases return
// false with no output.
bool Dispatch(Call& c, int messageType, const Reading& r) {
  switch (messageType) {
    case msg::TEMP_ENTITY:
      return TempEntity(c, r);
    case msg::SETPAUSE:
      return SetPause(c, r);
    case msg::SIGNONNUM:
      return SignonNum(c, r);
    case msg::CENTERPRINT:
      return CenterPrint(c, r);
    case msg::KILLEDMONSTER:
      return KilledMonster(c);
    case msg::FOUNDSECRET:
      return FoundSecret(c);
    case msg::SPAWNSTATICSOUND:
      return SpawnStaticSound(c, r);
    case msg::INTERMISSION:
      return Intermission(c);
    case msg::FINALE:
      return Finale(c, r);
    case msg::CDTRACK:
      return CdTrack(c, r);
    case msg::SELLSCREEN:
      return SellScreen(c);
    default:
      return false;
  }
}

}  // namespace

// The parser sends here the type bytes above SPAWNBASELINE up to SELLSCREEN.
bool EventMessage(Call& c, int messageType) { return ReadAndDispatch(c, messageType, Dispatch); }

}  // namespace kel::parser::handlers
