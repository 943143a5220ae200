// Connection, status and server messages, BAD to UPDATEFRAGS, through the
// message layer.
#include <array>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "command/print.h"
#include "message/map_name.h"
#include "message/message_codes.h"
#include "parser/handlers.h"
#include "parser/parser.h"
#include "parser/reading.h"

namespace kel::parser::handlers {
namespace {

// A server info or version message naming a protocol kel decodes sets the
// level's; one naming another leaves the walk in the one it had.
void FollowProtocol(Call& c, const Reading& r) {
  // Only a message that decoded with kOk can move the protocol. ProtocolAfter derives the next
  // protocol from the current one and the message, and that protocol is taken only if IsDecodable
  // accepts it.
  if (r.d.status != msg::DecodeStatus::kOk) return;
  const msg::Protocol next = msg::ProtocolAfter(c.run.protocol, r.d.message);
  if (msg::IsDecodable(next)) c.run.protocol = next;
}

bool Bad(Call& c) {
  if (c.showing)
    command::Print(c.out,
                   "\n0x00 -> Cuidado! Se encontr"
                   "\xA2"
                   " un mensaje MALO\n");
  return false;
}

bool Noop(Call& c) {
  if (c.showing)
    command::Print(c.out,
                   "0x01 -> No hay operaci"
                   "\xA2"
                   "n.\n");
  return false;
}

bool Disconnect(Call& c) {
  if (c.showing) command::Print(c.out, "0x02 -> Disconnect.\n");
  return false;
}

// The statistic an UPDATESTAT index names, with its show-mode line; indices
// without a value have no entry.
struct StatSlot {
  // Member of RunState that the index sets; null only in entry 1.
  int32_t RunState::*global;
  // Format for the show-mode line, with the stored value as its one %d.
  const char* line;
};

// Position in the array is the index byte. Entry 0 is health, 13 is foundSecrets and 14 is
// killedMonsters, the same counters that the 0x1B and 0x1C messages count up.
constexpr std::array<StatSlot, 15> kStats = {{
    {&RunState::health, "Health: %d\n"},
    {nullptr, nullptr},
    {&RunState::weaponModel, "Weaponmodel: %d\n"},
    {&RunState::ammo, "Currentammo: %d\n"},
    {&RunState::armor, "Armorvalue: %d\n"},
    {&RunState::weaponFrame, "Weaponframe: %d\n"},
    {&RunState::shells, "Ammo_shells: %d\n"},
    {&RunState::nails, "Ammo_nails: %d\n"},
    {&RunState::rockets, "Ammo_rockets: %d\n"},
    {&RunState::cells, "Ammo_cells: %d\n"},
    {&RunState::weapon, "Weapon: %d\n"},
    {&RunState::totalSecrets, "Total Secrets: %d\n"},
    {&RunState::totalMonsters, "Total Monsters: %d\n"},
    {&RunState::foundSecrets, "Secrets Found: %d\n"},
    {&RunState::killedMonsters, "Killed Monsters: %d\n"},
}};

// The value is stored in every mode. Only the header and the value line depend on showing, while
// the warnings print in any mode. Example: index 3 with value 25 sets run.ammo to 25 and shows
// "Currentammo: 25". A negative index matches no branch and changes nothing.
bool UpdateStat(Call& c, const Reading& r) {
  if (c.showing) command::Print(c.out, "0x03 -> Update stats:");
  const int index = r.Byte(&msg::UpdateStat::index);
  // Tested before the table because entry 1 holds a null member pointer, which must not be
  // followed.
  if (index == 1) {
    command::Print(c.out, "Cuidado, index 1 !! (desconocido)\n");
  } else if (index >= 0 && index < static_cast<int>(kStats.size())) {
    const StatSlot& slot = kStats[static_cast<size_t>(index)];
    int32_t& stat = c.run.*slot.global;
    stat = r.As<msg::UpdateStat>().value;
    if (c.showing) command::Print(c.out, slot.line, static_cast<int>(stat));
  } else if (index >= 15 && index <= 31) {
    command::Print(c.out, "Cuidado, index desconocido!->%d\n", index);
  } else if (index >= 32) {
    command::Print(c.out,
                   "Cuidado, index inv"
                   "\xA0"
                   "lido!->%d\n",
                   index);
  }
  return false;
}

bool Version(Call& c, const Reading& r) {
  if (c.showing)
    command::Print(c.out,
                   "\n0x04 -> Versi"
                   "\xA2"
                   "n:");
  // The version is read before FollowProtocol. The warning names kProtocol15 whatever protocol the
  // walk is in.
  const int32_t version = r.As<msg::Version>().version;
  FollowProtocol(c, r);
  if (!msg::IsKnownProtocol(version))
    command::Print(c.out,
                   "Cuidado! la versi"
                   "\xA2"
                   "n del serverprotocol es %d en vez de %d\n",
                   static_cast<int>(version), static_cast<int>(msg::kProtocol15));
  return false;
}

bool SetView(Call& c, Reading& r) {
  const int entity = r.As<msg::SetView>().entity;
  LeaveMessage(c, r);  // the edit writes just before where the stream stands
  if (c.showing) command::Print(c.out, "0x05 -> Set view: entidad %d\n", entity);
  // The return value is the edit's, so a set-view operation can report that it acted on this
  // message.
  return c.edits.SetView(c);
}

bool Sound(Call& c, const Reading& r) {
  // Nothing here is stored, so outside show mode nothing is read.
  if (!c.showing) return false;
  const msg::Sound& m = r.As<msg::Sound>();
  const int mask = r.Byte(&msg::Sound::mask);
  // Volume and attenuation are 1 when their mask bit is clear, and otherwise byte/255 and byte/64.
  // For example, a volume byte of 255 gives 1.0 and an attenuation byte of 128 gives 2.0.
  const float volume = (mask & msg::kSoundVolume) ? static_cast<float>(r.Byte(&msg::Sound::volume)) / 255.0f : 1.0f;
  const float attenuation =
      (mask & msg::kSoundAttenuation) ? static_cast<float>(r.Byte(&msg::Sound::attenuation)) / 64.0f : 1.0f;
  // Without an extended protocol and the large-entity bit, one field holds both values: the low 3
  // bits are the channel and the next 13 bits are the entity. Example: 257 gives channel 1 and
  // entity 32.
  const bool large = c.run.protocol.Extended() && (mask & msg::kSoundLargeEntity) != 0;
  const int channel = large ? m.channel : m.channelEntity & 7;
  const int entity = large ? m.entity : (m.channelEntity >> 3) & 0x1FFF;
  const int sound = r.Byte(&msg::Sound::sound);
  const double x = CoordOf(c, m.origin[0]);
  const double y = CoordOf(c, m.origin[1]);
  const double z = CoordOf(c, m.origin[2]);
  command::Print(c.out, "0x06 -> Sonido: %d es el bitmask\n", mask);
  command::Print(c.out, "volumen=%f, ", volume);
  command::Print(c.out,
                 "atenuaci"
                 "\xA2"
                 "n=%f, ",
                 attenuation);
  command::Print(c.out, "canal=%d, ", channel);
  command::Print(c.out, "entidad=%d, ", entity);
  command::Print(c.out, "sonido=%d\n", sound);
  command::Print(c.out, "Origen en\n%f\n", x);
  command::Print(c.out, "%f\n", y);
  command::Print(c.out, "%f\n", z);
  return false;
}

bool Time(Call& c, const Reading& r) {
  // The time arrives as float bits and is only printed, not kept.
  const float seconds = msg::FloatValue(r.As<msg::Time>().bits);
  if (c.showing) {
    command::Print(c.out, "\n0x07 -> Tiempo: ");
    command::Print(c.out, "%f segundos\n", seconds);
  }
  return false;
}

bool PrintText(Call& c, const Reading& r) {
  KeepString(c.run.instring, r.As<msg::Print>().text);
  if (c.showing) {
    command::Print(c.out, "0x08 -> Print:\n");
    command::Print(c.out, "%s\n", c.run.instring.c_str());
  }
  return false;
}

bool StuffText(Call& c, const Reading& r) {
  // Stored like PRINT text, so instring keeps it for later.
  KeepString(c.run.instring, r.As<msg::StuffText>().text);
  if (c.showing) {
    command::Print(c.out, "0x09 -> Consola:\n");
    command::Print(c.out, "'%s'\n", c.run.instring.c_str());
  }
  return false;
}

bool SetAngle(Call& c, const Reading& r) {
  // The angles are read in every mode, though they are only printed.
  const float x = AngleOf(c, r, &msg::SetAngle::angles, 0);
  const float y = AngleOf(c, r, &msg::SetAngle::angles, 1);
  const float z = AngleOf(c, r, &msg::SetAngle::angles, 2);
  if (c.showing) {
    command::Print(c.out, "0x0A -> SetAngle:");
    command::Print(c.out, ", x:%f", x);
    command::Print(c.out, ", y:%f", y);
    command::Print(c.out, ", z:%f\n", z);
  }
  return false;
}

// Keeps one precache list, its empty terminator included (the end of a cut
// list reads as it). Names past the table are warned about, shown, and dropped.
void ReadPrecacheList(Call& c, const msg::StringList& names, std::array<std::string, 256>& list, int32_t& count,
                      const char* warning, bool models) {
  // count is raised before each name, so names fill slots from 1 and this loop never writes slot
  // 0; the empty terminator gets a slot too. Example: "a", "b" then the end leave count 3 with
  // list[3] empty.
  count = 0;
  size_t pos = 0;
  for (;;) {
    ++count;
    if (count > kMaxPrecache) command::Print(c.out, "%s", warning);
    // Past kMaxPrecache the name goes into run.instring instead, and the warning prints for each
    // such name in every mode.
    std::string& name = count <= kMaxPrecache ? list[static_cast<size_t>(count)] : c.run.instring;
    std::string_view next;
    // A failed NextName gives the empty name, so the loop stops when the names run out.
    if (!msg::NextName(names, &pos, &next)) next = {};
    KeepString(name, next);
    // The first model name gives the map name, and MapNamed lets the mode's edits act on the new
    // name at once.
    if (models && count == 1) {
      c.run.mapName = msg::MapName(name, msg::MapFolder::kFirstSlash);
      c.edits.MapNamed(c);
    }
    if (c.showing) command::Print(c.out, "%s\n", name.c_str());
    // Checked after printing, so show mode prints a blank line for the terminator.
    if (name.empty()) return;
  }
}

bool ServerInfo(Call& c, const Reading& r) {
  const msg::ServerInfo& m = r.As<msg::ServerInfo>();
  const int32_t version = m.version;
  FollowProtocol(c, r);
  const int maxclients = r.Byte(&msg::ServerInfo::maxclients);
  const int multiplay = r.Byte(&msg::ServerInfo::multiplay);
  // The level name is kept in run.instring; the model list's first name, not this string, sets
  // run.mapName.
  KeepString(c.run.instring, m.level);
  if (c.showing) {
    command::Print(c.out,
                   "0x0B -> Informaci"
                   "\xA2"
                   "n del server:\n");
    command::Print(c.out,
                   "Versi"
                   "\xA2"
                   "n %d,",
                   static_cast<int>(version));
    command::Print(c.out, "maxclients %d,", maxclients);
    command::Print(c.out, "multiplay %d.\n", multiplay);
    command::Print(c.out, "Mapa: %s\n", c.run.instring.c_str());
  }
  // Models are read first, then sounds. Each list restarts its count from 0, so a second server
  // info message starts both lists over.
  ReadPrecacheList(c, m.models, c.run.precache_models, c.run.modelCount, "Demasiados model_precache\n", true);
  ReadPrecacheList(c, m.sounds, c.run.precache_sounds, c.run.soundCount, "Demasiados sound_precache", false);
  return false;
}

bool LightStyle(Call& c, const Reading& r) {
  const int style = r.Byte(&msg::LightStyle::style);
  KeepString(c.run.instring, r.As<msg::LightStyle>().value);
  if (c.showing) {
    command::Print(c.out,
                   "0x0C -> Definici"
                   "\xA2"
                   "n de lightstyle:");
    command::Print(c.out, "Lightstyle:%d, valor:'%s'\n", style, c.run.instring.c_str());
  }
  return false;
}

bool UpdateName(Call& c, const Reading& r) {
  const int client = r.Byte(&msg::UpdateName::client);
  KeepString(c.run.instring, r.As<msg::UpdateName>().name);
  // The player-change edit sees the message after its fields are read and before anything is
  // printed. When the edit takes the message, true is returned and nothing is shown.
  if (c.edits.PlayerChange(c)) return true;
  if (c.showing) {
    command::Print(c.out,
                   "0x0D -> Actualizaci"
                   "\xA2"
                   "n de nombre: ");
    command::Print(c.out, "Cliente:%d, nombre:'%s'\n", client, c.run.instring.c_str());
  }
  return false;
}

bool UpdateFrags(Call& c, const Reading& r) {
  const int client = r.Byte(&msg::UpdateFrags::client);
  const int frags = r.As<msg::UpdateFrags>().frags;
  // Same order as UpdateName.
  if (c.edits.PlayerChange(c)) return true;
  if (c.showing) {
    command::Print(c.out,
                   "0x0E -> Actualizaci"
                   "\xA2"
                   "n de frags: ");
    command::Print(c.out, "Cliente:%d, frags:%d\n", client, frags);
  }
  return false;
}

// Called by ReadAndDispatch. SetView is the one handler that is given the reading as mutable, for
// LeaveMessage.
bool Dispatch(Call& c, int messageType, Reading& r) {
  switch (messageType) {
    case msg::BAD:
      return Bad(c);
    case msg::NOOP:
      return Noop(c);
    case msg::DISCONNECT:
      return Disconnect(c);
    case msg::UPDATESTAT:
      return UpdateStat(c, r);
    case msg::VERSION:
      return Version(c, r);
    case msg::SETVIEW:
      return SetView(c, r);
    case msg::SOUND:
      return Sound(c, r);
    case msg::TIME:
      return Time(c, r);
    case msg::PRINT:
      return PrintText(c, r);
    case msg::STUFFTEXT:
      return StuffText(c, r);
    case msg::SETANGLE:
      return SetAngle(c, r);
    case msg::SERVERINFO:
      return ServerInfo(c, r);
    case msg::LIGHTSTYLE:
      return LightStyle(c, r);
    case msg::UPDATENAME:
      return UpdateName(c, r);
    case msg::UPDATEFRAGS:
      return UpdateFrags(c, r);
    default:
      return false;
  }
}

}  // namespace

// The parser sends here every type byte up to UPDATEFRAGS.
bool ServerMessage(Call& c, int messageType) { return ReadAndDispatch(c, messageType, Dispatch); }

}  // namespace kel::parser::handlers
