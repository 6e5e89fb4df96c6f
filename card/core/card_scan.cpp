#include "card_scan.h"

#include "picture_scan.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace card {

using namespace scan;

int rowName(int topIndex) {
    if (topIndex == 0) return 12;
    if (topIndex == 1) return 11;
    return topIndex - 2;
}

quint16 rowBit(int topIndex) {
    return quint16(1u << (topIndex <= 1 ? 11 - topIndex : topIndex - 2));
}

namespace {

// The card laid flat at this many pixels an inch: the holes are 11 x 25 pixels, enough to tell a hole from
// ink at any input between 100 and 600 dpi, and the flat card (1475 x 650) costs little to make.
constexpr double kViewPpi = 200.0;
// Pictures are searched for cards at most this size (their longer side): the outline needs no more.
constexpr int kSearchSide = 1200;

// How the card lies in its flat view: where its cut corner (its top left) shows.
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// A card's outline in the picture: its rectangle in full-size pixels and the mask of its inside at the
// search size (the cut corner is where the rectangle and the mask differ).
struct Outline {
    cv::RotatedRect rect;
    cv::Mat mask;         // search-size mask, 255 inside the outline
    double searchScale{}; // search pixels per picture pixel
};

std::vector<Outline> findOutlines(const cv::Mat& grey, double background) {
    const tvscan::PaperShapes shapes = tvscan::paperShapes(grey, background, kSearchSide);
    const auto& contours = shapes.contours;
    const double f = shapes.scale;
    std::vector<Outline> found;
    const double aspect = kWidthIn / kHeightIn;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const auto& c = contours[i];
        if (c.size() < 4) continue;
        const cv::RotatedRect r = cv::minAreaRect(c);
        const double longSide = std::max(r.size.width, r.size.height);
        const double shortSide = std::min(r.size.width, r.size.height);
        if (longSide < 150 || shortSide < 1) continue;
        if (std::abs(longSide / shortSide / aspect - 1.0) > 0.08) continue;
        if (cv::contourArea(c) < 0.9 * longSide * shortSide) continue;
        Outline o;
        o.searchScale = f;
        o.rect = shapes.inPicture(r);
        o.mask = cv::Mat::zeros(shapes.searchSize, CV_8U);
        cv::drawContours(o.mask, contours, int(i), cv::Scalar(255), cv::FILLED);
        found.push_back(std::move(o));
    }
    return found;
}

// The card's frame in the picture: a point given in inches on the flat view (x along the long side from
// the view's left, y down from its top) is centre + (x - W/2) * sx * u + (y - H/2) * sy * v.
struct Frame {
    cv::Point2d centre, u, v;
    double sx = 0, sy = 0;
    cv::Point2d at(double x, double y) const {
        return centre + (x - kWidthIn / 2) * sx * u + (y - kHeightIn / 2) * sy * v;
    }
};

Frame frameOf(const cv::RotatedRect& r) {
    cv::Point2f p[4];
    r.points(p);
    cv::Point2d e1 = p[1] - p[0], e2 = p[2] - p[1];
    if (cv::norm(e2) > cv::norm(e1)) std::swap(e1, e2);
    Frame fr;
    fr.centre = r.center;
    fr.sx = cv::norm(e1) / kWidthIn;
    fr.sy = cv::norm(e2) / kHeightIn;
    fr.u = e1 / cv::norm(e1);
    if (fr.u.x < 0 || (fr.u.x == 0 && fr.u.y < 0)) fr.u = -fr.u;
    fr.v = cv::Point2d(-fr.u.y, fr.u.x); // a quarter turn clockwise on screen: the view is never mirrored
    return fr;
}

// The share of a corner square of the flat view that lies outside the card's outline.
double cornerMissing(const Frame& fr, const Outline& o, Corner corner) {
    constexpr int kSteps = 12;
    constexpr double kInset = 0.02, kSide = 0.3;
    int outside = 0;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            double x = kInset + kSide * (i + 0.5) / kSteps;
            double y = kInset + kSide * (j + 0.5) / kSteps;
            if (corner == Corner::TopRight || corner == Corner::BottomRight) x = kWidthIn - x;
            if (corner == Corner::BottomLeft || corner == Corner::BottomRight) y = kHeightIn - y;
            const cv::Point2d p = fr.at(x, y) * o.searchScale;
            const int px = int(std::lround(p.x)), py = int(std::lround(p.y));
            if (px < 0 || py < 0 || px >= o.mask.cols || py >= o.mask.rows || o.mask.at<uchar>(py, px) == 0)
                ++outside;
        }
    return double(outside) / (kSteps * kSteps);
}

// What a hole place measures, against the paper around it.
struct Measure {
    double core = 0;                       // share of the hole's middle that shows what lies behind the card
    double inner = 0;                      // the same over most of the hole
    double bandsInner = 0, bandsWhole = 0; // share of the rows across the hole that show it (see measure)
    double bandsEnds = 0;                  // the same over the hole's quarter at each end, the lesser
    double ringEnds = 1, ringSides = 1;    // share of paper just above and below, and just beside the hole
    bool contrast = true;                  // paper and background differ enough to tell
};

// Where the view's flat card shows a hole place: an affine map of the place's nominal point, refined from
// the holes found punched (cards are cut and punched within tolerances, and the outline is found within a
// pixel or two).
struct Grid {
    double a[6] = {1, 0, 0, 0, 1, 0}; // x' = a0 x + a1 y + a2, y' = a3 x + a4 y + a5 (view pixels)
    cv::Point2d map(cv::Point2d p) const {
        return {a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]};
    }
};

class CardReader {
public:
    CardReader(const cv::Mat& view, double background, double paper)
        : m_view(view), m_background(background), m_paper(paper) {}

    Measure measure(cv::Point2d c) const {
        const double r = kViewPpi;
        const double hw = kHoleWidthIn / 2 * r, hh = kHoleHeightIn / 2 * r;
        Measure m;
        // The paper level here: the band above or below the hole that looks most like the card's paper
        // (printing can fill one of them).
        std::vector<uchar> above, below;
        collect(c.x - hw, c.x + hw, c.y - hh - 0.10 * r, c.y - hh - 0.02 * r, &above);
        collect(c.x - hw, c.x + hw, c.y + hh + 0.02 * r, c.y + hh + 0.10 * r, &below);
        const double pa = tvscan::medianOf(above), pb = tvscan::medianOf(below);
        const double p = std::abs(pa - m_paper) < std::abs(pb - m_paper) ? pa : pb;
        const double span = p - m_background;
        const double cardSpan = std::abs(m_paper - m_background);
        if (std::abs(span) < std::max(25.0, 0.4 * cardSpan)) {
            m.contrast = false;
            return m;
        }
        // A pixel shows the background when it lies nearer the background level than the paper's; in the
        // hole's middle it must lie much nearer (pencil and ink are grey next to what shows through a hole).
        const auto dark = [&](double x0, double x1, double y0, double y1, double limit = 0.5) {
            std::vector<uchar> v;
            collect(x0, x1, y0, y1, &v);
            if (v.empty()) return 0.0;
            int n = 0;
            for (uchar px : v)
                if ((px - m_background) / span < limit) ++n;
            return double(n) / double(v.size());
        };
        // Rows of pixels across the hole that show the background nearly all the way: a hole, or the part
        // of one that a chad or a mark leaves, is a band as wide as the hole; strokes of print and pencil
        // are not.
        const auto bands = [&](double y0, double y1) {
            const int ix0 = std::max(0, int(std::lround(c.x - 0.7 * hw)));
            const int ix1 = std::min(m_view.cols - 1, int(std::lround(c.x + 0.7 * hw)));
            const int iy0 = std::max(0, int(std::lround(y0))),
                      iy1 = std::min(m_view.rows - 1, int(std::lround(y1)));
            int full = 0;
            for (int y = iy0; y <= iy1; ++y) {
                const uchar* row = m_view.ptr<uchar>(y);
                int n = 0;
                for (int x = ix0; x <= ix1; ++x)
                    if ((row[x] - m_background) / span < 0.5) ++n;
                if (n >= 0.75 * (ix1 - ix0 + 1)) ++full;
            }
            return iy1 >= iy0 ? double(full) / (iy1 - iy0 + 1) : 0.0;
        };
        m.bandsInner = bands(c.y - 0.85 * hh, c.y + 0.85 * hh);
        m.bandsWhole = bands(c.y - hh, c.y + hh);
        // Both ends of a hole show through: a mark or a chad over most of the place leaves one end as paper.
        m.bandsEnds = std::min(bands(c.y - hh, c.y - 0.5 * hh), bands(c.y + 0.5 * hh, c.y + hh));
        m.core = dark(c.x - 0.5 * hw, c.x + 0.5 * hw, c.y - 0.6 * hh, c.y + 0.6 * hh, 0.3);
        m.inner = dark(c.x - 0.8 * hw, c.x + 0.8 * hw, c.y - 0.85 * hh, c.y + 0.85 * hh);
        const double g0 = 0.008 * r, g1 = 0.022 * r;
        m.ringEnds = 1.0 - 0.5 * (dark(c.x - hw, c.x + hw, c.y - hh - g1, c.y - hh - g0) +
                                  dark(c.x - hw, c.x + hw, c.y + hh + g0, c.y + hh + g1));
        m.ringSides = 1.0 - 0.5 * (dark(c.x - hw - g1, c.x - hw - g0, c.y - hh, c.y + hh) +
                                   dark(c.x + hw + g0, c.x + hw + g1, c.y - hh, c.y + hh));
        return m;
    }

    // The centre of what shows the background around a hole place, or false when too little of it does.
    bool centroid(cv::Point2d c, cv::Point2d* out) const {
        const double r = kViewPpi;
        const int x0 = std::max(0, int(c.x - 0.045 * r)),
                  x1 = std::min(m_view.cols - 1, int(c.x + 0.045 * r));
        const int y0 = std::max(0, int(c.y - 0.1 * r)), y1 = std::min(m_view.rows - 1, int(c.y + 0.1 * r));
        const double mid = (m_background + m_paper) / 2;
        const bool darkHoles = m_background < m_paper;
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            const uchar* row = m_view.ptr<uchar>(y);
            for (int x = x0; x <= x1; ++x)
                if ((row[x] < mid) == darkHoles) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        }
        if (n < 0.6 * kHoleWidthIn * kHoleHeightIn * r * r) return false;
        *out = {sx / n, sy / n};
        return true;
    }

private:
    void collect(double x0, double x1, double y0, double y1, std::vector<uchar>* v) const {
        tvscan::collectPixels(m_view, x0, x1, y0, y1, v);
    }

    const cv::Mat& m_view;
    double m_background;
    double m_paper;
};

enum class Hole { Blank, Punched, Doubt };

Hole classify(const Measure& m, QString* why) {
    if (!m.contrast) {
        *why = QStringLiteral("the paper around it does not stand out from what lies behind the card");
        return Hole::Doubt;
    }
    if (m.core >= 0.97 && m.bandsInner >= 0.9 && m.bandsEnds >= 0.7 && m.ringEnds >= 0.7 &&
        m.ringSides >= 0.15)
        return Hole::Punched;
    if (m.bandsWhole <= 0.12 && m.inner <= 0.5) return Hole::Blank;
    if (m.core >= 0.97 && m.bandsInner >= 0.9)
        *why = QStringLiteral("dark as a hole, but so is the paper around it");
    else
        *why = QStringLiteral("neither clearly punched nor clearly blank (%1% of it shows through)")
                   .arg(int(std::lround(100 * m.bandsWhole)));
    return Hole::Doubt;
}

// The nominal centre of a hole place on the flat view, in view pixels, for the corner the cut shows at.
cv::Point2d nominal(int column, int row, Corner corner) {
    double x = kColumn1In + kColumnPitchIn * column;
    double y = kRow12In + kRowPitchIn * row;
    if (corner == Corner::TopRight || corner == Corner::BottomRight) x = kWidthIn - x;
    if (corner == Corner::BottomLeft || corner == Corner::BottomRight) y = kHeightIn - y;
    return {x * kViewPpi, y * kViewPpi};
}

// Least squares of the grid's affine map from pairs (nominal, found); false when the holes found do not
// span enough of the card to fix it.
bool fitGrid(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to, Grid* g) {
    if (from.empty()) return false;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& p : from) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    Grid fit;
    const bool wide = maxX - minX > 2.0 * kViewPpi && maxY - minY > 0.9 * kViewPpi && from.size() >= 6;
    if (wide) {
        cv::Mat A(int(from.size()), 3, CV_64F), bx(int(from.size()), 1, CV_64F),
            by(int(from.size()), 1, CV_64F);
        for (int i = 0; i < int(from.size()); ++i) {
            A.at<double>(i, 0) = from[i].x;
            A.at<double>(i, 1) = from[i].y;
            A.at<double>(i, 2) = 1;
            bx.at<double>(i) = to[i].x;
            by.at<double>(i) = to[i].y;
        }
        cv::Mat sx, sy;
        if (!cv::solve(A, bx, sx, cv::DECOMP_SVD) || !cv::solve(A, by, sy, cv::DECOMP_SVD)) return false;
        for (int k = 0; k < 3; ++k) {
            fit.a[k] = sx.at<double>(k);
            fit.a[3 + k] = sy.at<double>(k);
        }
    } else {
        cv::Point2d shift(0, 0);
        for (std::size_t i = 0; i < from.size(); ++i)
            shift += to[i] - from[i];
        shift /= double(from.size());
        fit.a[2] = shift.x;
        fit.a[5] = shift.y;
    }
    // Cards and scanners stay within a few hundredths of an inch; a fit that moves a place further has
    // been misled (a mark taken for a hole) and is not used.
    for (const cv::Point2d corner :
         {cv::Point2d(0, 0), cv::Point2d(kWidthIn * kViewPpi, 0), cv::Point2d(0, kHeightIn * kViewPpi),
          cv::Point2d(kWidthIn * kViewPpi, kHeightIn * kViewPpi)})
        if (cv::norm(fit.map(corner) - corner) > 0.05 * kViewPpi) return false;
    *g = fit;
    return true;
}

ScannedCard readCard(const cv::Mat& grey, const Outline& o, double background, int cardNumber,
                     QList<HoleDoubt>* doubts) {
    ScannedCard sc;
    const Frame fr = frameOf(o.rect);
    const int vw = int(std::lround(kWidthIn * kViewPpi)), vh = int(std::lround(kHeightIn * kViewPpi));
    // View pixel (i, j) is the point (i / ppi, j / ppi) inches of the frame.
    const double k = 1.0 / kViewPpi;
    const cv::Point2d origin = fr.at(0, 0);
    cv::Mat m = (cv::Mat_<double>(2, 3) << fr.u.x * fr.sx * k, fr.v.x * fr.sy * k, origin.x,
                 fr.u.y * fr.sx * k, fr.v.y * fr.sy * k, origin.y);
    cv::Mat view;
    cv::warpAffine(grey, view, m, cv::Size(vw, vh), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);

    // The cut corner tells how the card lies: one corner clearly cut away, the others whole (rounded at
    // most).
    const Corner corners[] = {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft};
    double missing[4];
    for (int i = 0; i < 4; ++i)
        missing[i] = cornerMissing(fr, o, corners[i]);
    const int cut = int(std::max_element(missing, missing + 4) - missing);
    double second = 0;
    for (int i = 0; i < 4; ++i)
        if (i != cut) second = std::max(second, missing[i]);
    sc.oriented = missing[cut] >= 0.12 && second <= 0.5 * missing[cut];
    const Corner corner = sc.oriented ? corners[cut] : Corner::TopLeft;
    sc.faceDown = corner == Corner::TopRight || corner == Corner::BottomLeft;
    const cv::Point2d along = (corner == Corner::TopLeft || corner == Corner::BottomLeft) ? fr.u : -fr.u;
    sc.angle = std::atan2(-along.y, along.x) * 180.0 / M_PI;
    sc.dpi = fr.sx;
    sc.centre = fr.centre;

    // The paper of the card: the median of its face, away from the edges.
    std::vector<uchar> face;
    face.reserve(std::size_t(vw) * vh / 16);
    for (int y = vh / 8; y < vh * 7 / 8; y += 4) {
        const uchar* row = view.ptr<uchar>(y);
        for (int x = vw / 16; x < vw * 15 / 16; x += 4)
            face.push_back(row[x]);
    }
    // Holes and ink lie on the background's side of the paper, so the paper is the face's level farthest
    // from the background among its brighter (or darker) half.
    std::sort(face.begin(), face.end());
    const double paper =
        background < face[face.size() / 2] ? face[face.size() * 3 / 4] : face[face.size() / 4];
    const CardReader reader(view, background, paper);

    Grid grid;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<cv::Point2d> from, to;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r) {
                const cv::Point2d n = nominal(c, r, corner);
                const cv::Point2d p = grid.map(n);
                QString why;
                if (classify(reader.measure(p), &why) != Hole::Punched) continue;
                cv::Point2d found;
                if (!reader.centroid(p, &found)) continue;
                from.push_back(n);
                to.push_back(found);
            }
        if (!fitGrid(from, to, &grid)) break;
    }

    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            QString why;
            const cv::Point2d at = grid.map(nominal(c, r, corner));
            Hole h = classify(reader.measure(at), &why);
            // A hole punched a little off its place (a keypunch's registration) is still a whole hole,
            // with paper all round, a step or two away; nothing else passes that test.
            for (int dy = -1; h == Hole::Doubt && dy <= 1; ++dy)
                for (int dx = -1; h == Hole::Doubt && dx <= 1; ++dx) {
                    QString ignored;
                    const cv::Point2d step(dx * 0.01 * kViewPpi, dy * 0.01 * kViewPpi);
                    if (classify(reader.measure(at + step), &ignored) == Hole::Punched) h = Hole::Punched;
                }
            if (h == Hole::Punched) sc.columns[std::size_t(c)] |= rowBit(r);
            if (h == Hole::Doubt) {
                sc.doubt[std::size_t(c)] |= rowBit(r);
                doubts->append({cardNumber, c + 1, r, why});
            }
        }
    if (!sc.oriented) {
        doubts->append(
            {cardNumber, 0, -1,
             QStringLiteral("no single cut corner tells how the card lies (read as if cut at the top "
                            "left of the picture's view)")});
    }
    return sc;
}

} // namespace

ImageScan scanCards(const cv::Mat& picture) {
    cv::Mat grey = tvscan::greyOf(picture);
    ImageScan out;
    if (grey.empty()) return out;
    const double background = tvscan::borderLevel(grey);
    std::vector<Outline> outlines = findOutlines(grey, background);
    // A picture no larger than the search size is measured after the search's 3 x 3 median: at such
    // resolutions a hole place is a few pixels wide, and the scanner's noise alone made 40 % more doubts
    // over the scanner model's sweep. The caller's picture is left as it is.
    if (std::max(grey.cols, grey.rows) <= kSearchSide) {
        cv::Mat smoothed;
        cv::medianBlur(grey, smoothed, 3);
        grey = smoothed;
    }
    // Reading order: by rows of cards (centres within half a card's height), then left to right.
    std::sort(outlines.begin(), outlines.end(), [](const Outline& a, const Outline& b) {
        const double h = std::min(a.rect.size.width, a.rect.size.height) / 2;
        if (std::abs(a.rect.center.y - b.rect.center.y) > h) return a.rect.center.y < b.rect.center.y;
        return a.rect.center.x < b.rect.center.x;
    });
    for (const Outline& o : outlines)
        out.cards.append(readCard(grey, o, background, int(out.cards.size()) + 1, &out.doubts));
    return out;
}

bool scanCardFile(const QString& path, ImageScan* out, QString* why) {
    cv::Mat picture;
    if (!tvscan::readPictureFile(path, &picture, why)) return false;
    *out = scanCards(picture);
    return true;
}

PairReading combineSides(const ScannedCard& front, const ScannedCard& back, int cardNumber) {
    PairReading p;
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const quint16 bit = rowBit(r);
            const std::size_t i = std::size_t(c);
            const bool fd = front.doubt[i] & bit, bd = back.doubt[i] & bit;
            const bool fp = front.columns[i] & bit, bp = back.columns[i] & bit;
            if (fd && bd) {
                p.doubt[i] |= bit;
                p.doubts.append({cardNumber, c + 1, r, QStringLiteral("in doubt on both sides")});
            } else if (fd || bd) {
                if (fd ? bp : fp) p.columns[i] |= bit;
            } else if (fp != bp) {
                p.doubt[i] |= bit;
                p.doubts.append({cardNumber, c + 1, r,
                                 fp ? QStringLiteral("punched on the front, blank on the back")
                                    : QStringLiteral("blank on the front, punched on the back")});
            } else if (fp) {
                p.columns[i] |= bit;
            }
        }
    return p;
}

QString describeDoubt(const HoleDoubt& d) {
    if (d.column == 0) return QStringLiteral("card %1: %2").arg(d.card).arg(d.why);
    if (d.row < 0) return QStringLiteral("card %1, column %2: %3").arg(d.card).arg(d.column).arg(d.why);
    return QStringLiteral("card %1, column %2, row %3: %4")
        .arg(d.card)
        .arg(d.column)
        .arg(rowName(d.row))
        .arg(d.why);
}

} // namespace card
