// The Process Manager, done the Linux way.
//
// A process is a Linux process. A ProcessSerialNumber names it by its pid (high
// word) and by an identity that no other process shares during the boot (low
// word): the low 32 bits of the inode number of a pidfd of it on pidfs (Linux
// 6.9 and later), a counter that grows with every process created. Where the
// kernel has no pidfs, or no pidfds (before Linux 5.3), or a sandbox refuses
// them (a seccomp filter that answers pidfd_open with EPERM or another
// error), the identity is the low 32 bits of the start time in clock ticks
// since boot (field 22 of /proc/<pid>/stat); there a process that takes the
// pid of one that ended within the same clock tick would share its serial
// number. Which of the two a process uses is settled by its first call and
// kept for its life, so that its serial numbers never change form; should
// pidfds be refused only after that, its calls find no process. Every call
// checks the identity (through a pidfd of the pid where it has pidfds) and,
// having read about the process through its pid, checks it again: through
// that pidfd, or, without one, by reading the start time again. A signal goes
// through that pidfd; where there is none, or pidfd_send_signal is refused,
// it is sent by kill(2) right after the second check. So the serial number of
// a process that has gone answers procNotFound and never reaches a newer
// process that reuses the pid (without pidfds, short of one that takes the
// pid between that check and the kill). A process that has exited but is not
// yet reaped (a zombie) counts as gone.
//
// Reserved serial numbers have a high word of 0 (no process has pid 0):
// {0, kNoProcess} starts GetNextProcess, {0, kCurrentProcess} names the caller
// wherever a serial number is read. {0, kSystemProcess} names nothing here.
//
// The windows of a process are the top-level X windows (those that carry
// _NET_WM_PID: with a window manager those of _NET_CLIENT_LIST, without one
// the children of the root window) that belong to it by what the X server can
// tell, through the X Resource extension, which takes a client's pid from its
// socket when the connection opens:
// - The server knows our own connection by our pid (it runs in our pid
//   namespace): a window is the process that the server knows for its
//   client, while that process holds a connection to the display (a unix
//   socket whose peer is bound to the display's socket, seen in /proc and
//   through NETLINK_SOCK_DIAG). A program that opened the connection,
//   forked and exited has left its pid to whoever takes it next; that
//   newcomer holds no connection, and the window no owner (the child that
//   holds the connection is not found either: the server knows only the
//   opener). Where a process's descriptors cannot be read (another user's),
//   it owns no window. The pid that such a window's _NET_WM_PID names is
//   never taken: a client in another pid namespace (a sandboxed
//   application, a container) names a pid of its own namespace, which here
//   is another process or none. A client whose pid the server cannot tell
//   (one over TCP) follows the desktop's convention: its window is the
//   process that _NET_WM_PID names where WM_CLIENT_MACHINE names this host.
// - The server knows no pid for our own connection (we reach it over TCP,
//   or it lacks the extension): that convention for every window.
// - The server knows our connection by another pid (a forwarder stands
//   between, as ssh's X forwarding does, or the server lives in another pid
//   namespace): a window is tied only when its client comes the same way
//   (the server knows it by that same pid), by the convention, and, where we
//   reach the display through a unix socket, only while the process it names
//   holds a connection to that socket. Other windows have no owner.
// A window whose WM_CLIENT_MACHINE names another host belongs to no process
// here. Left open: a newcomer on a pid that itself holds another connection
// to the same display is taken for the owner of the windows that the server
// still gives that pid; and where the convention decides, over TCP, the pid
// that a window names is taken at its word, the kernel cannot vouch for it.
// Whether a process holds a connection is looked at once for the process
// (its identity, as its serial number carries it), and again only when the
// server's clients by its pid come or go. The calls that need the X server
// answer connectionInvalid when no X display can be reached (DISPLAY unset,
// a Wayland session without X, a server that refuses the connection).
//
// Result codes: noErr; paramErr (a null pointer, a reserved serial number
// where a process is needed, a bad record length or option);
// procNotFound (the process has gone, or never was; also the end of
// GetNextProcess); afpAccessDenied (the process exists but the caller may not
// signal it, e.g. it belongs to another user); appIsDaemon (the process has no
// window to bring forward, show, hide or transform); connectionInvalid (no X
// display).
//
// The calls that need the X server share one connection per process (XCB),
// opened by the first of them and opened again when DISPLAY names another
// display, when the server has gone away, or in a child after fork. A server
// that goes away never ends the calling process: the calls answer
// connectionInvalid until a server can be reached again. No Xlib error handler
// is installed or changed. The connection watches nothing between calls (the
// server would keep every event for an idle caller); instead every call looks
// at the windows afresh, as they are when it is made, in a round trip or two
// whatever the number of windows (the top-level windows and the pids of all
// clients in one go, then whatever the windows that may be the process's
// carry). So no call answers from a look older than itself, and two calls
// made one after the other never contradict each other. The calls are meant
// for one thread at a time, like the rest of the Process Manager.
#pragma once

#include <sys/types.h>

#include "macos/cf_dictionary.h"
#include "macos/cf_string.h"
#include "macos/file_manager.h"
#include "macos/mac_types.h"

extern "C" {

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};
using ProcessSerialNumberPtr = ProcessSerialNumber*;
static_assert(sizeof(ProcessSerialNumber) == 8);

// Low words of the reserved serial numbers (high word 0).
inline constexpr UInt32 kNoProcess = 0;
inline constexpr UInt32 kSystemProcess = 1;
inline constexpr UInt32 kCurrentProcess = 2;

inline constexpr OSErr unimpErr = -4;
inline constexpr OSErr procNotFound = -600;
inline constexpr OSErr appIsDaemon = -606;
inline constexpr OSErr connectionInvalid = -609;
inline constexpr OSErr afpAccessDenied = -5000;

// processType: a process with a top-level X window is an application, one
// without (or when no display can be reached) a background-only one.
inline constexpr OSType kProcessTypeApplication = 0x4150504C;     // 'APPL'
inline constexpr OSType kProcessTypeBackgroundOnly = 0x61707065;  // 'appe'
// processSignature: Linux executables carry no creator code.
inline constexpr OSType kProcessSignatureUnknown = 0x3F3F3F3F;  // '????'

// processMode flags. Every process can run in the background, can be launched
// many times and understands the quit event (SIGTERM); one without a window
// is also background-only.
inline constexpr UInt32 modeOnlyBackground = 0x00000400;
inline constexpr UInt32 modeCanBackground = 0x00001000;
inline constexpr UInt32 modeMultiLaunch = 0x00010000;
inline constexpr UInt32 modeHighLevelEventAware = 0x00000040;

// The record GetProcessInformation fills. processInfoLength must be
// sizeof(ProcessInfoRec) or sizeof(ProcessInfoExtendedRec) (the 64-bit sizes;
// anything else is paramErr). processName and processAppSpec are buffers of the
// caller, filled only when non-null: the name as a length byte and up to 255
// bytes, the application file as an FSSpec (all zero when the executable
// cannot be read, e.g. a process of another user). The fields mean:
//   processNumber      the process's own serial number ({0, kCurrentProcess} resolved)
//   processType        kProcessTypeApplication or kProcessTypeBackgroundOnly
//   processSignature   kProcessSignatureUnknown
//   processMode        the mode flags above
//   processLocation    null (no memory partitions on Linux)
//   processSize        virtual size in bytes, saturated to 32 bits
//   processFreeMem     virtual size not resident in memory, bytes, saturated
//   processLauncher    the parent's serial number, {0, 0} when there is no
//                      parent that we can see
//   processLaunchDate  start time in ticks of 1/60 s since boot (low 32 bits)
//   processActiveTime  user + system CPU time in ticks of 1/60 s (low 32 bits)
// The name is /proc/<pid>/comm, or the executable's file name when comm is the
// kernel's 15-byte cut of it; its bytes are read as UTF-8 (without a character
// that the kernel's cut left unfinished), or as MacRoman when they are not
// UTF-8. processName holds that text in MacRoman, '?' for each character that
// MacRoman lacks; CopyProcessName and the dictionary give the same text whole.
struct ProcessInfoRec {
  UInt32 processInfoLength;
  StringPtr processName;
  ProcessSerialNumber processNumber;
  UInt32 processType;
  OSType processSignature;
  UInt32 processMode;
  Ptr processLocation;
  UInt32 processSize;
  UInt32 processFreeMem;
  ProcessSerialNumber processLauncher;
  UInt32 processLaunchDate;
  UInt32 processActiveTime;
  FSSpec* processAppSpec;
};
using ProcessInfoRecPtr = ProcessInfoRec*;

// The same with two words more, both 0 on Linux (no temporary memory).
struct ProcessInfoExtendedRec : ProcessInfoRec {
  UInt32 processTempMemTotal;
  UInt32 processPurgeableTempMemTotal;
};
using ProcessInfoExtendedRecPtr = ProcessInfoExtendedRec*;

// The caller's own serial number (never the reserved {0, kCurrentProcess}).
OSErr GetCurrentProcess(ProcessSerialNumber* PSN);
// The owner of the window manager's active window, or of the input focus when
// no window manager runs (walking up to the first window that has an owner).
// procNotFound when no process owns it; connectionInvalid without a display.
OSErr GetFrontProcess(ProcessSerialNumber* PSN);
// Whether both name one process. Both must name live processes (procNotFound otherwise).
OSErr SameProcess(const ProcessSerialNumber* PSN1, const ProcessSerialNumber* PSN2, Boolean* result);
// Brings every window of the process forward (hidden ones are shown again) and
// activates its top one: through _NET_ACTIVE_WINDOW with a window manager,
// XMapRaised + XSetInputFocus without. The window manager may act a moment later.
OSErr SetFrontProcess(const ProcessSerialNumber* PSN);
// Hiding iconifies the process's viewable windows under a window manager and
// unmaps them without one; either way they are no longer viewable. Showing
// maps again the windows that hiding took away (they carry a mark for that)
// and leaves windows that the process itself keeps unmapped alone.
OSErr ShowHideProcess(const ProcessSerialNumber* psn, Boolean visible);
// The processes whose real user is the caller's, kernel threads excluded,
// ordered by (pid, identity), which is the order of the serial numbers' high
// and low words; so the walk continues from a serial number even when its
// process has gone meanwhile (a newer process on the same pid comes right
// after it). Starts from {0, kNoProcess}; after the last process,
// procNotFound and the serial number is left as it was. A process started
// during a walk is seen when its pid lies ahead of the walk; a process that
// has ended is never answered. Each step reads /proc's listing from the pid
// it continues from and the files of the processes it passes over only, so a
// whole walk costs time in proportion to the number of processes.
OSErr GetNextProcess(ProcessSerialNumber* PSN);
// See ProcessInfoRec. The X server is asked for processType; without one the
// call still succeeds.
OSErr GetProcessInformation(const ProcessSerialNumber* PSN, ProcessInfoRec* info);
// A new CFString (the caller releases it) with the name of the process.
OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name);
// The folder of the executable when a Resources folder lies beside the
// executable (the process runs from a bundle), else the executable itself.
// fnfErr when the executable cannot be read.
OSStatus GetProcessBundleLocation(const ProcessSerialNumber* psn, FSRef* location);
OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);
// Any live process, also one of another user; procNotFound otherwise.
OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);
// True when one of the process's windows is viewable; false when it has none,
// has gone, or no display can be reached.
Boolean IsProcessVisible(const ProcessSerialNumber* psn);
// SIGKILL, aimed as described at the top. afpAccessDenied when the caller may
// not signal it.
OSErr KillProcess(const ProcessSerialNumber* inProcess);

using ProcessApplicationTransformState = UInt32;
inline constexpr ProcessApplicationTransformState kProcessTransformToForegroundApplication = 1;
// A process cannot be turned into a windowed one from outside: the transform to
// a foreground application succeeds when the process already has a window,
// and answers appIsDaemon when it has none. Other transforms are paramErr.
OSStatus TransformProcessType(const ProcessSerialNumber* psn, ProcessApplicationTransformState transformState);

using OptionBits = UInt32;
inline constexpr OptionBits kSetFrontProcessFrontWindowOnly = 1;
// SetFrontProcess; with kSetFrontProcessFrontWindowOnly only the process's top
// window is brought forward. Unknown option bits are paramErr.
OSStatus SetFrontProcessWithOptions(const ProcessSerialNumber* inProcess, OptionBits inOptions);

inline constexpr UInt32 kProcessDictionaryIncludeAllInformationMask = 0xFFFFFFFF;
// A new dictionary (the caller releases it), null when the process is gone:
//   "CFBundleName"        the name, as CopyProcessName
//   "CFBundleExecutable"  the executable's path (absent when it cannot be read)
//   "pid"                 CFNumber, SInt64
//   "ParentPSN"           CFNumber, SInt64: the parent's serial number, high word first
// kCFBundleIdentifierKey is never included: a Linux executable, bundled or not,
// declares no identifier, and a made-up one would be mistaken for a real one.
// infoToReturn is accepted for its form; every key that is known is included.
CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* PSN, UInt32 infoToReturn);

}  // extern "C"
