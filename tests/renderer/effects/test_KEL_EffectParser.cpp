/*
 * Feeds effect source to ParseEffectSource and checks both halves of its result: the description
 * of techniques, passes, parameters and samplers, and the rewritten shader text in which old
 * sampling calls have become texture object methods. Several checks compare newline counts,
 * because the rewritten text must keep the source's line numbering. The remaining tests cover
 * refusals, where the parser returns false and the error text names the cause, in many cases with
 * its line.
 */
#include "renderer/effects/KEL_EffectParser.h"

#include <gtest/gtest.h>

#include <string>

#include "renderer/effects/KEL_EffectCompiler.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed read
// therefore marks the test as failed but still returns, and the caller goes on with whatever text
// it got.
std::string Fixture(const char* name) {
  std::string text, error;
  EXPECT_TRUE(ReadEffectFile(std::string(ORVEL_FIXTURES_DIR) + "/effects/" + name, text, error)) << error;
  return text;
}

// Counts newlines, so a last line without one is not included: "a\nb" gives 1.
int LineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(EffectParser, ReadsTechniquesPassesParametersAnnotationsAndSamplerStates) {
  const std::string src = Fixture("TestEffect.fx");
  TKEL_EffectDescription d;
  std::string error;
  ASSERT_TRUE(ParseEffectSource(src, d, error)) << error;

  ASSERT_EQ(d.Techniques.size(), 2u);
  const TKEL_EffectTechniqueDecl& t = d.Techniques[0];
  EXPECT_EQ(t.Name, "ThreePasses");
  ASSERT_EQ(t.Annotations.size(), 1u);
  EXPECT_EQ(t.Annotations[0].Value, "three passes");
  ASSERT_EQ(t.Passes.size(), 3u);  // the commented-out pass is not one
  EXPECT_EQ(t.Passes[0].Name, "P0");
  // at() throws on an empty list, which gtest reports as a failure, where plain indexing would be
  // undefined.
  EXPECT_EQ(t.Passes[0].Annotations.at(0).Name, "Note");
  EXPECT_EQ(t.Passes[0].VertexShader.Profile, "vs_2_0");
  EXPECT_EQ(t.Passes[0].VertexShader.Entry, "VS");
  EXPECT_EQ(t.Passes[0].PixelShader.Entry, "PS_Texture");
  ASSERT_EQ(t.Passes[1].States.size(), 3u);
  EXPECT_EQ(t.Passes[1].States[1].Name, "SrcBlend");
  EXPECT_EQ(t.Passes[1].States[1].Value, "SrcAlpha");
  // A literal argument binds the entry's uniform parameter through a wrapper.
  EXPECT_NE(t.Passes[2].PixelShader.Entry, "PS_Scale");
  // The wrapper keeps just the varying parameter in its signature, and its body passes the literal
  // 0.5 on to PS_Scale.
  EXPECT_NE(d.ShaderText.find(t.Passes[2].PixelShader.Entry + "(float2 tex : TEXCOORD0)"), std::string::npos);
  EXPECT_NE(d.ShaderText.find("PS_Scale(tex, 0.5)"), std::string::npos);
  ASSERT_EQ(d.Techniques[1].Passes.size(), 1u);
  EXPECT_TRUE(d.Techniques[1].Passes[0].VertexShader.Present);
  // A pass may leave a shader out; Present tells this apart from a shader that was read.
  EXPECT_FALSE(d.Techniques[1].Passes[0].PixelShader.Present);

  ASSERT_EQ(d.Parameters.size(), 6u);
  EXPECT_EQ(d.Parameters[0].Name, "matWorldViewProj");
  EXPECT_EQ(d.Parameters[0].Semantic, "WORLDVIEWPROJ");
  EXPECT_EQ(d.Parameters[1].ArraySize, 5u);
  ASSERT_EQ(d.Parameters[1].Annotations.size(), 2u);
  EXPECT_EQ(d.Parameters[1].Annotations[0].Value, "Colours");
  EXPECT_EQ(d.Parameters[3].Name, "vTint");
  // Exact equality works here because 1.0, 0.5 and 0.25 have exact binary forms; 192.0 / 255 below
  // does not, hence the tolerant comparison.
  EXPECT_EQ(d.Parameters[3].InitialValues, (std::vector<double>{1.0, 0.5, 0.25, 1.0}));
  ASSERT_EQ(d.Parameters[5].InitialValues.size(), 1u);
  EXPECT_DOUBLE_EQ(d.Parameters[5].InitialValues[0], 192.0 / 255);

  ASSERT_EQ(d.Textures.size(), 1u);
  EXPECT_EQ(d.Textures[0].Name, "tDiffuse");
  ASSERT_EQ(d.Samplers.size(), 1u);
  EXPECT_EQ(d.Samplers[0].TextureName, "tDiffuse");
  ASSERT_EQ(d.Samplers[0].States.size(), 5u);
  EXPECT_EQ(d.Samplers[0].States[0].Name, "MinFilter");
  EXPECT_EQ(d.Samplers[0].States[0].Value, "Point");

  // The shader text keeps every line, has the legacy sampler rewritten and no effect syntax.
  auto lineOf = [](const std::string& text, const char* what) { return LineCount(text.substr(0, text.find(what))); };
  // Equal newline counts before the same function mean that a compiler message about the shader
  // text points at the right source line.
  EXPECT_EQ(lineOf(d.ShaderText, "float4 PS_Scale"), lineOf(src, "float4 PS_Scale"));
  EXPECT_NE(d.ShaderText.find("TX_sDiffuse.Sample(sDiffuse, (tex))"), std::string::npos);
  // One sampler becomes two objects, and both stay on one line so that the line count does not
  // grow.
  EXPECT_NE(d.ShaderText.find("Texture2D TX_sDiffuse; SamplerState sDiffuse;"), std::string::npos);
  EXPECT_EQ(d.ShaderText.find("technique ThreePasses"), std::string::npos);
  EXPECT_EQ(d.ShaderText.find("sampler_state"), std::string::npos);
  EXPECT_EQ(d.ShaderText.find("UIName"), std::string::npos);
}

TEST(EffectParser, RewritesEveryLegacySamplingCall) {
  const std::string src =
      "sampler2D s; samplerCUBE c : register(s3);\n"
      "float4 PS(float4 t : TEXCOORD0) : COLOR { return tex2Dlod(s, t) + tex2Dbias(s, t) + tex2Dproj(s, t)\n"
      " + texCUBE(c, t.xyz) + tex2D(s, tex2D(s, t.xy).xy); }\n"
      "technique T { pass { PixelShader = compile ps_2_0 PS(); } }\n";
  TKEL_EffectDescription d;
  std::string error;
  ASSERT_TRUE(ParseEffectSource(src, d, error)) << error;
  const std::string& s = d.ShaderText;
  // The coordinate argument is put in parentheses before .xy and .w are applied, so an expression
  // such as a + b would be swizzled as a whole. The w component is the mip level here, the bias in
  // the next check and the divisor in the projected one.
  EXPECT_NE(s.find("TX_s.SampleLevel(s, (t).xy, (t).w)"), std::string::npos) << s;
  EXPECT_NE(s.find("TX_s.SampleBias(s, (t).xy, (t).w)"), std::string::npos);
  EXPECT_NE(s.find("TX_s.Sample(s, (t).xy / (t).w)"), std::string::npos);
  EXPECT_NE(s.find("TX_c.Sample(c, (t.xyz))"), std::string::npos);
  // The inner call sits in the outer call's argument, so arguments must be rewritten too, not just
  // copied.
  EXPECT_NE(s.find("TX_s.Sample(s, (TX_s.Sample(s, (t.xy)).xy))"), std::string::npos);
  EXPECT_NE(s.find("TextureCube TX_c;"), std::string::npos);
  // Samplers keep their order in the source: index 1 is c, whose register(s3) gives 3.
  EXPECT_EQ(d.Samplers[1].Register, 3);
  EXPECT_EQ(LineCount(s), LineCount(src));
}

// Malformed input ends in an error with a line, never a crash or a runaway.
TEST(EffectParser, MalformedFilesGiveAnErrorWithTheLine) {
  struct TCase {
    std::string Source;
    std::string Expect;
  };
  const TCase cases[] = {
      {"float4 PS() : COLOR {\n return 1;\n", "line 3: unbalanced"},
      {"technique T {\n pass P0 {\n VertexShader = compile vs_2_0 VS();\n", "line 4:"},
      {"float a[100000000];\ntechnique T { pass { } }", "line 1: array size of 'a' out of range"},
      {"float a[4096][4096];\ntechnique T { pass { } }", "too large"},
      {"float f() { return " + std::string(10000, '(') + "\n", "nested too deeply"},
      {"\n\ntechnique T { pass { ZEnable = ; } }", "line 3: empty state value"},
      {"float4 x;\n", "no technique"},
      {"technique T { pass { VertexShader = asm { mov oPos, v0 }; } }", "expected 'compile'"},
  };
  for (const TCase& c : cases) {
    // A fresh description and error for each case keep one case's message from satisfying the
    // next.
    TKEL_EffectDescription d;
    std::string error;
    // The source is cut to 60 characters in the message, as one case is over 10,000 long.
    EXPECT_FALSE(ParseEffectSource(c.Source, d, error)) << c.Source.substr(0, 60);
    EXPECT_NE(error.find(c.Expect), std::string::npos) << error;
  }
  // One byte over the limit is the smallest source that has to be refused for its length.
  std::string huge(TKEL_EffectLimits::MaxSourceBytes + 1, ' ');
  TKEL_EffectDescription d;
  std::string error;
  EXPECT_FALSE(ParseEffectSource(huge, d, error));
}

TEST(EffectParser, LineDirectivesNumberTheErrors) {
  const std::string src = "#line 40 \"inc.fxh\"\nfloat4 a;\ntechnique T { pass { ZEnable = ; } }\n";
  TKEL_EffectDescription d;
  std::string error;
  EXPECT_FALSE(ParseEffectSource(src, d, error));
  // rfind with position 0 can match at the very start only, so the message has to begin with the
  // line number.
  EXPECT_EQ(error.rfind("line 41:", 0), 0u) << error;
}

}  // namespace
