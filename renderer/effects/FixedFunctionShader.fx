// The built-in effect: every object without an own effect is drawn through it when the
// renderer uses shaders. Its one pass has no pixel shader, so the texture stages that the
// drawing records blend the textures.

bool bSpecular = false;
bool bCurvilinearProjection = false;
half4 vMaterialColor = half4(192.0 / 255, 128.0 / 255, 96.0 / 255, 1.0);
half fMaterialPower = 0;
half4 vAmbientColor = half4(128.0 / 255, 128.0 / 255, 128.0 / 255, 1.0);
half4 vSpecularColor = half4(128.0 / 255, 128.0 / 255, 128.0 / 255, 1.0);
int iFogType = 0;  // 0 none, 1 EXP, 2 EXP2, 3 LINEAR
half4 vFogColor = half4(0, 0, 0, 0);
half fFogStart = 1;
half fFogEnd = 10;
half fFogDensity = 1;
bool bFogRange = false;

// Per stage: 0 none, 1 camera-space normal, 2 camera-space position, 3 reflection vector.
int iTexGenType[3] = {0, 0, 0};
float4x4 mTexTransformation[3] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                  1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                  1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Stage operations as the drawing hands them over (the texture stages do the blending).
int iColorOpType[3];
int iColorOpArg1[3];
int iColorOpArg2[3];
int iAlphaOpType[3];
int iAlphaOpArg1[3];
int iAlphaOpArg2[3];
half fBumpEnvMat00 = 0, fBumpEnvMat10 = 0, fBumpEnvMat01 = 0, fBumpEnvMat11 = 0;
half fBumpEnvLScale = 1, fBumpEnvLOffset = 1;

sampler2D sStage0 : register(s0);
sampler2D sStage1 : register(s1);
sampler2D sStage2 : register(s2);
bool bTexSet[3];

struct TLight
{
    int iType;  // 0 none, 1 point, 2 spot, 3 directional
    float3 vPos;
    float3 vDir;
    half4 vAmbient;
    half4 vDiffuse;
    half4 vSpecular;
    float fRange;
    half3 vAttenuation;  // constant, linear, quadratic
    half3 vSpot;         // cos(theta / 2), cos(phi / 2), falloff
};
TLight lights[4];
int iNumLights = 0;

float4x4 matWorldViewProj : WORLDVIEWPROJ;
float4x4 matWorldView : WORLDVIEW;
float4x4 matWorld : WORLD;
float4x4 matView : VIEW;
float4x4 matProjection : PROJECTION;
float4x4 matWorldViewIT;
float4x4 matViewIT;
float4 vWorldCameraPosition = float4(0, 0, -2, 0);

struct VS_INPUT
{
    float4 Pos : POSITION;
    float3 Normal : NORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
};

struct VS_OUTPUT
{
    float4 Pos : POSITION;
    float4 Diffuse : COLOR0;
    float4 Specular : COLOR1;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    float Fog : FOG;
};

float2 StageCoord(int stage, float2 uv, float3 P, float3 N, float3 V)
{
    float2 c = uv;
    if (iTexGenType[stage] == 1) c = N.xy;
    else if (iTexGenType[stage] == 2) c = P.xy;
    else if (iTexGenType[stage] == 3) c = (2 * dot(V, N) * N - V).xy;
    float4x4 m = mTexTransformation[stage];
    return float2(c.x * m[0][0] + c.y * m[1][0] + m[2][0], c.x * m[0][1] + c.y * m[1][1] + m[2][1]);
}

VS_OUTPUT VS_FixedFunction(VS_INPUT In)
{
    VS_OUTPUT Out;
    float4 worldPos = mul(In.Pos, matWorld);
    if (bCurvilinearProjection)
    {
        float4 v = mul(worldPos, matView);
        float d = distance(worldPos.xyz, vWorldCameraPosition.xyz);
        v.z = (v.z + d) * 0.475;
        Out.Pos = mul(v, matProjection);
    }
    else
    {
        Out.Pos = mul(In.Pos, matWorldViewProj);
    }

    float3 P = mul(In.Pos, matWorldView).xyz;
    float3 N = normalize(mul(In.Normal, (float3x3)matWorldViewIT));
    float3 V = -normalize(P);
    Out.Tex0 = StageCoord(0, In.Tex0, P, N, V);
    Out.Tex1 = StageCoord(1, In.Tex1, P, N, V);
    Out.Tex2 = StageCoord(2, In.Tex2, P, N, V);

    float3 diffuse = vAmbientColor.rgb;
    float3 specular = 0;
    for (int i = 0; i < 4; i++)
    {
        if (i >= iNumLights) break;
        if (lights[i].iType == 0) continue;
        float3 L;
        float factor = 1;
        if (lights[i].iType == 3)
        {
            L = mul(-normalize(lights[i].vDir), (float3x3)matViewIT);
        }
        else
        {
            float3 toLight = lights[i].vPos - worldPos.xyz;
            float d = length(toLight);
            L = mul(normalize(toLight), (float3x3)matViewIT);
            float3 a = lights[i].vAttenuation;
            factor = d > lights[i].fRange ? 0 : 1 / (a.x + a.y * d + a.z * d * d);
            if (lights[i].iType == 2)
            {
                float rho = dot(L, mul(-lights[i].vDir, (float3x3)matViewIT));
                float3 s = lights[i].vSpot;
                factor *= pow(saturate((rho - s.y) / (s.x - s.y)), s.z);
            }
        }
        float nl = dot(N, L);
        if (nl > 0)
        {
            diffuse += nl * lights[i].vDiffuse.rgb * vMaterialColor.rgb * factor;
            if (bSpecular)
            {
                float3 H = normalize(L + V);
                specular += pow(max(0.007, dot(N, H)), fMaterialPower) * lights[i].vSpecular.rgb *
                            vSpecularColor.rgb * vMaterialColor.rgb * factor;
            }
        }
    }
    // The alpha is the material's, as the fixed-function pipeline gives it.
    Out.Diffuse = float4(min(diffuse * vMaterialColor.rgb, 1), vMaterialColor.a);
    Out.Specular = float4(min(specular * vMaterialColor.rgb, 1), 0);

    float fogDistance = bFogRange ? length(P) : P.z;
    Out.Fog = 1;
    if (iFogType == 1) Out.Fog = 1 / exp(fogDistance * fFogDensity);
    else if (iFogType == 2) Out.Fog = 1 / exp((fogDistance * fFogDensity) * (fogDistance * fFogDensity));
    else if (iFogType == 3) Out.Fog = saturate((fFogEnd - fogDistance) / (fFogEnd - fFogStart));
    return Out;
}

technique Shader2_VertexLightsFF
{
    pass P0
    {
        Ambient = (vAmbientColor);
        SpecularEnable = (bSpecular);
        FogEnable = (iFogType);
        FogColor = (vFogColor);
        VertexShader = compile vs_2_0 VS_FixedFunction();
    }
}
