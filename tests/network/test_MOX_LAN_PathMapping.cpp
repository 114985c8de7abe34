/*
 * Checks how a path named by the server becomes a path on the client, first as plain text mapping
 * and then as a decision on whether a received file may be written there. The second test works on
 * real folders, since a symbolic link can only be judged on disk. Both build the file type tables
 * first, because the destination depends on the type: a warp goes to MOX/Warps, a project straight
 * into the root.
 */
#include "network/moxnet/MOX_LAN_PathMapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "support/TempEnvironment.h"

namespace {

namespace fs = std::filesystem;

TEST(MoxNetPathMapping, ThePartsExamples) {
  BuildFileTypeTables();
  const std::string root = "/home/show/MOX-NET Projects";
  struct TCase {
    std::string server;
    bool force;
    std::string local;
  };
  // A drive letter turns into a folder, D: into [_D_], so equal paths on two drives stay apart.
  // Network paths, URLs and relative names come back unchanged.
  const std::vector<TCase> cases = {
      {"D:\\Show\\Media\\clip.avi", true, root + "/[_D_]/Show/Media/clip.avi"},
      {"E:\\Cfg\\left.MOX_Warp", true, root + "/MOX/Warps/left.MOX_Warp"},
      {"\\\\other\\Cfg\\edge.MOX_Softedge_mask", true, "\\\\other\\Cfg\\edge.MOX_Softedge_mask"},
      {"D:\\Shows\\show.MOX_Project_ORVEL", false, root + "/show.MOX_Project_ORVEL"},
      {"relative\\clip.avi", false, "relative\\clip.avi"},
      {"/srv/show/clip.avi", false, root + "/srv/show/clip.avi"},
      {root + "/[_D_]/Show/clip.avi", true, root + "/[_D_]/Show/clip.avi"},  // not mapped again
      {"http://cam/stream", true, "http://cam/stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapServerPathToLocal(c.server, c.force, root), c.local) << c.server;
  // The way back restores the drive letter but keeps forward slashes.
  EXPECT_EQ(ResolveDrivePlaceholder("[_D_]/Show/Media/clip.avi"), "D:/Show/Media/clip.avi");
  EXPECT_EQ(ResolveDrivePlaceholder("plain/clip.avi"), "plain/clip.avi");
  // An undo snapshot goes to the open project's undo folder.
  EXPECT_EQ(MapServerPathToLocal("C:\\Temp\\show.U0003", true, root, "/tmp/undo"), "/tmp/undo/show.U0003");
}

TEST(MoxNetPathMapping, NamesReceivedForWritingStayInsideTheRoot) {
  BuildFileTypeTables();
  TTempEnvironment env;
  const fs::path root = env.Dir("data") / "MOX-NET Projects";
  // The sentinel lies beside the root. "D:\\Show\\..\\..\\..\\sentinel\\x.avi" would map below
  // root/[_D_]/Show, and three steps up from there reach the data folder and so the sentinel.
  const fs::path sentinel = env.Dir("data") / "sentinel";
  fs::create_directories(root);
  fs::create_directories(sentinel);
  fs::create_symlink(sentinel, root / "out");
  const fs::path undo = env.Dir("tmp") / "undo";
  fs::create_directories(undo);
  struct TCase {
    std::string name;
    bool inlineFile;
    bool allowed;
  };
  // The NUL is joined on as a character because a literal converted to a string would end at it,
  // and the case would lose its ".MOX_Warp" ending.
  const std::vector<TCase> cases = {
      {"D:\\Show\\Media\\clip.avi", false, true},
      {"E:\\Cfg\\left.MOX_Warp", true, true},
      {"D:\\Show\\..\\..\\..\\sentinel\\x.avi", false, false},
      {"..\\sentinel\\x.avi", false, false},
      {"http://host/x.avi", false, false},
      {"\\\\server\\share\\x.avi", false, false},
      {"//server/share/x.avi", false, false},
      {sentinel.string() + "/[_D_]/x.avi", false, false},  // a placeholder outside the root
      {(root / "[_D_]" / "x.avi").string(), false, true},  // ... and one inside it
      {"out/x.avi", false, false},                         // a link under the root leads out
      {"E:\\Cfg\\notes.txt", true, false},                 // inline: warps, masks, presets only
      {"C:\\Temp\\show.U0003", false, true},
      {std::string("E:\\Cfg\\i3.sh") + '\0' + ".MOX_Warp", true, false},  // the type read past a NUL
      {"E:\\Cfg\\left\n.MOX_Warp", true, false},
      {"D:\\Show\\clip\x7F.avi", false, false},
  };
  for (const auto& c : cases) {
    const TReceivedTarget t = CheckReceivedTarget(c.name, root.string(), undo.string(), c.inlineFile);
    EXPECT_EQ(t.Allowed, c.allowed) << c.name << ": " << t.Refusal << " -> " << t.LocalPath;
    // The undo snapshot is allowed but lands in the undo folder, so the check for the root as
    // prefix leaves it out.
    if (t.Allowed && c.name.find(".U0003") == std::string::npos) {
      EXPECT_EQ(t.LocalPath.rfind(root.string(), 0), 0u) << c.name;
    }
  }
  EXPECT_EQ(CheckReceivedTarget("C:\\Temp\\show.U0003", root.string(), undo.string()).LocalPath,
            (undo / "show.U0003").string());
  // Checking a target must not create anything by itself, not even through the link.
  EXPECT_TRUE(fs::is_empty(sentinel));
}

}  // namespace
