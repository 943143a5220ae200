// File checks, file reports and the loading of block tables.
#include "cli/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

#include "command/console.h"
#include "command/interrupt.h"
#include "command/print.h"
#include "demo/blockfile.h"
#include "demo/demo_file.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "message/stepper.h"

namespace kel::cli {

namespace {

// What a failed write leaves is taken away, as an interruption would: a new
// demo is removed, or cut back to what its file held before; a blockfile
// being made is removed (a short one would pass for a shorter demo's).
void TakeBackPartlyWritten(Context& c, const std::string& name) {
  if (!c.newDemoName.empty() && name == c.newDemoName) {
    c.newDemoUndo.UndoNow();
    c.newDemoName.clear();
  } else if (name == c.inputBlockfile || name == c.outputBlockfile) {
    ::unlink(name.c_str());
  }
}

bool IsRegularFile(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string BaseName(const std::string& given) {
  constexpr std::string_view kExtension = ".dem";
  if (!given.ends_with(kExtension) || IsRegularFile(given + ".dem")) return given;
  return given.substr(0, given.size() - kExtension.size());
}

bool CheckExistence(const std::string& file, std::ostream& out) {
  if (IsRegularFile(file)) return true;
  command::Print(out, "File %s not found.\n", file.c_str());
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

void FileError(std::ostream& out, codec::FileStream* f1) {
  command::Print(out, "Some file may not be properly closed. Maybe Windows did not finish writing\n");
  command::Print(out, "yet. I suggest writing KEL alone, with no parameters. This may help.\n");
  command::Print(out, "Try again, it will probably work. Apologies for the inconvenience.\n");
  if (f1 != nullptr) f1->Close();
}

void ShowBlockWarn(std::ostream& out) {
  command::Print(out, "\n\nRemember to generate the blockfile for the new demo if you want to\n");
  command::Print(out, "use KEL on it. The switch is '-t'.\n");
}

bool OpenOrReport(Context& c, codec::FileStream& stream, const std::string& name, codec::OpenMode mode) {
  errno = 0;
  if (stream.Open(name, mode)) return true;
  const int reason = errno;
  FileError(c.out);
  if (reason != 0) {
    c.err << "kel: " << name << ": " << command::ErrnoText(reason) << '\n';
    c.err.flush();
  }
  return false;
}

bool OpenNewDemo(Context& c, codec::FileStream& stream, const std::string& name) {
  struct stat before {};
  const bool existed = ::stat(name.c_str(), &before) == 0;
  std::optional<command::HoldInterruptions> hold(std::in_place);
  if (!OpenOrReport(c, stream, name, codec::OpenMode::kNewDemo)) return false;
  const int64_t held = stream.Size();
  if (existed)
    c.newDemoUndo.CutBack(name, held);
  else
    c.newDemoUndo.Remove(name);
  c.newDemoName = name;
  hold.reset();
  if (held > 0) {
    c.err << "kel: " << name << " already holds " << held << " bytes; the new demo follows them\n";
    c.err.flush();
  }
  return true;
}

int64_t CheckHeader(Context& c, codec::FileStream& demo) {
  const int64_t first = demo::FindFirstBlock(demo);
  if (first < 0) command::Print(c.out, "%s is not a demo file.\n", c.inputDemo.c_str());
  return first;
}

bool LoadTable(Context& c, codec::FileStream& demo, codec::FileStream& blk, const std::function<void()>& beforeCheck) {
  const int32_t count = demo::ReadBlockfile(blk, c.run.blockOffsets);
  const int64_t first = CheckHeader(c, demo);
  if (first < 0) return false;
  if (beforeCheck) beforeCheck();
  if (!demo::CheckBlockfile(demo, first, count, c.run.blockOffsets)) {
    command::Print(c.out, "Blockfile %s does not match %s. Generate it again with -t.\n", c.inputBlockfile.c_str(),
                   c.inputDemo.c_str());
    return false;
  }
  return true;
}

namespace {

// The first level of a 666 or 999 demo whose protocol kel does not decode
// (a 999 flags word with bits of unknown meaning); false when there is none.
struct Unreadable {
  int level = 0;
  int32_t block = 0;
  msg::Protocol protocol{};
};
// Where a later level first changes the protocol of the level before it.
struct ProtocolChange {
  int level = 0;
  int32_t block = -1;
  msg::Protocol from{};
  msg::Protocol to{};
};
// The entity numbers a demo uses (its baselines, updates and set views, up
// to the camera table's size) and those whose baseline is the one the
// camera switches write.
struct EntityNumbers {
  std::array<bool, msg::kEntityLimit> used{};
  std::vector<int> cameras;
};

// A baseline as the camera demo writes the camera's: model 10, colour map
// 1, at the origin, facing ahead.
bool IsCameraBaseline(const msg::SpawnBaseline& b) {
  return b.model == 10 && b.frame == 0 && b.colormap == 1 && b.skin == 0 && b.origin == msg::Coords{} &&
         b.angles == msg::Angles{};
}

// With `numbers`, also the entity numbers of the demo.
bool FindUnreadableLevel(codec::FileStream& demo, int64_t first, Unreadable* found, EntityNumbers* numbers = nullptr,
                         ProtocolChange* change = nullptr) {
  static constexpr msg::KindFilter kEntities({msg::SPAWNBASELINE, msg::SPAWNBASELINE2, msg::SETVIEW}, true);
  struct Watcher {
    msg::Protocol* kept;
    int* level;
    EntityNumbers* numbers;
    bool unreadable = false;
    msg::Protocol named{};
    bool Take(size_t, const msg::Decoded& d) {
      if (numbers != nullptr) {
        int entity = -1;
        if (const auto* u = std::get_if<msg::EntityUpdate>(&d.message)) entity = u->entity;
        if (const auto* b = std::get_if<msg::SpawnBaseline>(&d.message)) {
          entity = b->entity;
          if (IsCameraBaseline(*b)) numbers->cameras.push_back(entity);
        }
        if (const auto* b = std::get_if<msg::SpawnBaseline2>(&d.message)) entity = b->entity;
        if (const auto* v = std::get_if<msg::SetView>(&d.message)) entity = v->entity;
        if (entity >= 0 && entity < msg::kEntityLimit) numbers->used[static_cast<size_t>(entity)] = true;
      }
      if (std::holds_alternative<msg::ServerInfo>(d.message)) ++*level;
      named = msg::ProtocolAfter(*kept, d.message);
      if (msg::IsDecodable(named)) {
        *kept = named;
        return true;
      }
      unreadable = msg::IsKnownProtocol(named.version);
      return !unreadable;
    }
  };
  demo::BlockReader reader(demo);
  reader.StartBlocksAt(first);
  msg::Protocol protocol;
  int level = 0;
  demo::BlockRecord block;
  for (int32_t k = 0; reader.Next(&block) == demo::ReadStatus::kBlock; ++k) {
    Watcher w{&protocol, &level, numbers};
    const msg::Protocol walkedFrom = protocol;
    msg::Protocol walked = protocol;
    const msg::ByteSpan messages{block.messages.data(), block.messages.size()};
    if (numbers != nullptr) {
      msg::StepMessages(messages, 0, walked, kEntities, w);
    } else {
      msg::StepMessages(messages, 0, walked, msg::kProtocolKinds, w);
    }
    if (w.unreadable) {
      *found = {level, k, w.named};
      return true;
    }
    if (change != nullptr && change->block < 0 && level > 1 && !(protocol == walkedFrom))
      *change = {level, k, walkedFrom, protocol};
  }
  return false;
}

// False only when no server info or version message from `first` on can
// name protocol 666 or 999: their code byte (0x0B or 0x04) and the version's
// four bytes appear nowhere. Reads the bytes without parsing them; true on a
// mere look-alike, which only costs the walk that decides.
bool MayNameExtended(codec::FileStream& demo, int64_t first) {
  // The versions' first bytes are rare in a demo, and memchr finds them far
  // faster than a search for the whole run would.
  static constexpr std::array<std::array<uint8_t, 4>, 2> kVersions{
      {{0x9A, 0x02, 0x00, 0x00}, {0xE7, 0x03, 0x00, 0x00}}};
  const auto found = [&](const uint8_t* begin, const uint8_t* end) {
    // A version at the very start of a window may follow its code byte in
    // the window before: counted as found.
    for (const std::array<uint8_t, 4>& version : kVersions) {
      for (const uint8_t* at = begin; end - at >= 4; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, version[0], static_cast<size_t>(end - at)));
        if (at == nullptr || end - at < 4) break;
        if (std::memcmp(at, version.data(), 4) == 0 &&
            (at == begin || at[-1] == msg::SERVERINFO || at[-1] == msg::VERSION))
          return true;
      }
    }
    return false;
  };
  demo.Seek(first);
  std::array<uint8_t, 8> seam{};  // the last bytes of a window and the first of the next
  size_t kept = 0;
  for (;;) {
    size_t n = demo.Readable();
    if (n == 0) {
      const int b = demo.Get();  // loads the next window
      if (b < 0) break;
      demo.Seek(demo.Tell() - 1);
      n = demo.Readable();
      if (n == 0) break;
    }
    const uint8_t* bytes = demo.Peek(n);
    const size_t head = std::min<size_t>(n, 4);
    std::copy_n(bytes, head, seam.begin() + static_cast<std::ptrdiff_t>(kept));
    if (kept > 0 && found(seam.data(), seam.data() + kept + head)) return true;
    if (found(bytes, bytes + n)) return true;
    kept = std::min<size_t>(n, 4);
    std::copy_n(bytes + (n - kept), kept, seam.begin());
    demo.Skip(n);
  }
  return false;
}

// True when a server info or version message of the demo from `first` on
// names protocol 666 or 999.
bool NamesOtherProtocol(codec::FileStream& demo, int64_t first) {
  struct Watcher {
    bool other = false;
    bool Take(size_t, const msg::Decoded& d) {
      other = msg::ProtocolOf(msg::Protocol{}, d.message).Extended();
      return !other;
    }
  };
  demo::BlockReader reader(demo);
  reader.StartBlocksAt(first);
  msg::Protocol protocol;
  demo::BlockRecord block;
  while (reader.Next(&block) == demo::ReadStatus::kBlock) {
    Watcher w;
    const msg::ByteSpan messages{block.messages.data(), block.messages.size()};
    msg::StepMessages(messages, 0, protocol, msg::kProtocolKinds, w);
    if (w.other) return true;
  }
  return false;
}

// The camera's number in a demo whose numbers are `numbers`: 440 when no
// entity has it, else the nearest free number the switches' entity table
// holds (above 440 first); -1 when none is free.
int FreeCameraNumber(const EntityNumbers& numbers) {
  for (int n = msg::kCameraEntity; n < msg::kEntityLimit; ++n)
    if (!numbers.used[static_cast<size_t>(n)]) return n;
  for (int n = msg::kCameraEntity - 1; n > 0; --n)
    if (!numbers.used[static_cast<size_t>(n)]) return n;
  return -1;
}

// The switches that add the camera entity to a demo.
bool AddsCamera(char letter) { return letter == 'k' || letter == 'z'; }

}  // namespace

bool FollowsProtocols(Context& c, codec::FileStream& demo) {
  if (c.run.blockOffsets.empty()) return false;
  if (c.followsProtocols) return *c.followsProtocols;
  const int64_t first = c.run.blockOffsets.front();
  demo::BlockReader reader(demo);
  reader.StartBlocksAt(first);
  bool follows = msg::FirstProtocol(reader).version != msg::kProtocol15;
  // A demo that starts in protocol 15 is walked message by message only when
  // its bytes could name another protocol somewhere, so that a demo of
  // protocol 15 alone costs one plain pass over its bytes.
  if (!follows && MayNameExtended(demo, first)) follows = NamesOtherProtocol(demo, first);
  c.followsProtocols = follows;
  return follows;
}

bool RefuseUnreadable(Context& c, codec::FileStream& demo) {
  if (!FollowsProtocols(c, demo)) return true;
  Unreadable u;
  EntityNumbers numbers;
  const char letter = c.SwitchChar(1);
  const bool camera = AddsCamera(letter) || letter == 'u' || letter == 'a';
  ProtocolChange change;
  if (!FindUnreadableLevel(demo, c.run.blockOffsets.front(), &u, camera ? &numbers : nullptr,
                           letter == 'm' ? &change : nullptr)) {
    if (change.block >= 0) {
      // -m keeps the first level's sign-on only, so a client would read the
      // later level's blocks in the first level's protocol.
      c.err << "kel: " << c.inputDemo << ": level " << change.level << " (block " << change.block
            << "): " << msg::ProtocolName(change.to) << " after " << msg::ProtocolName(change.from)
            << ": -m keeps only the first level's sign-on, so this level's blocks would not play\n";
      c.err.flush();
      return false;
    }
    if (!camera) return true;
    if (!AddsCamera(letter)) {
      // The camera the camera demo holds: 440, or the one -z numbered otherwise.
      if (!numbers.cameras.empty() &&
          std::find(numbers.cameras.begin(), numbers.cameras.end(), msg::kCameraEntity) == numbers.cameras.end())
        c.run.camera = numbers.cameras.front();
      if (c.run.camera != msg::kCameraEntity)
        command::Print(c.out, "The camera is entity %d.\n", static_cast<int>(c.run.camera));
      return true;
    }
    c.run.camera = FreeCameraNumber(numbers);
    if (c.run.camera < 0) {
      c.err << "kel: " << c.inputDemo << ": no entity number below " << msg::kEntityLimit << " is free; -" << letter
            << " adds the camera as one\n";
      c.err.flush();
      return false;
    }
    command::Print(c.out, "The camera is entity %d.\n", static_cast<int>(c.run.camera));
    return true;
  }
  c.err << "kel: " << c.inputDemo << ": level " << u.level << " (block " << u.block
        << "): " << msg::ProtocolName(u.protocol) << ": -" << letter << " cannot read its messages\n";
  c.err.flush();
  return false;
}

bool NeedBlocks(Context& c, int32_t need) {
  const int32_t blocks = static_cast<int32_t>(c.run.blockOffsets.size()) - 1;
  if (blocks >= need) return true;
  command::Print(c.out, "%s has %d blocks; this switch needs at least %d.\n", c.inputDemo.c_str(), blocks, need);
  return false;
}

bool BlockInDemo(Context& c, int32_t block) {
  const int32_t last = static_cast<int32_t>(c.run.blockOffsets.size()) - 2;
  if (block >= 0 && block <= last) return true;
  command::Print(c.out, "Block %d is not in the demo (0 to %d).\n", block, last);
  return false;
}

void RefuseLongDemo(Context& c, const std::string& demoName) {
  command::Print(c.out, "Blockfile offsets stop at 2 GiB; %s is longer.\n", demoName.c_str());
}

bool CloseAll(Context& c, std::initializer_list<codec::FileStream*> streams) {
  bool ok = true;
  for (codec::FileStream* s : streams) {
    const bool readFailed = s->ReadFailed();
    const std::string name = s->Name();
    const bool closed = s->Close();
    if (!closed) TakeBackPartlyWritten(c, name);
    if (!ok) continue;
    if (readFailed) {
      command::Print(c.out, "Read error on %s.\n", name.c_str());
      ok = false;
    } else if (!closed) {
      command::Print(c.out, "Write error on %s.\n", name.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace kel::cli
