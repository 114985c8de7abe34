/*
 * Records a draw status into a material and a state block, or its lights into eight slots, and
 * compares the results with the expected Direct3D 9 values. Most tests go through DsRecord, which
 * fills the inputs, calls RecordObjectStates and returns both outputs; the light tests call
 * SetObjectLights directly. The status goes in by reference because corrected indexes are stored
 * back into it, so a test can check the stored row as well as the drawn value. The parameter
 * tables' caps flags are shared by the whole process, so a test that lowers them has to put the
 * default caps back.
 */
#include "renderer/KEL_D3D_Image_DrawStates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

// Light and fog devices by address, and object worlds for attached lights.
struct DsDevices : IKEL_ImageDrawDevices {
  // The getters hand out pointers into these maps. A std::map leaves its elements in place when
  // others are added, so a pointer stays good while its entry exists, and writes through it show
  // up in the map.
  std::map<int32_t, TKEL_LightDeviceStatus> Lights;
  std::map<int32_t, TKEL_FogDeviceStatus> Fogs;
  std::map<int32_t, TMatrix4> Worlds;
  // The count check comes first because operator[] would insert a default device for an unknown
  // address, and the lookup would then succeed instead of returning null.
  TKEL_LightDeviceStatus* GetLightDevice(int32_t a) override { return Lights.count(a) ? &Lights[a] : nullptr; }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t a) override { return Fogs.count(a) ? &Fogs[a] : nullptr; }
  const TMatrix4* GetObjectWorld(int32_t a) override { return Worlds.count(a) ? &Worlds[a] : nullptr; }
  TKEL_Camera* GetSceneCamera(int32_t) override { return nullptr; }
};

struct DsRecording {
  TKEL_D3DMaterial Material;
  TKEL_ObjectStateBlock Block;
};

// `adjust` runs after Devices is set and before the recording, so it can override any input. An
// empty function is skipped, which leaves the other inputs at their defaults.
DsRecording DsRecord(TLumaGRID_ObjectDrawStatus& st, DsDevices* devices = nullptr,
                     const std::function<void(TKEL_ObjectStateInputs&)>& adjust = {}) {
  TKEL_ObjectStateInputs in;
  in.Devices = devices;
  if (adjust) adjust(in);
  DsRecording r;
  RecordObjectStates(st, in, r.Material, r.Block);
  return r;
}

void DsExpectNear3(const float* v, TVector3 e, const char* what) {
  EXPECT_NEAR(v[0], e.x, 1e-5) << what;
  EXPECT_NEAR(v[1], e.y, 1e-5) << what;
  EXPECT_NEAR(v[2], e.z, 1e-5) << what;
}

// A damaged or hand-edited project: each index outside its table draws as its default
// row and is stored back corrected.
TEST(ObjectDrawStates, IndexesOutsideTheirTablesTakeTheirDefaultsAndAreStoredBack) {
  using TStatus = TLumaGRID_ObjectDrawStatus;
  // One damaged field per case: `damage` breaks it before the recording, `stored` reads it back
  // from the same status afterwards, and `drawn` checks what reached the block.
  struct TCase {
    const char* what;
    std::function<void(TStatus&)> damage;
    std::function<int32_t(const TStatus&)> stored;
    int32_t expectStored;
    std::function<bool(const TKEL_ObjectStateBlock&)> drawn;
  };
  // The return type is spelled out so that the lambda returns a reference; with a deduced type
  // each check would copy the whole fixed-function state.
  const auto& ff = [](const TKEL_ObjectStateBlock& b) -> const TKEL_FixedFunctionState& { return b.Fixed; };
  // The stored number is a table row and the drawn one often a Direct3D constant, so the two may
  // differ: AlphaFunc 8 is stored as row 1 and drawn as 8 (ALWAYS). Two kinds of correction
  // appear. Depth function, filters and address modes go to the nearest end of their table, such
  // as DepthFunc 8 to row 7 or TexAddressV -2 to row 0. The others jump to a fixed row: AlphaFunc
  // 8 and -1 both give row 1.
  const TCase cases[] = {
      {"AlphaFunc 8 is ALWAYS", [](TStatus& s) { s.AlphaFunc = 8; }, [](const TStatus& s) { return s.AlphaFunc; }, 1,
       [&](const auto& b) { return ff(b).AlphaFunc == 8; }},
      {"AlphaFunc -1 is ALWAYS", [](TStatus& s) { s.AlphaFunc = -1; }, [](const TStatus& s) { return s.AlphaFunc; }, 1,
       [&](const auto& b) { return ff(b).AlphaFunc == 8; }},
      {"TexColorOp 24 is MODULATE", [](TStatus& s) { s.TexColorOp[0] = 24; },
       [](const TStatus& s) { return s.TexColorOp[0]; }, 3, [&](const auto& b) { return ff(b).Stages[0].ColorOp == 3; }},
      {"TexAlphaOp -5 is MODULATE", [](TStatus& s) { s.TexAlphaOp[0] = -5; },
       [](const TStatus& s) { return s.TexAlphaOp[0]; }, 3, [&](const auto& b) { return ff(b).Stages[0].AlphaOp == 3; }},
      {"TexColorArg1 16 is TEXTURE", [](TStatus& s) { s.TexColorArg1[0] = 16; },
       [](const TStatus& s) { return s.TexColorArg1[0]; }, 8,
       [&](const auto& b) { return ff(b).Stages[0].ColorArg1 == 2 && ff(b).Stages[0].ColorMod1 == 0; }},
      {"TexColorArg2 99 is DIFFUSE", [](TStatus& s) { s.TexColorArg2[0] = 99; },
       [](const TStatus& s) { return s.TexColorArg2[0]; }, 0,
       [&](const auto& b) { return ff(b).Stages[0].ColorArg2 == 0 && ff(b).Stages[0].ColorMod2 == 0; }},
      {"TexAlphaArg1 -1 is TEXTURE", [](TStatus& s) { s.TexAlphaArg1[0] = -1; },
       [](const TStatus& s) { return s.TexAlphaArg1[0]; }, 8, [&](const auto& b) { return ff(b).Stages[0].AlphaArg1 == 2; }},
      {"TexAlphaArg2 16 is DIFFUSE", [](TStatus& s) { s.TexAlphaArg2[0] = 16; },
       [](const TStatus& s) { return s.TexAlphaArg2[0]; }, 0, [&](const auto& b) { return ff(b).Stages[0].AlphaArg2 == 0; }},
      {"TexCoordOp 6 is software", [](TStatus& s) { s.TexCoordOp[0] = 6; },
       [](const TStatus& s) { return s.TexCoordOp[0]; }, 0,
       [&](const auto& b) { return ff(b).TexCoordIndex[0] == 0 && ff(b).TexTransformFlags[0] == 0; }},
      {"BlendSourceFunc -1 is ONE", [](TStatus& s) { s.BlendSourceFunc = -1; },
       [](const TStatus& s) { return s.BlendSourceFunc; }, 1, [](const auto& b) { return b.SourceBlend == 2u; }},
      {"BlendDestFunc 9 is INVSRCALPHA", [](TStatus& s) { s.BlendDestFunc = 9; },
       [](const TStatus& s) { return s.BlendDestFunc; }, 5, [](const auto& b) { return b.DestBlend == 6u; }},
      {"DepthFunc 8 is limited to NOTEQUAL", [](TStatus& s) { s.DepthFunc = 8; },
       [](const TStatus& s) { return s.DepthFunc; }, 7, [](const auto& b) { return b.ZFunc == 6u; }},
      {"TexFilterMIN 7 is clamped to ANISOTROPIC", [](TStatus& s) { s.TexFilterMIN[0] = 7; },
       [](const TStatus& s) { return s.TexFilterMIN[0]; }, 2, [](const auto& b) { return b.Samplers[0].MinFilter == 3u; }},
      {"TexFilterMIP -1 is NONE", [](TStatus& s) { s.TexFilterMIP[0] = -1; },
       [](const TStatus& s) { return s.TexFilterMIP[0]; }, 0, [](const auto& b) { return b.Samplers[0].MipFilter == 0u; }},
      {"TexAddressU 5 is clamped to MIRRORONCE", [](TStatus& s) { s.TexAddressU[0] = 5; },
       [](const TStatus& s) { return s.TexAddressU[0]; }, 4, [](const auto& b) { return b.Samplers[0].AddressU == 5u; }},
      {"TexAddressV -2 is WRAP", [](TStatus& s) { s.TexAddressV[0] = -2; },
       [](const TStatus& s) { return s.TexAddressV[0]; }, 0, [](const auto& b) { return b.Samplers[0].AddressV == 1u; }},
  };
  // Full caps come first, so that a row changes here because its index is out of range and not
  // because the device lacks it.
  UpdateParameterCapsFlags(TKEL_DeviceParameterCaps{});
  for (const TCase& c : cases) {
    // A fresh status for each case keeps one case's damage and corrections out of the next.
    TStatus st;
    c.damage(st);
    const DsRecording r = DsRecord(st);
    EXPECT_EQ(c.stored(st), c.expectStored) << c.what;
    EXPECT_TRUE(c.drawn(r.Block)) << c.what;
  }
}

TEST(ObjectDrawStates, RowsTheDeviceLacksAreLoweredAndMarkedInTheirCaptions) {
  TKEL_DeviceParameterCaps caps;
  // These two bits concern minification alone; magnification has its own bits in the same word,
  // which is why the MAG row below survives.
  caps.TextureFilterCaps &= ~(0x400u | 0x200u);  // no anisotropic, no linear minification
  caps.MaxAnisotropy = 4;
  UpdateParameterCapsFlags(caps);
  // The mark takes the place of the two leading blanks, so captions keep their width: "!
  // ANISOTROPIC" beside "  POINT".
  EXPECT_EQ(ParameterCaption(TexFilterMinParameters[2]), "! ANISOTROPIC");
  EXPECT_EQ(ParameterCaption(TexFilterMinParameters[0]), "  POINT");
  EXPECT_EQ(ParameterCaption(TexArgParameters[15]), "  TFACTOR COMP. ALPHAREP");
  TLumaGRID_ObjectDrawStatus st;
  // Minification and magnification ask for the same row 2 so that their results can be told apart.
  // Row 2 and then row 1 are missing for minification, so it ends at row 0, drawn as 1 (POINT).
  st.TexFilterMIN[0] = 2;
  st.TexFilterMAG[0] = 2;
  st.MaxAnisotropy[0] = 16;
  // The limit of 4 is given in the inputs as well as in the caps; the 16 asked for comes back as
  // 4.
  const DsRecording r = DsRecord(st, nullptr, [](TKEL_ObjectStateInputs& in) { in.MaxAnisotropy = 4; });
  EXPECT_EQ(st.TexFilterMIN[0], 0) << "lowered past the missing linear row down to POINT";
  EXPECT_EQ(r.Block.Samplers[0].MinFilter, 1u);
  EXPECT_EQ(st.TexFilterMAG[0], 2) << "magnification keeps its anisotropic row";
  EXPECT_EQ(st.MaxAnisotropy[0], 4);
  // The lowered rows would outlast this test and change the filters that later tests in the
  // process record.
  UpdateParameterCapsFlags(TKEL_DeviceParameterCaps{});
}

TEST(ObjectDrawStates, MaterialAlphaTestAndTheInvisibleColour) {
  DsDevices devices;
  devices.Lights[7] = {};
  // `autoAlphaTest` overrules `alphaTest`: in the second case the switch is 1 and the test stays
  // off, in the third it is 0 and the test is on. With both at 0 the test is off.
  struct TCase {
    const char* what;
    std::array<float, 4> color;
    uint8_t autoAlphaTest, alphaTest;
    bool expectTest;
    int expectFunc;
    float expectDiffuseAlpha;
    int expectLights;
  };
  // Alpha is squeezed into the range from 0.007 to 1: 0 gives 0.007, 0.5 gives 0.5 x 0.993 + 0.007
  // = 0.5035, and 1 stays 1. The colour (0, 0, 0, 0) is the exception and keeps alpha 0. The
  // expected functions are Direct3D's comparison numbers, 1 for NEVER and 5 for GREATER.
  const float offset = 0.007f, rest = 1 - 0.007f;
  const TCase cases[] = {
      {"colour (0, 0, 0, 0): test NEVER, no lights", {0, 0, 0, 0}, 1, 0, true, 1, 0, 0},
      {"alpha 0: the alpha offset", {1, 0.5f, 0, 0}, 1, 1, false, 5, offset, 1},
      {"auto test with alpha 0.5", {1, 1, 1, 0.5f}, 1, 0, true, 5, 0.5f * rest + offset, 1},
      {"switched test without auto", {1, 1, 1, 0.5f}, 0, 0, false, 5, 0.5f * rest + offset, 1},
  };
  for (const TCase& c : cases) {
    TLumaGRID_ObjectDrawStatus st;
    st.Color = c.color;
    st.AutoAlphaTestEnabled = c.autoAlphaTest;
    st.AlphaTestEnabled = c.alphaTest;
    st.LightCount = 1;
    st.LightAddresses[0] = 7;
    // A negative power has to arrive in the material as 0, whatever the colour.
    st.SpecularPower = -3;
    const DsRecording r = DsRecord(st, &devices);
    EXPECT_EQ(r.Block.Fixed.AlphaTestEnable, c.expectTest) << c.what;
    EXPECT_EQ(r.Block.Fixed.AlphaFunc, c.expectFunc) << c.what;
    EXPECT_FLOAT_EQ(r.Material.Diffuse[3], c.expectDiffuseAlpha) << c.what;
    EXPECT_FLOAT_EQ(r.Block.Fixed.MaterialDiffuse[3], c.expectDiffuseAlpha) << c.what;
    EXPECT_EQ(r.Block.LightCount, c.expectLights) << c.what;
    EXPECT_EQ(r.Material.Power, 0.0f) << c.what;
    // Ambient takes the colour with its own alpha, 0.5 and not the 0.5035 of the diffuse colour.
    // The condition leaves out the invisible colour, the one case whose red is 0.
    if (c.color[0] != 0) {
      EXPECT_EQ(r.Material.Ambient, c.color) << c.what;
    }
  }
}

TEST(ObjectDrawStates, LightSlotsFromTheLightDevices) {
  DsDevices devices;
  // Each value of this light lies outside what a slot may hold. The range is cut to about 1.84e18.
  // Three zero attenuation factors would make the divisor of the attenuation formula zero, so the
  // constant one is raised to 0.00001. The outer angle of 270 degrees is limited to 180, which is
  // pi, and the inner angle of 300 to the outer one.
  TKEL_LightDeviceStatus spot;
  spot.LightType = 1;
  spot.Range = 1e30f;
  spot.Attenuation = {0, 0, 0};
  spot.OuterAngle = 270;
  spot.InnerAngle = 300;
  spot.Angles = {0, 90, 0};
  devices.Lights[1] = spot;
  TKEL_LightDeviceStatus directional;
  directional.LightType = 2;
  directional.OuterAngle = 60;
  directional.InnerAngle = 30;
  devices.Lights[2] = directional;
  TKEL_LightDeviceStatus off;
  off.Enabled = false;
  devices.Lights[3] = off;
  TLumaGRID_ObjectDrawStatus st;
  st.LightCount = 5;
  // Slots are not packed: a light keeps the place of its address in the list. Address 3 is
  // switched off, -1 and 400 have no device, so slots 0, 2 and 4 stay empty while 1 and 3 are
  // filled. The return value counts the filled slots, 2, and is not the highest slot in use.
  st.LightAddresses = {3, 1, -1, 2, 400, 1, 1, 1};  // entries past the count stay off
  TKEL_FixedFunctionLight lightSlots[8];
  EXPECT_EQ(SetObjectLights(false, st, &devices, lightSlots), 2);
  // The slot types are Direct3D's numbers, one above the device's LightType: spot 1 becomes 2 and
  // directional 2 becomes 3. A 0 marks an empty slot.
  const int expectTypes[8] = {0, 2, 0, 3, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lightSlots[i].Type, expectTypes[i]) << "slot " << i;
  EXPECT_FLOAT_EQ(lightSlots[1].Range, 1.8439088915e18f);
  EXPECT_FLOAT_EQ(lightSlots[1].Attenuation0, 0.00001f);
  EXPECT_FLOAT_EQ(lightSlots[1].Phi, std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(lightSlots[1].Theta, lightSlots[1].Phi);
  DsExpectNear3(lightSlots[1].Direction, {1, 0, 0}, "angle y 90 turns (0, 0, 1) to +x");
  // Phi and Theta are the full cone angles in radians, not halved: 60 degrees gives pi / 3 and 30
  // gives pi / 6.
  EXPECT_NEAR(lightSlots[3].Phi, std::numbers::pi_v<float> / 3, 1e-6);
  EXPECT_NEAR(lightSlots[3].Theta, std::numbers::pi_v<float> / 6, 1e-6);
  DsExpectNear3(lightSlots[3].Direction, {0, 0, 1}, "no angles");
  // The slots still hold the two lights of the first call, so this also shows that passing true
  // clears old entries and doesn't just return 0.
  EXPECT_EQ(SetObjectLights(true, st, &devices, lightSlots), 0);
  for (const auto& s : lightSlots) EXPECT_EQ(s.Type, 0);
}

// An attached light turns with its object: normalise(W(10 d) - W(d)), the translation
// dropped, and both written back for the editors.
TEST(ObjectDrawStates, AnAttachedLightTurnsWithItsObject) {
  DsDevices devices;
  TMatrix4 turn, move;
  MatrixRotationZ(turn, std::numbers::pi_v<float> / 2);
  MatrixTranslation(move, 5, 0, 0);
  MatrixMultiply(devices.Worlds[9], turn, move);
  TKEL_LightDeviceStatus light;
  light.LightPosition = {1, 0, 0};
  light.Angles = {0, 90, 0};  // own direction +x
  light.AttachedToObject = 9;
  devices.Lights[4] = light;
  TLumaGRID_ObjectDrawStatus st;
  st.LightCount = 1;
  st.LightAddresses[0] = 4;
  TKEL_FixedFunctionLight lightSlots[8];
  ASSERT_EQ(SetObjectLights(false, st, &devices, lightSlots), 1);
  TVector3 position, direction;
  TransformVector3(position, {1, 0, 0}, devices.Worlds[9]);
  // The expected direction uses the rotation alone, while the expected position above uses the
  // whole world matrix.
  TransformVector3(direction, {1, 0, 0}, turn);
  DsExpectNear3(lightSlots[0].Position, position, "position");
  DsExpectNear3(lightSlots[0].Direction, direction, "direction turned, not moved");
  EXPECT_NEAR(Vec3Length(direction), 1, 1e-5);
  // Read from the map and not from `light`, which was copied into it: SetObjectLights writes
  // through the pointer that GetLightDevice returned.
  const TKEL_LightDeviceStatus& back = devices.Lights[4];
  DsExpectNear3(&back.Position.x, position, "written back");
  DsExpectNear3(&back.Direction.x, direction, "written back");
  // Without a real turn the direction would stay (1, 0, 0), and the checks above would pass even
  // if the object's matrix were ignored.
  EXPECT_NE(direction.y, 0.0f) << "the test turns the direction";
}

TEST(ObjectDrawStates, FogFromItsDevice) {
  DsDevices devices;
  TKEL_FogDeviceStatus fog;
  fog.FogType = 3;
  fog.Start = 2;
  fog.End = 8;
  fog.RangeFog = true;
  fog.Color = {0.5f, 0.25f, 0, 1};
  devices.Fogs[6] = fog;
  TKEL_FogDeviceStatus none = fog;
  none.FogType = 0;
  devices.Fogs[7] = none;
  // Fog needs three things at once: a `used` value that lets it through, a device at the address,
  // and a fog type other than 0. The three cases that expect no fog each break one of them.
  struct TCase {
    int32_t used, address;
    bool on;
  };
  for (const TCase& c : {TCase{0, 6, true}, TCase{-999999, 6, false}, TCase{0, 7, false}, TCase{0, -1, false}}) {
    TLumaGRID_ObjectDrawStatus st;
    st.UsedFogDevice = c.used;
    st.FogDeviceAddress = c.address;
    const DsRecording r = DsRecord(st, &devices);
    EXPECT_EQ(r.Block.Fixed.FogEnable, c.on) << c.used << " " << c.address;
    // The flag for effects has to follow the fixed-function one, so that both ways of drawing
    // agree on whether there is fog.
    EXPECT_EQ(r.Block.FogForEffect, c.on);
    if (c.on) {
      EXPECT_EQ(r.Block.Fixed.FogMode, 3);
      EXPECT_EQ(r.Block.Fixed.FogStart, 2);
      EXPECT_EQ(r.Block.Fixed.FogEnd, 8);
      EXPECT_TRUE(r.Block.Fixed.RangeFogEnable);
      EXPECT_EQ(r.Block.Fixed.FogColor[1], 0.25f);
    }
  }
}

TEST(ObjectDrawStates, StagesTakePartWhileTheyHaveTexturesAndTheDeviceHasUnits) {
  struct TCase {
    std::array<bool, 3> textures;
    int32_t units;
    int32_t expectStages;
  };
  // Stages count from 0 up to the first one without a texture, so {true, false, true} gives 1 and
  // the texture of stage 2 is not used. The device's units cap the result: three textures on two
  // units give 2.
  for (const TCase& c : {TCase{{true, false, true}, 8, 1}, TCase{{true, true, false}, 8, 2},
                         TCase{{true, true, true}, 8, 3}, TCase{{true, true, true}, 2, 2}}) {
    TLumaGRID_ObjectDrawStatus st;
    st.TexCoordOp = {2, 2, 2};
    const DsRecording r = DsRecord(st, nullptr, [&](TKEL_ObjectStateInputs& in) {
      in.StageHasTexture = c.textures;
      in.MaxSimultaneousTextures = c.units;
    });
    EXPECT_EQ(r.Block.StagesSet, c.expectStages);
    for (int s = 0; s < 3; ++s) {
      const bool set = s < c.expectStages;
      EXPECT_EQ(r.Block.Fixed.TextureSet[s], set) << s;
      if (set) {
        // Direct3D keeps the generation mode in the high word and the coordinate set in the low
        // word, so stage 2 expects 0x10002.
        EXPECT_EQ(r.Block.Fixed.TexCoordIndex[s], 0x10000 | s) << "camera-space normal of stage " << s;
      } else {
        EXPECT_EQ(r.Block.Fixed.Stages[s].ColorOp, 0) << "stage " << s << " DISABLE";
      }
    }
  }
  // Row 3 would ask for generated coordinates, but with ShaderCoordinates set both the index and
  // the transform flags have to stay 0.
  TLumaGRID_ObjectDrawStatus st;
  st.TexCoordOp[0] = 3;
  const DsRecording shader = DsRecord(st, nullptr, [](TKEL_ObjectStateInputs& in) { in.ShaderCoordinates = true; });
  EXPECT_EQ(shader.Block.Fixed.TexCoordIndex[0], 0) << "the effect does the coordinate work";
  EXPECT_EQ(shader.Block.Fixed.TexTransformFlags[0], 0);
}

}  // namespace
