/*
 * Checks the list of textures and surfaces to reserve, and the pool that creates them in advance
 * and lends them out. Items come from code or from a section file; an update against the
 * renderer's formats gives each a surface description, and the pool holds Number entries of it.
 * Names exist only after a separate create call, are lent by an exact match of the description,
 * and stay the pool's to free. The last test alone goes through a renderer and needs an OpenGL
 * context.
 */
#include "renderer/KEL_ReservedResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "renderer/KEL_Renderer_Types.h"
#include "renderer/RendererTestSupport.h"

namespace {

const std::string kReservedFixtures = std::string(ORVEL_FIXTURES_DIR) + "/renderer/";

// The five formats all differ, so a check of a description shows which field it came from.
TKELReservedFormats Formats() {
  TKELReservedFormats f;
  f.RGB = D3DFMT_X8R8G8B8;
  f.ARGB = D3DFMT_A8R8G8B8;
  f.Bump = D3DFMT_V8U8;
  f.BumpLuminance = D3DFMT_X8L8V8U8;
  f.VideoConverterFormat = D3DFMT_YUY2;
  f.VideoConverterType = D3DRTYPE_SURFACE;
  return f;
}

// Binary mode keeps the CR LF line ends as given. The stream is a temporary, closed at the end of
// its statement, so the file is complete before the path is returned.
std::string WriteText(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void Load(TKELReservedTextureOrSurfaceList& list, const std::string& path) {
  TSectionItemDatei f;
  f.SetFileName(path);
  // A failed ASSERT leaves only this function; the calling test goes on with the list as it was.
  ASSERT_TRUE(f.OpenForReading());
  list.LoadFromSectionItemFile(f);
  f.Close();
}

TEST(ReservedList, MissingValuesTakeTheirDefaults) {
  TKELReservedTextureOrSurfaceList list;
  Load(list, WriteText("reserved_none.txt", "[Other]\r\nItemCount=3\r\n"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetVideoForcedFormat(), 0);
  EXPECT_EQ(list.GetVideoForcedType(), 0);

  Load(list, WriteText("reserved_nosize.txt",
                       "[ReservedTextureOrSurfaceList]\r\nItemCount=1\r\n[ReservedTextureOrSurfaceListItem0]\r\nNumber=3\r\n"));
  // The missing Size of item 0 becomes 1024 while its given Number is kept, and an index past the
  // end yields null.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Size, 1024);
  EXPECT_EQ(list.GetItem(0)->Number, 3);
  EXPECT_EQ(list.GetItem(1), nullptr);
}

TEST(ReservedList, ThePresetFixtureLoadsAndRoundTripsThroughASectionFile) {
  TKELReservedTextureOrSurfaceList list;
  Load(list, kReservedFixtures + "Reserved.MOX_ReservedResourcesList");
  ASSERT_EQ(list.Count(), 2);
  list.SetVideoForcedFormat(D3DFMT_UYVY);
  list.SetVideoForcedType(D3DRTYPE_TEXTURE);
  // 2048 before 512 after any update.
  list.UpdateSurfaceDescriptions(Formats());
  // The larger item is a video converter and takes the format and type forced on the list; the
  // other is a picture, so it gets the ARGB format and is a render target.
  EXPECT_EQ(list.GetItem(0)->Size, 2048);
  EXPECT_EQ(list.GetItem(1)->Size, 512);
  EXPECT_EQ(list.GetItem(0)->SurfaceDescription.Format, static_cast<uint32_t>(D3DFMT_UYVY)) << "the forced format";
  EXPECT_EQ(list.GetItem(0)->SurfaceDescription.Type, D3DRTYPE_TEXTURE);
  EXPECT_EQ(list.GetItem(1)->SurfaceDescription.Format, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
  EXPECT_EQ(list.GetItem(1)->SurfaceDescription.Usage, D3DUSAGE_RENDERTARGET);

  const std::string path = ::testing::TempDir() + "/reserved_saved.txt";
  {
    TSectionItemDatei f;
    f.SetFileName(path);
    ASSERT_TRUE(f.OpenForWriting());
    list.SaveToSectionItemFile(f);
    ASSERT_TRUE(f.Close());
  }
  TKELReservedTextureOrSurfaceList back;
  Load(back, path);
  EXPECT_TRUE(back.IsEqual(&list));
  EXPECT_EQ(back.GetVideoForcedFormat(), static_cast<int32_t>(D3DFMT_UYVY));
  EXPECT_EQ(back.GetVideoForcedType(), D3DRTYPE_TEXTURE);
  back.GetItem(1)->FormatType = 2;
  EXPECT_FALSE(back.IsEqual(&list));
  EXPECT_FALSE(back.IsEqual(nullptr));
  back.Assign(&list);
  EXPECT_TRUE(back.IsEqual(&list));
}

TEST(ReservedList, VideoMemoryAndDescription) {
  TKELReservedTextureOrSurfaceList list;
  TKELReservedTextureOrSurfaceListItem* item = list.Add();
  item->Number = 2;
  item->FormatType = 1;
  item->UpdateSurfaceDescription(Formats());
  // GetVideoMemory refreshes the description from the renderer; none here, so fix the
  // format through a format type outside the table, which keeps it.
  item->FormatType = 9;
  // 2 x 1024 x 1024 x 4 bytes = 8388608, which is 8192 KB; the text sets a point between the
  // thousands.
  EXPECT_EQ(item->GetVideoMemory(), 8388608u);
  EXPECT_EQ(item->GetDescription(), "VMEM: 8.192 KB  Format: " + GetD3DFormatName(D3DFMT_A8R8G8B8));
  // Totals that pass 32 bits.
  item->Number = 1000;
  item->Size = 8192;
  // This is 268435456000 bytes. Number x Size x Size alone already passes 32 bits, so the factors
  // must be widened before they are multiplied.
  EXPECT_EQ(list.GetTotalVideoMemory(), 1000ull * 8192 * 8192 * 4);
  EXPECT_EQ(FormatThousandsWithPoints(999), "999");
  EXPECT_EQ(FormatThousandsWithPoints(1234567), "1.234.567");
}

// Pictures and videos in one list: each item counts bytes per pixel of its format times
// its number times its side squared; a video takes the list's forced format (without one,
// no renderer here: nothing).
TEST(ReservedList, TheTotalCountsPicturesAndVideosByTheirFormats) {
  TKELReservedTextureOrSurfaceList list;
  // The pointer from an earlier Add is still used after later ones, so the list must not move its
  // items in memory when it grows.
  auto add = [&](int32_t number, int32_t size, bool video, uint8_t formatType) {
    TKELReservedTextureOrSurfaceListItem* item = list.Add();
    item->Number = number;
    item->Size = size;
    item->IsVideoConverter = video;
    item->FormatType = formatType;
    return item;
  };
  add(2, 1024, false, 9);  // a format type outside the table keeps its format
  list.GetItem(0)->SurfaceDescription.Format = D3DFMT_A8R8G8B8;
  TKELReservedTextureOrSurfaceListItem* video = add(3, 512, true, 0);
  add(1, 256, true, 0);
  EXPECT_EQ(video->GetDescription(), "VMEM: 0 KB  Format: " + GetD3DFormatName(0)) << "no format forced yet";
  // Only the picture counts, with 4 bytes x 2 x 1024 x 1024. Both videos still have format 0,
  // which has 0 bytes per pixel.
  EXPECT_EQ(list.GetTotalVideoMemory(), 4ull * 2 * 1024 * 1024);
  struct TCase {
    int32_t forced;
    uint64_t perPixel;
  };
  for (const TCase c : {TCase{D3DFMT_X8R8G8B8, 4}, TCase{D3DFMT_YUY2, 2}, TCase{D3DFMT_R8G8B8, 3}}) {
    list.SetVideoForcedFormat(c.forced);
    // The forced format applies to both videos and leaves the picture alone. With YUY2 the videos
    // add 2 x (786432 + 65536) = 1703936 bytes, and the first video's own text reads 1.536 KB.
    EXPECT_EQ(list.GetTotalVideoMemory(), 4ull * 2 * 1024 * 1024 + c.perPixel * (3ull * 512 * 512 + 256 * 256))
        << c.forced;
    EXPECT_EQ(video->GetDescription(), "VMEM: " + FormatThousandsWithPoints(c.perPixel * 3 * 512 * 512 / 1024) +
                                           " KB  Format: " + GetD3DFormatName(uint32_t(c.forced)));
    EXPECT_EQ(video->SurfaceDescription.Usage, 0u);
  }
  list.SetVideoForcedType(D3DRTYPE_SURFACE);
  list.UpdateSurfaceDescriptions(Formats());
  EXPECT_EQ(video->SurfaceDescription.Type, D3DRTYPE_SURFACE);
  EXPECT_EQ(video->SurfaceDescription.Format, static_cast<uint32_t>(D3DFMT_R8G8B8)) << "forced before the renderer's";
}

TEST(ReservedList, CountsAndSizesFromOutsideAreBounded) {
  std::string text = "[ReservedTextureOrSurfaceList]\r\nItemCount=5000\r\n";
  struct TCase {
    const char* number;
    const char* size;
    bool taken;
  };
  const std::vector<TCase> cases = {{"1", "1", true},      {"1000", "8192", true}, {"1", "0", false},
                                    {"1", "8193", false},  {"1001", "64", false},  {"-1", "64", false},
                                    {"1", "-5", false},    {"0", "16", true}};
  for (size_t n = 0; n < cases.size(); ++n)
    text += "[ReservedTextureOrSurfaceListItem" + std::to_string(n) + "]\r\nNumber=" + cases[n].number +
            "\r\nSize=" + cases[n].size + "\r\n";
  // Items 8 .. 4999 are missing sections: defaults, each taken until the limit.
  TKELReservedTextureOrSurfaceList list;
  Load(list, WriteText("reserved_bounds.txt", text));
  int takenOfCases = 0;
  for (const TCase& c : cases) takenOfCases += c.taken;
  // Three of the eight cases are taken. The limit counts the sections read, refused ones included,
  // so the five refused leave the list at kReservedMaxCount - 5 and are not made up for by later
  // sections.
  EXPECT_EQ(list.Count(), takenOfCases + (kReservedMaxCount - static_cast<int>(cases.size())));
  EXPECT_EQ(list.GetItem(0)->Size, 1);
  EXPECT_EQ(list.GetItem(1)->Number, 1000);
  // Taken items close up: the eighth section becomes item 2.
  EXPECT_EQ(list.GetItem(2)->Size, 16);
}

// Stands in for OpenGL by counting created names and recording released ones. Names start at 101,
// and a refused surface gives the empty name without raising the count. The pool's callbacks hold
// this object's address, so the fake must stay in place and outlive the pool; the tests therefore
// declare it first.
struct TPoolFake {
  int created = 0;
  std::vector<uint32_t> released;
  bool failSurfaces = false;
  TKELReservedResourcePool MakePool() {
    return TKELReservedResourcePool(
        [this](const D3DSURFACE_DESC& d) {
          if (failSurfaces && d.Type == D3DRTYPE_SURFACE) return platform::TGLName{};
          return platform::TGLName{static_cast<uint32_t>(100 + ++created), 1};
        },
        [this](const platform::TGLName& n) { released.push_back(n.Name); });
  }
};

TEST(ReservedPool, TakeAndReturnByExactDescription) {
  TPoolFake fake;
  TKELReservedResourcePool pool = fake.MakePool();
  TKELReservedTextureOrSurfaceList list;
  TKELReservedTextureOrSurfaceListItem* item = list.Add();
  item->Number = 2;
  item->Size = 1024;
  item->FormatType = 1;
  TKELReservedTextureOrSurfaceListItem* video = list.Add();
  video->Number = 1;
  video->Size = 512;
  video->IsVideoConverter = true;
  pool.SetReservedResources(&list, Formats());
  // Two pictures and one video make three entries, which are descriptions only until
  // CreateReservedResources gives them names.
  ASSERT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.AvailableCount(), 0);
  EXPECT_TRUE(pool.CreateReservedResources());
  EXPECT_EQ(pool.AvailableCount(), 3);

  D3DSURFACE_DESC want = list.GetItem(0)->SurfaceDescription;
  D3DSURFACE_DESC otherPool = want;
  otherPool.Pool = D3DPOOL_MANAGED;
  EXPECT_EQ(pool.TakeReservedTexture(otherPool).Name, 0u);
  platform::TGLName a = pool.TakeReservedTexture(want);
  platform::TGLName b = pool.TakeReservedTexture(want);
  EXPECT_NE(a.Name, 0u);
  EXPECT_NE(b.Name, a.Name);
  // Both entries of this description are lent out, so a third request gets the empty name and no
  // new texture is made.
  EXPECT_EQ(pool.TakeReservedTexture(want).Name, 0u);
  // The video converter is a surface: asked as a texture it is not there.
  EXPECT_EQ(pool.TakeReservedTexture(list.GetItem(1)->SurfaceDescription).Name, 0u);
  platform::TGLName s = pool.TakeReservedSurface(list.GetItem(1)->SurfaceDescription);
  EXPECT_NE(s.Name, 0u);

  // A successful return clears the caller's variable, so a copy is needed to try the same name a
  // second time. The entry is no longer lent out then, and the pool refuses it.
  platform::TGLName copy = a;
  EXPECT_TRUE(pool.ReturnReservedTexture(a, false));
  EXPECT_EQ(a.Name, 0u);
  EXPECT_FALSE(pool.ReturnReservedTexture(copy, false));
  EXPECT_NE(copy.Name, 0u);  // kept without ClearReference
  EXPECT_TRUE(fake.released.empty());
  // Not from the pool: with ClearReference the caller's own release applies.
  platform::TGLName foreign{7, 1};
  EXPECT_FALSE(pool.ReturnReservedTexture(foreign, true));
  EXPECT_EQ(foreign.Name, 0u);
  EXPECT_EQ(fake.released, std::vector<uint32_t>{7});
  EXPECT_TRUE(pool.ReturnReservedSurface(s, true));

  pool.ReleaseReservedResources(false);
  // These are name 7 and the pool's three. b was never returned and is released all the same, so a
  // borrowed name must not be used after this call. The argument false keeps the descriptions for
  // another create; true drops them too.
  EXPECT_EQ(fake.released.size(), 4u);
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.AvailableCount(), 0);
  pool.ReleaseReservedResources(true);
  EXPECT_EQ(pool.Count(), 0);
}

TEST(ReservedPool, AFailedSurfaceIsNeverHandedOut) {
  TPoolFake fake;
  fake.failSurfaces = true;
  TKELReservedResourcePool pool = fake.MakePool();
  D3DSURFACE_DESC surface;
  surface.Type = D3DRTYPE_SURFACE;
  surface.Width = surface.Height = 256;
  D3DSURFACE_DESC texture = surface;
  texture.Type = D3DRTYPE_TEXTURE;
  pool.AddReservedTextureOrSurfaceDesc(surface);
  pool.AddReservedTextureOrSurfaceDesc(texture);
  // One failure makes the call report false but does not stop the other entries: the texture,
  // equal to the surface except for Type, can still be taken.
  EXPECT_FALSE(pool.CreateReservedResources());
  EXPECT_EQ(pool.TakeReservedSurface(surface).Name, 0u);
  EXPECT_NE(pool.TakeReservedTexture(texture).Name, 0u);
}

class ReservedOnTheRenderer : public renderer_test::RendererFixture {};

TEST_F(ReservedOnTheRenderer, EveryDeviceMakesThePoolAndEveryResetFreesIt) {
  std::string version;
  if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
  TRendererEnvironment env = FakeEnvironment();
  env.CreateDevice = [] { return platform::CreateEGLRenderDevice(); };
  MakeRenderer(std::move(env));
  TKELReservedTextureOrSurfaceList list;
  TKELReservedTextureOrSurfaceListItem* item = list.Add();
  item->Number = 2;
  item->Size = 64;
  renderer_->SetReservedResources(&list);
  // The renderer accepts the list before it has a device; the two entries wait and get their names
  // in Renderer_Initialize.
  EXPECT_EQ(renderer_->ReservedResources().Count(), 2);
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 0);
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 2);
  const platform::TGLName taken = renderer_->ReservedResources().TakeReservedTexture(item->SurfaceDescription);
  EXPECT_TRUE(renderer_->GetDevice()->IsCurrentName(taken));
  // The borrowed name is never returned. The reset still leaves nothing available, and the next
  // initialisation makes both entries anew without a second SetReservedResources.
  renderer_->Renderer_Reset(true, false, false);
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 0);
  ASSERT_TRUE(renderer_->Renderer_Initialize());
  EXPECT_EQ(renderer_->ReservedResources().AvailableCount(), 2);
}

}  // namespace
