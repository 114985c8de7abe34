// An effect whose pixel shader does not compile.
float4x4 matWorldViewProj;

float4 VS(float4 pos : POSITION) : POSITION
{
    return mul(pos, matWorldViewProj);
}

float4 PS() : COLOR
{
    return undeclaredColour;
}

technique Broken
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
    }
}
