#pragma once
// Drops the application's pending mouse messages: those of the chosen kinds that reach the
// program from Start until 10 ms have passed, that is the ones queued meanwhile and those
// of the polls right after.
//
// User-interface thread only.
#include <QObject>
#include <cstdint>

class TMouseMessagePurge : public QObject {
 public:
  enum class TKind {
    AllMouse,             // moves, buttons and the wheel
    MovesAndRightButton,  // what a drag that puts the pointer back leaves behind
    Wheel,                // wheel steps queued while the last one was handled
  };
  static constexpr uint32_t kPurgeMS = 10;

  explicit TMouseMessagePurge(TKind kind, QObject* parent = nullptr);
  ~TMouseMessagePurge() override;
  // From now on for kPurgeMS; nothing without an application object.
  void Start();
  void Start(TKind kind) {
    kind_ = kind;
    Start();
  }
  bool Dropping() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Stop();
  TKind kind_;
  uint32_t startedAt_ = 0;
  bool active_ = false;
};

// Every mouse message of the next 10 ms is dropped, through the program's one purge.
void DropPendingMouseMessages();
bool DroppingMouseMessages();
// Only wheel messages are dropped, for the next 10 ms, through the same purge.
void DropPendingWheelMessages();
