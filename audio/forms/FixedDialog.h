#pragma once
// The wave editor's small dialogs: fixed in size, on top, in the middle of the screen.
#include <QGuiApplication>
#include <QScreen>

#include "ui/Form_MOX.h"

inline void PlaceFixedDialogCentred(TFormMOXDialog& form) {
  form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form.adjustSize();
  form.setFixedSize(form.size());
  form.SetOpenAtCursor(false);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
}
