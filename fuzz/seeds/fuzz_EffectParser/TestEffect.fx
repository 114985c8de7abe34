// Test effect: one textured three-pass technique and one pass without a pixel shader.
// MOX: Compileflags= D3DXSHADER_DEBUG D3DXSHADER_OPTIMIZATION_LEVEL3

float4x4 matWorldViewProj : WORLDVIEWPROJ;
float4 colorShaderVar[5] < string UIName = "Colours"; float UIMin = 0.0; >;
float fShaderVar[10];
float4 vTint : DIFFUSE < string UIName = "Tint"; > = float4(1.0, 0.5, 0.25, 1.0);
int iShaderVar[10];
float fScale = 192.0 / 255;

texture tDiffuse < string ResourceName = "white.png"; >;

sampler2D sDiffuse = sampler_state
{
    Texture = <tDiffuse>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT VS(float4 pos : POSITION, float2 tex : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Position = mul(pos, matWorldViewProj);
    o.Tex = tex;
    return o;
}

float4 PS_Texture(float2 tex : TEXCOORD0) : COLOR
{
    return tex2D(sDiffuse, tex);
}

float4 PS_Tint(float2 tex : TEXCOORD0) : COLOR
{
    return vTint * colorShaderVar[1];
}

float4 PS_Scale(float2 tex : TEXCOORD0, uniform float amount) : COLOR
{
    return float4(fShaderVar[2] * amount, fScale, iShaderVar[3] / 255.0, 1.0);
}

technique ThreePasses < string Description = "three passes"; >
{
    // MOX: fShaderVar[2] Brightness of the third pass
    // MOX: colorShaderVar[1] Tint colour
    // MOX: fShaderVar[9]
    // MOX-ValuepresetName: Warm
    // MOX-Valuepreset: colorShaderVar[1] 1.0 0.8 0.6 1.0
    // MOX-Valuepreset: fShaderVar[2] 0.25
    //
    // MOX-ShaderRendertargetformat: A8R8G8B8
    pass P0 < string Note = "texture"; >
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS_Texture();
        AlphaBlendEnable = FALSE;
        ZEnable = FALSE;
    }
    pass P1
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS_Tint();
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
    /* a pass left out:
    pass Hidden { }
    */
    pass P2
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS_Scale(0.5);
        CullMode = None; // pass Hidden
    }
}

technique NoPixelShader
{
    // MOX: iShaderVar[0] Unused
    pass P0
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = NULL;
        ZWriteEnable = TRUE;
    }
}
