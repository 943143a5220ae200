// The kinds that recordings of protocol 15 carry beyond the original table:
// the cut scene, and the additions current clients accept under every
// protocol. The walk keeps them in step; show mode prints them in the style
// of the others.
#include <cstdint>
#include <string>

#include "command/print.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

// Prints the placement of a SpawnBaseline2 or SpawnStatic2, so M needs origin, angles, bits, alpha
// and scale. Under protocol 15 (FastLayouts) the alpha and scale lines are left out; otherwise
// each prints only when its bit is set in m.bits.
template <class M>
void PrintPlacement(Call& c, const Reading& r) {
  const M& m = r.As<M>();
  command::Print(c.out, "Origen: %f %f %f\n", CoordOf(c, m.origin[0]), CoordOf(c, m.origin[1]),
                 CoordOf(c, m.origin[2]));
  command::Print(c.out, "Angulo: %f %f %f\n", AngleOf(c, r, &M::angles, 0), AngleOf(c, r, &M::angles, 1),
                 AngleOf(c, r, &M::angles, 2));
  if (FastLayouts(c.run)) return;
  if (m.bits & msg::kBaselineAlpha) command::Print(c.out, "Alfa %d\n", m.alpha);
  if (m.bits & msg::kBaselineScale) command::Print(c.out, "Escala %d\n", m.scale);
}

// Copies into a local string rather than run.instring, so these kinds leave the run's last kept
// string as it was.
void PrintText(Call& c, const char* title, std::string_view text) {
  std::string kept;
  KeepString(kept, text);
  command::Print(c.out, "%s\n", title);
  command::Print(c.out, "%s\n", kept.c_str());
}

bool Show(Call& c, int messageType, const Reading& r) {
  // No case changes run state, so nothing is printed outside show mode or when the reading reports
  // itself cut.
  if (!c.showing || r.Cut()) return false;
  switch (messageType) {
    case msg::CUTSCENE:
      PrintText(c, "0x22 -> Escena de corte:", r.As<msg::CutScene>().text);
      return false;
    case msg::SKYBOX:
      PrintText(c, "0x25 -> Skybox:", r.As<msg::SkyBox>().name);
      return false;
    case msg::BACKGROUNDFLASH:
      command::Print(c.out, "0x28 -> Destello de fondo.\n");
      return false;
    // The fog fields are printed as they stand; time is cast to int for its %d.
    case msg::FOG: {
      const msg::Fog& m = r.As<msg::Fog>();
      command::Print(c.out, "0x29 -> Niebla:\n");
      command::Print(c.out, "Densidad %d, color %d %d %d, tiempo %d\n", m.density, m.red, m.green, m.blue,
                     static_cast<int>(m.time));
      return false;
    }
    // SPAWNBASELINE2 also prints the entity number, which the SPAWNSTATIC2 case below does not
    // have.
    case msg::SPAWNBASELINE2: {
      const msg::SpawnBaseline2& m = r.As<msg::SpawnBaseline2>();
      command::Print(c.out, "\n0x2A -> Spawn Baseline 2:\n");
      command::Print(c.out, "Entidad %d, mdlindex %d, frame %d, colormap %d, skin %d,\n", static_cast<int>(m.entity),
                     static_cast<int>(m.model), static_cast<int>(m.frame), m.colormap, m.skin);
      PrintPlacement<msg::SpawnBaseline2>(c, r);
      return false;
    }
    case msg::SPAWNSTATIC2: {
      const msg::SpawnStatic2& m = r.As<msg::SpawnStatic2>();
      command::Print(c.out, "\n0x2B -> Spawn Static 2:\n");
      command::Print(c.out, "Modlindex %d, frame %d, colormap %d, skin %d\n", static_cast<int>(m.model),
                     static_cast<int>(m.frame), m.colormap, m.skin);
      PrintPlacement<msg::SpawnStatic2>(c, r);
      return false;
    }
    case msg::SPAWNSTATICSOUND2: {
      const msg::SpawnStaticSound2& m = r.As<msg::SpawnStaticSound2>();
      command::Print(c.out,
                     "0x2C -> Sonido est"
                     "\xA0"
                     "tico 2:\n");
      // Uses the same integer scaling as the 0x1D sound: a volume of 255 prints 102, and an
      // attenuation of 128 prints 2.
      command::Print(c.out, "Sonido %d en %f %f %f\nVolumen %d, attn %d\n", static_cast<int>(m.sound),
                     CoordOf(c, m.origin[0]), CoordOf(c, m.origin[1]), CoordOf(c, m.origin[2]), m.volume * 2 / 5,
                     m.attenuation / 64);
      return false;
    }
    case msg::ACHIEVEMENT:
      PrintText(c, "0x34 -> Logro:", r.As<msg::Achievement>().id);
      return false;
    case msg::LOCALSOUND:
      command::Print(c.out, "0x38 -> Sonido local %d\n", static_cast<int>(r.As<msg::LocalSound>().sound));
      return false;
    default:
      // Kinds without a case print nothing.
      return false;
  }
}

}  // namespace

// Outside show mode Show would print nothing, so the message is only stepped over with
// SkipMessage. Every path returns false, so no edit acts on these kinds.
bool LaterMessage(Call& c, int messageType) {
  if (!c.showing) {
    SkipMessage(c);
    return false;
  }
  return ReadAndDispatch(c, messageType, Show);
}

}  // namespace kel::parser::handlers
