#pragma once
// What the media objects ask of a player (video player or audio stream reader). The
// players themselves live above this layer and implement it.
#include <cstdint>
#include <functional>

class TKEL_StreamingMediaDataObject;

class TKEL_streamingMEDIA_Player_BaseClass {
 public:
  virtual ~TKEL_streamingMEDIA_Player_BaseClass() = default;
  virtual bool IsReady() = 0;  // false while stopping
  virtual void SetMediaDataObject(TKEL_StreamingMediaDataObject* object) = 0;
  virtual TKEL_StreamingMediaDataObject* GetMediaDataObject() = 0;
  virtual void RequestRestart() = 0;
  virtual bool WaitUntilRunning(uint32_t timeoutMs) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void TriggerResync(bool resetPositions) = 0;
};

// What media objects ask of the audio mixer; the mixer implements it and sets itself here.
class IStreamingMediaMixer {
 public:
  virtual ~IStreamingMediaMixer() = default;
  virtual int64_t GetFirstUsedPlayerTime() = 0;  // 100 ns
  virtual int32_t GetTransportState() = 0;       // 2 = pause
  virtual void TriggerLookAhead() = 0;
  virtual void RequestPausedRefresh() = 0;
};
void SetStreamingMediaMixer(IStreamingMediaMixer* mixer);
IStreamingMediaMixer* GetStreamingMediaMixer();

// How a worker that learned a source's stream details marks the project modified: the
// program sets a call that it queues to the user-interface thread (not while a project
// loads). Without one nothing is marked.
void SetProjectModifiedQueue(std::function<void()> queue);
void QueueProjectModified();
