// The load-object command on an object track: the box over its object's life (preload,
// fade-in, body, fade-out) with the texts of what it loads, its hint, and the handles
// that change the preload time, the fade areas and the media's play-from position,
// playback rate and volume.
#include <QAction>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "editor/MehrSpur_Component.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "renderer/KEL_Renderer_Types.h"
#include "ui/Form_MOX.h"

namespace {

// The hook table that was active before InstallLoadObjectTrackHooks put its own in place;
// RemoveLoadObjectTrackHooks clears it. It stays null when there was none, and a table may lack
// single entries, so a call through it tests the table first and then the entry.
const TCustomSubTrackFadeValuesCommand::TEditorHooks* gInheritedHooks = nullptr;

// Gives null for a fade-values command of another class. Dispatch uses that answer to pick the
// handler, which is why the handlers below dereference the result without a test of their own; a
// new route into them has to keep this precondition.
TLumaGRIDObjectLoadObjectCommand* AsObjectLoad(TCustomSubTrackFadeValuesCommand& command) {
  return dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(&command);
}

// Keeps the last part of a path, so "pics/sky.png" becomes "sky.png"; an empty name stays empty.
std::string FilePart(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// A real connection: neither the own object (0) nor none.
bool DrawsOtherDevice(const TLumaGRIDObjectLoadObjectCommand& command) {
  return command.IndexConnectedObject() != 0 && command.IndexConnectedObject() != LumaGRIDNotConnected;
}

// Tells that a stream is there, not that a media object is: MediaData() can still be null, so code
// that goes on to read or change the media tests the pointer as well.
bool HasMedia(const TLumaGRIDObjectLoadObjectCommand& command) {
  return command.HasVideoStream() || command.HasAudioStream();
}

std::string TimeText(int64_t time) { return TGlobalMediaManager::TimeToStr(time); }

// std::to_string writes six decimals, and the trailing zeros go: 1.500000 becomes "1.5", while
// 2.000000 first becomes "2." and then loses the point too. Values below the sixth decimal come
// out as "0". The test for the point limits the trimming to zeros behind it.
std::string NumberText(double value) {
  std::string text = std::to_string(value);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// One slot's text in the row.
std::string SlotText(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot) {
  const std::string n = std::to_string(slot);
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  // The order of the tests is the order of precedence: video, render target, picture file, then
  // sound alone. A slot set to video without a media object falls through to the next test. Slot 0
  // also carries the sound, hence its "AV: " prefix when there is an audio stream.
  if (command.GetVideoPlayback(slot) && media) {
    const bool audio = slot == 0 && command.HasAudioStream();
    return std::string(audio ? "AV: " : "V: ") + media->GetDisplayName();
  }
  if (command.GetRendertarget(slot))
    return "RT[" + n + "]: " + LoadObjectRenderTargetSize(command, slot) + "@" +
           GetD3DFormatName(uint32_t(command.GetRenderTargetTextureFormat(slot))) +
           LoadObjectRenderTargetBuffers(command, slot);
  if (!command.GetImageFileName(slot).empty()) return "I[" + n + "]: " + FilePart(command.GetImageFileName(slot));
  if (slot == 0 && command.HasAudioStream() && media) return "A: " + media->GetDisplayName();
  // Slot 0 never gives an empty text, but an unused mask does; LoadObjectRowTexts and DrawRowTexts
  // take the empty text as the sign to skip that mask.
  return slot == 0 ? "No image" : "";
}

QColor Translucent(int r, int g, int b, int a) { return QColor(r, g, b, a); }
// With an alpha of 70 out of 255 the texts and fade areas already painted stay visible under the
// mark.
const QColor kInProgressColour(0, 160, 255, 70);

}  // namespace

// Slot 0 alone can have a render target with separate width and height. The other case is a square
// whose side is a power of two: a texture size of 10 gives "1024x1024".
std::string LoadObjectRenderTargetSize(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot) {
  if (slot == 0 && command.ImageRendertargetNonSquare())
    return std::to_string(command.MaxImageWidth()) + "x" + std::to_string(command.MaxImageHeight());
  const std::string side = std::to_string(int64_t(1) << command.GetTextureSize(slot));  // the size is an exponent
  return side + "x" + side;
}

// A format of 0 means that the slot has no such buffer. Each piece brings its own leading space,
// so the result can be appended directly to the size and format, and it is empty when neither
// buffer exists.
std::string LoadObjectRenderTargetBuffers(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot) {
  std::string text;
  if (command.GetRenderTargetMotionBlurTextureFormat(slot) != 0)
    text += " +MB@" + GetD3DFormatName(uint32_t(command.GetRenderTargetMotionBlurTextureFormat(slot)));
  if (command.GetRenderTargetDepthBufferFormat(slot) != 0)
    text += " +DB@" + GetD3DFormatName(uint32_t(command.GetRenderTargetDepthBufferFormat(slot)));
  return text;
}

// Builds the lines in the order they are shown: layout, image slot, masks. The result always has
// at least one line, and without masks the image slot's text is the last one. DrawRowTexts depends
// on both, so a new line belongs before the image slot's text.
std::vector<std::string> LoadObjectRowTexts(TLumaGRIDObjectLoadObjectCommand& command, bool withMasks) {
  // The connection index is relative to the command's own address: address 5 with index -2 names
  // device 3. A connected object replaces all other lines, since the command's own pictures are
  // then not what is drawn.
  if (DrawsOtherDevice(command))
    return {"Draw object of device[" + std::to_string(command.Address() + command.IndexConnectedObject()) + "]"};
  std::vector<std::string> lines;
  if (command.LayoutType() == 1) lines.push_back("3D-model: " + FilePart(command.ThreeDeeModelFile()));
  if (command.LayoutType() == 2) lines.push_back("Text: " + command.SurfaceFontText());
  lines.push_back(SlotText(command, 0));
  // Without masks the condition fails at once and the loop adds nothing. With them it starts at 1,
  // because slot 0 has been added above.
  for (int32_t mask = 1; withMasks && mask < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++mask)
    if (std::string text = SlotText(command, mask); !text.empty()) lines.push_back(text);
  return lines;
}

// Works out the handle rectangles in track pixels from the command's current times. Drawing, hit
// test and drag all take them from here, so a handle reacts exactly where it is painted. Nothing
// is cached: after a change of time or zoom they have to be asked for again.
TLoadObjectHandles LoadObjectHandles(TLumaGRIDObjectLoadObjectCommand& command, TCustomSubTracksSpurControl& track) {
  TLoadObjectHandles h;
  const TCommandClassDescriptor* cls = &command.Descriptor();
  const int32_t top = track.GetSubTrackTopOn(cls), bottom = track.GetSubTrackBottomOn(cls);
  const int32_t w = TLoadObjectHandles::kWidth, hh = TLoadObjectHandles::kHeight;
  const int32_t xs = track.TimeToPixel(true, command.StartTime());
  const int32_t xe = track.TimeToPixel(true, command.StartTime() + command.Duration());
  // The start and end handles lie just inside the object's edges: the first covers xs + 1 to xs +
  // w, the second xe - w to xe - 1.
  h.Start = QRect(xs + 1, top + 2, w, hh);
  h.End = QRect(xe - w, top + 2, w, hh);
  // The box ends at the fade-in's end but is never further left than directly behind the start
  // handle. With xs = 100, a width of 8 and no fade-in, the start handle covers 101 to 108, and
  // max(92, 109) puts this box at 109, so both can still be gripped.
  h.FadeInEnd = QRect(std::max(track.TimeToPixel(true, command.GetFadeInEndTime()) - w, h.Start.right() + 1), top + 2, w, hh);
  // The mirror case: the box begins at the fade-out's start but stays in front of the end handle.
  // With xe = 200, a width of 8 and no fade-out, the end handle begins at 192, and min(200, 184)
  // puts this one at 184 to 191.
  h.FadeOutStart = QRect(std::min(track.TimeToPixel(true, command.GetFadeOutStartTime()), h.End.left() - w), top + 2, w, hh);
  // The three media handles stand in a row at the bottom of the sub track, with one handle's width
  // free before each of them.
  h.PlayFrom = QRect(xs + w, bottom - hh, w, hh);
  h.Rate = QRect(xs + 3 * w, bottom - hh, w, hh);
  h.Volume = QRect(xs + 5 * w, bottom - hh, w, hh);
  return h;
}

namespace {

// The black copy, one pixel right and down, has to come first so that the white text lies over it.
// The pair stays readable on light and dark backgrounds.
void DrawShadowedLine(QPainter& p, const QRect& band, const std::string& line) {
  p.setPen(Qt::black);
  p.drawText(band.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(line));
  p.setPen(Qt::white);
  p.drawText(band, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(line));
}

// A slot's block in its band: the prepared picture's thumbnail square on the left (when
// its side is above 5 pixels), then the slot's text.
void DrawSlotBlock(QPainter& p, TLumaGRIDObjectLoadObjectCommand& command, int32_t slot, const QRect& band) {
  int32_t x = band.left();
  // A thumbnail belongs to a picture file alone. Video and render target come before the file in
  // SlotText too, so the picture isn't shown beside a text that speaks of something else.
  if (!command.GetImageFileName(slot).empty() && !command.GetVideoPlayback(slot) && !command.GetRendertarget(slot)) {
    TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(command.GetImageFileObject(slot));
    // A picture that is missing or still being prepared has no thumbnail yet; the text then starts
    // at the left edge of the band.
    const QImage* thumbnail = bitmap && bitmap->IsPrepared() ? bitmap->GetThumbnail() : nullptr;
    // The smaller side of the band makes the square: a band 100 wide and 30 high gives a 30 pixel
    // picture, and the text begins 32 pixels from the left.
    const int32_t side = std::min(band.height(), band.width());
    if (thumbnail && side > 5) {
      p.drawImage(QRect(x, band.top(), side, side), *thumbnail);
      x += side + 2;
    }
  }
  // In a band higher than it is wide, the picture takes the whole width and x ends up beyond the
  // right edge; the limit of 0 keeps the text's width from going negative.
  DrawShadowedLine(p, QRect(x, band.top(), std::max(0, band.right() - x), 12), SlotText(command, slot));
}

// The texts in the rows: the drawn device of a real connection alone, or the layout, the
// image slot's block down to the object-rotation row and the masks' blocks below it.
void DrawRowTexts(QPainter& p, TLumaGRIDObjectLoadObjectCommand& command, TLumaGRIDCustomSpurControl& track,
                  int32_t xs, int32_t wb) {
  const TCommandClassDescriptor* cls = &command.Descriptor();
  int32_t y = track.GetSubTrackTopOn(cls) + 2;
  // The caller draws texts from a body width of 6 pixels on, so the width here is at least 4.
  const int32_t x = xs + 2, width = wb - 2;
  // Without masks the texts are the connection line alone, or the layout lines and the
  // image slot's text last.
  const std::vector<std::string> texts = LoadObjectRowTexts(command, false);
  if (DrawsOtherDevice(command)) {
    DrawShadowedLine(p, QRect(x, y, width, 12), texts.front());
    return;
  }
  // Stops before the last text, which is the image slot's: DrawSlotBlock writes that one itself,
  // beside the thumbnail. Running to the end would show it twice.
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    DrawShadowedLine(p, QRect(x, y, width, 12), texts[i]);
    y += 12;
  }
  const auto& rotation = TLumaGRIDObjectFadeRotationCommand::ClassDescriptor();
  // The image block gets at least one line of 12 pixels, even when the layout lines have already
  // pushed y down to the bottom of the rotation row.
  const int32_t imageBottom = std::max(y + 12, track.GetSubTrackBottomOn(&rotation));
  DrawSlotBlock(p, command, 0, QRect(x, y, width, imageBottom - y));
  // The masks' blocks share the area of the mask rows, so they are drawn only while the mask
  // position row is visible.
  if (!track.IsSubTrackVisibleOn(&TLumaGRIDMaskCoordsFadePositionCommand::ClassDescriptor())) return;
  std::vector<int32_t> masks;
  for (int32_t mask = 1; mask < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++mask)
    if (!SlotText(command, mask).empty()) masks.push_back(mask);
  // Besides having nothing to draw, this keeps the division below from dividing by zero.
  if (masks.empty()) return;
  // The used masks share the height that is left: 100 pixels for 3 masks give 33 each. A share
  // below one text line is raised to 12, so 20 pixels for 3 masks give 12 each, and the last
  // blocks then run past the bottom.
  const int32_t band = std::max(12, (track.GetDrawBottomOn(cls) - imageBottom) / int32_t(masks.size()));
  for (size_t i = 0; i < masks.size(); ++i)
    DrawSlotBlock(p, command, masks[i], QRect(x, imageBottom + int32_t(i) * band, width, band));
}

// The last load of the object, from its load time: the whole time from the request on (red
// when it ran past the start), the load pass as its last part, and the picture's
// preparation as the first part of the pass.
void DrawLoadStatistics(QPainter& p, TLumaGRIDObjectLoadObjectCommand& command, TLumaGRIDCustomSpurControl& track,
                        int32_t xl, int32_t xe, int32_t top) {
  const TKEL_D3D_ImageLoadStatistics& info = *command.LoadInfo();
  // All three times are in milliseconds, and zero stands for a part that didn't take place or
  // wasn't measured long enough to show. Totals from 1 to 59999 are drawn; a load of a minute or
  // more shows no bars.
  const int32_t total = info.RequestToLoadedTime, load = info.LoadTime, picture = info.PictureTime;
  if (total < 1 || total > 59999) return;
  const auto x = [&track](int64_t time) { return track.TimeToPixel(true, time); };
  // The time is counted from the command's load time, not from the object's start. If loading
  // begins 2000 ms before the start, a total of 1500 ms ends early and gives green bars, while
  // 2600 ms ends 600 ms late and gives red ones.
  const int64_t loaded = command.GetStartTime() + TGlobalMediaManager::MSToRefTime(total);
  const int32_t e = std::min(x(loaded) + 1, xe);
  const QColor brush = loaded > command.StartTime() ? QColor(255, 0, 0, 0x80) : QColor(0, 255, 0, 0x80);
  p.fillRect(QRect(xl + 1, top + 2, std::max(0, e - xl - 1), 2), brush);
  if (load == 0) return;
  // The load pass is counted back from the end: with a total of 1500 ms and a pass of 400 ms it
  // begins 1100 ms after the request. Its bar is 5 pixels high, against 2 for the whole time.
  const int64_t passStart = loaded - TGlobalMediaManager::MSToRefTime(load);
  const int32_t k = x(passStart) + 1;
  if (k >= xe) return;
  p.fillRect(QRect(k, top + 2, std::max(0, e - k), 5), brush);
  // The picture's share is darkened from the start of the pass on: 100 ms in the example above
  // reach from 1100 to 1200 ms. Without a measured share, or with one not shorter than the total,
  // it is left out.
  if (picture == 0 || picture >= total) return;
  const int32_t u = x(passStart + TGlobalMediaManager::MSToRefTime(picture) + 1);
  if (u < xe) p.fillRect(QRect(k, top + 3, std::max(0, u - k), 5), QColor(0, 0, 0, 0x50));
}

// Paints in layers, and the order decides what stays visible: base colour and texts, the inherited
// drawing, the fade areas and marks, the preload box with the load bars over it, the edge lines,
// the handles and at last the progress icon.
void DrawLoadObject(TCustomSubTrackFadeValuesCommand& base, TBaseCustomSpurControl& control, int32_t pass,
                    TTrackCanvas& canvas) {
  TLumaGRIDObjectLoadObjectCommand& command = *AsObjectLoad(base);
  auto* track = dynamic_cast<TLumaGRIDCustomSpurControl*>(&control);
  if (command.IsDeleted() || !track) return;
  const TCommandClassDescriptor* cls = &command.Descriptor();
  // With the load-object row hidden, the command looks as the inherited hooks draw it, in whatever
  // pass is asked for. With the row visible, everything happens in pass 0, including the inherited
  // drawing.
  if (!track->IsSubTrackVisibleOn(cls)) {
    if (gInheritedHooks && gInheritedHooks->Draw) gInheritedHooks->Draw(base, control, pass, canvas);
    return;
  }
  if (pass != 0) return;
  // Three positions carry the whole drawing: xl is where loading begins, xs the object's start and
  // xe its end. The preload lies between xl and xs, the body between xs and xe.
  const int32_t xl = track->TimeToPixel(true, command.GetStartTime());
  const int32_t xs = track->TimeToPixel(true, command.StartTime());
  const int32_t xe = track->TimeToPixel(true, command.StartTime() + command.Duration());
  // The left test uses the end and the right one the load time, so an object whose preload alone
  // reaches into the view is still drawn.
  if (xe < 0 || xl > track->width()) return;
  QPainter& p = canvas.Painter;
  const int32_t top = track->GetSubTrackTopOn(cls), bottom = track->GetSubTrackBottomOn(cls);
  const int32_t h = track->height(), wb = xe - xs;
  p.fillRect(QRect(xl, top + 1, std::max(0, xe - xl), h - top - 1), Translucent(40, 60, 110, 90));
  if (wb > 5) DrawRowTexts(p, command, *track, xs, wb);
  if (gInheritedHooks && gInheritedHooks->Draw) gInheritedHooks->Draw(base, control, pass, canvas);
  // Has to come before the two fade positions are read, because everything from here on is placed
  // by them.
  if (wb > 1) command.RecalculateFadeAreas();
  const int32_t xi = track->TimeToPixel(true, command.GetFadeInEndTime());
  const int32_t xo = track->TimeToPixel(true, command.GetFadeOutStartTime());
  // What the automatic selection or a file dragged over it moves: the whole object, its
  // start with the fade-in, its end with the fade-out, or the target of the file.
  if (wb > 1 && command.InProgress()) {
    int32_t from = 0, to = 0;
    // Modes 2 and 3 take one end of the object together with its fade area, mode 1 includes the
    // preload, and mode 4 leaves it out. With another mode both positions stay 0 and nothing is
    // painted.
    switch (command.InProgress()->Mode) {
      case 1: from = xl, to = xe; break;
      case 2: from = xl, to = xi; break;
      case 3: from = xo, to = xe; break;
      case 4: from = xs, to = xe; break;
      default: break;
    }
    if (to > from) p.fillRect(QRect(from, top + 1, to - from, h - top - 1), kInProgressColour);
  }
  if (wb > 5) {
    // Three veils over the body make the phases visible: the fade-in is lightened most, the middle
    // part half as much, and the fade-out is darkened. The lower limit of 0 covers fade positions
    // that fall in reverse order.
    p.fillRect(QRect(xs, top, std::max(0, xi - xs), h - top), Translucent(255, 255, 255, 40));
    p.fillRect(QRect(xi, top, std::max(0, xo - xi), h - top), Translucent(255, 255, 255, 20));
    p.fillRect(QRect(xo, top, std::max(0, xe - xo), h - top), Translucent(0, 0, 0, 40));
  }
  if (command.GetEffectivePreloadTime() > 0 && xs - xl > 1) {
    // The box reaches up to the object's start, and ends one pixel earlier when the command is
    // selected.
    const QRect preload(xl + 1, top + 2, xs - xl - (command.IsSelected() ? 1 : 0), bottom - top - 2);
    p.fillRect(preload, track->palette().color(QPalette::Button));
    // A preload box wider than 15 pixels has room for a scale mark half a second before the
    // object's start.
    if (xs - xl > 15) {
      const int32_t x = track->TimeToPixel(true, command.StartTime() - TGlobalMediaManager::MSToRefTime(500));
      p.setPen(track->palette().color(QPalette::Dark));
      p.drawLine(x, h - 1, x, bottom);
    }
    // Magenta instead of red marks a selected object whose body is under 40 pixels wide, the same
    // width below which the handles further down are not shown.
    const QColor frame = command.IsSelected() ? (xe - xs < 40 ? QColor(255, 0, 255) : QColor(255, 0, 0))
                                              : track->palette().color(QPalette::Light);
    p.setPen(frame);
    p.drawLine(preload.left(), preload.top(), preload.left(), preload.bottom());
    p.drawLine(preload.left(), preload.top(), preload.right(), preload.top());
    p.setPen(track->palette().color(QPalette::Mid));
    p.drawLine(preload.left(), preload.bottom(), preload.right(), preload.bottom());
  }
  // Comes after the preload box, whose opaque fill begins at the same height and would otherwise
  // cover the bars.
  DrawLoadStatistics(p, command, *track, xl, xe, top);
  if (xe - xl > 15) {
    p.setPen(track->palette().color(QPalette::Dark));
    p.drawLine(xi, h - 1, xi, top + 2);
    p.drawLine(xo, h - 1, xo, top + 2);
    p.drawLine(xs, h - 1, xs, bottom);
    p.drawLine(xe, h - 1, xe, bottom);
  }
  TCommandListmanager* store = command.Store();
  // The handles appear on the focused command. LoadObjectZones moves the focus to a selected
  // command as soon as the pointer is over one of its zones, so hovering is enough to bring them
  // up.
  if (command.IsSelected() && store && store->GetFocusedCommand() == &command && xe - xs > 39) {
    const TLoadObjectHandles handles = LoadObjectHandles(command, *track);
    std::vector<QRect> shown = {handles.Start, handles.FadeInEnd, handles.FadeOutStart, handles.End};
    if (HasMedia(command)) {
      shown.push_back(handles.PlayFrom);
      shown.push_back(handles.Rate);
    }
    // Volume needs sound, while play-from position and rate are shown for any stream.
    if (command.HasAudioStream()) shown.push_back(handles.Volume);
    for (const QRect& r : shown) {
      p.fillRect(r, QColor(255, 230, 0));
      p.setPen(Qt::black);
      // QPainter draws the outline of a rectangle one pixel beyond its right and bottom edge; the
      // shrinking keeps the frame inside the yellow area.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  command.DrawProgressIcon(pass, TRect{xl, top, xe, bottom}, canvas);
}

// ---- Hint ----

std::string TimeLine(TLumaGRIDObjectLoadObjectCommand& command, int32_t mode) {
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  const bool withMedia = HasMedia(command) && media;
  switch (mode) {
    case MouseActionLoadObjectPreloadTime: return "Preload-time: " + TimeText(command.GetEffectivePreloadTime());
    case MouseActionLoadObjectFadeInArea: return "Fade-in area: " + TimeText(command.GetEffectiveFadeInArea());
    case MouseActionLoadObjectFadeOutArea: return "Fade-out area: " + TimeText(command.GetEffectiveFadeOutArea());
    case MouseActionLoadObjectPlayFrom:
      return withMedia ? "streamingMEDIA - Play from postion: " + TimeText(media->GetPlayFromPosRefTime()) : "";
    case MouseActionLoadObjectPlayTo:
      return withMedia ? "streamingMEDIA - Play to postion: " + TimeText(media->GetPlayToPosRefTime()) : "";
    case MouseActionLoadObjectPlaybackRate:
      return withMedia ? "streamingMEDIA - Playback rate: " + NumberText(media->GetPlaybackRate()) : "";
    case MouseActionLoadObjectVolume:
      return command.HasAudioStream() && media
                 ? "streamingMEDIA - Volume: " + NumberText(media->GetAudioMasterVolumeFactor())
                 : "";
    default: return "";
  }
}

// The texture stages the graphics device uses at once (8 without the output).
int32_t TextureStages() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  return manager ? manager->Renderer().ImageDrawEnvironment().Caps.MaxSimultaneousTextures : 8;
}

// Null covers both a missing picture and one not prepared yet. ImageDetails then falls back to the
// plain file name, as size and mipmaps can't be described before the preparation.
TKEL_Bitmap* PreparedSlotPicture(const TLumaGRIDObjectLoadObjectCommand& command, int32_t slot) {
  TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(command.GetImageFileObject(slot));
  return bitmap && bitmap->IsPrepared() ? bitmap : nullptr;
}

// The cast keeps the division from being a whole-number one: 1920 by 1080 gives "1.777778" instead
// of "1". Without a picture, or with a height of 0, the answer is "1" and nothing is divided.
std::string PictureRatio(TKEL_Bitmap* bitmap) {
  return bitmap && bitmap->InnerHeight() > 0 ? NumberText(double(bitmap->InnerWidth()) / bitmap->InnerHeight()) : "1";
}

// The slot's alpha lines: its alpha picture, the alpha method and the neighbour rule.
std::string AlphaDetails(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot, const char* modulated,
                         const char* neighbours) {
  std::string text;
  if (!command.GetAlphaFileName(slot).empty()) {
    text += "\r\n  Alpha-image: " + FilePart(command.GetAlphaFileName(slot));
    if (command.GetModulateAlphaWithRGB(slot)) text += std::string("\r\n  ") + modulated;
  }
  // The method is an index into the table of names, so a number outside the table adds no line
  // instead of reading beyond it.
  const int32_t method = command.GetAlphaCalcMethod(slot);
  if (method >= 0 && method < kBitmapMapKindCount) text += std::string("\r\n  ") + BitmapMapKindNames[method];
  if (command.GetAlphaZeroIfNeighborPixelZero(slot)) text += std::string("\r\n  ") + neighbours;
  return text;
}

// The size is an exponent here too: 9 gives 512. Limiting it to 0 to 30 keeps the shift defined
// for odd values, so -1 is shown as 1.
std::string TextureSizeText(TLumaGRIDObjectLoadObjectCommand& command, int32_t slot) {
  return "  " + std::to_string(int64_t(1) << std::clamp(command.GetTextureSize(slot), 0, 30));
}

// What the image slot and the masks show, with their texture details once there is video
// or a prepared picture.
std::string ImageDetails(TLumaGRIDObjectLoadObjectCommand& command) {
  // Slot n needs texture stage n, counted from 0. With 4 stages the image and masks 1 to 3 fit,
  // and from mask 4 on the heading starts with "!" to show that the device can't use it at the
  // same time.
  const int32_t stages = TextureStages();
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  std::string text = stages < 1 ? "\r\n! Image: " : "\r\nImage: ";
  TKEL_Bitmap* picture = PreparedSlotPicture(command, 0);
  // Video counts only together with a media object, because its source name is read next.
  // Otherwise the prepared picture is described, and failing that the file name.
  const bool video = command.GetVideoPlayback(0) && media;
  if (video) {
    text += "\r\n  Show video: " + media->GetSourceName();
  } else if (picture) {
    text += picture->GetDescription(false);
    text += command.ImageTouchFromOutside() ? "\r\n  BIG scaling (Touch from outside)"
                                            : "\r\n  SMALL scaling (Touch from inside)";
    if (command.GetMipmapCount(0) >= 1) text += "\r\n  Mipmaps: " + std::to_string(command.GetMipmapCount(0));
  } else {
    text += FilePart(command.GetImageFileName(0));
  }
  if (video || picture) {
    text += "\r\n  Texture-field size: " + TextureSizeText(command, 0);
    if (command.NumSubQuadratsPerTextureX() > 1)
      text += "\r\n  X-sub-quaders: " + std::to_string(command.NumSubQuadratsPerTextureX());
    if (command.NumSubQuadratsPerTextureY() > 1)
      text += "\r\n  Y-sub-quaders: " + std::to_string(command.NumSubQuadratsPerTextureY());
    switch (command.GetAspectRatioType(0)) {
      case 1: text += "\r\n  Aspect ratio: " + NumberText(command.ImageWorldAspectRatio()) + " (world)"; break;
      case 2: text += "\r\n  Aspect ratio: 1 (quadratic)"; break;
      case 3: text += "\r\n  Aspect ratio: " + NumberText(command.GetAspectRatio(0)) + " (used defined)"; break;
      default:
        text += "\r\n  Aspect ratio: " + (video ? std::string("1") : PictureRatio(picture)) + " (unchanged)";
        break;
    }
    if (command.MirrorBordersRGB()) text += "\r\n  Mirror-borders-RGB: ON";
    if (command.MirrorBordersAlpha()) text += "\r\n  Mirror-borders-Alpha: ON";
    text += AlphaDetails(command, 0, "Image is modulated with alpha-image",
                         "Image alpha is zero if any neighboring pixel is zero");
  }
  for (int32_t mask = 1; mask < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++mask) {
    const bool maskVideo = command.GetVideoPlayback(mask) && media;
    TKEL_Bitmap* maskPicture = PreparedSlotPicture(command, mask);
    if (command.GetImageFileName(mask).empty() && !maskVideo) continue;
    text += std::string(mask >= stages ? "\r\n! Mask " : "\r\nMask ") + std::to_string(mask) + ": ";
    text += maskPicture ? maskPicture->GetDescription(false) : FilePart(command.GetImageFileName(mask));
    if (maskVideo) text += "\r\n  Show video: " + media->GetSourceName();
    // With nothing but a file name there are no texture details to tell, so the mask ends with its
    // heading.
    if (!maskVideo && !maskPicture) continue;
    text += "\r\n  MaskSize: " + TextureSizeText(command, mask);
    if (command.GetMipmapCount(mask) > 0) text += "\r\n  Mipmaps: " + std::to_string(command.GetMipmapCount(mask));
    const std::string own = maskVideo ? "1" : PictureRatio(maskPicture);
    // The type numbers mean something else for masks than for the image slot: 2 is the project's
    // ratio here but quadratic there, and 3 is quadratic here but the user's own value there. The
    // two switches can't be merged.
    switch (command.GetAspectRatioType(mask)) {
      case 0: text += "\r\n  Aspect ratio: " + own + " (unchanged)"; break;
      case 1: text += "\r\n  Aspect ratio: " + own + " (of image)"; break;
      case 2: text += "\r\n  Aspect ratio: " + NumberText(command.ImageWorldAspectRatio()) + " (of project)"; break;
      case 3: text += "\r\n  Aspect ratio: 1 (quadratic)"; break;
      default: text += "\r\n  Aspect ratio: " + NumberText(command.GetAspectRatio(mask)) + " (used defined)"; break;
    }
    text += AlphaDetails(command, mask, "Mask is modulated with alpha-mask",
                         "Mask alpha is zero if any neighboring pixel is zero");
  }
  return text;
}

std::string InheritedHint(TCustomSubTrackFadeValuesCommand& command, int32_t dragMode, int32_t part) {
  return gInheritedHooks && gInheritedHooks->GetHintText ? gInheritedHooks->GetHintText(command, dragMode, part) : "";
}

// The bits of parts select the sections, which are put together in a fixed order: 1 is the line of
// the dragged value, 2 the full description, 4 a section that comes from the inherited hint alone.
// In the first two the inherited text stands first. A drag mode of 0 gives no hint at all.
std::string LoadObjectHint(TCustomSubTrackFadeValuesCommand& base, int32_t dragMode, int32_t parts) {
  TLumaGRIDObjectLoadObjectCommand& command = *AsObjectLoad(base);
  std::string text;
  if (dragMode == 0) return text;
  if (parts & 1) {
    text += InheritedHint(base, dragMode, 1);
    if (std::string line = TimeLine(command, dragMode); !line.empty()) text += line + "\r\n";
  }
  if (parts & 2) {
    text += InheritedHint(base, dragMode, 2);
    if (DrawsOtherDevice(command)) {
      text += "\r\nDraw object of " + FormatDeviceConnectionText(command.Address(), command.IndexConnectedObject());
    } else {
      // Walks through the numbers of the mouse actions, so a value has to have its action between
      // these two ends to appear in the description. Actions that TimeLine has no text for are
      // skipped.
      for (int32_t mode = MouseActionLoadObjectPreloadTime; mode <= MouseActionLoadObjectVolume; ++mode)
        if (std::string line = TimeLine(command, mode); !line.empty() &&
                                                        (mode <= MouseActionLoadObjectFadeOutArea ||
                                                         mode >= MouseActionLoadObjectPlayFrom))
          text += "\r\n" + line;
      if (command.CurvilinearProjection() == 1) text += "\r\nForce CurvilinearProjection ON";
      if (command.CurvilinearProjection() == 2) text += "\r\nForce CurvilinearProjection OFF";
      // Form 3 gets no line, and the length of the name table guards the access.
      if (command.ImageForm() != 3 && command.ImageForm() < std::size(LumaGRIDBasicFormNames))
        text += "\r\nForm: " + std::string(LumaGRIDBasicFormNames[command.ImageForm()]);
      text += ImageDetails(command);
    }
  }
  if (parts & 4) text += InheritedHint(base, dragMode, 4);
  return text;
}

}  // namespace

// Gives the hint without going through the installed hook table. The parameter already has the
// right type, so Dispatch isn't needed; the inherited sections are still added while the hooks are
// installed.
std::string LoadObjectHintText(TLumaGRIDObjectLoadObjectCommand& command, int32_t dragMode, int32_t parts) {
  return LoadObjectHint(command, dragMode, parts);
}

// ---- Mouse ----

namespace {

// The press edits the command (a one-unit fade area, the scaler): it waits this long for
// the store's exclusive access, and starts nothing without it.
constexpr uint32_t kPressAccessMs = 250;

// Scaling has to be begun before its range is set. With anchorRight the right end stays fixed and
// the drag moves the start; without it the start is fixed and the end moves, as
// LoadObjectMouseDrag reads it back from the scaler.
void StartScaler(TCommandListmanager& store, int32_t mode, bool anchorRight, int64_t from, int64_t to) {
  store.BeginScaling(mode, false);
  store.SetScalerRange(anchorRight, nullptr, from, to, -1, -1);
}

// Finds what lies under the pointer and answers with its mouse action, or 0. Without a button it
// sets only focus and cursor; with one it also starts the action. The first match wins: preload
// edge, fade handles, media handles, the object's start, and then the inherited zones.
int32_t LoadObjectZones(TCustomSubTrackFadeValuesCommand& base, TBaseCustomSpurControl& control, int32_t phase) {
  TLumaGRIDObjectLoadObjectCommand& command = *AsObjectLoad(base);
  auto* track = dynamic_cast<TLumaGRIDCustomSpurControl*>(&control);
  TCommandListmanager* store = command.Store();
  // While an action is running nothing is looked up, so a drag keeps its mode even when the
  // pointer crosses another handle.
  if (!track || !store || track->GetMouseAction() != MouseActionIdle) return 0;
  const TPoint mouse = track->GetMousePoint();
  TRect hit;
  if (!command.HitTest(control, mouse, hit)) return 0;
  const uint32_t keys = track->GetKeyFlags();
  const bool left = keys & MK_LBUTTON, right = keys & MK_RBUTTON;
  const int32_t x = mouse.X;
  const int32_t xl = track->TimeToPixel(true, command.GetStartTime());
  const int32_t xs = track->TimeToPixel(true, command.StartTime());
  const int64_t start = command.StartTime(), end = command.StartTime() + command.Duration();
  const QPoint at(mouse.X, mouse.Y);
  // Enters the mode and puts the pointer on the edge it drags.
  const auto enter = [&](int32_t mode, int16_t cursor, int64_t edge) {
    store->SetFocusedCommand(&command);
    track->SetWantedCursor(cursor);
    track->SetMouseAction(uint8_t(mode));
    track->MoveMouseToTime(true, edge);
  };
  // The command's own zones need a selected command and a visible row; in phases other than 0 and
  // 2 the lookup goes straight to the inherited handler.
  if (command.IsSelected() && track->IsSubTrackVisibleOn(&command.Descriptor()) && (phase == 0 || phase == 2)) {
    if (hit.Right - hit.Left >= 40) {
      const TLoadObjectHandles handles = LoadObjectHandles(command, *track);
      // The grip reaches 6 pixels past the load time but keeps clear of the object's start. With
      // xl = 100 and xs = 130 it ends at 106; with xs = 105 the second test ends it at 102.
      if (x <= xl + 6 && x < xs - 2) {
        store->SetFocusedCommand(&command);
        track->SetWantedCursor(crLUMAGRID_MovePreloadTime);
        if (left) enter(MouseActionLoadObjectPreloadTime, crLUMAGRID_MovePreloadTime, command.GetStartTime());
        return MouseActionLoadObjectPreloadTime;
      }
      const int16_t inCursor = crLumaGRIDObjectLoadObject_MoveASCTime_MoveStartZeit;
      const int16_t outCursor = crLumaGRIDObjectLoadObject_MoveASCTime_MoveDauer;
      const int64_t fadeInEnd = command.GetFadeInEndTime(), fadeOutStart = command.GetFadeOutStartTime();
      // Per handle: the left button scales (a fade area of 0 first becomes one unit, but the
      // fade-in end takes no left press without a fade-in), the right one moves the area.
      enum TArea { kNone, kFadeIn, kFadeOut };
      // One row per fade handle, read once before anything is changed. AnchorRight is true where
      // the handle is the left edge of its fade area, since the right edge then has to stay; From
      // and To are the area handed to the scaler.
      const struct {
        QRect Rect;
        int16_t Cursor;
        int32_t LeftMode, RightMode;
        int64_t Edge;
        TArea OneUnit;
        bool LeftAllowed;
        int32_t ScalerMode;
        bool AnchorRight;
        int64_t From, To;
      } zones[] = {
          {handles.Start, inCursor, MouseActionLoadObjectScaleFadeInStart, MouseActionLoadObjectMoveFadeIn, start,
           kFadeIn, true, 1, true, start, fadeInEnd},
          {handles.FadeInEnd, inCursor, MouseActionLoadObjectScaleFadeInEnd, MouseActionLoadObjectFadeInArea, fadeInEnd,
           kNone, command.GetEffectiveFadeInArea() > 0, 2, false, start, fadeInEnd},
          {handles.FadeOutStart, outCursor, MouseActionLoadObjectScaleFadeOutStart, MouseActionLoadObjectFadeOutArea,
           fadeOutStart, kFadeOut, true, 2, true, fadeOutStart, end},
          {handles.End, outCursor, MouseActionLoadObjectScaleFadeOutEnd, MouseActionLoadObjectMoveFadeOut, end, kFadeOut,
           true, 1, false, fadeOutStart, end},
      };
      for (const auto& z : zones) {
        if (!z.Rect.contains(at)) continue;
        store->SetFocusedCommand(&command);
        track->SetWantedCursor(z.Cursor);
        if (left && z.LeftAllowed) {
          // The unit is added before the action starts, so the scaler receives an area that isn't
          // empty.
          if (z.OneUnit == kFadeIn && command.GetEffectiveFadeInArea() == 0) command.SetFadeInArea(1);
          if (z.OneUnit == kFadeOut && command.GetEffectiveFadeOutArea() == 0) command.SetFadeOutArea(1);
          enter(z.LeftMode, z.Cursor, z.Edge);
          // The area may have grown by the unit.
          const int64_t from = z.OneUnit == kFadeOut ? command.GetFadeOutStartTime() : z.From;
          // Read again instead of taken from the table, which was filled before the change: a
          // fade-in at 1000 that had no length has 1000 as its end there, but 1001 here.
          const int64_t to = z.OneUnit == kFadeIn ? command.GetFadeInEndTime() : z.To;
          StartScaler(*store, z.ScalerMode, z.AnchorRight, from, to);
        } else if (right) {
          enter(z.RightMode, z.Cursor, z.Edge);
        }
        // The answer names the handle under the pointer, also when no button is down; what a press
        // really started is found in the track's mouse action.
        return z.LeftMode;
      }
      TKEL_StreamingMediaDataObject* media = command.MediaData();
      if (HasMedia(command) && media && !media->GetSourceName().empty()) {
        const struct {
          QRect Rect;
          int32_t Mode;
          int16_t Cursor;
        } buttons[] = {{handles.PlayFrom, MouseActionLoadObjectPlayFrom, crMovePlayFromPosition},
                       {handles.Rate, MouseActionLoadObjectPlaybackRate, crMoveY},
                       {handles.Volume, MouseActionLoadObjectVolume, crMoveY}};
        for (const auto& b : buttons) {
          if (!b.Rect.contains(at)) continue;
          store->SetFocusedCommand(&command);
          track->SetWantedCursor(b.Cursor);
          if (left) {
            // These values have no edge in time, so enter() isn't used and the pointer stays where
            // it is. The height of the press is kept as the zero point from which rate and volume
            // count their steps.
            track->SetMouseAction(uint8_t(b.Mode));
            track->ValueDragStartY = mouse.Y;
          }
          return b.Mode;
        }
      }
    }
    // The zone runs from behind the preload grip to 5 pixels into the object: with xl = 100 and xs
    // = 130 that is 107 to 135. It doesn't ask for a width of 40, so narrow objects can be moved
    // by it too. Without a preload it is empty, and the press goes to the inherited handler.
    if (x < xs + 6 && x > xl + 6) {
      store->SetFocusedCommand(&command);
      track->SetWantedCursor(crMoveStartPosition);
      if (left) {
        enter(MouseActionMoveStart, crMoveStartPosition, start);
      } else if (right) {
        enter(MouseActionScaleCommands, crMoveStartPosition, start);
        // Scales from this object's start up to the end of the selection, with that end fixed and
        // the start following the pointer.
        StartScaler(*store, 1, true, start, store->GetSelectionEnd(end));
      }
      return MouseActionMoveStart;
    }
  }
  const int32_t inherited = gInheritedHooks && gInheritedHooks->HandleMouseDown
                                ? gInheritedHooks->HandleMouseDown(base, control, phase)
                                : 0;
  // An inherited action can move the object as well, so the automatic selection has to be worked
  // out anew; LoadObjectMouseDown does it right after this returns.
  if (inherited && track->GetMouseAction() != MouseActionIdle) RequestAutoSelectionRefresh();
  return inherited;
}

// Wraps the lookup in LoadObjectZones with what an edit needs: access to the store, the automatic
// selection and the undo version. The simple tests come first, so a pointer that isn't over the
// command never waits for the store.
int32_t LoadObjectMouseDown(TCustomSubTrackFadeValuesCommand& base, TBaseCustomSpurControl& control, int32_t phase) {
  auto* track = dynamic_cast<TLumaGRIDCustomSpurControl*>(&control);
  TCommandListmanager* store = base.Store();
  TRect hit;
  if (!track || !store || track->GetMouseAction() != MouseActionIdle ||
      !base.HitTest(control, track->GetMousePoint(), hit))
    return 0;
  // A press and the selection it starts edit the store: no reader may be inside meanwhile.
  // Without a button only the cursor and the answer are asked for.
  const bool press = track->GetKeyFlags() & (MK_LBUTTON | MK_RBUTTON);
  // The object lives to the end of the function, so the access also covers the selection and the
  // undo version below. A mere hover asks for shared access and waits without a limit.
  TCommandStoreAccess access(store, press, press ? kPressAccessMs : INFINITE);
  if (!access) return 0;
  const int32_t answer = LoadObjectZones(base, control, phase);
  if (AutoSelectionRefreshRequested() || track->GetMouseAction() != MouseActionIdle) {
    UpdateAutoSelection(*AsObjectLoad(base), answer, track);
    // The state before, named by the press; the drag marks what it changes.
    if (TMehrSpurControl* owner = track->GetOwner(); owner && answer) {
      owner->SaveUndoVersion(std::string(MouseActionName(answer)), true, false, false);
      owner->UndoPending = false;
      // Cleared after saving, and set again by the drag once a value has changed, which tells a
      // press without movement from a real edit.
      owner->SetMouseEditChanged(false);
    }
  }
  return answer;
}

// The selected load-object commands, or this one alone in single mode.
std::vector<TLumaGRIDObjectLoadObjectCommand*> DraggedLoadCommands(TLumaGRIDObjectLoadObjectCommand& command) {
  TCommandListmanager* store = command.Store();
  if (!store || store->Host().IsSingleModeActive()) return {&command};
  std::vector<TLumaGRIDObjectLoadObjectCommand*> all;
  int32_t it = 0;
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  for (TCustomCommand* c = store->FindFirstSelectedOfClass(cls, it); c; c = store->FindNextSelectedOfClass(cls, it))
    if (auto* load = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(c)) all.push_back(load);
  // The command under the pointer takes part even when it isn't selected. The search prevents a
  // second entry, which would apply each relative step to it twice.
  if (std::find(all.begin(), all.end(), &command) == all.end()) all.push_back(&command);
  return all;
}

// Handles one mouse movement for the command's own actions and answers 1 even when nothing
// changed; other actions go to the inherited handler. Each case works out a step since the last
// movement and adds it to the present values, so selected commands keep their differences.
int32_t LoadObjectMouseDrag(TCustomSubTrackFadeValuesCommand& base, TBaseCustomSpurControl& control) {
  TLumaGRIDObjectLoadObjectCommand& command = *AsObjectLoad(base);
  auto* track = dynamic_cast<TLumaGRIDCustomSpurControl*>(&control);
  TCommandListmanager* store = command.Store();
  const int32_t mode = track ? track->GetMouseAction() : 0;
  const auto inherited = [&] {
    return gInheritedHooks && gInheritedHooks->HandleMouseDrag ? gInheritedHooks->HandleMouseDrag(base, control) : 0;
  };
  if (!track || !store || mode < MouseActionLoadObjectPreloadTime || mode > MouseActionLoadObjectVolume)
    return inherited();
  track->SetDraggedCommandTimes(command.StartTime(), command.Duration());
  if (AutoSelectionRefreshRequested()) UpdateAutoSelection(command, 0, track);
  int64_t offset = 0;
  switch (mode) {
    case MouseActionLoadObjectPreloadTime:
      track->CalcCommandDragOffset(&command, offset, command.GetStartTime(), -1, true, true);
      if (offset == 0) return 1;
      for (TLumaGRIDObjectLoadObjectCommand* c : DraggedLoadCommands(command)) {
        // Moving the load time to the right shortens the preload: an offset of +500 ms turns 2000
        // ms into 1500 ms.
        c->SetPreloadTime(c->GetEffectivePreloadTime() - offset);
        c->InvalidateArea();
      }
      track->GetOwner()->SetMouseEditChanged(true);
      return 1;
    case MouseActionLoadObjectFadeInArea:
    case MouseActionLoadObjectFadeOutArea: {
      const bool in = mode == MouseActionLoadObjectFadeInArea;
      track->CalcCommandDragOffset(&command, offset, in ? command.GetFadeInEndTime() : command.GetFadeOutStartTime(),
                                   -1, true, true);
      if (offset == 0) return 1;
      for (TLumaGRIDObjectLoadObjectCommand* c : DraggedLoadCommands(command)) {
        if (in)
          c->SetFadeInAreaLimited(c->GetEffectiveFadeInArea() + offset);
        else
          c->SetFadeOutAreaLimited(c->GetEffectiveFadeOutArea() - offset);
        c->InvalidateArea();
      }
      track->GetOwner()->SetMouseEditChanged(true);
      // The fade areas have a part in what the automatic selection takes along. The request is
      // answered at the next movement, at the top of this function.
      RequestAutoSelectionRefresh();
      return 1;
    }
    case MouseActionLoadObjectScaleFadeInStart:
    case MouseActionLoadObjectScaleFadeInEnd:
    case MouseActionLoadObjectScaleFadeOutStart:
    case MouseActionLoadObjectScaleFadeOutEnd: {
      const TScalerData& scaler = store->Scaler();
      // The offset is measured from the edge that moves, which is the one opposite the anchor.
      track->CalcCommandDragOffset(&command, offset, scaler.AnchorRight ? scaler.TargetStart : scaler.TargetEnd, -1,
                                   true, true);
      // The fade-in's end stays at least 2 time units before the fade-out's start. With the end at
      // 1000 and the other at 1010, an offset of 50 is cut to 8. The next test keeps the same
      // distance from the other side.
      if (mode == MouseActionLoadObjectScaleFadeInEnd)
        offset = std::min(offset, command.GetFadeOutStartTime() - 2 - command.GetFadeInEndTime());
      if (mode == MouseActionLoadObjectScaleFadeOutStart)
        offset = std::max(offset, command.GetFadeInEndTime() + 2 - command.GetFadeOutStartTime());
      if (offset == 0) return 1;
      // The target has to be moved before the step is applied, because the commands are scaled to
      // it.
      store->MoveScalerTargetEdge(offset);
      int32_t noAddress = 0;
      // When the store doesn't take over the drag itself, the step is applied here: to this
      // command in single mode, otherwise to all selected ones.
      if (!store->DragCommandsInProgress(&command, mode, offset, noAddress)) {
        store->SetScalerPass(ScalerPassApply);
        if (store->ScalerSingleMode()) {
          command.ApplyScalerStep(false);
        } else {
          for (TCustomCommand* c : store->SelectedCommands()) c->ApplyScalerStep(false);
        }
      }
      command.InvalidateArea();
      track->GetOwner()->SetMouseEditChanged(true);
      return 1;
    }
    case MouseActionLoadObjectMoveFadeIn:
    case MouseActionLoadObjectMoveFadeOut:
    case MouseActionLoadObjectPlayTo: return 1;
    case MouseActionLoadObjectPlayFrom: {
      const TLoadObjectHandles handles = LoadObjectHandles(command, *track);
      // Ten pixels make one step, and the division drops the rest, so movements under 10 pixels
      // change nothing yet. Dragging to the left raises the position: 25 pixels to the left are 2
      // steps.
      const int64_t steps = (handles.PlayFrom.left() - track->MousePoint.x()) / 10;
      if (steps == 0) return 1;
      TGlobalMediaManager* engine = GlobalMediaManager.load();
      // A step is one second, or the project's fine grid length while fine mode is on and that
      // length is above 0.
      const int64_t step = engine && store->EditingHost().IsXFineModeActive() && engine->ProjectBlock.XFine_Length > 0
                               ? int64_t(engine->ProjectBlock.XFine_Length)
                               : TGlobalMediaManager::UnitsPerSecond;
      for (TLumaGRIDObjectLoadObjectCommand* c : DraggedLoadCommands(command))
        if (HasMedia(*c) && c->MediaData())
          c->MediaData()->SetPlayFromPosRefTime(c->MediaData()->GetPlayFromPosRefTime() + steps * step);
      track->GetOwner()->SetMouseEditChanged(true);
      // Puts the pointer back on the handle, so the distance just used isn't counted again at the
      // next movement.
      track->SetMousePoint(QPoint(handles.PlayFrom.left(), track->MousePoint.y()), true);
      return 1;
    }
    default: {  // the playback rate and the volume
      const TLoadObjectHandles handles = LoadObjectHandles(command, *track);
      // Upwards is positive: 30 pixels up are 3 steps and add 0.03 to the rate or the volume
      // factor.
      const int64_t steps = (track->ValueDragStartY - track->MousePoint.y()) / 10;
      if (steps == 0) return 1;
      const bool rate = mode == MouseActionLoadObjectPlaybackRate;
      for (TLumaGRIDObjectLoadObjectCommand* c : DraggedLoadCommands(command)) {
        TKEL_StreamingMediaDataObject* media = c->MediaData();
        // The selection can contain load commands without media, or with video but no sound; each
        // is checked by itself and passed over where the value doesn't apply.
        if (!media) continue;
        if (rate && HasMedia(*c)) media->SetPlaybackRate(media->GetPlaybackRate() + double(steps) * 0.01);
        if (!rate && c->HasAudioStream())
          media->SetAudioMasterVolumeFactor(media->GetAudioMasterVolumeFactor() + double(steps) * 0.01);
      }
      track->GetOwner()->SetMouseEditChanged(true);
      track->SetMousePoint(QPoint((rate ? handles.Rate : handles.Volume).left(), track->ValueDragStartY), true);
      return 1;
    }
  }
}

// The fade-values hooks with the load-object command's own drawing, mouse and hint.
TCustomSubTrackFadeValuesCommand::TEditorHooks gLoadObjectHooks;

// Picks the handler by the command's real class: its own for a load-object command, the inherited
// one for other classes. Without an inherited handler the answer is R(), which is 0, an empty text
// or nothing. The callers name the argument types, so the references are passed on as references.
template <class R, class... A>
R Dispatch(R (*own)(TCustomSubTrackFadeValuesCommand&, A...), R (*inherited)(TCustomSubTrackFadeValuesCommand&, A...),
           TCustomSubTrackFadeValuesCommand& command, A... args) {
  if (AsObjectLoad(command)) return own(command, args...);
  if (inherited) return inherited(command, args...);
  return R();
}

// The drop-action menu at the mouse: the hint of the drag goes, and the item clicked gives
// its number (0 when the menu closes without a choice).
int32_t ChooseDropAction(const std::vector<std::string>& items) {
  if (IMehrSpurEditorWindow* window = GetMehrSpurEditorWindow()) window->TrackHintChanged("");
  TMOXPopupMenu menu;
  int32_t chosen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // Numbers start at 1 because 0 stands for no choice: the first item gives 1.
    const int32_t tag = int32_t(i + 1);
    QAction* item = menu.addAction(QString::fromStdString(items[i]));
    item->setObjectName("PopupMenu_FileDropping_MenuItem" + QString::number(tag));
    item->setData(tag);
    QObject::connect(item, &QAction::triggered, &menu, [&chosen, tag] { chosen = tag; });
  }
  const QPoint at = CurrentCursorPos();
  // The choice is read directly afterwards, so this relies on the call returning once the menu is
  // closed. The menu items also write to a local variable, which ends with this function.
  menu.Popup(at.x(), at.y());
  return chosen;
}

}  // namespace

void InstallLoadObjectTrackHooks() {
  TLumaGRIDObjectLoadObjectCommand::SetDropMenuChooser(&ChooseDropAction);
  const TCustomSubTrackFadeValuesCommand::TEditorHooks* current = TCustomSubTrackFadeValuesCommand::EditorHooks();
  // Makes a second call harmless. Without it the table would be remembered as its own predecessor,
  // and the handlers would call themselves without end.
  if (current == &gLoadObjectHooks) return;
  gInheritedHooks = current;
  // Starts from a copy, so entries that aren't replaced below keep working as before.
  gLoadObjectHooks = current ? *current : TCustomSubTrackFadeValuesCommand::TEditorHooks{};
  // The entries are plain function pointers, so these lambdas can't capture anything; they read
  // gInheritedHooks at each call instead.
  gLoadObjectHooks.Draw = [](TCustomSubTrackFadeValuesCommand& c, TBaseCustomSpurControl& t, int32_t pass,
                             TTrackCanvas& canvas) {
    Dispatch<void, TBaseCustomSpurControl&, int32_t, TTrackCanvas&>(
        &DrawLoadObject, gInheritedHooks ? gInheritedHooks->Draw : nullptr, c, t, pass, canvas);
  };
  gLoadObjectHooks.HandleMouseDown = [](TCustomSubTrackFadeValuesCommand& c, TBaseCustomSpurControl& t, int32_t phase) {
    return Dispatch<int32_t, TBaseCustomSpurControl&, int32_t>(
        &LoadObjectMouseDown, gInheritedHooks ? gInheritedHooks->HandleMouseDown : nullptr, c, t, phase);
  };
  gLoadObjectHooks.HandleMouseDrag = [](TCustomSubTrackFadeValuesCommand& c, TBaseCustomSpurControl& t) {
    return Dispatch<int32_t, TBaseCustomSpurControl&>(&LoadObjectMouseDrag,
                                                      gInheritedHooks ? gInheritedHooks->HandleMouseDrag : nullptr, c, t);
  };
  gLoadObjectHooks.GetHintText = [](TCustomSubTrackFadeValuesCommand& c, int32_t kind, int32_t parts) {
    return Dispatch<std::string, int32_t, int32_t>(&LoadObjectHint,
                                                   gInheritedHooks ? gInheritedHooks->GetHintText : nullptr, c, kind, parts);
  };
  // Registered last, when the table is complete. The pointer is handed over, not a copy, so the
  // table has to be a global.
  TCustomSubTrackFadeValuesCommand::SetEditorHooks(&gLoadObjectHooks);
}

void RemoveLoadObjectTrackHooks() {
  TLumaGRIDObjectLoadObjectCommand::SetDropMenuChooser(nullptr);
  // Puts the earlier table back only if this one is still active; a table set by someone else
  // since then stays in place.
  if (TCustomSubTrackFadeValuesCommand::EditorHooks() == &gLoadObjectHooks)
    TCustomSubTrackFadeValuesCommand::SetEditorHooks(gInheritedHooks);
  // Cleared after the restore, which still needs it.
  gInheritedHooks = nullptr;
}
