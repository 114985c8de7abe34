/*
 * Checks the readers that pull parameter descriptions, value presets, render target formats and
 * compile flags out of an effect's text for a named technique. The first test reads a fixture file
 * and expects its regular contents; the second writes a small file of awkward lines and pins down
 * how the readers treat them. Output variables are reused or start with odd values on purpose,
 * which shows whether a reader replaces or clears what it is given.
 */
#include "renderer/effects/KEL_EffectFileAnnotations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/TestFiles.h"

namespace {

const std::string kTestEffect = std::string(ORVEL_FIXTURES_DIR) + "/effects/TestEffect.fx";

TEST(EffectFileAnnotations, TheTestEffectsLines) {
  TKEL_ShaderTechniqueParameterDescriptionList list;
  ASSERT_TRUE(ReadShaderTechniqueParameterDescriptions(kTestEffect, "ThreePasses", list));
  ASSERT_EQ(list.size(), 2u);  // the name alone on the third line is skipped
  EXPECT_EQ(list[0].Name, "fShaderVar[2]");
  EXPECT_EQ(list[0].Description, "Brightness of the third pass");
  TKEL_ShaderTechniqueParameterDescription d;
  // The upper-case spelling must still find its entry, so the lookup ignores case.
  EXPECT_TRUE(FindShaderTechniqueParameterDescription("COLORSHADERVAR[1]", list, d));
  EXPECT_EQ(d.Description, "Tint colour");
  EXPECT_FALSE(FindShaderTechniqueParameterDescription("fShaderVar[9]", list, d));

  TKEL_ShaderTechniqueParameterPresetList presets;
  ASSERT_TRUE(ReadShaderTechniqueParameterPresets(kTestEffect, "ThreePasses", presets));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].Name, "Warm");
  ASSERT_EQ(presets[0].Items.size(), 2u);
  EXPECT_EQ(presets[0].Items[0].Name, "colorShaderVar[1]");
  EXPECT_DOUBLE_EQ(presets[0].Items[0].Values[1], 0.8);
  EXPECT_DOUBLE_EQ(presets[0].Items[1].Values[0], 0.25);
  EXPECT_DOUBLE_EQ(presets[0].Items[1].Values[1], 0.0);

  std::string format;
  // Starting at -1 keeps an untouched count from passing for a real one.
  int passes = -1;
  EXPECT_TRUE(ReadShaderRendertargetFormats(kTestEffect, "ThreePasses", format, passes));
  EXPECT_EQ(format, "A8R8G8B8");
  EXPECT_EQ(passes, 3);  // the pass in the block comment and after // are not counted
  // False does not mean that nothing was written: the pass count is still set, here to 1.
  EXPECT_FALSE(ReadShaderRendertargetFormats(kTestEffect, "NoPixelShader", format, passes));
  EXPECT_EQ(passes, 1);

  // The exact comparison below shows that the starting 99 is replaced rather than combined with
  // the flags read.
  uint32_t flags = 99;
  ReadShaderCompileFlags(kTestEffect, flags);
  EXPECT_EQ(flags, KELShaderFlags::D3DXSHADER_DEBUG | KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL3);
}

TEST(EffectFileAnnotations, EdgeCasesOfTheLines) {
  // Each group of lines sets up one case: a technique name contained in another, a preset name
  // directly after another, a one-character value, and a flag name in front of the marker on a
  // line ending in a carriage return.
  const std::string path = WriteTempFile("annotations.fx",
                                 "technique Glow\n"
                                 "// MOX: fShaderVar[0] short\n"
                                 "technique GlowMore\n"
                                 "// MOX: fShaderVar[1] long\n"
                                 "// MOX-ValuepresetName: A\n"
                                 "// MOX-ValuepresetName: B\n"
                                 "// MOX-Valuepreset: fShaderVar[0] 0.5\n"
                                 "//\n"
                                 "// MOX-ValuepresetName: C\n"
                                 "// MOX-Valuepreset: fShaderVar[0] 5\n"
                                 "// MOX-Valuepreset: fShaderVar[1] 0.5\n"
                                 "// D3DXSHADER_DEBUG MOX: Compileflags= D3DXSHADER_SKIPOPTIMIZATION\r\n");
  TKEL_ShaderTechniqueParameterDescriptionList list;
  // Names sharing a prefix: the loose readers take the first line holding the shorter name.
  ASSERT_TRUE(ReadShaderTechniqueParameterDescriptions(path, "Glow", list));
  // The scan for "Glow" stops before the second technique, although "GlowMore" contains the name
  // too; otherwise "long" would be a second entry.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Description, "short");
  TKEL_ShaderTechniqueParameterPresetList presets;
  ASSERT_TRUE(ReadShaderTechniqueParameterPresets(path, "GlowMore", presets));
  // B's name line ended A and was used up; C's single-character value adds nothing.
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].Name, "A");
  // A stays empty because B's name line follows it at once. The 0.5 line after B goes to neither
  // of them, since B never becomes a preset.
  EXPECT_TRUE(presets[0].Items.empty());
  EXPECT_EQ(presets[1].Name, "C");
  // C has two value lines, but "5" is one character long and is dropped, so the single item is
  // fShaderVar[1] with 0.5.
  ASSERT_EQ(presets[1].Items.size(), 1u);
  EXPECT_EQ(presets[1].Items[0].Name, "fShaderVar[1]");
  EXPECT_DOUBLE_EQ(presets[1].Items[0].Values[0], 0.5);

  uint32_t flags = 0;
  ReadShaderCompileFlags(path, flags);
  // D3DXSHADER_DEBUG stands before the marker and does not count, and the carriage return does not
  // spoil the last flag name.
  EXPECT_EQ(flags, KELShaderFlags::D3DXSHADER_SKIPOPTIMIZATION);

  // Nothing from an empty name, a missing file or an empty technique.
  EXPECT_FALSE(ReadShaderTechniqueParameterDescriptions("", "Glow", list));
  // The list still held the "short" entry, so being empty shows that a failed read clears it.
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(ReadShaderTechniqueParameterPresets(path + ".missing", "Glow", presets));
  std::string format = "x";
  int passes = 7;
  EXPECT_FALSE(ReadShaderRendertargetFormats(path, "", format, passes));
  // The 7 from above is overwritten: an empty technique name reports zero passes as well as
  // failure.
  EXPECT_EQ(passes, 0);
}

}  // namespace
