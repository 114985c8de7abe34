#pragma once
// What an object device hands its renderer image: the load command's fields as the
// image's value record, and the registry's pictures as the renderer's prepared pictures.
#include <memory>

#include "presentation/GlobalImageDatei_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"

class TLumaGRIDObjectLoadObjectCommand;

// The command's preparation request as the renderer's: the two records hold the same
// settings in the same order under their own names.
TKEL_BitmapProperties LumaGRIDBitmapProperties(const TLumaGRIDBitmapProperties& request);

// A registry picture that prepares through the renderer (the program's picture factory).
std::shared_ptr<ILumaGRIDPicture> MakeLumaGRIDPreparedPicture(const TLumaGRIDBitmapProperties& request);
// The renderer's prepared picture of a registry picture or an image file; null for none or
// one the renderer cannot sample.
TKEL_Bitmap* LumaGRIDPreparedBitmap(ILumaGRIDPicture* picture);
TKEL_Bitmap* LumaGRIDPreparedBitmap(const TImageDatei* file);

// The image values of a command that shows its own content. projectAspect stands in for
// an image world aspect ratio of 0, which the command then takes.
void FillLumaGRIDImageValues(TLumaGRIDObjectLoadObjectCommand& command, double projectAspect,
                             TKEL_D3D_ImageValues& values);
// What a command showing another object's content keeps of its own.
void TakeOwnLumaGRIDImageValues(TLumaGRIDObjectLoadObjectCommand& command, TKEL_D3D_ImageValues& values);
