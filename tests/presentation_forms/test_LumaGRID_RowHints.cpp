// The row hints of the 3D tracks: what the devices of the address show now for each row's
// class, set on the devices directly or evaluated from the commands.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "support/TempEnvironment.h"

namespace {

using namespace lumagridtracktest;

// Compares the text of row hints with known device state, and reads row names from a rendered
// header. One test writes values straight into the devices of address 7. Another places commands
// at address 4, edits them within a store access, rebuilds the indexes and evaluates the object
// device before it asks for hints. The last test gives a load-object command a shader file and
// follows the row names as shader rendering goes on and off. The order is the same throughout:
// state first, then the update that carries it, then the text.
struct TRowHintCase {
  const TCustomSubTrackCommand::TClass* row;
  std::string lines;
};

// Looks for each text anywhere in the hint, so a case may give only a part and one class may
// appear in several cases. The leading line break in the texts ties a match to the start of a hint
// line. A failure prints the whole hint.
void ExpectRowHints(int32_t address, std::initializer_list<TRowHintCase> cases) {
  for (const TRowHintCase& c : cases) {
    const std::string hint = LumaGRIDObjectRowHint(c.row, address);
    EXPECT_NE(hint.find(c.lines), std::string::npos) << c.row->GetCommandName() << ":\n" << hint;
  }
}

TEST_F(LumaGRIDSpurControlTest, RowHintsShowTheValuesOfTheScenesLightsFogMasksAndModifiers) {
  TKEL_Camera& camera = manager_->GetSceneDevice(7)->Camera();
  camera.Position = {1, 2.5f, -3};
  camera.ViewingAngleDeg = 45;
  TKEL_FogDeviceStatus& fog = manager_->GetFogDevice(7)->Values();
  fog.Color = {0.25f, 0.5f, 0.75f, 1};
  fog.FogType = 1;
  fog.RangeFog = true;
  TKEL_LightDeviceStatus& light = manager_->GetLightDevice(7)->Values();
  light.LightType = 1;
  // The hint shows this 9 as it stands, without adding the track's address 7, unlike the relative
  // light addresses of the object parameters.
  light.AttachedToObject = 9;
  // Three different values, so a swapped pair would show. They also check the number format: 1
  // prints as 1.0, while 0.125 keeps its three decimals.
  light.Attenuation = {1, 0.5f, 0.125f};
  light.Angles = {0, 90, 0};
  ExpectRowHints(
      7, {{&TLumaGRIDSceneCameraFadePositionCommand::ClassDescriptor(), "\r\n - Position (X/Y/Z): 1.0 / 2.5 / -3.0"},
          {&TLumaGRIDSceneFadeParametersCommand::ClassDescriptor(),
           "\r\n - ViewingAngle: 45.0\r\n - NearPlane: 0.1\r\n - FarPlane: 100.0"},
          {&TLumaGRIDFogFadeColorCommand::ClassDescriptor(), "\r\n - Color (R/G/B/A): 0.25 / 0.5 / 0.75"},
          {&TLumaGRIDFogSetParametersCommand::ClassDescriptor(),
           "\r\n - Fog type: Exponetial-fog\r\n - Range fog: true"},
          {&TLumaGRIDLightFadeParametersCommand::ClassDescriptor(),
           "\r\n - Attenuation0: 1.0\r\n - Attenuation1: 0.5\r\n - Attenuation2: 0.125\r\n - Theta: 45.0\r\n - Phi: 90.0"},
          {&TLumaGRIDLightFadeRotationCommand::ClassDescriptor(), "\r\n - Direction (X/Y/Z): 0.0 / 90.0 / 0.0"},
          {&TLumaGRIDLightSetParametersCommand::ClassDescriptor(),
           "\r\n - Light-type: Spot-light\r\n - Connected to: 9"},
          {&TLumaGRIDMaskCoordsFadeScaleCommand::ClassDescriptor(), "\r\n - Scaling: (X/Y): 1.0 / 1.0"},
          {&TLumaGRIDModifierFadeEffectFactorCommand::ClassDescriptor(), "\r\n - Factor: 1.0"},
          {&TLumaGRIDModifierFadePositionCommand::ClassDescriptor(), "\r\n - (X/Y): 0.0 / 0.0"},
          {&TLumaGRIDModifierLoadObjectCommand::ClassDescriptor(),
           "\r\n - Target: Position Z\r\n - Image-addressing (X/Y): CLAMP / CLAMP"}});
  // A colour of three values shows three, after the four-letter axes.
  const std::string fogColour = LumaGRIDObjectRowHint(&TLumaGRIDFogFadeColorCommand::ClassDescriptor(), 7);
  // Compared whole, because the substring search above would also pass with a fourth value behind
  // 0.75.
  EXPECT_EQ(fogColour, "\r\n - Color (R/G/B/A): 0.25 / 0.5 / 0.75");
}

TEST_F(LumaGRIDSpurControlTest, RowHintsFollowTheEvaluatedParameterAndShaderCommands) {
  auto* parameters = Add<TLumaGRIDObjectSetParametersCommand>(4, 0, 0);
  auto* shader = Add<TLumaGRIDShaderFadeAllValuesCommand>(4, 0, 0);
  auto* material = Add<TLumaGRIDObjectFadeParametersCommand>(4, 0, 0);
  {
    // The access covers the edits and the index rebuild, and its block ends before the device is
    // evaluated from the store.
    TCommandStoreAccess access(&Store(), true);
    parameters->Status().DrawOrder = 17;
    parameters->Status().Lights.Count = 2;
    // Light addresses count from the command's own address: 4 + 1 gives Dev[5], and 4 - 2 gives
    // Dev[2] for the next item.
    parameters->Status().Lights.Items[0].RelativeAddress = 1;
    parameters->Status().Lights.Items[1].RelativeAddress = -2;
    shader->SetValue(2, 0.5f);
    // A colour takes four consecutive values, here 34 to 37, set to 0, 0.25, 0.5 and 0.75 and
    // shown in the order R, G, B, A.
    for (int32_t i = 0; i < 4; ++i) shader->SetValue(34 + i, 0.25f * float(i));  // colorShaderVar[1]
    material->SetValue(12, 2.0f);  // the specular power
    Store().RebuildIndexes(true, true);
  }
  // The commands sit at time 0 with no length, so at 5 seconds the hints show values that are held
  // after their commands.
  manager_->GetObjectDevice(4)->EvaluateAtTime(&Store(), 5 * kSecond);

  // The line break behind 17 fixes the end of the number, so 170 would not match. Cases that end
  // in a colon and a blank check only that the line is there.
  ExpectRowHints(4, {{&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(), "\r\n - Draw order: 17\r\n"},
                     {&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(), "\r\n - Lights: Dev[5], Dev[2]"},
                     {&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(),
                      "\r\n - Mask2 texture status:\r\n   - Used mask-coordinates-device: "},
                     {&TLumaGRIDObjectFadeParametersCommand::ClassDescriptor(), "\r\n - Specular-power: 2.0\r\n"},
                     {&TLumaGRIDObjectFadeParametersCommand::ClassDescriptor(), "\r\n - Stage[2] BumpEnvLOffset: "},
                     {&LumaGRIDShaderFadeValueClass(3), "\r\n - Assigned to fShaderVar[3]   (Dim: 1)"}});
  // Only the shader variables away from their defaults, a colour as its four parts.
  EXPECT_EQ(LumaGRIDObjectRowHint(&TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor(), 4),
            "\r\n - fShaderVar[2]: 0.5\r\n - colorShaderVar[1]: R=0.0 G=0.25 B=0.5 A=0.75");
}

// The shader value rows take the names of the parameters they are assigned to once the
// object's shader describes them, and their command names again without descriptions.
TEST_F(LumaGRIDEditingTest, ShaderValueRowsFollowTheParameterDescriptionsOfTheShader) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  // Renders the header before reading, since the test only flags changed names on the device and
  // relies on this render for the rows to take them up. The row is searched by its class, so its
  // position does not matter.
  const auto nameOf = [&](int32_t k) {
    Render(track->GetHeaderPanel());
    TSubTrackSettings* rows = track->Settings();
    for (int32_t row = 0; row < rows->GetSubTrackCount(); ++row)
      if (rows->GetSubTrackCommandClass(row) == &LumaGRIDShaderFadeValueClass(k)) return rows->GetRow(row)->Name;
    return std::string("no row");
  };
  const std::string commandName = LumaGRIDShaderFadeValueClass(2).GetCommandName();
  EXPECT_EQ(nameOf(2), commandName);

  TTempEnvironment files;
  const std::string effect = (files.Root() / "glow.fx").string();
  {
    // The stream lives in its own block, so the file is closed and written out before the shader
    // is loaded from it.
    std::ofstream out(effect);
    out << "technique Glow\n// MOX: fShaderVarB[3] Glow amount\n";
  }
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 2 * kSecond, 4 * kSecond);
  {
    TCommandStoreAccess access(&Store(), true);
    load->SetShaderRendering(true);
    load->SetShaderFile(effect);
    load->SetShaderTechniqueToUse("Glow");
    // Value 2 points at a parameter with another index, which shows that the name is found through
    // the assignment and not through the row's number.
    load->SetShaderAssignment(2, {13, 0, 1});  // fShaderVarB[3]
  }
  TLumaGRID_ObjectDevice* device = manager_->GetObjectDevice(4);
  // The command runs from 2 to 6 seconds, so 3 seconds lies inside it.
  device->UpdateLoadObject(&Store(), true, 3 * kSecond);
  device->ShaderNamesChanged = true;
  // The bracket holds the number of the value row, 2, and not the parameter's index 3.
  EXPECT_EQ(nameOf(2), " - [2] Glow amount");
  // No description belongs to value 0, so only its number is left. It does not fall back to the
  // command name while the shader is in use.
  EXPECT_EQ(nameOf(0), " - [0] ");

  {
    TCommandStoreAccess access(&Store(), true);
    load->SetShaderRendering(false);
  }
  device->ShaderNamesChanged = true;
  EXPECT_EQ(nameOf(2), commandName);
}

}  // namespace
