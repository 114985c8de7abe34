// The fade and normalise settings: launchers keep the accepted values, presets load with
// a left click and save with a right click into "FadeSettings.INI".
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "audio/forms/FadeSettings_DLG.h"
#include "foundation/Globale_Definitionen.h"
#include "support/TempEnvironment.h"

namespace {

// Exercises the fade and normalise dialogs through their own widgets, either on a form prepared
// directly or through a launcher whose Execute opens the form modally. For the modal case
// WhenShown has to be called before Execute: its queued action runs inside the dialog's event loop
// and ends it by clicking OK or Cancel. The fixture points the global ConfigurationPath at a
// directory of its own, so presets saved in one test do not reach another. Results are read from
// the spin edits and button texts, from the launcher's fields and from the preset file.
template <typename TForm>
void WhenShown(std::function<void(TForm&)> action) {
  // A zero timer fires once an event loop runs, which here is the loop inside Execute. If the
  // active modal widget is of another type, qobject_cast gives null and the action is skipped.
  QTimer::singleShot(0, [action] {
    if (auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget())) action(*form);
  });
}

// QPushButton::click() acts as a left click, so saving a preset needs a mouse event of its own.
// sendEvent delivers it before returning, and the new button text can be checked on the next line.
void RightPress(QWidget* button) {
  const QPointF at = button->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(button, &press);
}

class FadeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ConfigurationPath is global, so the old value is kept for TearDown. TearDown runs before env
    // is destroyed, so the path no longer points into env by then.
    previous = ConfigurationPath;
    ConfigurationPath = env.Dir("Configuration");
    std::filesystem::create_directories(ConfigurationPath);
  }
  void TearDown() override { ConfigurationPath = previous; }
  TTempEnvironment env;
  std::filesystem::path previous;
};

TEST_F(FadeSettingsTest, FirstUseShowsTheDefaultsOnEveryPresetButton) {
  TForm_FadeSettingsDialog fade;
  fade.Prepare(1000, 1000);
  EXPECT_EQ(fade.windowTitle(), "Fade-settings");
  EXPECT_EQ(fade.SpinEdit_FromPromille->value(), 1000);
  EXPECT_EQ(fade.SpinEdit_ToPromille->maximum(), 10000);
  EXPECT_EQ(fade.SpinEdit_ToPromille->singleStep(), 100);
  // With no preset saved, the buttons show 1000 -> 1000, the same pair Prepare put into the spin
  // edits.
  for (TPresetButton* b : fade.PresetButtons) EXPECT_EQ(b->text(), "1000 -> 1000");
  TForm_NormalizeSettingsDialog normalize;
  normalize.Prepare(false, 1000, 32767);
  EXPECT_EQ(normalize.windowTitle(), "Normalize-settings");
  EXPECT_FALSE(normalize.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(normalize.RadioButton_Permille->isChecked());
  // The limit is 32768, one above the largest positive 16-bit sample of 32767 that Prepare passes
  // in.
  EXPECT_EQ(normalize.SpinEdit_MaxValue->maximum(), 32768);
  for (TPresetButton* b : normalize.PresetButtons) EXPECT_EQ(b->text(), "1000 permille");
}

TEST_F(FadeSettingsTest, QuickButtonsSetTheFadeAndSwapExchangesIt) {
  struct TCase {
    // The name is both the trace text and the expected caption, so it has to match the button
    // letter for letter.
    const char* name;
    std::function<QPushButton*(TForm_FadeSettingsDialog&)> button;
    int32_t from, to;
  } cases[] = {
      {"Fade up", [](auto& f) { return f.Button_FadeUp; }, 0, 1000},
      {"Fade down", [](auto& f) { return f.Button_FadeDown; }, 1000, 0},
      {"Fade down to 50%", [](auto& f) { return f.Button_FadeDown50; }, 1000, 500},
      {"Fade up form 50%", [](auto& f) { return f.Button_FadeUp50; }, 500, 1000},
  };
  TForm_FadeSettingsDialog form;
  form.Prepare(1000, 1000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QPushButton* button = c.button(form);
    EXPECT_EQ(button->text(), c.name);
    button->click();
    EXPECT_EQ(form.SpinEdit_FromPromille->value(), c.from);
    EXPECT_EQ(form.SpinEdit_ToPromille->value(), c.to);
  }
  // Swap needs two different values to show an effect: 1000 -> 500 becomes 500 -> 1000.
  form.Button_FadeDown50->click();
  form.Button_Swap->click();
  EXPECT_EQ(form.SpinEdit_FromPromille->value(), 500);
  EXPECT_EQ(form.SpinEdit_ToPromille->value(), 1000);
}

TEST_F(FadeSettingsTest, TheFadeLauncherKeepsAcceptedValuesAndPresetsSurviveACancel) {
  TFadeSettingsDialog launcher;
  WhenShown<TForm_FadeSettingsDialog>([](auto& form) {
    // The quick button sets 1000 -> 500, the right press stores that pair in the third preset, and
    // OK hands it to the launcher.
    form.Button_FadeDown50->click();
    RightPress(form.PresetButtons[2]);
    form.Button_OK->click();
  });
  ASSERT_TRUE(launcher.Execute());
  EXPECT_EQ(launcher.FromPromille, 1000);
  EXPECT_EQ(launcher.ToPromille, 500);
  WhenShown<TForm_FadeSettingsDialog>([](auto& form) {
    EXPECT_EQ(form.PresetButtons[2]->text(), "1000 -> 500");
    // Fade up sets 0 -> 1000 and the first preset saves it before the cancel. If the cancel let
    // values through, ToPromille would become 1000 instead of staying 500.
    form.Button_FadeUp->click();
    RightPress(form.PresetButtons[0]);
    form.Button_Cancel->click();
  });
  EXPECT_FALSE(launcher.Execute());
  EXPECT_EQ(launcher.ToPromille, 500) << "a cancel keeps the launcher";
  // The preset file holds both saves, and a new form loads them with a left click.
  TKELIniFile file(FadeSettingsFileName());
  // Button index i is stored under User_(i+1), so PresetButtons[0] is User_1 and PresetButtons[2]
  // is User_3. The default -1 tells a missing key from the stored 0.
  EXPECT_EQ(file.ReadInteger("User_Fade-Settings", "User_1_From", -1), 0);
  EXPECT_EQ(file.ReadInteger("User_Fade-Settings", "User_3_To", -1), 500);
  TForm_FadeSettingsDialog form;
  form.Prepare(1000, 1000);
  EXPECT_EQ(form.PresetButtons[0]->text(), "0 -> 1000");
  form.PresetButtons[2]->click();
  EXPECT_EQ(form.SpinEdit_FromPromille->value(), 1000);
  EXPECT_EQ(form.SpinEdit_ToPromille->value(), 500);
}

TEST_F(FadeSettingsTest, NormalisePresetsKeepTheirKind) {
  {
    // The form lives in its own block, so it is gone before the file is read and a second form
    // loads the presets.
    TForm_NormalizeSettingsDialog form;
    form.Prepare(false, 1500, 32767);
    EXPECT_EQ(form.PresetButtons[0]->toolTip(), "Leftclick = activate Settings, right-click = save settings");
    // 30000 differs from the prepared 32767; a QSpinBox sends valueChanged for a real change, and
    // that is what moves the radio button.
    form.SpinEdit_MaxValue->setValue(30000);
    EXPECT_TRUE(form.RadioButton_MaxValue->isChecked()) << "changing a spin edit checks its radio button";
    EXPECT_FALSE(form.RadioButton_Permille->isChecked());
    RightPress(form.PresetButtons[1]);
    EXPECT_EQ(form.PresetButtons[1]->text(), "30000 maximum");
    // The permille spin edit still holds the prepared 1500, so the fourth preset is saved as "1500
    // permille" although the maximum was edited in between.
    form.RadioButton_Permille->click();
    EXPECT_FALSE(form.RadioButton_MaxValue->isChecked());
    RightPress(form.PresetButtons[3]);
    EXPECT_EQ(form.PresetButtons[3]->text(), "1500 permille");
  }
  TKELIniFile file(FadeSettingsFileName());
  // The defaults passed to the reads are the opposite of the expected values, so a key that was
  // not written fails the check.
  EXPECT_TRUE(file.ReadBool("User_Normalize-Settings", "User_2_Absolute", false));
  EXPECT_EQ(file.ReadInteger("User_Normalize-Settings", "User_2_Value", 0), 30000);
  EXPECT_FALSE(file.ReadBool("User_Normalize-Settings", "User_4_Absolute", true));

  TForm_NormalizeSettingsDialog form;
  form.Prepare(false, 1000, 32767);
  EXPECT_EQ(form.PresetButtons[1]->text(), "30000 maximum");
  form.PresetButtons[1]->click();
  EXPECT_TRUE(form.RadioButton_MaxValue->isChecked());
  EXPECT_FALSE(form.RadioButton_Permille->isChecked());
  EXPECT_EQ(form.SpinEdit_MaxValue->value(), 30000);
  EXPECT_EQ(form.SpinEdit_Permille->value(), 1000) << "only the absolute spin edit is set";
  form.PresetButtons[4]->click();  // never saved: permille, the spin edit keeps its value
  EXPECT_TRUE(form.RadioButton_Permille->isChecked());
  EXPECT_EQ(form.SpinEdit_Permille->value(), 1000);
}

TEST_F(FadeSettingsTest, TheNormaliseLauncherHandsOverTheCheckedKindAndACancelKeepsIt) {
  TNormalizeSettingsDialog launcher;
  WhenShown<TForm_NormalizeSettingsDialog>([](auto& form) {
    // Editing the maximum also checks its radio button, which is why Absolute comes back true
    // without a click on it.
    form.SpinEdit_MaxValue->setValue(20000);
    form.Button_OK->click();
  });
  ASSERT_TRUE(launcher.Execute());
  EXPECT_TRUE(launcher.Absolute);
  EXPECT_EQ(launcher.MaxValue, 20000);
  EXPECT_EQ(launcher.Permille, 1000);
  // Value follows the checked kind: with Absolute set it equals MaxValue, 20000, while Permille
  // keeps its 1000.
  EXPECT_EQ(launcher.Value, 20000);
  WhenShown<TForm_NormalizeSettingsDialog>([](auto& form) {
    EXPECT_TRUE(form.RadioButton_MaxValue->isChecked());
    // Accepting this edit would turn the kind to permille and Permille to 3000; the checks after
    // the cancel would catch either.
    form.SpinEdit_Permille->setValue(3000);
    form.Button_Cancel->click();
  });
  EXPECT_FALSE(launcher.Execute());
  EXPECT_TRUE(launcher.Absolute);
  EXPECT_EQ(launcher.Permille, 1000);
  EXPECT_EQ(launcher.MaxValue, 20000);
  EXPECT_EQ(launcher.Value, 20000);
}

}  // namespace
