/*
 * Draws an entity's path as an SVG picture. It has a top view in x and y and a side view that runs
 * along whichever of x and y the path spreads on more, against z, with the map's camera regions
 * when they are given. Layout sizes both views from the path and the regions, at one scale per
 * view. The path is then cut into pieces by region coverage and length, and time marks are chosen.
 * The top view's labels are fitted before any output, because labels that find no room go into the
 * legend and make the picture taller. Only then are the views, legend and scale bar written.
 */
#include "picture/svg_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "demo/times.h"

namespace kel::picture {
namespace {

constexpr double kWidth = 1200;
constexpr double kMargin = 60;
// 1080 pixels of plot width between the margins.
constexpr double kPlotWidth = kWidth - 2 * kMargin;
constexpr double kTopMaxHeight = 720;
constexpr double kSideMaxHeight = 260;
constexpr double kMarkEvery = 10;  // seconds of playing time between marks
constexpr double kMostMarks = static_cast<double>(kMostTimeMarks);

// to_chars gives the shortest text that reads back to the same double; if conversion fails, "0" is
// written.
std::string Num(double v) {
  // -0 compares equal to 0, and assigning 0 turns it into +0.
  if (v == 0) v = 0;  // no "-0" in attributes
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// A short number for pixel positions: two decimals are plenty on screen.
std::string Px(double v) { return Num(std::round(v * 100) / 100); }

// Text for an SVG text node or attribute: XML's five escapes, and '?' for
// bytes that are not printable ASCII (a map name from a damaged demo).
std::string Xml(std::string_view text) {
  // Attribute values here are always double-quoted, which is why '"' is escaped along with the
  // rest.
  std::string s;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (c == '"')
      s += "&quot;";
    else if (u < 0x20 || u >= 0x7F)
      s += '?';
    else
      s += c;
  }
  return s;
}

// The defaults are 0 and 0, so Add on a default Range would also take in 0; Layout therefore
// starts each Range at the first point.
struct Range {
  double lo = 0, hi = 0;
  void Add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  double Span() const { return hi - lo; }
  // Room around the data, and a least size so a standing entity still draws.
  void Pad() {
    // A span of 1000 is padded by 50 on each side. A span of 10 is padded by 32, which gives 74,
    // below 128, so the range becomes its middle ±64.
    const double pad = std::max(32.0, Span() * 0.05);
    lo -= pad;
    hi += pad;
    if (Span() < 128) {
      const double mid = (lo + hi) / 2;
      lo = mid - 64;
      hi = mid + 64;
    }
  }
};

// A view: game units (h, v) to pixels, one unit the same length both ways.
struct View {
  // Y subtracts from v.hi because SVG's y runs downward while game v runs upward.
  Range h, v;
  double scale = 1;
  double left = 0, top = 0;  // pixel position of (h.lo, v.hi)
  double X(double gh) const { return left + (gh - h.lo) * scale; }
  double Y(double gv) const { return top + (v.hi - gv) * scale; }
  double Width() const { return h.Span() * scale; }
  double Height() const { return v.Span() * scale; }
  // The matrix maps (x, y) to (left + (x − h.lo)·scale, top + (v.hi − y)·scale), the same as X and
  // Y. Shapes inside the group can therefore be written in game units.
  std::string Transform() const {
    return "matrix(" + Num(scale) + " 0 0 " + Num(-scale) + " " + Num(left - h.lo * scale) + " " +
           Num(top + v.hi * scale) + ")";
  }
};

// Colour of the clock: blue at the start, through green, to red at the end.
std::string ClockColour(double f) {
  f = std::clamp(f, 0.0, 1.0);
  const double hue = 240 * (1 - f);  // degrees
  // This is HSV to RGB with chroma 0.72 and offset m = 0.09. At f = 0, the hue is 240, in sector
  // 4, where x = 0, which gives (0.09, 0.09, 0.81), or #1717cf. At f = 1, the hue is 0, which
  // gives #cf1717.
  const double c = 0.8 * 0.9, x = c * (1 - std::fabs(std::fmod(hue / 60, 2) - 1)), m = 0.45 - c / 2;
  std::array<double, 3> rgb{};
  const int sector = std::min(5, static_cast<int>(hue / 60));
  switch (sector) {
    case 0:
      rgb = {c, x, 0};
      break;
    case 1:
      rgb = {x, c, 0};
      break;
    case 2:
      rgb = {0, c, x};
      break;
    case 3:
      rgb = {0, x, c};
      break;
    case 4:
      rgb = {x, 0, c};
      break;
    default:
      rgb = {c, 0, x};
      break;
  }
  // The buffer holds "#rrggbb" and its terminator, and every channel lies between 0.09 and 0.81
  // times 255.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned>(std::lround((rgb[0] + m) * 255)),
                static_cast<unsigned>(std::lround((rgb[1] + m) * 255)),
                static_cast<unsigned>(std::lround((rgb[2] + m) * 255)));
  return buf;
}

// Labels are placed only where they do not cover one already placed.
class LabelPlacer {
 public:
  bool Place(double x, double y, size_t chars) {
    // A text box is estimated at 7 pixels per character, from 11 above the baseline to 3 below,
    // with 2 pixels of room at each side.
    const Box b{x - 2, y - 11, x + 7.0 * static_cast<double>(chars) + 2, y + 3};
    // The tests are strict, so boxes that only touch do not count as overlapping.
    for (const Box& o : placed_)
      if (b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) return false;
    placed_.push_back(b);
    return true;
  }

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> placed_;
};

// "1:05" for marks: milliseconds are noise on a picture.
std::string ClockText(double seconds) { return demo::FormatTime(seconds, demo::ClockStyle::kHours); }

struct Mark {
  size_t point;
  double time;
};

// The first point at or after each multiple of the interval on the clock.
std::vector<Mark> TimeMarks(const std::vector<PathPoint>& points, double every) {
  std::vector<Mark> marks;
  // The first mark falls on the first multiple strictly after the first point. For a start at 3.2
  // with every = 10, that is 10. A point at 10.4 then takes mark 10, and the next mark is 20.
  double next = (std::floor(points.front().time / every) + 1) * every;
  for (size_t i = 0; i < points.size() && static_cast<double>(marks.size()) < kMostMarks; ++i) {
    if (points[i].time < next) continue;
    marks.push_back({i, next});
    // The next multiple follows the point's own time. A jump from 10.4 to 35 marks 20 at the point
    // of time 35 and skips 30. A mark's time is the multiple, not the point's time.
    next = (std::floor(points[i].time / every) + 1) * every;
  }
  return marks;
}

// Runs of points with the same coverage, and within a run pieces short
// enough for the colour to follow the clock. Neighbouring pieces share their
// joint point, so the line has no gaps.
struct Piece {
  size_t first, last;
  bool covered;
};

std::vector<Piece> Pieces(const std::vector<PathPoint>& points, const std::vector<bool>& covered) {
  std::vector<Piece> pieces;
  // A piece spans at most this many segments. With 3000 points that is 20, so the clock colour
  // changes about 150 times along the path.
  const size_t most = std::max<size_t>(2, points.size() / 150);
  size_t start = 0;
  for (size_t i = 1; i <= points.size(); ++i) {
    const bool end = i == points.size();
    // The piece goes on while coverage stays the same and the length cap has not been reached.
    if (!end && covered[i] == covered[start] && i - start < most) continue;
    // The segment into point i belongs to i's run: the stretch it ends in.
    const size_t last = end ? i - 1 : i;
    // At the end, or when the cap is reached, the piece closes at point i, which also opens the
    // next piece.
    if (end || covered[i] == covered[start]) {
      pieces.push_back({start, last, covered[start]});
    } else {
      // At a change in coverage, the run so far closes at i − 1, and the segment from i − 1 to i
      // becomes a one-segment piece with i's coverage.
      if (i - 1 > start) pieces.push_back({start, i - 1, covered[start]});
      pieces.push_back({i - 1, i, covered[i]});
    }
    start = last;
    if (end) break;
  }
  // The loop gives at least one piece whenever there is a point, even a single point as {0, 0}, so
  // only an empty path reaches this.
  if (pieces.empty()) pieces.push_back({0, 0, covered.empty() ? true : covered[0]});
  return pieces;
}

double NiceLength(double scale) {
  // 1, 2 or 5 times a power of ten, drawn between 80 and 200 pixels.
  const double want = 120 / scale;
  // At a scale of 0.5 pixels per unit, want is 240 and p is 100. 100 units draws 50 pixels, which
  // is too short, so 200 units, at 100 pixels, is chosen.
  const double p = std::pow(10.0, std::floor(std::log10(want)));
  for (const double f : {1.0, 2.0, 5.0, 10.0})
    if (f * p * scale >= 80) return f * p;
  return 10 * p;
}

class Drawer {
 public:
  struct Label {
    double x, y;
    std::string text;
  };

  // Holds references to the input and its points; both must outlive the Drawer.
  Drawer(const PictureInput& in, std::ostream& out) : in_(in), out_(out), points_(in.path->points) {}

  void Draw() {
    Layout();
    // Without regions every point counts as covered, so pieces are split by length alone.
    covered_.resize(points_.size(), true);
    if (in_.haveRegions)
      for (size_t i = 0; i < points_.size(); ++i) covered_[i] = Covered(points_[i].origin, in_.region);
    pieces_ = Pieces(points_, covered_);
    markEvery_ = MarkInterval(points_);
    marks_ = TimeMarks(points_, markEvery_);
    // The top view's labels are placed before anything is written: a region
    // label with no room goes to the legend, which grows by its lines.
    if (in_.haveRegions) {
      // Mark labels come first, so they take room before any region label. Only labels from
      // firstRegionLabel on can move to the legend.
      std::vector<Label> labels = MarkLabels(top_, 0, 1);
      const size_t firstRegionLabel = labels.size();
      for (Label& l : RegionLabels(top_)) labels.push_back(std::move(l));
      topLabels_ = Fit(labels, firstRegionLabel, &moved_);
      // The height goes into the svg element's attributes, so it must be final before anything is
      // written.
      height_ += LineStep() * static_cast<double>(MovedLines().size());
    }

    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Px(kWidth) << "\" height=\"" << Px(height_)
         << "\" viewBox=\"0 0 " << Px(kWidth) << ' ' << Px(height_)
         << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    DrawView(top_, 0, 1, "top view (x to the right, y up)", true);
    DrawView(side_, sideAxis_, 2, std::string("side view (") + (sideAxis_ == 0 ? "x" : "y") + " to the right, z up)",
             false);
    DrawLegend();
    out_ << "</svg>\n";
  }

 private:
  void Layout() {
    Range x{points_[0].origin[0], points_[0].origin[0]}, y{points_[0].origin[1], points_[0].origin[1]},
        z{points_[0].origin[2], points_[0].origin[2]};
    for (const PathPoint& p : points_) {
      x.Add(p.origin[0]);
      y.Add(p.origin[1]);
      z.Add(p.origin[2]);
    }
    // The side view runs along the axis the path spreads most on.
    sideAxis_ = x.Span() >= y.Span() ? 0 : 1;
    if (in_.haveRegions)
      for (const camera::CameraRegion& r : in_.region) {
        x.Add(r.xmin), x.Add(r.xmax), x.Add(r.camx);
        y.Add(r.ymin), y.Add(r.ymax), y.Add(r.camy);
        z.Add(r.zmin), z.Add(r.zmax), z.Add(r.camz);
      }
    x.Pad();
    y.Pad();
    z.Pad();

    top_.h = x;
    top_.v = y;
    // Taking the smaller scale keeps one unit the same length both ways and fits 1080 by 720. X
    // span 2000 and y span 500 give min(0.54, 1.44), which is 0.54.
    top_.scale = std::min(kPlotWidth / x.Span(), kTopMaxHeight / y.Span());
    top_.left = kMargin + (kPlotWidth - top_.Width()) / 2;
    top_.top = 50;

    side_.h = sideAxis_ == 0 ? x : y;
    side_.v = z;
    // The side view is never drawn at a larger scale than the top view.
    side_.scale = std::min({top_.scale, kPlotWidth / side_.h.Span(), kSideMaxHeight / z.Span()});
    side_.left = kMargin + (kPlotWidth - side_.Width()) / 2;
    side_.top = top_.top + top_.Height() + 60;
    legendTop_ = side_.top + side_.Height() + 40;
    // The fixed lines and the scale below them.
    height_ = legendTop_ + (in_.haveRegions ? 4 : 3) * LineStep() + 56;
  }

  // Coordinates stay in game units; the view's transform turns them into pixels.
  std::string PointList(const Piece& piece, int h, int v) const {
    std::string s;
    for (size_t i = piece.first; i <= piece.last; ++i) {
      if (i > piece.first) s += ' ';
      s += Num(points_[i].origin[static_cast<size_t>(h)]);
      s += ',';
      s += Num(points_[i].origin[static_cast<size_t>(v)]);
    }
    return s;
  }

  void DrawView(const View& view, int h, int v, const std::string& title, bool top) {
    out_ << "<g class=\"" << (top ? "top" : "side") << "-view\">\n";
    out_ << "<text x=\"" << Px(kMargin) << "\" y=\"" << Px(view.top - 10) << "\" font-weight=\"bold\">" << Xml(title)
         << "</text>\n";
    out_ << "<rect class=\"frame\" x=\"" << Px(view.left) << "\" y=\"" << Px(view.top) << "\" width=\""
         << Px(view.Width()) << "\" height=\"" << Px(view.Height()) << "\" fill=\"#fafafa\" stroke=\"#bbbbbb\"/>\n";
    // Widths inside the transformed group are given in game units, so 2.5 · unit draws 2.5 pixels
    // whatever the scale.
    const double unit = 1 / view.scale;  // one pixel in game units
    out_ << "<g transform=\"" << view.Transform() << "\">\n";
    if (in_.haveRegions) DrawRegions(h, top, unit);
    // The floor keeps the division finite when every point has the same time.
    const double total = std::max(1e-9, points_.back().time - points_.front().time);
    for (const Piece& piece : pieces_) {
      const double mid = (points_[piece.first].time + points_[piece.last].time) / 2;
      // Pieces outside every region are drawn grey and dashed instead of in the clock colour.
      const bool plain = !in_.haveRegions || piece.covered;
      out_ << "<polyline class=\"path " << (in_.haveRegions ? (piece.covered ? "covered" : "uncovered") : "plain")
           << "\" data-first=\"" << piece.first << "\" points=\"" << PointList(piece, h, v) << "\" fill=\"none\""
           << " stroke=\"" << (plain ? ClockColour((mid - points_.front().time) / total) : "#8c8c8c") << "\""
           << " stroke-width=\"" << Num(2.5 * unit) << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
      if (!plain) out_ << " stroke-dasharray=\"" << Num(6 * unit) << ' ' << Num(4 * unit) << "\"";
      out_ << "/>\n";
    }
    out_ << "</g>\n";
    DrawMarks(view, h, v);
    out_ << "</g>\n";
  }

  void DrawRegions(int h, bool top, double unit) {
    for (size_t i = 0; i < in_.region.size(); ++i) {
      const camera::CameraRegion& r = in_.region[i];
      // Taking min and the absolute span draws a box whose stored bounds are reversed the same as
      // one in order.
      const double h0 = h == 0 ? r.xmin : r.ymin, h1 = h == 0 ? r.xmax : r.ymax;
      const double v0 = top ? r.ymin : r.zmin, v1 = top ? r.ymax : r.zmax;
      out_ << "<rect class=\"region\" data-region=\"" << i << "\" x=\"" << Num(std::min(h0, h1)) << "\" y=\""
           << Num(std::min(v0, v1)) << "\" width=\"" << Num(std::fabs(h1 - h0)) << "\" height=\""
           << Num(std::fabs(v1 - v0)) << "\" fill=\"#4a90d9\" fill-opacity=\"" << (top ? "0.10" : "0.06")
           << "\" stroke=\"#4a90d9\" stroke-width=\"" << Num(unit) << "\"/>\n";
      // Cameras and their dashed links are drawn only in the top view.
      if (!top) continue;
      const double cx = r.camx, cy = r.camy;
      out_ << "<line class=\"camera-link\" x1=\"" << Num(cx) << "\" y1=\"" << Num(cy) << "\" x2=\""
           << Num((static_cast<double>(r.xmin) + r.xmax) / 2) << "\" y2=\""
           << Num((static_cast<double>(r.ymin) + r.ymax) / 2) << "\" stroke=\"#4a90d9\" stroke-width=\"" << Num(unit)
           << "\" stroke-dasharray=\"" << Num(3 * unit) << ' ' << Num(3 * unit) << "\"/>\n";
      out_ << "<circle class=\"camera\" data-region=\"" << i << "\" cx=\"" << Num(cx) << "\" cy=\"" << Num(cy)
           << "\" r=\"" << Num(5 * unit) << "\" fill=\"#1f5fa8\"/>\n";
    }
  }

  // Each region's name at its box's corner and its camera's number; text,
  // drawn unflipped after the view's group.
  std::vector<Label> RegionLabels(const View& view) const {
    std::vector<Label> labels;
    for (size_t i = 0; i < in_.region.size(); ++i) {
      const camera::CameraRegion& r = in_.region[i];
      // Regions beyond the given labels are named by their number.
      const std::string label = i < in_.labels.size() ? in_.labels[i] : "region " + std::to_string(i + 1);
      // Positions are in pixels, since labels are drawn outside the transformed group.
      labels.push_back({view.X(std::min(r.xmin, r.xmax)) + 3, view.Y(std::max(r.ymin, r.ymax)) + 13,
                        std::to_string(i + 1) + ". " + label});
      labels.push_back({view.X(r.camx) + 7, view.Y(r.camy) + 4, "cam " + std::to_string(i + 1)});
    }
    return labels;
  }

  // The start, end and time-mark labels of a view.
  std::vector<Label> MarkLabels(const View& view, int h, int v) const {
    const auto at = [&](size_t i) {
      return std::pair{view.X(points_[i].origin[static_cast<size_t>(h)]),
                       view.Y(points_[i].origin[static_cast<size_t>(v)])};
    };
    const auto [sx, sy] = at(0);
    const auto [ex, ey] = at(points_.size() - 1);
    std::vector<Label> labels = {{sx + 8, sy - 6, "start " + ClockText(points_.front().time)},
                                 {ex + 8, ey + 14, "end " + ClockText(points_.back().time)}};
    for (const Mark& m : marks_) {
      const auto [mx, my] = at(m.point);
      labels.push_back({mx + 5, my - 5, ClockText(m.time)});
    }
    return labels;
  }

  // The labels that find room, in order; those from `firstRegionLabel` on
  // that do not are added to `moved` (when given).
  static std::vector<Label> Fit(const std::vector<Label>& labels, size_t firstRegionLabel,
                                std::vector<std::string>* moved) {
    LabelPlacer placer;
    std::vector<Label> placed;
    for (size_t k = 0; k < labels.size(); ++k) {
      // First come, first placed: an earlier label always keeps its room, and a later one that
      // overlaps it is dropped.
      if (placer.Place(labels[k].x, labels[k].y, labels[k].text.size()))
        placed.push_back(labels[k]);
      else if (k >= firstRegionLabel && moved != nullptr)
        moved->push_back(labels[k].text);
    }
    return placed;
  }

  // The legend's lines for the region labels that had no room on the picture.
  std::vector<std::string> MovedLines() const {
    std::vector<std::string> lines;
    if (moved_.empty()) return lines;
    lines.emplace_back("labels with no room on the picture:");
    // At the default legend size 12, a line holds 150 letters; larger text holds fewer.
    const auto most = static_cast<size_t>(150 * 12 / in_.legendSize);  // letters a line holds
    for (size_t k = 0; k < moved_.size(); ++k) {
      // A label that would run past the line's width closes the line with a comma and starts a new
      // one.
      if (lines.back().size() + moved_[k].size() > most) {
        lines.back().push_back(',');
        lines.emplace_back();
      } else if (k > 0) {
        lines.back().push_back(',');
      }
      lines.back().push_back(' ');
      lines.back().append(moved_[k]);
    }
    return lines;
  }

  void DrawMarks(const View& view, int h, int v) {
    const auto at = [&](size_t i) {
      return std::pair{view.X(points_[i].origin[static_cast<size_t>(h)]),
                       view.Y(points_[i].origin[static_cast<size_t>(v)])};
    };
    const auto [sx, sy] = at(0);
    const auto [ex, ey] = at(points_.size() - 1);
    out_ << "<circle class=\"start\" cx=\"" << Px(sx) << "\" cy=\"" << Px(sy)
         << "\" r=\"6\" fill=\"#2ca02c\" stroke=\"white\"/>\n";
    out_ << "<rect class=\"end\" x=\"" << Px(ex - 5) << "\" y=\"" << Px(ey - 5)
         << "\" width=\"10\" height=\"10\" fill=\"#d62728\" stroke=\"white\"/>\n";
    for (const Mark& m : marks_) {
      const auto [mx, my] = at(m.point);
      out_ << "<circle class=\"mark\" data-time=\"" << Num(m.time) << "\" cx=\"" << Px(mx) << "\" cy=\"" << Px(my)
           << "\" r=\"3\" fill=\"black\"/>\n";
    }
    // v == 1 only in the top view. There, the labels fitted in Draw are reused, so the picture
    // matches the legend's list of moved labels. The side view fits its own labels and drops those
    // with no room.
    const bool withRegions = v == 1 && in_.haveRegions;
    const std::vector<Label> labels =
        withRegions ? topLabels_ : Fit(MarkLabels(view, h, v), std::numeric_limits<size_t>::max(), nullptr);
    for (const Label& l : labels) {
      out_ << "<text class=\"label\" x=\"" << Px(l.x) << "\" y=\"" << Px(l.y)
           << "\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">" << Xml(l.text) << "</text>\n";
    }
  }

  // At size 12 a line steps 18 pixels.
  double LineStep() const { return std::round(in_.legendSize * 1.5); }

  void DrawLegend() {
    const PathPoint& first = points_.front();
    const PathPoint& last = points_.back();
    double y = legendTop_;
    auto line = [&](const std::string& text) {
      out_ << "<text class=\"legend\" x=\"" << Px(kMargin) << "\" y=\"" << Px(y) << "\">" << Xml(text) << "</text>\n";
      y += LineStep();
    };
    out_ << "<g class=\"legend\"";
    // The group's font size is written only when it differs from the svg element's 12.
    if (in_.legendSize != 12) out_ << " font-size=\"" << Px(in_.legendSize) << "\"";
    out_ << ">\n";
    line("demo " + in_.demoName + ", map " + (in_.path->mapName.empty() ? "(none)" : in_.path->mapName) + ", entity " +
         std::to_string(in_.entity));
    line("time " + demo::FormatTime(first.time) + " to " + demo::FormatTime(last.time) + ", " +
         std::to_string(points_.size()) + " positions; colour runs from blue (start) to red (end), a dot every " +
         Num(markEvery_) + " s");
    if (in_.haveRegions)
      line("regions of " + in_.regionFile + ": " + std::to_string(in_.region.size()) +
           " boxes with their cameras; grey dashes: no region holds the path there");
    if (in_.haveRegions)
      line(
          "blue dashes join each camera point to the middle of the box it films; the first box holding the entity "
          "films it");
    else
      line("no region file for this map in " + in_.regionFolder);
    for (const std::string& text : MovedLines()) line(text);
    // The scale bar uses the top view's scale; the side view's scale may be smaller.
    const double length = NiceLength(top_.scale);
    const double px = length * top_.scale;
    out_ << "<line class=\"scale\" x1=\"" << Px(kMargin) << "\" y1=\"" << Px(y) << "\" x2=\"" << Px(kMargin + px)
         << "\" y2=\"" << Px(y) << "\" stroke=\"black\" stroke-width=\"2\"/>\n";
    out_ << "<text class=\"legend\" x=\"" << Px(kMargin + px + 8) << "\" y=\"" << Px(y + in_.legendSize / 3) << "\">"
         << Num(length) << " game units (top view)</text>\n";
    out_ << "</g>\n";
  }

  const PictureInput& in_;
  std::ostream& out_;
  const std::vector<PathPoint>& points_;
  std::vector<bool> covered_;
  std::vector<Piece> pieces_;
  std::vector<Mark> marks_;
  std::vector<Label> topLabels_;    // the top view's labels that have room
  std::vector<std::string> moved_;  // region labels that have none: named in the legend
  View top_, side_;
  int sideAxis_ = 0;
  double legendTop_ = 0, height_ = 0, markEvery_ = kMarkEvery;
};

}  // namespace

// Starts at 10 seconds and multiplies by 10 until the span needs at most kMostMarks marks. The
// path must have at least one point.
double MarkInterval(const std::vector<PathPoint>& points) {
  double every = kMarkEvery;
  while ((points.back().time - points.front().time) / every > kMostMarks) every *= 10;
  return every;
}

// A point is covered when any region holds it; an empty region list covers nothing.
bool Covered(const camera::Vec3& point, const std::vector<camera::CameraRegion>& region) {
  return std::any_of(region.begin(), region.end(),
                     [&](const camera::CameraRegion& r) { return camera::Holds(r, point); });
}

// `input.path` must point to a path with at least one point, since its first and last points are
// read throughout.
void DrawPathSvg(const PictureInput& input, std::ostream& out) { Drawer(input, out).Draw(); }

}  // namespace kel::picture
