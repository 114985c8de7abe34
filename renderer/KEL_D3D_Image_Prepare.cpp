// The image's preparation before the frame's draws: the modifiers that act on its grid
// and the mask coordinates of its stages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"

namespace {

// An address outside this range counts as no device; callers then go on with a null pointer.
bool IsDeviceAddress(int32_t address) { return address >= 0 && address <= 299; }

// Position, scaling and rotation equal, bit for bit.
bool SameMaskPlacement(const TKEL_MaskCoordinates& a, const TKEL_MaskCoordinates& b) {
  // Compares five adjacent floats from PositionX on, so these members must stay together. 0 and -0
  // count as different, which only costs a recalculation.
  return std::memcmp(&a.PositionX, &b.PositionX, 5 * sizeof(float)) == 0;
}

// Two modifier devices with the same values over the same picture (none on both sides,
// or pictures of the same description).
bool SameModifier(const TKEL_ModifierDeviceStatus* a, const TKEL_ModifierDeviceStatus* b) {
  // Without values on either side, only the same record, or null on both sides, counts as equal.
  if (!a || !b || !a->Values || !b->Values) return a == b;
  // The bytes can be compared because the struct consists of four-byte members without padding; a
  // member that brings padding in would make equal values look different.
  if (std::memcmp(a->Values, b->Values, sizeof(TKEL_ModifierValues)) != 0) return false;
  const TKEL_Bitmap* pa = a->Server ? a->Server->LoadedBitmap() : nullptr;
  const TKEL_Bitmap* pb = b->Server ? b->Server->LoadedBitmap() : nullptr;
  if (!pa || !pb) return pa == pb;
  return SameBitmapProperties(pa->Properties(), pb->Properties());
}

}  // namespace

// Does the frame's work on the first call that gets through and returns early on later calls. The
// result is true when the frame was already prepared or the steps have been run now.
bool TKEL_D3D_Image::PrepareDraw() {
  TKEL_D3D_ImageDrawState& ds = DrawState;
  TKEL_ImageDrawEnvironment* const envp = Drawer.DrawEnvironment;
  TLumaGRID_ObjectDrawStatus* const stp = Drawer.DrawStatus;
  // 1.
  const bool result = ds.FramePrepared;
  // Lock stands last, so a failed test before it leaves nothing to unlock.
  if (!envp || !stp || !Published || !Loaded || !Wanted || LoadedGeneration != RequestedGeneration || !Lock(0))
    return result;
  // Releases the lock on every return below.
  struct TUnlock {
    TKEL_D3D_Image* image;
    ~TUnlock() { image->Unlock(); }
  } unlock{this};
  TKEL_ImageDrawEnvironment& env = *envp;
  TLumaGRID_ObjectDrawStatus& st = *stp;
  TKEL_D3D_ImageContent& content = Content;
  // 2., 3.
  ds.LastHeadOfFrame = env.HeadIndex + 1 == env.HeadCount;
  // Further heads reuse the prepared frame; LastHeadOfFrame is set above this return because it
  // differs from head to head.
  if (ds.FramePrepared) return result;
  // 4. Shared content waits for its image.
  const TKEL_D3D_ImageValues loaded = LoadedValues();
  if (TKEL_D3D_Image* source = loaded.SourceImage) {
    const TKEL_D3D_ImageContent& sc = source->Content;
    if (!source->Published || !source->Loaded || sc.TileTextures() != content.TileTextures() || sc.TileTextures() == 0 ||
        sc.QuadsPerTile != content.QuadsPerTile) {
      // The loaded values were copied before the content is cleared, so they can be set again
      // afterwards.
      ClearContent();
      SetLoadedValues(loaded);
      return result;
    }
  }
  // 5.
  if (!Wanted || content.DrawnTriangles(loaded.SurfaceFont_Text) <= 0 || !env.Ready) return result;
  // 6.
  ds.FramePrepared = true;
  ds.FirstDrawOfFrame = true;
  ds.GeometryChanged = ContentChanged;
  // These three sets describe the current frame only. ModifiedBefore is not reset here: it carries
  // over which components still hold a modifier's output.
  ds.ModifiedNow = {};
  ds.RefreshNow = {};
  ds.UsedNow = {};
  // 7. Normals.
  bool normals = st.GeometryChanged || ContentChanged || st.ScaleChanged || st.InvertNormalVectors != ds.PreviousInvertNormals;
  // Stored after the comparison, so a switch of the setting triggers new normals once.
  ds.PreviousInvertNormals = st.InvertNormalVectors;
  // 8. Stages with content follow their mask coordinates when something moved them, or
  // when another status record took over with other mask coordinates.
  const TLumaGRID_ObjectDrawStatus* const previous =
      Drawer.PreviousDrawStatus && Drawer.PreviousDrawStatus != &st ? Drawer.PreviousDrawStatus : nullptr;
  for (size_t i = 0; i < 3; ++i) {
    const bool hasContent = (i == 0 && content.TileTextures() > 0) || content.StageTexture[i].Name != 0 ||
                            (i == 1 && !content.PassTargets.empty());
    const TKEL_MaskCoordinates& mask = st.MaskCoords[i];
    // Covers a change of status record, where mask.Changed need not be set although the vertices
    // still follow the other record's mask.
    const bool otherMask = previous && previous->MaskCoords[i].DeviceAddress != mask.DeviceAddress &&
                           !SameMaskPlacement(previous->MaskCoords[i], mask);
    if (hasContent && (st.GeometryChanged || ContentChanged || mask.Changed || otherMask)) StageModifierRefresh[i] = 1;
  }
  // 9. Which components are computed anew.
  auto targetMaskChanged = [&](int32_t target) {
    if (target >= 7 && target <= 9) return st.MaskCoords[0].Changed != 0;
    // Stage 1 owns targets 10 to 12 and stage 2 targets 13 to 15; position targets fall through to
    // false.
    for (size_t i = 1; i <= 2; ++i)
      if (target >= int32_t(7 + 3 * i) && target <= int32_t(9 + 3 * i))
        return content.StageTexture[i].Name != 0 && st.MaskCoords[i].Changed != 0;
    return false;
  };
  // Keeps a count outside 0 to 10 from running past the entries.
  const int32_t used = std::clamp<int32_t>(st.ModifierCount, 0, 10);
  for (int32_t i = 0; i < used; ++i) {
    const int32_t address = st.ModifierAddresses[static_cast<size_t>(i)];
    TKEL_ModifierDeviceStatus* m = IsDeviceAddress(address) && env.Devices ? env.Devices->GetModifierDevice(address) : nullptr;
    // A skipped entry does not reach UsedNow, so ApplyModifiers can take its former components
    // back to their base values.
    if (!m || !m->Values) continue;
    const TKEL_ModifierValues& v = *m->Values;
    MarkComponents(v.Target, ds.UsedNow, true);
    bool apply = true;
    // MarkComponents comes last because it also marks ModifiedBefore, which must happen only when
    // nothing else asks for a new run. If it returns false, no earlier output exists and apply
    // stays true.
    if (!ContentChanged && !st.SetParametersChanged && !st.GeometryChanged && !st.ModifierChanged[static_cast<size_t>(i)] &&
        MarkComponents(v.Target, ds.ModifiedBefore, false)) {
      // The components hold this modifier's output, unless another status record drew
      // last with another modifier at this entry.
      bool same = true;
      if (previous) {
        const int32_t before = previous->ModifierAddresses[static_cast<size_t>(i)];
        // m was found through env.Devices, so the pointer is not null here.
        TKEL_ModifierDeviceStatus* p = IsDeviceAddress(before) ? env.Devices->GetModifierDevice(before) : nullptr;
        same = !previous->ModifierChanged[static_cast<size_t>(i)] && previous->ModifierCount == st.ModifierCount &&
               SameModifier(p, m);
      }
      if (same) apply = targetMaskChanged(v.Target);
    }
    // Returns true even without apply when an earlier entry already refreshes one of these
    // components, since the sum has to be built again from the base. It stands before the test of
    // normals so that marking is never skipped. Only position targets need new normals, and
    // sources 1 and 2 leave a triangle's direction as it was.
    if (MarkComponents(v.Target, ds.RefreshNow, apply) && !normals)
      normals = v.Target <= 6 && v.Source != 1 && v.Source != 2;
  }
  // 10. All position components a modifier uses are computed anew together; so are the
  // two coordinates of a stage.
  for (const auto& [first, count] : {std::pair{0, 3}, std::pair{3, 2}, std::pair{5, 2}, std::pair{7, 2}}) {
    bool anyUsed = false, anyRefresh = false;
    for (int c = first; c < first + count; ++c) {
      anyUsed = anyUsed || ds.UsedNow[static_cast<size_t>(c)];
      anyRefresh = anyRefresh || ds.RefreshNow[static_cast<size_t>(c)];
    }
    // Also brings in entries that come before the one that changed. If x is refreshed and y only
    // used, both are refreshed, while an unused z is not; otherwise a modifier writing x and y
    // would restart y without the others that add to it.
    if (anyUsed && anyRefresh)
      for (int c = first; c < first + count; ++c) ds.RefreshNow[static_cast<size_t>(c)] = ds.UsedNow[static_cast<size_t>(c)];
  }
  // 11.
  ApplyModifiers(env, st);
  // 12., 13.
  for (size_t i = 0; i < 3; ++i)
    if (ds.RefreshNow[3 + 2 * i] || ds.RefreshNow[4 + 2 * i]) StageModifierRefresh[i] = 1;
  UpdateStageCoordinates(env, st);
  // 14.
  if (normals) {
    // Normals come after ApplyModifiers because they depend on the positions it moves.
    ds.GeometryChanged = true;
    content.Grid.ComputeNormals(st.InvertNormalVectors != 0, Drawer.Status ? Drawer.Status->Scale.z : 1.0f,
                                st.FlatLights != 0);
  }
  // 15.
  return true;
}

// Runs the entries in list order, then settles what happens to components that got no new value.
// It needs UsedNow and RefreshNow complete and ModifiedNow empty, as PrepareDraw leaves them.
void TKEL_D3D_Image::ApplyModifiers(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& st) {
  TKEL_D3D_ImageDrawState& ds = DrawState;
  TKEL_D3D_ImageGrid& grid = Content.Grid;
  const int32_t used = std::clamp<int32_t>(st.ModifierCount, 0, 10);
  for (int32_t i = 0; i < used; ++i) {
    const int32_t address = st.ModifierAddresses[static_cast<size_t>(i)];
    TKEL_ModifierDeviceStatus* m = IsDeviceAddress(address) && env.Devices ? env.Devices->GetModifierDevice(address) : nullptr;
    // An entry with nothing to refresh is passed over, and its output from an earlier frame stays
    // in the vertices.
    if (!m || !m->Values || !MarkComponents(m->Values->Target, ds.RefreshNow, false)) continue;
    // Leaving here skips the clearing of the change flags, so the entry is still due when
    // preparation runs again.
    if (!m->Server || !m->Server->Published) {
      ds.FramePrepared = false;  // its picture is still loading: not drawn in this frame
      continue;
    }
    ds.GeometryChanged = true;
    // Without a picture nothing is written and ModifiedNow stays unset, so the loop below restores
    // the refreshed components.
    if (TKEL_Bitmap* bitmap = m->Server->Loaded ? m->Server->LoadedBitmap() : nullptr) {
      env.ModifiedVertices += static_cast<int32_t>(grid.Vertices.size());
      TKEL_ModifierSetup setup;
      // ModifiedNow passes from entry to entry and makes the second modifier of a component add to
      // the first. The lambda may hold the plain bitmap pointer because the job ends within this
      // block.
      SetupModifier(*m->Values, bitmap->InnerWidth(), bitmap->InnerHeight(),
                    [bitmap](int32_t x, int32_t y) { return bitmap->GetPixel(x, y); }, ds.ModifiedNow, setup);
      // With 50 triangles or fewer the empty runner keeps the work on this thread.
      RunModifierJob(setup, grid, grid.Triangles.size() > 50 ? env.HelperRunner : TKEL_HelperRunner{});
    }
    st.ModifierChanged[static_cast<size_t>(i)] = 0;
    m->Changed = 0;
  }
  // A component no modifier writes any more goes back to its base once.
  for (size_t c = 0; c < 9; ++c) {
    // A component that is used but not refreshed keeps its value. It is restored when it is no
    // longer used, or when it was due but no modifier wrote it.
    if (ds.ModifiedBefore[c] && !ds.ModifiedNow[c] && (!ds.UsedNow[c] || ds.RefreshNow[c])) {
      env.ModifiedVertices += static_cast<int32_t>(grid.Vertices.size());
      ds.GeometryChanged = true;
      RestoreComponent(static_cast<int32_t>(c), grid);
      if (c >= 3 && c <= 4) st.MaskCoords[0].Changed = 1;
      // Components 5 and 6 give stage 1, 7 and 8 stage 2. RestoreComponent does nothing for them,
      // so this flag is what brings their coordinates back.
      if (c >= 5) st.MaskCoords[(c - 3) / 2].Changed = 1;  // rebuilt from the mask next frame
      ds.ModifiedBefore[c] = false;
    } else if (ds.ModifiedNow[c]) {
      ds.ModifiedBefore[c] = true;
    }
  }
}

// Places the mask on each stage due for it, either through the stage's texture matrix or by
// rewriting the vertex coordinates, as the row of TexCoordOpParameters demands.
void TKEL_D3D_Image::UpdateStageCoordinates(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& st) {
  TKEL_D3D_ImageDrawState& ds = DrawState;
  TKEL_D3D_ImageContent& content = Content;
  TKEL_D3D_ImageGrid& grid = content.Grid;
  const uint8_t layout = LoadedValues().LayoutType;
  const bool isGrid = layout == 0;
  const TKEL_XMesh* const mesh = layout == 1 ? content.Mesh.get() : nullptr;
  for (size_t i = 0; i < 3; ++i) {
    if (!StageModifierRefresh[i]) continue;
    // 1.
    ds.GeometryChanged = true;
    st.StatusChanged = 1;
    env.ModifiedVertices += static_cast<int32_t>(grid.Vertices.size());
    ds.ModifiedNow[3 + 2 * i] = ds.ModifiedNow[4 + 2 * i] = true;
    // 2.
    float ex = 1, ey = 1, b = 0, c = 0.5f;
    if (i > 0 && isGrid) {
      const float a = static_cast<float>(content.StageAspectRatio[i]);
      // Widens one axis by the aspect ratio: 2 gives ex 2, 0.5 gives ey 2, and 0 leaves both at 1.
      if (a > 1) ex = a;
      else ey = a > 0 ? 1 / a : 1;
      // Shrinks both by the same factor to keep the ratio: ex 2 and ey 1 with a limit of 1 become
      // 1 and 0.5. The second test can only shrink ex further, so the first limit still holds.
      if (ex > content.TexScaleX) {
        ey = ey * content.TexScaleX / ex;
        ex = content.TexScaleX;
      }
      if (ey > content.TexScaleY) {
        ex = ex * content.TexScaleY / ey;
        ey = content.TexScaleY;
      }
      // Object coordinates are taken as centred on 0, so 0.5 is added and no centre subtracted;
      // the other coordinates are centred on 0.5.
      b = 0.5f;
      c = 0;
    }
    // 3.
    const TKEL_MaskCoordinates& mask = st.MaskCoords[i];
    ex *= mask.ScalingX;
    ey *= mask.ScalingY;
    // The mask's centre in texture space, where v runs against PositionY: a position of 0.25, 0.25
    // gives 0.75, 0.25.
    const float px = 0.5f + mask.PositionX, py = 0.5f - mask.PositionY;
    const float angle = -mask.Rotation * std::numbers::pi_v<float> / 180;
    const float cs = std::cos(angle), sn = std::sin(angle);
    // Keeps the row inside the table whatever the status holds.
    const int32_t row = std::clamp(st.TexCoordOp[i], 0, kTexCoordOpRows - 1);
    const int32_t baseIndex = i == 0 ? TriangleValues::Stage0Coords : TriangleValues::ObjectCoords;
    const size_t uFloat = 6 + 2 * i;
    // Hands each vertex's unmodified pair to the given function and stores the result, so repeated
    // calls do not add up. Layouts other than grid and mesh write nothing.
    auto writeCoords = [&](auto&& coordinate) {
      if (mesh) {
        // The working copy, from the loaded mesh's coordinates of the stage.
        if (content.MeshWork.size() != mesh->Vertices.size()) content.MeshWork = mesh->Vertices;
        for (size_t k = 0; k < mesh->Vertices.size(); ++k) {
          const float* uv = &mesh->Vertices[k].x + uFloat;
          float* out = &content.MeshWork[k].x + uFloat;
          coordinate(uv[0], uv[1], out[0], out[1]);
        }
        return;
      }
      if (!isGrid) return;
      const size_t triangles = std::min(grid.Triangles.size(), grid.Vertices.size() / 3);
      for (size_t t = 0; t < triangles; ++t)
        for (size_t k = 0; k < 3; ++k) {
          const float* uv = &grid.Triangles[t].Values[static_cast<size_t>(baseIndex) + 2 * k];
          float* out = &grid.Vertices[3 * t + k].x + uFloat;
          coordinate(uv[0], uv[1], out[0], out[1]);
        }
    };
    if (TexCoordOpParameters[row].Flags != 0) {
      // 4. Through the texture transform.
      TMatrix4& m = Drawer.StageMatrices[i];
      m = IdentityMatrix;
      if (mask.Rotation != 0) {
        m[0][0] = cs, m[0][1] = sn, m[1][0] = -sn, m[1][1] = cs;
        // The shift by -px, -py multiplied by the rotation, so the turn is about the mask's
        // centre. Row 2 holds the translation because the coordinates have two components.
        m[2][0] = -px * cs + py * sn, m[2][1] = -px * sn - py * cs;
      } else {
        m[2][0] = -px, m[2][1] = -py;
      }
      // Divides the whole column, translation included, so scaling acts after the shift. The 0.5
      // must follow it: with px 0.75 and ex 2 the translation is -0.375 + 0.5 = 0.125, and u 0.75
      // lands on 0.5.
      if (ex != 1)
        for (auto& r : m) r[0] /= ex;
      if (ey != 1)
        for (auto& r : m) r[1] /= ey;
      m[2][0] += 0.5f;
      m[2][1] += 0.5f;
      // The matrix does the placing here, so the vertices get the plain coordinates, moved by b to
      // the centre the matrix expects.
      if (row == 1 && isGrid) writeCoords([&](float u, float v, float& ou, float& ov) { ou = u + b, ov = v + b; });
    } else if (isGrid && mask.Rotation == 0) {
      // 5. In the vertices.
      writeCoords([&](float u, float v, float& ou, float& ov) {
        ou = (u - mask.PositionX) / ex + b;
        ov = (v + mask.PositionY) / ey + b;
      });
    } else {
      writeCoords([&](float u, float v, float& ou, float& ov) {
        float x = u - c - mask.PositionX, y = v - c + mask.PositionY;
        if (mask.Rotation != 0) {
          // Both results need the old x and y, hence the temporaries. The turn matches the matrix
          // above and comes before the division, so scaling follows the mask's own axes.
          const float rx = x * cs - y * sn, ry = x * sn + y * cs;
          x = rx, y = ry;
        }
        ou = x / ex + 0.5f;
        ov = y / ey + 0.5f;
      });
    }
  }
}
