/*
 * Tests how the client's program host describes a renderer's full-screen modes and applies a
 * chosen one, using a renderer filled by hand. The host is never handed the renderer but finds it
 * by itself, so one host serves both before and after the renderer exists.
 */
#include "network/forms/MOX_LAN_ClientProgramHost.h"

#include <gtest/gtest.h>

#include <string>

#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "renderer/KEL_D3D_Renderer.h"

namespace {

// The modes of the renderer's list in the full-screen format, by their list index, and the
// rate: the configured one, the display's while full screen runs.
TEST(TClientHostRendererTest, TheFullScreenModesOfTheRendererAreReportedAndOneIsPicked) {
  TMoxNetClientProgramHost host(nullptr);
  EXPECT_EQ(host.FullscreenResolutionsMessage(), TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(-1, {}, 0))
      << "no 3D output";
  TKEL_D3D_Renderer renderer{TRendererEnvironment{}};
  TKEL_DirectX_AdapterDescription display;
  // The middle mode has another format and drops out, yet the third keeps its index 2 rather than
  // moving up to 1.
  display.Modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}, {1280, 720, 60, D3DFMT_X8R8G8B8}};
  renderer.FAdapters = {display};
  renderer.FUsedAdapterIndex = 0;
  renderer.FFullscreenFormat = D3DFMT_X8R8G8B8;
  renderer.FFullscreenModeIndex = 2;
  renderer.FFullscreenWidth = 1280;
  renderer.FFullscreenHeight = 720;
  // Differs from the desktop's 60 so that the two messages show which rate was taken.
  renderer.FFullscreenRefreshRate = 50;
  renderer.FDesktopMode.RefreshRate = 60;
  EXPECT_EQ(host.FullscreenResolutionsMessage(),
            TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(2, {"0: 1024x768", "2: 1280x720"}, 50));
  renderer.FFullscreenActive = true;
  EXPECT_EQ(host.FullscreenResolutionsMessage(),
            TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(2, {"0: 1024x768", "2: 1280x720"}, 60));
  host.SelectFullscreenMode(0);
  EXPECT_EQ(renderer.FFullscreenWidth, 1024);
  EXPECT_EQ(renderer.FFullscreenModeIndex, 0);
}

}  // namespace
