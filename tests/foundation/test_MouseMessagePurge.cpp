/*
 * Checks that mouse events are swallowed for a short time after a purge starts while a key press
 * still comes through. Each test runs on a hand-moved clock and a QGuiApplication with the
 * offscreen platform. Deliver sends one fixed set of events through QCoreApplication::sendEvent
 * and returns the types that reached the receiver, which the tests compare with what the time
 * passed lets through.
 */
#include "foundation/MouseMessagePurge.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <atomic>
#include <vector>

#include "platform/PlatformTime.h"

namespace {

std::atomic<uint32_t> gPurgeNow{5000};
uint32_t PurgeNow() { return gPurgeNow.load(); }

// Counts what reaches it.
class TPurgeReceiver : public QObject {
 public:
  bool event(QEvent* e) override {
    received.push_back(e->type());
    return true;
  }
  std::vector<QEvent::Type> received;
};

class MouseMessagePurgeTest : public ::testing::Test {
 protected:
  MouseMessagePurgeTest() { platform::SetTimeSourceForTests(&PurgeNow); }
  ~MouseMessagePurgeTest() override { platform::SetTimeSourceForTests(nullptr); }
  // What of a move, a left and a right press, a wheel turn and a key gets through.
  std::vector<QEvent::Type> Deliver() {
    TPurgeReceiver receiver;
    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent left(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent right(QEvent::MouseButtonRelease, at, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QWheelEvent wheel(at, at, {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QEvent key(QEvent::KeyPress);
    for (QEvent* e : std::initializer_list<QEvent*>{&move, &left, &right, &wheel, &key})
      QCoreApplication::sendEvent(&receiver, e);
    return receiver.received;
  }

  char name_[8] = "test";
  char platform_[16] = "-platform";
  char offscreen_[16] = "offscreen";
  // QGuiApplication keeps references to argc_ and argv_, so both are declared before app_ and
  // outlive it.
  char* argv_[3] = {name_, platform_, offscreen_};
  int argc_ = 3;
  QGuiApplication app_{argc_, argv_};
};

TEST_F(MouseMessagePurgeTest, WithinTenMillisecondsTheChosenMouseMessagesAreDropped) {
  using K = QEvent::Type;
  const std::vector<K> all = {K::MouseMove, K::MouseButtonPress, K::MouseButtonRelease, K::Wheel, K::KeyPress};
  struct {
    TMouseMessagePurge::TKind kind;
    // Milliseconds between Start and the delivery: 10 still drops, 11 lets everything through.
    uint32_t after;
    std::vector<K> through;
  } const cases[] = {
      {TMouseMessagePurge::TKind::AllMouse, 0, {K::KeyPress}},
      {TMouseMessagePurge::TKind::AllMouse, 10, {K::KeyPress}},
      {TMouseMessagePurge::TKind::AllMouse, 11, all},
      {TMouseMessagePurge::TKind::MovesAndRightButton, 5, {K::MouseButtonPress, K::Wheel, K::KeyPress}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    TMouseMessagePurge purge(c.kind);
    purge.Start();
    gPurgeNow += c.after;
    EXPECT_EQ(Deliver(), c.through);
    // Delivering does not use the purge up: at the same clock reading a second round gives the
    // same result.
    EXPECT_EQ(Deliver(), c.after > 10 ? all : c.through);
  }
  // Only 5 ms have passed since the last case's Start, so it is the end of the purge object, not
  // the clock, that lets everything through here.
  EXPECT_EQ(Deliver(), all) << "no purge";
}

TEST_F(MouseMessagePurgeTest, TheProgramsPurgeDropsEveryMouseMessage) {
  EXPECT_FALSE(DroppingMouseMessages());
  DropPendingMouseMessages();
  EXPECT_TRUE(DroppingMouseMessages());
  EXPECT_EQ(Deliver(), std::vector<QEvent::Type>{QEvent::KeyPress});
  gPurgeNow += 11;
  EXPECT_FALSE(DroppingMouseMessages());
}

}  // namespace
