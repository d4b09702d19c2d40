// Seams for tests only.
#pragma once

extern "C" {

// Points the main bundle at folder (which must hold a Resources folder for a
// bundle to exist); null goes back to the executable's folder. Bundle
// objects handed out before stay valid.
void CFBundleSetMainBundlePathForTesting(const char* folder);

// Forgets every registered help book, so each test starts with none.
void AHForgetHelpBooksForTesting(void);

// How many connections to an X server the Process Manager has opened so far,
// and how many it has tried to open (the failed ones too).
unsigned long ProcessManagerXConnectionsOpenedForTesting(void);
unsigned long ProcessManagerXConnectionAttemptsForTesting(void);

// How many events the Process Manager's X connection has read so far.
unsigned long ProcessManagerXEventsReadForTesting(void);

// Calls `hook` with the pid each time a call is about to read the executable
// of a process whose serial number it has checked, so that a test can end
// the process and start another on its pid just then; null removes it.
void ProcessManagerSetExecutableReadHookForTesting(void (*hook)(int pid));

}  // extern "C"
