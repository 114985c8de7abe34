/*
 * Checks ScanUsedCodecs against a store of load-object commands that play a generated clip of 25
 * frames. The fixture brings up the command classes and the streaming media unit, Make puts
 * commands into the store, and the tests compare the returned counts, the callbacks and the
 * selection. Classes and media unit must be up before the first command is made and stay up until
 * the store is gone.
 */
#include "presentation/LumaGRID_CodecScan.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/Globale_Definitionen.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandTestSupport.h"
#include "tests/media/MediaClips.h"
#include "tests/support/ShowTimeUnits.h"
#include "tests/support/TempEnvironment.h"

namespace {

class CodecScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    // ProgramClosing is global, so its value is kept here and put back in TearDown for the tests
    // that follow.
    wasClosing_ = ProgramClosing;
    ProgramClosing = false;
    InitializeStreamingMediaUnit();
    TClipContent content;
    content.frames = 25;
    clip_ = (env_.Dir("data") / "scan.mkv").string();
    MakeClip(clip_, content);
  }
  void TearDown() override {
    // The commands go first, while the media unit and their registered classes still exist.
    store_.reset();
    FinalizeStreamingMediaUnit();
    UnregisterCommandClasses();
    ProgramClosing = wasClosing_;
  }

  // A load-object command playing the clip (analysed already with analysed), or without media.
  TLumaGRIDObjectLoadObjectCommand* Make(int32_t address, bool media, bool analysed) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store_.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(10));
    c->SetDuration(Sec(5));
    c->GetCommandList();
    if (media) {
      c->SetStreamVideo(true);
      c->MediaData()->SetSourceName(clip_);
      if (analysed) {
        // Raised before Analyse, which must succeed here, so that the later scan finds nothing new
        // on this command.
        c->MediaData()->GetInformator()->NeedsAnalysis = true;
        EXPECT_TRUE(c->MediaData()->Analyse());
      }
    }
    return c;
  }

  TTempEnvironment env_;
  bool wasClosing_ = false;
  std::string clip_;
  TSyncThreadAccessManager access_;
  cmdtest::TFakeHost host_;
  std::unique_ptr<TCommandListmanager> store_ = std::make_unique<TCommandListmanager>(&host_, &access_);
};

TEST_F(CodecScanTest, WithNothingSelectedEveryLoadObjectCommandIsScannedAndNoneStaysSelected) {
  TLumaGRIDObjectLoadObjectCommand* fresh = Make(1, true, false);
  TLumaGRIDObjectLoadObjectCommand* known = Make(2, true, true);
  TLumaGRIDObjectLoadObjectCommand* picture = Make(3, false, false);
  int modified = 0, refreshed = 0;
  const TLumaGRIDCodecScanResult r =
      ScanUsedCodecs(*store_, {{}, [&] { ++modified; }, [&] { ++refreshed; }});
  // Addresses 1 and 2 carry media and count as streams; address 3 has none and adds nothing.
  EXPECT_EQ(r.Streams, 2);
  EXPECT_EQ(r.Changed, 1) << "only the command never analysed learns something";
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_GT(fresh->MediaData()->GetInformator()->GetVideoStreamCount(), 0);
  for (auto* c : {fresh, known, picture}) EXPECT_FALSE(c->IsSelected());
  EXPECT_FALSE(IsScanningCodecs());
}

TEST_F(CodecScanTest, ASelectionLimitsTheScanAndStays) {
  // Left unselected: with no selection it would be scanned too, and Streams would be 2.
  Make(1, true, false);
  TLumaGRIDObjectLoadObjectCommand* chosen = Make(2, true, false);
  chosen->SetSelected(true);
  const TLumaGRIDCodecScanResult r = ScanUsedCodecs(*store_, {});
  EXPECT_EQ(r.Streams, 1);
  EXPECT_EQ(r.Changed, 1);
  EXPECT_TRUE(chosen->IsSelected());
}

}  // namespace
