// The one-line texts that carry a preset between machines.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "foundation/Program_Log.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using THead = TKEL_SingleAdapterPresentationConfiguration;

// Collects the program's log lines for as long as it lives, so that a test can ask whether a
// message was written. It replaces the current sink and puts it back at the end, so nested
// instances must end in reverse order.
class TLineLog {
 public:
  TLineLog() {
    // The lambda keeps a pointer to this object, which therefore has to stay at its address while
    // the sink is installed. The previous sink is not called meanwhile.
    previous_ = SetLogLineSink([this](const std::string& line, bool) {
      std::lock_guard g(lock_);
      lines_.push_back(line);
    });
  }
  // The destructor body runs before the members are destroyed, so the sink is taken out while
  // lines_ and lock_ still exist.
  ~TLineLog() { SetLogLineSink(previous_); }
  // Matches a part of a line, so tests can name the fixed start of a message and leave out the
  // exception text that follows.
  bool Has(const std::string& part) {
    std::lock_guard g(lock_);
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
  TLogLineSink previous_;
};

// A head with every field set apart from its default.
void FillHead(THead& h) {
  // Differs from slot 0, where the tests put this head, so a reader that took the index from the
  // slot would be noticed.
  h.HeadIndex = 7;
  h.HeadDescription = "Left wall";
  h.ShowDescription = true;
  h.ViewportAdjustment = 8;
  h.StereoRightEye = true;
  h.BlackHead = true;
  // The eleven offsets get rising values, 0.25, 0.35 and so on up to about 1.25. No two are equal,
  // so two swapped fields show up in the comparison.
  float v = 0.25f;
  for (float* f : {&h.Offset_ViewPlanePositionX, &h.Offset_ViewPlanePositionY, &h.Offset_ViewZoomX, &h.Offset_ViewZoomY,
                   &h.Offset_CamDirectionX, &h.Offset_CamDirectionY, &h.Offset_CamDirectionZ, &h.Offset_CamPositionX,
                   &h.Offset_CamPositionY, &h.Offset_CamPositionZ, &h.Offset_CamViewingAngle}) {
    *f = v;
    v += 0.1f;
  }
  for (int e = 0; e < 5; ++e) {
    // Edges 0, 2 and 4 are active, while the mask warp below is on for edges 1 and 3. The opposite
    // patterns reveal a mix-up of the two flags.
    h.SoftedgeActive[e] = e % 2 == 0;
    h.CorrectionOf(e) = 0.01 * (e + 1);
    // Sign and size differ from the correction of the same edge: edge 2 has 0.03 there and -0.06
    // here.
    h.ManualOffsetOf(e) = -0.02 * (e + 1);
    h.SoftedgeMask_Name[e] = "Mask " + std::to_string(e);
    h.SoftedgeMaskWarp_Enabled[e] = e > 0 && e % 2 == 1;
    // Edge 0 keeps an empty name, so an empty text field makes the trip as well.
    h.SoftedgeMaskWarp_Name[e] = e > 0 ? "MW " + std::to_string(e) : "";
  }
  h.WARP_Enabled = true;
  h.WARP_Name = "Dome";
}

// Compares floats exactly, not nearly: the text form must carry enough digits to give back the
// same value. The fields stand one by one, so a failure names the one that was lost.
void ExpectSameHead(const THead& a, const THead& b) {
  EXPECT_EQ(a.HeadIndex, b.HeadIndex);
  EXPECT_EQ(a.HeadDescription, b.HeadDescription);
  EXPECT_EQ(a.ShowDescription, b.ShowDescription);
  EXPECT_EQ(a.ViewportAdjustment, b.ViewportAdjustment);
  EXPECT_EQ(a.StereoRightEye, b.StereoRightEye);
  EXPECT_EQ(a.BlackHead, b.BlackHead);
  EXPECT_EQ(a.Offset_ViewPlanePositionX, b.Offset_ViewPlanePositionX);
  EXPECT_EQ(a.Offset_ViewPlanePositionY, b.Offset_ViewPlanePositionY);
  EXPECT_EQ(a.Offset_ViewZoomX, b.Offset_ViewZoomX);
  EXPECT_EQ(a.Offset_ViewZoomY, b.Offset_ViewZoomY);
  EXPECT_EQ(a.Offset_CamDirectionX, b.Offset_CamDirectionX);
  EXPECT_EQ(a.Offset_CamDirectionY, b.Offset_CamDirectionY);
  EXPECT_EQ(a.Offset_CamDirectionZ, b.Offset_CamDirectionZ);
  EXPECT_EQ(a.Offset_CamPositionX, b.Offset_CamPositionX);
  EXPECT_EQ(a.Offset_CamPositionY, b.Offset_CamPositionY);
  EXPECT_EQ(a.Offset_CamPositionZ, b.Offset_CamPositionZ);
  EXPECT_EQ(a.Offset_CamViewingAngle, b.Offset_CamViewingAngle);
  for (int e = 0; e < 5; ++e) {
    // Adds the edge number to a failure, which the field name alone would not tell.
    SCOPED_TRACE(e);
    EXPECT_EQ(a.SoftedgeActive[e], b.SoftedgeActive[e]);
    EXPECT_EQ(a.CorrectionOf(e), b.CorrectionOf(e));
    EXPECT_EQ(a.ManualOffsetOf(e), b.ManualOffsetOf(e));
    EXPECT_EQ(a.SoftedgeMask_Name[e], b.SoftedgeMask_Name[e]);
    EXPECT_EQ(a.SoftedgeMaskWarp_Enabled[e], b.SoftedgeMaskWarp_Enabled[e]);
    EXPECT_EQ(a.SoftedgeMaskWarp_Name[e], b.SoftedgeMaskWarp_Name[e]);
  }
  EXPECT_EQ(a.WARP_Enabled, b.WARP_Enabled);
  EXPECT_EQ(a.WARP_Name, b.WARP_Name);
}

TEST(PresetLines, HeadLineCarriesEveryField) {
  TPreset from, to;
  FillHead(from.Heads[0]);
  // Sender and receiver start with different areas set. Both must be clear afterwards, which shows
  // that the areas are neither transferred nor left over from before.
  from.Heads[0].Resulting_SoftedgeArea_Left = true;
  to.Heads[0].Resulting_SoftedgeArea_Top = true;
  // The parser takes its line off the front of the string it is given. Whatever follows stays for
  // the next reader, here "rest".
  std::string text = from.AdapterConfigToString(0) + "rest";
  ASSERT_TRUE(to.StringToAdapterConfig(0, text));
  EXPECT_EQ(text, "rest");
  ExpectSameHead(to.Heads[0], from.Heads[0]);
  // The area choices are not sent: the received head has none.
  EXPECT_FALSE(to.Heads[0].Resulting_SoftedgeArea_Left || to.Heads[0].Resulting_SoftedgeArea_Top);
  // Reading a line must not disturb the link from the head to the preset that holds it.
  EXPECT_EQ(to.Heads[0].Owner, &to);
}

TEST(PresetLines, MainLineCarriesEveryField) {
  TPreset from, to;
  from.Mode = 2;
  from.DrawSoftedgeMasks = true;
  from.Automatic_SoftedgeMaskCalculation = false;
  from.FitAspectRatioCF = false;
  // 8/3 has no finite decimal form and comes back slightly changed from a 15-digit text. That is
  // why the presets are compared below through their lines and not through this number.
  from.ResultingAspectRatio = 8.0 / 3.0;
  from.Aspectratio_Screen = 16.0 / 9.0;
  from.Aspectratio_Head = 1.25;
  from.Aspectratio_CorrectionFactor = 1.5;
  from.GridZoomFactor = 2.25;
  from.SoftedgeOverlappingX = 0.3f;
  from.SoftedgeOverlappingY = 0.2f;
  from.SoftedgeCorrectionOffset = -0.125;
  from.SoftedgeCorrectionOffsetY = 0.0625;
  from.SoftedgeCorrectionOffsetCenterBrightness = 12;
  from.ExpandView = true;
  from.ExpandView_From_Project = false;
  from.Enable_UserViewportZoomFactor = true;
  from.UserViewportZoomFactorX = 1.1f;
  from.UserViewportZoomFactorY = 0.9f;
  from.Enable_UserViewportPositionOffset = true;
  from.UserViewportPositionOffsetX = -0.1f;
  from.UserViewportPositionOffsetY = 0.1f;
  from.Enable_UserPerHeadZoomFactor = true;
  from.UserPerHeadZoomFactorX = 0.95f;
  from.UserPerHeadZoomFactorY = 0.97f;
  // The main line always ends in a line count of 1, so another value here could not come back.
  from.NumLines = 1;
  // The "x" shows that the header is searched for and need not stand at the start. The head header
  // behind the line must be left in place, since several lines can follow each other in one
  // string.
  std::string text = "x" + from.PresetMainConfigToString() + kPresetHeadLineHeader;
  ASSERT_TRUE(to.StringToPresetMainConfig(text));
  EXPECT_EQ(text, kPresetHeadLineHeader);
  EXPECT_EQ(to.PresetMainConfigToString(), from.PresetMainConfigToString());
  // Equal lines would not reveal a field that the writer leaves out on both sides, so a few fields
  // are also checked directly.
  EXPECT_EQ(to.UserPerHeadZoomFactorY, 0.97f);
  EXPECT_EQ(to.Mode, 2);
  EXPECT_EQ(to.SoftedgeCorrectionOffsetCenterBrightness, 12);
}

// The float form of the lines, and each form read back.
TEST(PresetLines, FloatForms) {
  // Numbers carry up to 15 significant digits, and an exponent is written with a capital E,
  // without padding or a plus sign. A 32-bit value is widened first, so 0.1 shows its float error
  // as 0.100000001490116.
  struct TForm {
    double value;
    bool asFloat32;
    const char* text;
  } forms[] = {{0, false, "0"},
               {4.0 / 3.0, false, "1.33333333333333"},
               {1e-6, false, "1E-6"},
               {1.5e20, false, "1.5E20"},
               {0.1, true, "0.100000001490116"},
               {-2.5, false, "-2.5"}};
  for (const TForm& f : forms) {
    SCOPED_TRACE(f.text);
    TPreset p;
    if (f.asFloat32)
      p.UserViewportZoomFactorX = static_cast<float>(f.value);
    else
      p.Aspectratio_Screen = f.value;
    const std::string line = p.PresetMainConfigToString();
    // The semicolons on both sides make the whole field match, not just a part of a longer number.
    EXPECT_NE(line.find(";" + std::string(f.text) + ";"), std::string::npos) << line;
    TPreset q;
    std::string text = line;
    ASSERT_TRUE(q.StringToPresetMainConfig(text));
    if (f.asFloat32)
      EXPECT_EQ(q.UserViewportZoomFactorX, static_cast<float>(f.value));
    else
      EXPECT_NEAR(q.Aspectratio_Screen, f.value, std::abs(f.value) * 1e-14);
  }
}

TEST(PresetLines, FreshPresetAndSentLineCount) {
  TPreset p;
  EXPECT_EQ(p.PresetMainConfigToString().rfind(std::string(kPresetMainLineHeader) + "0;0;-1;-1;", 0), 0u);
  p.NumLines = 3;
  std::string text = p.PresetMainConfigToString();
  // The last field is the line count, written as 1 although the preset has 3.
  EXPECT_EQ(text.substr(text.size() - 3), ";1;");
  // Puts a 3 in place of that last digit, just before the closing semicolon. The reader must
  // answer 1 to this as well, so both directions are covered.
  text.replace(text.size() - 2, 1, "3");
  TPreset q;
  ASSERT_TRUE(q.StringToPresetMainConfig(text));
  EXPECT_EQ(q.NumLines, 1);
}

// A failed line changes nothing: neither half a main line nor a head.
TEST(PresetLines, MalformedLinesChangeNothingAndAreLogged) {
  TLineLog log;
  TPreset p;
  p.Aspectratio_Screen = 2.0;
  std::string main = TPreset().PresetMainConfigToString();
  // Field 6 (the screen aspect) stays, field 14 (an integer) is broken.
  size_t pos = 0;
  // Each round moves pos behind the next semicolon. After 13 rounds it stands at the start of
  // field 14.
  for (int i = 0; i < 13; ++i) pos = main.find(';', pos) + 1;
  // Exchanges this one field and keeps the rest of the line, so the fields before it still parse.
  std::string broken = main.substr(0, pos) + "1.5" + main.substr(main.find(';', pos));
  const std::string kept = broken;
  EXPECT_FALSE(p.StringToPresetMainConfig(broken));
  EXPECT_EQ(broken, kept);
  // The screen aspect comes before the broken field. A reader that stored values as it went would
  // already have overwritten the 2.0.
  EXPECT_EQ(p.Aspectratio_Screen, 2.0);
  EXPECT_TRUE(log.Has("StringToPresetMainConfig exception: "));

  TPreset from;
  FillHead(from.Heads[0]);
  std::string head = from.AdapterConfigToString(0);
  TPreset to;
  to.Heads[0].BlackHead = false;
  std::string t = std::string(kPresetHeadLineHeader) + "1;desc;;";  // ShowDescription empty
  EXPECT_FALSE(to.StringToAdapterConfig(0, t));
  EXPECT_TRUE(log.Has("StringToAdapterConfig exception: "));
  EXPECT_FALSE(to.Heads[0].BlackHead);
  std::string beyond = head;
  // A complete line, but for head 1, which this preset does not have. It is refused, and the text
  // stays unread.
  EXPECT_FALSE(to.StringToAdapterConfig(1, beyond));
  EXPECT_EQ(beyond, head);
  std::string none = "no header here";
  // Without its header neither kind of line is recognised, whatever else the text holds.
  EXPECT_FALSE(to.StringToAdapterConfig(0, none));
  EXPECT_FALSE(to.StringToPresetMainConfig(none));
}

TEST(PresetLines, SemicolonsAreRemovedFromTexts) {
  TLineLog log;
  TPreset from, to;
  FillHead(from.Heads[0]);
  // The semicolon separates the fields. Kept inside a text, it would push every later field of the
  // head one place on.
  from.Heads[0].HeadDescription = "a;b";
  from.Heads[0].WARP_Name = "warp;1";
  std::string text = from.AdapterConfigToString(0);
  ASSERT_TRUE(to.StringToAdapterConfig(0, text));
  EXPECT_EQ(to.Heads[0].HeadDescription, "ab");
  EXPECT_EQ(to.Heads[0].WARP_Name, "warp1");
  EXPECT_EQ(to.Heads[0].SoftedgeMask_Name[4], "Mask 4");  // the fields after it keep their places
  EXPECT_TRUE(log.Has("removed from a warp name"));
}

// Names a peer sends name files in our own folders: folders are dropped.
TEST(PresetLines, NamesFromAPeerAreBareNames) {
  TPreset from, to;
  FillHead(from.Heads[0]);
  from.Heads[0].WARP_Name = "../x";
  from.Heads[0].SoftedgeMask_Name[1] = "/tmp/x";
  // Backslashes count as separators too, whatever the platform's own rule: only the part behind
  // the last one remains, here "y".
  from.Heads[0].SoftedgeMaskWarp_Name[2] = "C:\\shows\\..\\y";
  std::string text = from.AdapterConfigToString(0);
  ASSERT_TRUE(to.StringToAdapterConfig(0, text));
  EXPECT_EQ(to.Heads[0].WARP_Name, "x");
  EXPECT_EQ(to.Heads[0].SoftedgeMask_Name[1], "x");
  EXPECT_EQ(to.Heads[0].SoftedgeMaskWarp_Name[2], "y");
}

}  // namespace
