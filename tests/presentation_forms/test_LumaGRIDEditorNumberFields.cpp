// Every number field of the 3D command editors, typed into with the keyboard: it selects
// its text when entered and on Ctrl+A, typing replaces the selection, and text it cannot
// read is shown as such and gives way to the value it kept when the field is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QKeyEvent>
#include <functional>
#include <set>

#include "LumaGRIDEditorTestSupport.h"
#include "presentation/forms/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/LumaGRID_Command.h"
#include "ui/KEL_Components.h"

using namespace lumagrideditortest;

namespace numberfieldstest {

// A key pressed and let go on the focused field, as the keyboard sends it.
void Key(QWidget* field, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(field, &release);
}

void Type(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    const int key = c == u'-' ? int(Qt::Key_Minus) : c == u'.' ? int(Qt::Key_Period) : int(c.toUpper().unicode());
    Key(field, key, {}, QString(c));
  }
}

class EditorNumberFieldsTest : public LumaGRIDEditorTest {
 protected:
  // The number fields on the page shown: visible, enabled, holding a number.
  static std::vector<TMouseUpDownEdit*> NumberFields(QWidget* dialog) {
    std::vector<TMouseUpDownEdit*> fields;
    for (TMouseUpDownEdit* edit : dialog->findChildren<TMouseUpDownEdit*>()) {
      float value = 0;
      if (edit->isVisibleTo(dialog) && edit->isEnabled() && edit->IsReadable && ReadEditNumber(edit->text(), value))
        fields.push_back(edit);
    }
    return fields;
  }
  // Every page of every tab widget in turn, the fields of each page once.
  static void ForEachPage(QWidget* dialog, const std::function<void()>& onPage) {
    onPage();
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabEnabled(i) && tabs->isTabVisible(i)) {
          tabs->setCurrentIndex(i);
          QApplication::processEvents();
          onPage();
        }
  }
};

TEST_F(EditorNumberFieldsTest, EveryNumberFieldSelectsOnEntryAndRefusesTextItCannotRead) {
  const std::vector<std::pair<const char*, std::function<TCustomCommand*()>>> editors = {
      {"fade values", [&] { return Add<TLumaGRIDObjectFadePositionCommand>(4, 0, kSecond); }},
      {"fade parameters", [&] { return Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, kSecond); }},
      {"set parameters", [&] { return Add<TLumaGRIDObjectSetParametersCommand>(4, 0, 0); }},
      {"fog", [&] { return Add<TLumaGRIDFogSetParametersCommand>(4, 0, 0); }},
      {"load object", [&] { return AddObject(4, 0, 6 * kSecond); }},
      {"shader fade-all", [&] {
         auto* load = AddObject(5, 0, 10 * kSecond);
         {
           TCommandStoreAccess access(&Store(), true);
           load->SetShaderRendering(true);
           load->SetShaderFile((std::filesystem::path(ORVEL_FIXTURES_DIR) / "effects" / "TestEffect.fx").string());
           load->SetShaderTechniqueToUse("ThreePasses");
         }
         return Add<TLumaGRIDShaderFadeAllValuesCommand>(5, 4 * kSecond, kSecond);
       }},
  };
  int checked = 0;
  for (const auto& [name, make] : editors) {
    SCOPED_TRACE(name);
    TCustomCommand* command = make();
    auto* dialog = Open<TForm_CustomCommandEditor>(command);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    dialog->activateWindow();
    QApplication::processEvents();
    std::set<QObject*> seen;
    ForEachPage(dialog, [&] {
      for (TMouseUpDownEdit* field : NumberFields(dialog)) {
        if (!seen.insert(field).second) continue;
        SCOPED_TRACE(field->objectName().toStdString());
        ++checked;
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(field->selectedText(), field->text()) << "entered, the value is selected";
        Key(field, Qt::Key_End);
        ASSERT_FALSE(field->hasSelectedText());
        Key(field, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
        EXPECT_EQ(field->selectedText(), field->text()) << "Ctrl+A selects it";
        Type(field, "-0.5");
        EXPECT_EQ(field->text().toStdString(), "-0.5") << "typing replaces the selection";
        EXPECT_FALSE(field->IsUnreadable());
        const QString kept = field->text();
        Type(field, ".");
        EXPECT_TRUE(field->IsUnreadable()) << "the field says it cannot read the text";
        dialog->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(field->IsUnreadable());
        float shown = 0, typed = 0;
        ASSERT_TRUE(ReadEditNumber(field->text(), shown)) << field->text().toStdString();
        ASSERT_TRUE(ReadEditNumber(kept, typed));
        // What it shows on leaving is what it took from the readable text, within its limits.
        EXPECT_TRUE(shown == typed || shown > typed) << field->text().toStdString();
      }
    });
    if (auto* fade = dynamic_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(dialog)) {
      // The position's X, Y and Z hold what was typed, not what the text read before it.
      for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(fade->Values[k], -0.5f) << k;
      ASSERT_TRUE(Apply());
      EXPECT_FLOAT_EQ(static_cast<TLumaGRIDObjectFadePositionCommand*>(command)->GetValue(0), -0.5f);
    }
    delete OpenCommandEditorDialog();
  }
  EXPECT_GT(checked, 30);
}

}  // namespace numberfieldstest
