#pragma once
// Keys bound where they lie, not by the character they type (which differs from layout to
// layout, and with SHIFT): the key left of "1" and the extra key right of the left SHIFT of
// the 102-key keyboards. Their native scan codes are the X11 key codes.
#include <QKeyEvent>
#include <span>

inline constexpr quint32 kKeyLeftOfOne = 49;
inline constexpr quint32 kKeyBesideLeftShift = 94;

struct TPhysicalKeyShortcut {
  quint32 ScanCode;
  Qt::KeyboardModifiers Modifiers;
  const char* Action;
};

// The entry whose key and modifiers (of Shift, Ctrl and Alt) the event has; null when none.
inline const TPhysicalKeyShortcut* MatchPhysicalKey(const QKeyEvent& event,
                                                    std::span<const TPhysicalKeyShortcut> table) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  for (const TPhysicalKeyShortcut& shortcut : table)
    if (shortcut.ScanCode == event.nativeScanCode() && shortcut.Modifiers == modifiers) return &shortcut;
  return nullptr;
}
