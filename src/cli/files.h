// File checks and the reports the front end prints about files.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "cli/context.h"
#include "codec/demo_stream.h"

namespace kel::cli {

// A demo name as the switches take it: "run.dem" stands for "run" unless a
// file "run.dem.dem" exists.
std::string BaseName(const std::string& given);
// True when `file` is a regular file; otherwise prints "File %s not found.".
bool CheckExistence(const std::string& file, std::ostream& out);
// True when both names reach the same file (or are the same name).
bool SameFile(const std::string& a, const std::string& b);
// The three-line report of a failed open; closes `f1` when it is open.
void FileError(std::ostream& out, codec::FileStream* f1 = nullptr);
// The reminder that a new demo has no blockfile yet.
void ShowBlockWarn(std::ostream& out);

// Opens `stream`, or prints the file-error report and returns false.
bool OpenOrReport(Context& c, codec::FileStream& stream, const std::string& name, codec::OpenMode mode);

// Opens a new demo's file (content kept, written at its end) and says on
// the notice stream when it already holds bytes; prints the file-error
// report and returns false when it cannot be opened.
bool OpenNewDemo(Context& c, codec::FileStream& stream, const std::string& name);

// Checks the demo's header line, loads its blockfile into run.blockOffsets and
// checks the table against the demo. Prints the refusal and returns false
// when either does not hold.
// `beforeCheck`, when given, runs once the table is loaded and the header
// holds, just before the table is checked against the demo.
bool LoadTable(Context& c, codec::FileStream& demo, codec::FileStream& blk,
               const std::function<void()>& beforeCheck = {});
// True when the demo's first level is not of protocol 15, or when a later
// level's server info or version names 666 or 999: the switches then follow
// each level's protocol from the start (a demo of protocol 15 alone is
// walked as it always was). A protocol-15 start costs one pass over the
// bytes, and a walk only when they could name a wide protocol; the answer
// is kept for the run.
bool FollowsProtocols(Context& c, codec::FileStream& demo);
// False, with the refusal on standard error, when the switch cannot read a
// level of a demo that FollowsProtocols: one of protocol 999 whose flags word
// has bits of unknown meaning. On such a demo the camera switches also set
// c.run.camera: -z and -k to 440 or, when an entity has it, the nearest free
// number the switches' table holds (refused when there is none); -u and -a
// to the entity whose baseline the camera demo wrote. They say on standard
// output which it is when it is not 440, and -z and -k always. Asked after a
// switch's other checks, before it writes; the switches that copy blocks
// whole (-c, -1) and -t, -b, -n do not ask it.
bool RefuseUnreadable(Context& c, codec::FileStream& demo);
// Header check alone; returns the first block's offset or -1 after the refusal.
int64_t CheckHeader(Context& c, codec::FileStream& demo);
// Refuses a demo with fewer than `need` blocks.
bool NeedBlocks(Context& c, int32_t need);
// Refuses a block number outside the loaded demo.
bool BlockInDemo(Context& c, int32_t block);

// Says that a blockfile cannot describe the demo `demoName`: it goes on past
// the 2 GiB an entry holds. The caller removes the blockfile.
void RefuseLongDemo(Context& c, const std::string& demoName);

// Closes the streams in order; reports the first read or write failure. What
// a failed write leaves of the new demo (OpenNewDemo) is taken back, and a
// blockfile it leaves is removed.
bool CloseAll(Context& c, std::initializer_list<codec::FileStream*> streams);

}  // namespace kel::cli
