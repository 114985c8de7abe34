/*
 * Places commands in a small store by hand, runs MigrateLumaGRIDObjectTracks on it with a file
 * version and checks what became of the load commands. Each test creates its commands through
 * Load, Modifier or Make, calls Rebuild so that the store's indexes take them in, and then
 * migrates. Versions 400 and 408 are rewritten, while 409 is left alone. The tests hold raw
 * pointers into the store, and the migration can delete what they point to, so a command that may
 * be gone has to be looked up with Holds before it is read.
 */
#include "presentation/LumaGRID_LoadMigration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandTestSupport.h"
#include "tests/support/CommandEdits.h"


namespace {

class LoadMigrationTest : public ::testing::Test {
 protected:
  LoadMigrationTest() { RegisterCommandClasses(LumaGRIDCommandClasses()); }
  // The store goes first, so its commands are destroyed while their classes are still registered.
  ~LoadMigrationTest() override {
    store.reset();
    UnregisterCommandClasses();
  }

  template <class T>
  T* Make(int32_t address, double start, double duration) {
    auto* c = NewCommand<T>(store.get());
    c->SetAddress(address);
    c->SetStartTime(Sec(start));
    c->SetDuration(Sec(duration));
    c->GetCommandList();
    return c;
  }

  TLumaGRIDObjectLoadObjectCommand* Load(int32_t address, double start, double duration, const std::string& image) {
    auto* c = Make<TLumaGRIDObjectLoadObjectCommand>(address, start, duration);
    // An empty name leaves the command without a picture, the state in which the migration removes
    // it unless it is connected to another object.
    if (!image.empty()) c->SetImageFileName(0, image);
    return c;
  }

  TLumaGRIDModifierLoadObjectCommand* Modifier(int32_t address, double start, double duration,
                                               const std::string& image) {
    auto* c = Make<TLumaGRIDModifierLoadObjectCommand>(address, start, duration);
    if (!image.empty()) c->SetModifierImage(image);
    return c;
  }

  void Rebuild() { store->RebuildIndexes(true, false); }
  // The migration's rebuild frees what it deleted, so a deleted command is known by its
  // absence (its pointer is compared, never followed).
  bool Holds(const TCustomCommand* command) {
    bool found = false;
    ForEachLiveCommand(*store, [&](TCustomCommand* c) { found = found || c == command; });
    return found;
  }

  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  // Declared after host and access because its initializer takes their addresses; it would also be
  // destroyed before them.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST_F(LoadMigrationTest, LoadCommandsStartAtTheirFirstFadeAndLastUntilTheNext) {
  TLumaGRIDObjectLoadObjectCommand* a = Load(3, 10, 1, "a.png");
  TLumaGRIDObjectLoadObjectCommand* b = Load(3, 20, 1, "b.png");
  TLumaGRIDObjectLoadObjectCommand* empty = Load(3, 30, 1, "");
  TLumaGRIDObjectLoadObjectCommand* connected = Load(3, 40, 1, "");
  connected->SetIndexConnectedObject(2);
  // The fades of a: the colour one at 13 s, the alpha one at 12 s; one that began before
  // the load command is passed over.
  Make<TLumaGRIDObjectFadeColorRGBCommand>(3, 8, 4);
  Make<TLumaGRIDObjectFadeColorRGBCommand>(3, 13, 2);
  Make<TLumaGRIDObjectFadeColorACommand>(3, 12, 2);
  // On another address: ends the project at 70 s.
  Make<TLumaGRIDObjectFadeColorRGBCommand>(4, 60, 10);
  Rebuild();

  MigrateLumaGRIDObjectTracks(*store, 408);

  // a moves from 10 s to the fade at 12 s and the 2 s between become its preload, so the load time
  // stays at 12 - 2 = 10 s.
  EXPECT_EQ(a->StartTime(), Sec(12));
  EXPECT_EQ(a->GetPreloadTime(), Sec(2));
  EXPECT_EQ(a->GetStartTime(), Sec(10)) << "it still loads where it did";
  EXPECT_EQ(a->RequestedDuration(), Sec(8)) << "until b";
  // b loads 3 s (the default preload) before its start at 20 s, so a is cut at 17 s: 17 - 12 = 5
  // s, although it asks for 20 - 12 = 8 s.
  EXPECT_EQ(a->Duration(), Sec(5)) << "and held until b begins to load";
  EXPECT_EQ(b->StartTime(), Sec(20)) << "no fade after it";
  EXPECT_EQ(b->RequestedDuration(), Sec(10)) << "until the next command, though it goes";
  EXPECT_FALSE(Holds(empty));
  EXPECT_TRUE(Holds(connected));
  EXPECT_EQ(connected->RequestedDuration(), Sec(30)) << "the last lasts until the project's last end";
}

TEST_F(LoadMigrationTest, ModifierImagesLastUntilTheNextAndEmptyOnesGo) {
  TLumaGRIDModifierLoadObjectCommand* first = Modifier(5, 5, 3, "a.png");
  TLumaGRIDModifierLoadObjectCommand* empty = Modifier(5, 15, 2, "");
  TLumaGRIDModifierLoadObjectCommand* last = Modifier(5, 25, 0, "b.png");
  Make<TLumaGRIDObjectFadeColorRGBCommand>(6, 40, 10);
  Rebuild();

  MigrateLumaGRIDObjectTracks(*store, 400);

  // The image at 5 s is stretched to the empty command at 15 s, which still marks the end before
  // it is deleted. The last image runs from 25 s to the project's end at 50 s, set by the fade on
  // address 6.
  EXPECT_EQ(first->Duration(), Sec(10));
  EXPECT_FALSE(Holds(empty));
  EXPECT_EQ(last->Duration(), Sec(25));
}

TEST_F(LoadMigrationTest, FilesFrom409OnAreLeftAsTheyAre) {
  TLumaGRIDObjectLoadObjectCommand* a = Load(3, 10, 1, "a.png");
  TLumaGRIDObjectLoadObjectCommand* empty = Load(3, 30, 1, "");
  Make<TLumaGRIDObjectFadeColorRGBCommand>(3, 13, 2);
  Rebuild();

  MigrateLumaGRIDObjectTracks(*store, 409);

  EXPECT_EQ(a->StartTime(), Sec(10));
  EXPECT_EQ(a->Duration(), Sec(1));
  EXPECT_TRUE(Holds(empty));
}

}  // namespace
