#pragma once
// The one way a time-critical thread (engine, mixer, bus schedulers, DMX, render loop)
// asks for real-time scheduling. A refusal is quiet: the thread runs on at normal
// priority. Setting ORVEL_NO_REALTIME (to anything but "0") switches the request off, so
// tests and CI never ask.
#include <string>

enum class TRealTimeLevel { Normal, High, Highest };

// For the calling thread. True when the thread now runs with real-time priority (Normal:
// with normal scheduling again); why receives the reason when it does not (switched off,
// or the system's refusal).
bool RequestRealTimePriority(TRealTimeLevel level, std::string* why = nullptr);

// For a busy worker that is raised only while it matters (a video's decode thread while the
// show plays): a higher priority within normal scheduling, never real-time, since a decoder
// at a real-time level would hold off the show's own threads and the windows. raised false
// gives the normal priority back. Refused quietly without the right; switched off by the
// same setting.
bool RequestRaisedNormalPriority(bool raised, std::string* why = nullptr);

// For a background worker whose work may wait (the explorer's thumbnails): below the
// normal priority, within normal scheduling. Needs no right and is never switched off.
bool RequestLoweredPriority(std::string* why = nullptr);

// True while the environment setting switches the request off.
bool RealTimePriorityDisabled();

// How often the system was asked since start (tests check that nothing asked).
int RealTimePriorityRequestsMade();
