#pragma once
// Volume figures as the mixer counts them (1024 = 0 dB = 100 %) and their texts. Pure, so
// that the audio subsystem and the sliders share them.
#include <cstdint>
#include <string>

// round(percent x 1024 / 100), limited to the 32-bit range.
int32_t PercentToVolume1024(double percent);
// round(volume x 100 / 1024).
int32_t Volume1024ToPercent(int32_t volume1024);

// "%2.2f dB" of 20 x log10(volume / 1024) with "." as separator; "-inf. dB" for silence
// (at or below -10000 dB, which takes in every volume of 0 or less).
std::string VolumeToDBText(int32_t volume1024);

// round(10^(dB / 20) x 1024), limited to 0 .. the largest 32-bit value; 0 for no number.
int32_t DBToVolume1024(double dB);

// Reads a level such as "-6.02 dB" or "3" (blanks and any "dB" ignored, "." as separator)
// into a volume. The silence text "-inf. dB" reads as 0. False, and volume1024 unchanged,
// when the rest is no finite number.
bool ParseDBText(const std::string& text, int32_t& volume1024);

// 20 x log10(volume / 1024); -10000 for silence (volume 0 or less).
double Volume1024ToDB(int32_t volume1024);
// 20 x log10(|sample| / 32767); -10000 for 0.
double SampleToDB(int32_t sample);
// SampleToDB as "%2.2f dB" ("." as separator), "-inf. dB" for 0.
std::string SampleToDBText(int32_t sample);
