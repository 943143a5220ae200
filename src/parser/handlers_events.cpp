// Temporary entities and the event messages: TEMP_ENTITY to SELLSCREEN.
#include <cstdint>

#include "codec/field_codec.h"
#include "codec/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"

namespace kel::handlers {
namespace {

constexpr int kLastTempEntity = 11;

// Counters that a statistic message may have set to any value wrap instead
// of overflowing.
void CountUp(int32_t& counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

void ReadTriple(DemoStream& arc, float (&v)[3]) {
  for (float& x : v) x = ReadCoord(arc);
}

int TempEntity(Call& c) {
  const int type = ReadByte(c.arc);
  if (c.showflag) {
    Print(c.out, "0x17 -> Entidad temporaria:\n");
    Print(c.out, "Tipo de Entidad: %d\n", type);
  }
  if (type > kLastTempEntity) {
    Print(c.out, "Tipo de entidad incorrecto\n\n");
    return 0;
  }
  float orgn[3];
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 10:
    case 11:
      ReadTriple(c.arc, orgn);
      if (c.showflag) Print(c.out, "Origen:%f\n%f\n%f\n", orgn[0], orgn[1], orgn[2]);
      return 0;
    case 5:
    case 6:
    case 9: {
      const int source = ReadShort(c.arc);
      float endpos[3];
      ReadTriple(c.arc, orgn);
      ReadTriple(c.arc, endpos);
      if (c.showflag) {
        Print(c.out, "Entidad causante: %d\n", source);
        Print(c.out, "Origen:%f\n%f\n%f\n", orgn[0], orgn[1], orgn[2]);
        Print(c.out, "EndPos:%f\n%f\n%f\n", endpos[0], endpos[1], endpos[2]);
      }
      return 0;
    }
    default:
      return 0;  // the block ended before the sub-type
  }
}

int SetPause(Call& c) {
  c.run.pausestate = static_cast<int8_t>(ReadByte(c.arc));
  if (c.showflag) {
    Print(c.out, "0x18 -> Setear pausa:\n");
    Print(c.out, c.run.pausestate != 0 ? "Pausa ON\n" : "Pausa OFF\n");
  }
  return 0;
}

int SignonNum(Call& c) {
  const int stage = ReadByte(c.arc);
  if (c.showflag) {
    Print(c.out, "0x19 -> Signonnum ");
    Print(c.out, "%d\n", stage);
  }
  return 0;
}

int CenterPrint(Call& c) {
  ReadString(c.arc, c.run.instring);
  if (c.showflag) {
    Print(c.out, "0x1A -> Centerprint:\n");
    Print(c.out, "%s\n", c.run.instring.c_str());
  }
  return 0;
}

int KilledMonster(Call& c) {
  CountUp(c.run.monstkilled);
  if (c.showflag) {
    Print(c.out, "0x1B -> Killed Monster.\n");
    Print(c.out, "Total kills: %d\n", static_cast<int>(c.run.monstkilled));
  }
  return 0;
}

int FoundSecret(Call& c) {
  CountUp(c.run.secrfound);
  if (c.showflag) {
    Print(c.out, "0x1C -> Secreto descubierto.\n");
    Print(c.out, "Secrets found: %d\n", static_cast<int>(c.run.secrfound));
  }
  return 0;
}

// The name the sound list holds for `sound`, or "?" when it holds none.
const char* SoundName(const RunState& run, int sound) {
  if (sound < 1 || sound >= run.numsounds || sound > kMaxPrecache) return "?";
  return run.precache_sounds[static_cast<size_t>(sound)].c_str();
}

int SpawnStaticSound(Call& c) {
  float origin[3];
  ReadTriple(c.arc, origin);
  const int soundnum = ReadByte(c.arc);
  const int volume = ReadByte(c.arc);
  const int attenuation = ReadByte(c.arc);
  if (!c.showflag) return 0;
  const int vol = volume * 2 / 5;  // the byte times 0.4, cut towards zero
  Print(c.out,
        "0x1D -> Sonido est"
        "\xA0"
        "tico:\n");
  Print(c.out, "%s en %f %f %f\nVolumen %d, attn %d\n", SoundName(c.run, soundnum), origin[0], origin[1], origin[2],
        vol, attenuation / 64);
  return 0;
}

int Intermission(Call& c) {
  if (c.showflag) Print(c.out, "0x1E -> Intermission screen.\n");
  return 0;
}

int Finale(Call& c) {
  ReadString(c.arc, c.run.instring);
  if (c.showflag) {
    Print(c.out, "0x1F -> Final del episodio/juego.\n");
    Print(c.out, "%s\n", c.run.instring.c_str());
  }
  return 0;
}

int CdTrack(Call& c) {
  const int from = ReadByte(c.arc);
  const int to = ReadByte(c.arc);
  if (c.showflag) {
    Print(c.out, "0x20 -> Track CD: ");
    Print(c.out, "From %d", from);
    Print(c.out, " to %d\n", to);
  }
  return 0;
}

int SellScreen(Call& c) {
  if (c.showflag) Print(c.out, "0x21 -> Pantalla de ayuda/venta.\n");
  return 0;
}

}  // namespace

int EventMessage(Call& c, int msgtype) {
  switch (msgtype) {
    case TEMP_ENTITY:
      return TempEntity(c);
    case SETPAUSE:
      return SetPause(c);
    case SIGNONNUM:
      return SignonNum(c);
    case CENTERPRINT:
      return CenterPrint(c);
    case KILLEDMONSTER:
      return KilledMonster(c);
    case FOUNDSECRET:
      return FoundSecret(c);
    case SPAWNSTATICSOUND:
      return SpawnStaticSound(c);
    case INTERMISSION:
      return Intermission(c);
    case FINALE:
      return Finale(c);
    case CDTRACK:
      return CdTrack(c);
    case SELLSCREEN:
      return SellScreen(c);
    default:
      return 0;
  }
}

}  // namespace kel::handlers
