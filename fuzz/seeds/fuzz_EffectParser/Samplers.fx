sampler2D s; float4 PS(float4 t : TEXCOORD0) : COLOR { return tex2Dlod(s, t) + tex2Dproj(s, t); }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
