// A load command's pictures and settings reach the object's renderer image: the registry's
// pictures prepare through the renderer, and the device hands them on as its wanted values.
#include "presentation/LumaGRID_ObjectImageValues.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandRecords.h"
#include "project/CommandTestSupport.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

// Answers for a device that stands alone: no address yields another device, and no list of heads
// rules the object out, so what a test sees comes from the command and the device under test.
struct TNoOtherDevices : ILumaGRIDObjectDeviceLookup {
  TLumaGRID_ObjectDevice* ObjectDeviceAt(int32_t) override { return nullptr; }
  bool IsAnyHeadInList(const std::vector<int32_t>&) override { return true; }
};

class ObjectImageValuesTest : public ::testing::Test {
 protected:
  // The order matters: the command classes are registered before Picture() creates a command, and
  // the picture factory is in place before the first file is loaded. The two files have opposite
  // shapes on purpose of the aspect table: 400x200 gives 2.0 and 64x128 gives 0.5.
  ObjectImageValuesTest() {
    InitGlobaleDefinitionen();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    QImage wide(400, 200, QImage::Format_ARGB32);
    wide.fill(0xFF3366CC);
    EXPECT_TRUE(wide.save(QString::fromStdString(Path("wide.png")), "PNG"));
    QImage mask(64, 128, QImage::Format_ARGB32);
    mask.fill(0xFFFFFFFF);
    EXPECT_TRUE(mask.save(QString::fromStdString(Path("mask.png")), "PNG"));
  }
  // Takes the set-up down in reverse: the commands go with their store while the picture manager
  // still exists, then the manager, the class registrations and at last the globals.
  ~ObjectImageValuesTest() override {
    store.reset();
    GlobalImageDateiManager.reset();
    UnregisterCommandClasses();
    FinalizeGlobaleDefinitionen();
  }

  std::string Path(const char* name) const { return (env.Root() / name).string(); }

  // Puts a command in force from 10 s to 15 s with the wide picture in slot 0 and the mask in slot
  // 1; slot 2 stays empty. The names must be set before UpdateImageFiles, after which the tests
  // use the prepared bitmaps without waiting.
  TLumaGRIDObjectLoadObjectCommand* Picture(int32_t address) {
    auto* c = NewCommand<TLumaGRIDObjectLoadObjectCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(10));
    c->SetDuration(Sec(5));
    c->GetCommandList();
    c->SetImageFileName(0, Path("wide.png"));
    // Size setting 8 comes out as a stage texture size of 256, which two of the tests check.
    c->SetTextureSize(0, 8);
    c->SetImageFileName(1, Path("mask.png"));
    c->UpdateImageFiles(false, false);
    return c;
  }

  // The object device of address, with no other devices to share with.
  std::unique_ptr<TLumaGRID_ObjectDevice> ObjectDevice(int32_t address) {
    // The device gets the addresses of the fixture's lookup and markers, so it must not outlive
    // the fixture; the tests hold it in a local for that.
    return std::make_unique<TLumaGRID_ObjectDevice>(nullptr, lookup, address, nullptr, &loadMarker, &valuesMarker);
  }

  TNoOtherDevices lookup;
  uint8_t loadMarker = 0, valuesMarker = 0;
  TTempEnvironment env;
  TScratchTextureCache cache;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Declared after the host and the access manager because it is built with their addresses and
  // has to be destroyed before them.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

// Checks the filling function directly, without a device: first which bitmap, size and format land
// in which stage, then the aspect ratio for each type.
TEST_F(ObjectImageValuesTest, TheCommandsPicturesBecomeTheImagesStagesWithTheirAspectRules) {
  TLumaGRIDObjectLoadObjectCommand* c = Picture(4);
  TKEL_Bitmap* image = LumaGRIDPreparedBitmap(c->GetImageFileObject(0));
  TKEL_Bitmap* mask = LumaGRIDPreparedBitmap(c->GetImageFileObject(1));
  ASSERT_TRUE(image && image->IsPrepared());
  ASSERT_TRUE(mask && mask->IsPrepared());

  // 1.5 differs from both pictures' own ratios and from the 16:9 passed in below, so a mixed-up
  // source shows in the result.
  c->SetImageWorldAspectRatio(1.5);
  TKEL_D3D_ImageValues v;
  FillLumaGRIDImageValues(*c, 16.0 / 9.0, v);
  EXPECT_EQ(v.StageBitmap[0], image);
  EXPECT_EQ(v.StageBitmap[1], mask);
  EXPECT_EQ(v.StageBitmap[2], nullptr);
  EXPECT_EQ(v.StageTextureSize[0], 256);
  EXPECT_EQ(v.StageFormat[0], 21);
  EXPECT_EQ(v.StageFormat[2], 0) << "a slot without a picture leaves its format unset";
  EXPECT_FLOAT_EQ(v.ImageWorldAspectRatio, 1.5f);
  EXPECT_GE(v.NumSubQuadratsPerTextureX, 1);

  // The image slot: own, world, square, its own value; the mask also the image's result.
  struct TCase {
    int32_t slot;
    uint8_t type;
    float expected;
  };
  // Slot 0 with type 0 gives 400 / 200 = 2.0, type 1 the world's 1.5, type 3 the 0.75 set below;
  // the unlisted type 7 ends at 1.0. For the mask type 1 means the image's result, so its world,
  // square and own value move up to 2, 3 and 4.
  const TCase cases[] = {
      {0, 0, 2.0f}, {0, 1, 1.5f}, {0, 2, 1.0f}, {0, 3, 0.75f}, {0, 7, 1.0f},
      {1, 0, 0.5f}, {1, 2, 1.5f}, {1, 3, 1.0f}, {1, 4, 0.75f},
  };
  for (const TCase& t : cases) {
    // Puts the image slot back to its own ratio, so a mask row does not inherit the type of an
    // earlier image row. In an image row the next call overwrites it.
    c->SetAspectRatioType(0, 0);
    c->SetAspectRatioType(t.slot, t.type);
    c->SetAspectRatio(t.slot, 0.75f);
    FillLumaGRIDImageValues(*c, 16.0 / 9.0, v);
    EXPECT_NEAR(v.StageAspect[size_t(t.slot)], t.expected, 0.01) << "slot " << t.slot << " type " << int(t.type);
  }
  // The square image gives 1.0, and the mask with type 1 takes that over; its own shape would have
  // given 0.5 and the world 1.5.
  c->SetAspectRatioType(0, 2);
  c->SetAspectRatioType(1, 1);
  FillLumaGRIDImageValues(*c, 16.0 / 9.0, v);
  EXPECT_FLOAT_EQ(v.StageAspect[1], 1.0f) << "the mask follows the image slot's result";
}

// The command runs from 10 s to 15 s: at 12 s it is in force, at 60 s it is long over. The
// update's return value tells the two apart, and the load priority is the command's start time.
TEST_F(ObjectImageValuesTest, TheDeviceHandsItsImageTheCommandInForceAndClearsItAfterwards) {
  TLumaGRIDObjectLoadObjectCommand* c = Picture(4);
  std::unique_ptr<TLumaGRID_ObjectDevice> owned = ObjectDevice(4);
  TLumaGRID_ObjectDevice& device = *owned;

  EXPECT_TRUE(device.UpdateLoadObject(store.get(), true, Sec(12)));
  TKEL_D3D_ImageValues wanted = device.Drawer().Image().WantedValues();
  EXPECT_EQ(wanted.StageBitmap[0], LumaGRIDPreparedBitmap(c->GetImageFileObject(0)));
  EXPECT_EQ(wanted.StageTextureSize[0], 256);
  EXPECT_EQ(device.Drawer().Image().LoadPriority.load(), Sec(10)) << "the earliest command loads first";

  // Past its end and hold time the command lets go of the device.
  EXPECT_FALSE(device.UpdateLoadObject(store.get(), true, Sec(60)));
  // The wanted values were copied into a local, so they are fetched again to see what the second
  // update changed.
  wanted = device.Drawer().Image().WantedValues();
  EXPECT_EQ(wanted.StageBitmap[0], nullptr);
  EXPECT_FALSE(device.Drawer().Image().Wanted.load());
}

// The load record is shared between command and image. An update that finds Valid at 1 marks the
// display and sets it back to 0, so one finished load gives one mark.
TEST_F(ObjectImageValuesTest, AFinishedLoadMarksTheDisplayOnceAndAResetLetsGoOfTheStatistics) {
  TLumaGRIDObjectLoadObjectCommand* c = Picture(4);
  std::unique_ptr<TLumaGRID_ObjectDevice> owned = ObjectDevice(4);
  TLumaGRID_ObjectDevice& device = *owned;
  ASSERT_TRUE(device.UpdateLoadObject(store.get(), true, Sec(12)));
  EXPECT_EQ(device.Drawer().Image().WantedValues().Statistics, c->LoadInfo()) << "the loader writes the command's";
  struct {
    int32_t valid;
    bool marked;
  } const frames[] = {{0, false}, {1, true}, {0, false}};
  for (const auto& f : frames) {
    // Cleared by hand before each update, so a mark found afterwards comes from this frame and not
    // from the one before.
    device.DisplayChanged = false;
    c->LoadInfo()->Valid = f.valid;  // 1: a load ended since the last frame
    device.UpdateLoadObject(store.get(), true, Sec(12));
    EXPECT_EQ(device.DisplayChanged.load(), f.marked) << f.valid;
    EXPECT_EQ(c->LoadInfo()->Valid, 0);
  }
  device.Reset(false);
  EXPECT_EQ(device.Drawer().Image().WantedValues().Statistics, nullptr);
  // The image has dropped its share, and the temporary values read in the check above are gone by
  // now; a count of 2 would mean the device still holds the record.
  EXPECT_EQ(c->LoadInfo().use_count(), 1) << "only the command holds its record";
}

}  // namespace
