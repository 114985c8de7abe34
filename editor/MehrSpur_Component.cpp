// The unit's shared parts: the track classes' descriptors, the shared drawing resources and
// drawing helpers, the edit-mode table, the edit-lock digest and the main-window hooks.
#include "editor/MehrSpur_Component.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPalette>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <iterator>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "foundation/InputState.h"

// ---- Track class descriptors ----

TSpurControlClass::TSpurControlClass(std::string className, const TTrackClassDescriptor* base,
                                     TRowFactory rowFactory, TFactory timelineFactory)
    : TTrackClassDescriptor(std::move(className), base, timelineFactory), rowFactory_(rowFactory) {}

// A class built without a row factory yields nullptr here, so callers have to test the result
// before using it.
TCustomSpurControl* TSpurControlClass::CreateInRow(TSpurPanel* row) const {
  return rowFactory_ ? rowFactory_(row) : nullptr;
}

// Starts a fresh count. Lowest begins at 10000 and Highest at 0 so that the first AddAddressUsage
// call pulls both onto its address through min and max; until then Lowest > Highest marks an empty
// range. Lowest can only follow addresses up to 10000.
void TSpurControlClass::ResetAddressUsage(bool keepList) const {
  usage_.Count = 0;
  usage_.Lowest = 10000;
  usage_.Highest = 0;
  // Once shutdown has begun the list is freed even if the caller asked to keep it, and it is not
  // allocated again.
  if (keepList && !ShutdownBegun.load()) {
    if (usage_.UsedAddresses)
      usage_.UsedAddresses->clear();
    else
      usage_.UsedAddresses = std::make_unique<std::vector<int32_t>>();
  } else {
    usage_.UsedAddresses.reset();
  }
}

// Count rises on every call, while the list takes each address once, in the order first seen.
// After a reset with keepList, adding 7, 3, 7 gives Count 3, Lowest 3, Highest 7 and the list {7,
// 3}.
void TSpurControlClass::AddAddressUsage(int32_t address) const {
  ++usage_.Count;
  usage_.Lowest = std::min(usage_.Lowest, address);
  usage_.Highest = std::max(usage_.Highest, address);
  // Without a list, as after ResetAddressUsage(false), only the three numbers are kept. The search
  // is linear, so its cost grows with the number of distinct addresses.
  if (usage_.UsedAddresses &&
      std::find(usage_.UsedAddresses->begin(), usage_.UsedAddresses->end(), address) == usage_.UsedAddresses->end())
    usage_.UsedAddresses->push_back(address);
}

// True as soon as one command class has a non-empty list at this address. False can also mean that
// there is no engine, no active store or no access to it, so it does not prove that the address is
// empty.
bool TSpurControlClass::TrackClassAddressHasCommands(int32_t address) const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TCommandListmanager* store = engine ? engine->ActiveStore() : nullptr;
  if (!store) return false;
  // Kept as a named local so that it lives until the function returns; the lists are looked up and
  // measured within its lifetime.
  TCommandStoreAccess access(store, false);
  if (!access) return false;
  for (int32_t i = 0; i < GetCommandClassCount(); ++i)
    if (TCommandList* list = GetCommandListByIndex(store, i, address); list && list->Size() > 0) return true;
  return false;
}

// Returns nullptr for a null pointer and for a descriptor that is not a TSpurControlClass, so it
// doubles as a type test.
const TSpurControlClass* SpurControlClassOf(const TTrackClassDescriptor* trackClass) {
  return dynamic_cast<const TSpurControlClass*>(trackClass);
}

// ---- Shared drawing resources ----

namespace {

// Null until TrackDrawingResources first needs it, and again after DropTrackDrawingResources.
std::unique_ptr<TTrackDrawingResources> gResources;
// Held apart from gResources, so dropping those leaves this image alone; the unit's end clears it
// separately.
QImage gAnfasserNormal;

// Reads the Active group explicitly, so the colours do not depend on whether a window has the
// focus at that moment.
QColor PaletteColor(QPalette::ColorRole role) { return QApplication::palette().color(QPalette::Active, role); }

// Linear blend of all four channels, alpha included: f = 0 gives a, f = 1 gives b. A red of 0.2 in
// a and 0.7 in b becomes 0.5 at f = 0.6.
QColor Mix(const QColor& a, const QColor& b, double f) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                          float(a.blueF() + (b.blueF() - a.blueF()) * f), float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

// A 6 x 6 tile whose rows run from `from` (row 0) to `to` (row 5).
QImage GradientTile(const QColor& from, const QColor& to) {
  QImage tile(6, 6, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 6; ++y) {
    // Dividing by 5, not 6, makes the last row reach `to` exactly: the steps are 0, 0.2, 0.4, 0.6,
    // 0.8 and 1.
    const QColor c = Mix(from, to, y / 5.0);
    for (int x = 0; x < 6; ++x) tile.setPixelColor(x, y, c);
  }
  return tile;
}

QImage SolidTile(const QColor& color) {
  QImage tile(6, 6, QImage::Format_ARGB32_Premultiplied);
  tile.fill(color);
  return tile;
}

QColor WithAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// The default handle marker: a small raised grip.
QImage MakeAnfasser(const QColor& face) {
  QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
  image.fill(face);
  QPainter p(&image);
  p.setPen(Qt::white);
  p.drawLine(0, 0, 8, 0);
  p.drawLine(0, 0, 0, 8);
  // Drawn after the white edges, so the corner pixels both pairs share, (8, 0) and (0, 8), end up
  // black.
  p.setPen(Qt::black);
  p.drawLine(8, 0, 8, 8);
  p.drawLine(0, 8, 8, 8);
  return image;
}

// White arrows outlined in black, readable on any command box: both ways for a move, left
// for a moved start, right for a moved end, a dot for a command only repainted.
QImage MakeProgressIcon(uint8_t mode) {
  constexpr int kSize = 12;
  QImage icon(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(Qt::white);
  const auto arrow = [&](bool left, qreal from, qreal to) {
    // Expects from < to. The tip lies at the end the arrow points to and the head is 4 units deep:
    // arrow(true, 0.5, 6) has its tip at 0.5, its head ending at 4.5 and its shaft reaching back
    // to 6.
    const qreal tip = left ? from : to, back = left ? to : from, head = left ? tip + 4 : tip - 4;
    const QPointF shape[] = {{tip, 6}, {head, 1.5}, {head, 4.5}, {back, 4.5}, {back, 7.5}, {head, 7.5}, {head, 10.5}};
    p.drawPolygon(shape, 7);
  };
  switch (mode) {
    case 1:
      // Two half-length arrows, back to back, meet in the middle at x = 6 and read as one double
      // arrow.
      arrow(true, 0.5, 6);
      arrow(false, 6, 11.5);
      break;
    case 2: arrow(true, 0.5, 11.5); break;
    case 3: arrow(false, 0.5, 11.5); break;
    case 4: p.drawEllipse(QRectF(3, 3, 6, 6)); break;
    default: break;
  }
  return icon;
}

// Installed as the progress icon painter by the unit's start. Modes beyond the table, and mode 0,
// whose icon is left null by BuildResources, paint nothing.
void PaintProgressIcon(uint8_t mode, const TRect& rect, TTrackCanvas& canvas) {
  const TTrackDrawingResources& r = TrackDrawingResources();
  if (mode >= std::size(r.ProgressIcons) || r.ProgressIcons[mode].isNull()) return;
  const QImage& icon = r.ProgressIcons[mode];
  const QRect area = QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right, rect.Bottom)).normalized();
  QPainter& p = canvas.Painter;
  // The save and restore pair keeps the narrowed clip from affecting whatever is painted on this
  // canvas next.
  p.save();
  p.setClipRect(area, Qt::IntersectClip);  // a narrow command shows what fits of it
  // The + 1 offsets the rounding of QRect::center, which counts both edges as inside. For an area
  // from 0 to 11 the centre is 5, and 5 - 6 + 1 = 0 puts the 12-pixel icon exactly over it.
  p.drawImage(area.center().x() - icon.width() / 2 + 1, area.center().y() - icon.height() / 2 + 1, icon);
  p.restore();
}

// Samples the palette and font once, so a later change of either shows only after
// DropTrackDrawingResources and the next use. Needs a running QApplication.
void BuildResources() {
  auto r = std::make_unique<TTrackDrawingResources>();
  const QColor face = PaletteColor(QPalette::Button);
  const QColor shadow = PaletteColor(QPalette::Mid);
  const QColor light = PaletteColor(QPalette::Light);
  const QColor caption = PaletteColor(QPalette::Highlight);
  const QColor gradientCaption = QColor::fromRgba(ColorToRGB(clGradientActiveCaption));
  r->BodyNormal[0] = GradientTile(Mix(face, light, 0.6), face);
  // Starts at 1: entry 0 stays a null image, which PaintProgressIcon takes as nothing to draw.
  for (uint8_t mode = 1; mode < std::size(r->ProgressIcons); ++mode) r->ProgressIcons[mode] = MakeProgressIcon(mode);
  r->BodyNormal[1] = GradientTile(Mix(face, gradientCaption, 0.5), Mix(face, gradientCaption, 0.8));
  r->BodySelected = GradientTile(Mix(caption, light, 0.55), Mix(caption, light, 0.25));
  // The fades keep one colour and vary only its alpha, so whatever lies beneath shows through more
  // from row to row.
  r->TopNormal = GradientTile(WithAlpha(light, 255), WithAlpha(light, 0));
  r->TopAlternate = GradientTile(QColor(255, 0, 255, 255), QColor(255, 0, 255, 0));
  r->TopSelected = GradientTile(QColor(0, 255, 255, 255), QColor(0, 255, 255, 0));
  r->BottomFade = GradientTile(QColor(255, 255, 255, 0), QColor(255, 255, 255, 200));
  const QColor groupColor = Mix(face, shadow, 0.5);
  // The group tiles mirror each other: the top one grows from clear to opaque going down, the
  // bottom one fades back to clear.
  r->GroupTop = GradientTile(WithAlpha(groupColor, 0), WithAlpha(groupColor, 255));
  r->GroupBottom = GradientTile(WithAlpha(groupColor, 255), WithAlpha(groupColor, 0));
  r->HoldTile = SolidTile(QColor(0, 0, 0, 48));
  r->ScalerSource = SolidTile(QColor(0, 0, 255, 32));
  r->ScalerTarget = SolidTile(QColor(0, 128, 128, 32));
  r->GridPen = QColor(255, 255, 255, 64);
  r->BlackPen64 = QColor(0, 0, 0, 64);
  r->BlackBrush192 = QColor(0, 0, 0, 192);
  r->Font8 = QApplication::font();
  r->Font8.setPixelSize(8 + 2);  // 8 units of the default family
  // Published last, when every member is filled, so gResources is either null or complete.
  gResources = std::move(r);
}

// Not owned; whoever sets the window has to reset the pointer before destroying it.
IMehrSpurEditorWindow* gEditorWindow = nullptr;
IMehrSpurEditorWindow gNoEditorWindow;
std::function<void(bool)> gRendererEditingHook;
TEditPasswordQuery gPasswordQuery;

}  // namespace

// Builds on first use, without a lock. The reference holds only until DropTrackDrawingResources,
// so fetch it anew for each paint instead of storing it.
const TTrackDrawingResources& TrackDrawingResources() {
  if (!gResources) BuildResources();
  return *gResources;
}

// Frees the set; the next TrackDrawingResources call rebuilds it from the palette valid at that
// time.
void DropTrackDrawingResources() { gResources.reset(); }

const QImage& AnfasserNormalBitmap() {
  if (gAnfasserNormal.isNull()) gAnfasserNormal = MakeAnfasser(PaletteColor(QPalette::Button));
  return gAnfasserNormal;
}

// Scales the image to fill rect, without keeping its proportions. A null graphic selects the
// default grip.
void StretchDrawCommandImage(QPainter& painter, const QRect& rect, const QImage* graphic) {
  painter.drawImage(rect, graphic ? *graphic : AnfasserNormalBitmap());
}

namespace {

// What the picture beside the arrow shows.
enum class TCursorSign { None, MoveH, MoveV, Insert, Lock, Clipboard, Area, FadeIn, FadeOut, Track, Lamp };

struct TDrawnCursor {
  int Cursor;
  TCursorSign Sign;
  // Must not be null, since DrawLabel measures it; an empty string means no label. Characters need
  // a case in GlyphOf, or they leave a blank gap.
  const char* Label;  // a few letters under the sign, from the font below
};

// Looked up by id through DrawnCursors. If an id appeared twice, the first entry would win, and an
// id handled in CursorOf's switch would not reach this table.
constexpr TDrawnCursor kDrawnCursors[] = {
    {crDragSelectTrack, TCursorSign::Track, "S"},
    {crDragMoveTrack, TCursorSign::Track, "M"},
    {crPasteClipboard, TCursorSign::Clipboard, ""},
    {crLocked, TCursorSign::Lock, ""},
    {crMarkArea, TCursorSign::Area, ""},
    {crMoveStartPosition, TCursorSign::MoveH, "S"},
    {crMoveDuration, TCursorSign::MoveH, "D"},
    {crInsertCustom, TCursorSign::Insert, ""},
    {crMoveSample, TCursorSign::MoveH, "W"},
    {crInsertVolumePoint, TCursorSign::Insert, "V"},
    {crMoveVolumePoint, TCursorSign::MoveV, "V"},
    {crAutoFadeDown, TCursorSign::FadeOut, "A"},
    {crMovePlayFromPosition, TCursorSign::MoveH, "P"},
    {crMoveFadeIn, TCursorSign::FadeIn, ""},
    {crMoveFadeOut, TCursorSign::FadeOut, ""},
    {crMoveFadeCommandSpecial, TCursorSign::MoveH, "F*"},
    {crMoveFadeCommand, TCursorSign::MoveH, "F"},
    {crInsertZLNKTransportCommand, TCursorSign::Insert, "T"},
    {crZLNKLampTransport, TCursorSign::Lamp, "T"},
    {crZLNKLamp, TCursorSign::Lamp, ""},
    {crMoveSlideNr, TCursorSign::MoveV, "#"},
    {crMoveSlideCommand, TCursorSign::MoveH, "#"},
    {crInsertZLNKShutterCommands, TCursorSign::Insert, "SH"},
    {crMoveShutterCommand, TCursorSign::MoveH, "SH"},
    {crInsertZLNKFlashCommands, TCursorSign::Insert, "FL"},
    {crMoveFlashCommand, TCursorSign::MoveH, "FL"},
    {crMovePeriod, TCursorSign::MoveH, "PD"},
    {crInsertControlCommands, TCursorSign::Insert, "C"},
    {crInsertZLNKRELAISCOMMAND, TCursorSign::Insert, "R"},
    {crCHANGERELAISSTATE, TCursorSign::None, "R~"},
    {crInsertZLNKStandbyCommands, TCursorSign::Insert, "SB"},
    {crINSERTDMX512COMMAND, TCursorSign::Insert, "DMX"},
    {crINSERTRS232COMMAND, TCursorSign::Insert, "232"},
    {crINSERTIRCOMMAND, TCursorSign::Insert, "IR"},
    {crLUMAGRID_EDIT4PARAMS_ALL, TCursorSign::MoveV, "XYZ"},
    {crLUMAGRID_EDIT4PARAMS_FIRST, TCursorSign::MoveV, "X"},
    {crLUMAGRID_EDIT4PARAMS_SECOND, TCursorSign::MoveV, "Y"},
    {crLUMAGRID_EDIT4PARAMS_THIRD, TCursorSign::MoveV, "Z"},
    {crLUMAGRID_EDIT4PARAMS_FOURTH, TCursorSign::MoveV, "W"},
    {crLUMAGRID_MovePreloadTime, TCursorSign::MoveH, "PL"},
    {crLumaGRIDObjectLoadObject_MoveASCTime_MoveStartZeit, TCursorSign::MoveH, "AS"},
    {crLumaGRIDObjectLoadObject_MoveASCTime_MoveDauer, TCursorSign::MoveH, "AD"},
    {crInsertLumaGRIDSingleCommand, TCursorSign::Insert, "1"},
    {crInsertLumaGRIDGroupOfCommands, TCursorSign::Insert, "G"},
    {crInsertLumaGRIDCompleteCommands, TCursorSign::Insert, "ALL"},
};

// A 3 x 5 pixel font: crisp at cursor size, and the same on every machine.
const char* GlyphOf(char c) {
  // Each string holds 15 cells, five rows of three from the top, with '#' for a set pixel. 'L'
  // reads as four rows of "#.." and a last row of "###".
  switch (c) {
    case 'A': return ".#.#.#####.##.#";
    case 'B': return "##.#.###.#.###.";
    case 'C': return ".###..#..#...##";
    case 'D': return "##.#.##.##.###.";
    case 'F': return "####..##.#..#..";
    case 'G': return ".###..#.##.#.##";
    case 'H': return "#.##.#####.##.#";
    case 'I': return "###.#..#..#.###";
    case 'L': return "#..#..#..#..###";
    case 'M': return "#.########.##.#";
    case 'P': return "##.#.###.#..#..";
    case 'R': return "##.#.###.#.##.#";
    case 'S': return ".###...#...###.";
    case 'T': return "###.#..#..#..#.";
    case 'V': return "#.##.##.##.#.#.";
    case 'W': return "#.##.########.#";
    case 'X': return "#.##.#.#.#.##.#";
    case 'Y': return "#.##.#.#..#..#.";
    case 'Z': return "###..#.#.#..###";
    case '1': return ".#.##..#..#.###";
    case '2': return "##...#.#.#..###";
    case '3': return "##...#.#...###.";
    case '#': return "#.#####.#####.#";
    case '*': return "#.#.#.###.#.#.#";
    case '~': return "...#..###..#...";
    default: return "...............";
  }
}

// Each glyph pixel 2 x 2, black with a white rim so that it reads on any background.
void DrawLabel(QPainter& p, const char* label, int right, int top) {
  const int n = int(std::char_traits<char>::length(label));
  if (n == 0) return;
  // A glyph is three cells of 2 pixels, so 6 wide, with a gap of 2 between glyphs. "DMX" takes 3 *
  // 6 + 2 * 2 = 22 pixels and, with right = 31, starts at x = 9.
  const int width = n * 6 + (n - 1) * 2;
  const int left = std::max(0, right - width);
  // The whole label gets its white rim before any black is drawn; done glyph by glyph, one
  // letter's rim could cut into its neighbour.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < n; ++k) {
      const char* rows = GlyphOf(label[k]);
      const size_t cells = std::char_traits<char>::length(rows);
      for (size_t cell = 0; cell < cells; ++cell) {
        if (rows[cell] != '#') continue;
        // The cell index splits into column and row: cell 7 is column 1, row 2, which lies 2
        // pixels right and 4 down from the glyph's corner.
        const int x = left + k * 8 + int(cell % 3) * 2;
        const int y = top + int(cell / 3) * 2;
        if (pass == 0)
          p.fillRect(x - 1, y - 1, 4, 4, Qt::white);
        else
          p.fillRect(x, y, 2, 2, Qt::black);
      }
    }
}

void DrawSign(QPainter& p, TCursorSign sign) {
  // Twice: a wide white stroke under the black one.
  for (int pass = 0; pass < 2; ++pass) {
    const QColor ink = pass == 0 ? Qt::white : Qt::black;
    p.setPen(QPen(ink, pass == 0 ? 4 : 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Reset on each pass because some signs fill with the ink. Otherwise the clipboard's outline
    // would be filled with the white brush left over from the first pass.
    p.setBrush(Qt::NoBrush);
    switch (sign) {
      case TCursorSign::None: break;
      case TCursorSign::MoveH:
        p.drawLine(14, 15, 29, 15);
        p.drawPolyline(QPolygon({QPoint(17, 12), QPoint(14, 15), QPoint(17, 18)}));
        p.drawPolyline(QPolygon({QPoint(26, 12), QPoint(29, 15), QPoint(26, 18)}));
        break;
      case TCursorSign::MoveV:
        p.drawLine(22, 8, 22, 20);
        p.drawPolyline(QPolygon({QPoint(19, 11), QPoint(22, 8), QPoint(25, 11)}));
        p.drawPolyline(QPolygon({QPoint(19, 17), QPoint(22, 20), QPoint(25, 17)}));
        break;
      case TCursorSign::Insert:
        p.drawLine(16, 14, 28, 14);
        p.drawLine(22, 8, 22, 20);
        break;
      case TCursorSign::Lock:
        // Qt measures arcs in sixteenths of a degree, so this is the upper half of the ellipse:
        // the shackle above the filled body.
        p.drawArc(QRect(17, 7, 9, 10), 0, 180 * 16);
        p.setBrush(ink);
        p.drawRect(15, 13, 13, 8);
        break;
      case TCursorSign::Clipboard:
        p.drawRect(15, 9, 12, 12);
        p.setBrush(ink);
        p.drawRect(19, 7, 4, 3);
        break;
      case TCursorSign::Area:
        p.drawPolyline(QPolygon({QPoint(17, 8), QPoint(14, 8), QPoint(14, 20), QPoint(17, 20)}));
        p.drawPolyline(QPolygon({QPoint(26, 8), QPoint(29, 8), QPoint(29, 20), QPoint(26, 20)}));
        break;
      case TCursorSign::FadeIn: p.drawPolyline(QPolygon({QPoint(13, 20), QPoint(24, 9), QPoint(30, 9)})); break;
      case TCursorSign::FadeOut: p.drawPolyline(QPolygon({QPoint(13, 9), QPoint(19, 9), QPoint(30, 20)})); break;
      case TCursorSign::Track:
        p.setBrush(ink);
        p.drawRect(13, 11, 17, 6);
        break;
      case TCursorSign::Lamp:
        p.drawEllipse(QPoint(22, 14), 4, 4);
        p.drawLine(22, 7, 22, 8);
        p.drawLine(15, 14, 16, 14);
        p.drawLine(28, 14, 29, 14);
        break;
    }
  }
}

QCursor MakeDrawnCursor(const TDrawnCursor& d) {
  QPixmap picture(32, 32);
  // A new pixmap has undefined content, so it is cleared before anything is drawn.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  // The arrow, its tip at the hot spot.
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16), QPoint(6, 10),
                          QPoint(11, 10)}));
  DrawSign(p, d.Sign);
  // Five glyph rows of 2 pixels fill y = 22 to 31, the bottom of the picture below the sign. With
  // no sign the label moves up to 12, into the free space.
  DrawLabel(p, d.Label, 31, d.Sign == TCursorSign::None ? 12 : 22);
  // Painting ends before the pixmap is handed over, so the cursor gets a finished picture that no
  // painter still holds.
  p.end();
  return QCursor(picture, 0, 0);
}

// Draws the whole table on the first call, since pixmaps need a running application, and keeps it.
// Handing out copies of the same cursors also lets SameCursor recognise them by their pixmap key.
const std::map<int, QCursor>& DrawnCursors() {
  static const std::map<int, QCursor> cursors = [] {
    std::map<int, QCursor> made;
    for (const TDrawnCursor& d : kDrawnCursors) made.emplace(d.Cursor, MakeDrawnCursor(d));
    return made;
  }();
  return cursors;
}

}  // namespace

// Ids with a fitting system shape are answered first, then the drawn ones; an unknown id falls
// back to the plain arrow.
QCursor CursorOf(int cursorId) {
  switch (cursorId) {
    case crSizeWE:
    case crMoveX: return Qt::SizeHorCursor;
    case crNo:
    case crNoDrop: return Qt::ForbiddenCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crMoveXY: return Qt::SizeAllCursor;
    case crMoveY:
    case crSizeNS: return Qt::SizeVerCursor;
    case crSelectRect: return Qt::CrossCursor;
    case crDragMove: return Qt::DragMoveCursor;
    case crDragCopy: return Qt::DragCopyCursor;
    case crNull: return Qt::BlankCursor;
    default: break;
  }
  const auto& drawn = DrawnCursors();
  const auto it = drawn.find(cursorId);
  return it == drawn.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

// Shapes settle it for system cursors. Drawn cursors all share the shape BitmapCursor, so their
// pixmap keys decide: copies of one cached cursor match, while two separately drawn pictures
// differ even if they look alike.
bool SameCursor(const QCursor& a, const QCursor& b) {
  if (a.shape() != b.shape()) return false;
  return a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

bool CtrlHeld() { return CurrentKeyboardModifiers() & Qt::ControlModifier; }

// ---- Main-window hooks ----

void SetMehrSpurEditorWindow(IMehrSpurEditorWindow* window) { gEditorWindow = window; }

IMehrSpurEditorWindow* GetMehrSpurEditorWindow() { return gEditorWindow ? gEditorWindow : &gNoEditorWindow; }

void SetRendererEditingHook(std::function<void(bool)> hook) { gRendererEditingHook = std::move(hook); }

// Does nothing while no hook is set; passing an empty function to SetRendererEditingHook switches
// the notice off again.
void NotifyRendererEditing(bool editing) {
  if (gRendererEditingHook) gRendererEditingHook(editing);
}

// 29 characters that no one types as a password.
const char* const SilentLockMarker = "#~LOCK-WITHOUT-PASSWORD-29~#!";
// Stops the build if an edit changes the marker's length. The marker also lacks the digest prefix,
// so IsEditPasswordDigest does not take it for a digest.
static_assert(std::char_traits<char>::length("#~LOCK-WITHOUT-PASSWORD-29~#!") == 29);

namespace {

// The digest's text form: "pbkdf2-sha256$" iterations "$" salt (hex) "$" key (hex).
constexpr const char* kDigestPrefix = "pbkdf2-sha256$";
// Applies to new digests only. Each digest carries its own count, so those already stored still
// match after this number changes.
constexpr int kDigestIterations = 20000;
constexpr int kSaltBytes = 16;

// PBKDF2 with HMAC-SHA256, limited to one block: the key is the XOR of all rounds, each round
// being the MAC of the one before. The first round runs ahead of the loop, so the loop adds
// iterations - 1 more.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations) {
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
  mac.addData(salt);
  // The length is given explicitly because the bytes begin with zeros, at which a plain C string
  // would end.
  mac.addData(QByteArray("\x00\x00\x00\x01", 4));  // block 1: one block gives 32 bytes
  QByteArray u = mac.result();
  QByteArray key = u;
  for (int i = 1; i < iterations; ++i) {
    // Clears the message but keeps the password as the key, so the object serves every round.
    mac.reset();
    mac.addData(u);
    u = mac.result();
    for (int b = 0; b < key.size(); ++b) key[b] = char(key[b] ^ u[b]);
  }
  return key;
}

// Checks the form and splits the text. The output arguments may already be written when it returns
// false, so use them only after true.
bool ParseDigest(const std::string& text, int& iterations, QByteArray& salt, QByteArray& key) {
  const QString s = QString::fromStdString(text);
  if (!s.startsWith(QLatin1String(kDigestPrefix))) return false;
  const QStringList parts = s.mid(int(std::char_traits<char>::length(kDigestPrefix))).split('$');
  if (parts.size() != 3) return false;
  bool ok = false;
  iterations = parts[0].toInt(&ok);
  // The count comes from the text, so it is bounded: at least one round, and a ceiling so that a
  // damaged value cannot stall the check for an excessive time.
  if (!ok || iterations < 1 || iterations > 10000000) return false;
  salt = QByteArray::fromHex(parts[1].toLatin1());
  key = QByteArray::fromHex(parts[2].toLatin1());
  // fromHex skips characters that are not hex digits rather than failing, so the sizes are tested
  // here. The 32 bytes match what Pbkdf2Sha256 returns, which the comparison in
  // EditPasswordMatches relies on.
  return !salt.isEmpty() && key.size() == 32;
}

}  // namespace

// Draws a new salt on each call, so the same password gives a different text every time. Compare
// through EditPasswordMatches, not by comparing two digests.
std::string EditPasswordDigest(const std::string& password) {
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  for (int i = 0; i < kSaltBytes; ++i) salt[i] = char(QRandomGenerator::system()->generate() & 0xFF);
  const QByteArray key = Pbkdf2Sha256(QByteArray::fromStdString(password), salt, kDigestIterations);
  return std::string(kDigestPrefix) + std::to_string(kDigestIterations) + "$" + salt.toHex().toStdString() + "$" +
         key.toHex().toStdString();
}

// Repeats the derivation with the salt and count stored in the digest. A text that does not parse
// matches no entry, not even an empty one.
bool EditPasswordMatches(const std::string& entry, const std::string& digest) {
  int iterations = 0;
  QByteArray salt, key;
  if (!ParseDigest(digest, iterations, salt, key)) return false;
  const QByteArray computed = Pbkdf2Sha256(QByteArray::fromStdString(entry), salt, iterations);
  // Compares every byte, so the time taken tells nothing about where they differ.
  uint8_t diff = 0;
  for (int i = 0; i < key.size(); ++i) diff |= uint8_t(computed[i] ^ key[i]);
  return diff == 0;
}

// Tests the form only and derives no key, so it is cheap and says nothing about which password
// belongs to the text.
bool IsEditPasswordDigest(const std::string& text) {
  int iterations = 0;
  QByteArray salt, key;
  return ParseDigest(text, iterations, salt, key);
}

void SetEditPasswordQueryHook(TEditPasswordQuery query) { gPasswordQuery = std::move(query); }

// A set hook replaces the dialog entirely, and its result is passed on. With the dialog,
// cancelling returns false and leaves entry untouched, while confirming an empty field returns
// true with an empty entry.
bool AskEditPassword(const std::string& caption, const std::string& prompt, std::string& entry) {
  if (gPasswordQuery) return gPasswordQuery(caption, prompt, entry);
  bool ok = false;
  const QString text = QInputDialog::getText(nullptr, QString::fromStdString(caption), QString::fromStdString(prompt),
                                             QLineEdit::Password, QString(), &ok);
  if (ok) entry = text.toStdString();
  return ok;
}

// ---- Unit start and end ----

void InitUnit_MehrSpur_Component() {
  StartupManager_InitUnit("MehrSpur_Component");
  // Puts the counters at their starting values without a list of addresses.
  TCustomSpurControl::ClassDescriptor().ResetAddressUsage(false);
  RegisterTrackClass(&TCustomSpurControl::ClassDescriptor());
  InstallEditLockHooks();
  InstallPasteEditMode(true);
  SetProgressIconPainter(&PaintProgressIcon);
}

void InstallPasteEditMode(bool install) {
  if (!install) {
    // A null condition takes the place of the one installed below.
    TMehrSpurControl::SetEditModeCondition(EditModePaste, nullptr);
    return;
  }
  // Pasting needs something on the clipboard that the project can take.
  TMehrSpurControl::SetEditModeCondition(EditModePaste, [](TMehrSpurControl& control) {
    // Evaluated at each query, so it follows the current clipboard and project. The manager is
    // tested first, as it may not exist; without one, pasting is off.
    return GlobalMehrspurProjektDateiManager && GlobalMehrspurProjektDateiManager->CanPaste(control.GetMehrSpurProjekt());
  });
}

void FinalizeUnit_MehrSpur_Component() {
  // Unhooked before the resources go: a later call to PaintProgressIcon would build them again
  // through TrackDrawingResources.
  SetProgressIconPainter(nullptr);
  InstallPasteEditMode(false);
  DropTrackDrawingResources();
  gAnfasserNormal = QImage();
  StartupManager_FinalizeUnit("MehrSpur_Component");
}
