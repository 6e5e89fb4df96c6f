#include "tape_scan.h"

#include "picture_scan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace tape {
namespace {

constexpr double kPitchIn = 0.1; // between frames and between channels
constexpr double kCodeHoleIn = 0.072;
constexpr double kFeedHoleIn = 0.046;
constexpr double kViewPpi = 200.0; // the strip laid flat: code holes 14 pixels across
constexpr int kSearchSide = 1600;

// Where the rows of holes lie across a tape of n channels: its width, and the distance of channel 1 and
// of the feed holes from the edge on channel 1's side.
struct Layout {
    int channels = 8;
    double width = 1.0;
    int feedAfter = 3; // the feed holes lie between this channel and the next
    double first = 0.1;
    double channelY(int ch) const { // ch from 1
        return first + kPitchIn * (ch - 1 + (ch > feedAfter ? 1 : 0));
    }
    double feedY() const { return first + kPitchIn * feedAfter; }
};

Layout layoutFor(int channels) {
    Layout l;
    l.channels = channels;
    switch (channels) {
    case 5:
        l.width = 11.0 / 16.0;
        l.feedAfter = 2;
        break;
    case 6:
        l.width = 7.0 / 8.0;
        break;
    default:
        l.width = 1.0;
        break;
    }
    // Seven channels lie where eight do, without the last; the others are centred on the tape.
    const int rows = (channels == 7 ? 8 : channels) + 1;
    l.first = (l.width - kPitchIn * (rows - 1)) / 2;
    return l;
}

// The longest strip-shaped outline of the picture, in full-size pixels.
bool findStrip(const cv::Mat& grey, double background, cv::RotatedRect* strip) {
    const tvscan::PaperShapes shapes = tvscan::paperShapes(grey, background, kSearchSide);
    const auto& contours = shapes.contours;
    double best = 0;
    for (const auto& c : contours) {
        if (c.size() < 4) continue;
        const cv::RotatedRect r = cv::minAreaRect(c);
        const double l = std::max(r.size.width, r.size.height), w = std::min(r.size.width, r.size.height);
        if (w < 12 || l < 2.5 * w || cv::contourArea(c) < 0.8 * l * w) continue;
        if (l > best) {
            best = l;
            *strip = shapes.inPicture(r);
        }
    }
    return best > 0;
}

// What a hole place shows, against the paper of its frame.
enum class Hole { Blank, Punched, Doubt };

class View {
public:
    View(const cv::Mat& view, double background) : m_view(view), m_background(background) {}

    // The paper's level in a stretch of the strip: the level its brighter (or darker) part has.
    double paperAround(double x) const {
        std::vector<uchar> v;
        collect(x - 0.06 * kViewPpi, x + 0.06 * kViewPpi, 0, m_view.rows - 1, &v);
        if (v.empty()) return m_background;
        std::sort(v.begin(), v.end());
        return m_background < v[v.size() / 2] ? v[v.size() * 3 / 4] : v[v.size() / 4];
    }

    double share(double x0, double x1, double y0, double y1, double paper, double limit) const {
        std::vector<uchar> v;
        collect(x0, x1, y0, y1, &v);
        if (v.empty()) return 0;
        const double span = paper - m_background;
        int n = 0;
        for (uchar px : v)
            if ((px - m_background) / span < limit) ++n;
        return double(n) / double(v.size());
    }

    Hole classify(cv::Point2d c, double paper, QString* why) const {
        if (std::abs(paper - m_background) < 25) {
            *why = QStringLiteral("the tape does not stand out from what lies behind it");
            return Hole::Doubt;
        }
        const double r = kViewPpi;
        const double core =
            share(c.x - 0.018 * r, c.x + 0.018 * r, c.y - 0.018 * r, c.y + 0.018 * r, paper, 0.3);
        const double whole =
            share(c.x - 0.03 * r, c.x + 0.03 * r, c.y - 0.03 * r, c.y + 0.03 * r, paper, 0.5);
        // Paper just beyond the hole, between it and its neighbours along and across the tape.
        const double g0 = 0.044 * r, g1 = 0.054 * r, h = 0.02 * r;
        const double ring = 1.0 - 0.25 * (share(c.x - g1, c.x - g0, c.y - h, c.y + h, paper, 0.5) +
                                          share(c.x + g0, c.x + g1, c.y - h, c.y + h, paper, 0.5) +
                                          share(c.x - h, c.x + h, c.y - g1, c.y - g0, paper, 0.5) +
                                          share(c.x - h, c.x + h, c.y + g0, c.y + g1, paper, 0.5));
        if (core >= 0.95 && whole >= 0.75 && ring >= 0.6) return Hole::Punched;
        // Blank only when nothing shows through anywhere over the hole's place: a chad hanging over most
        // of a hole still leaves a crescent of it at one edge.
        const double place =
            share(c.x - 0.036 * r, c.x + 0.036 * r, c.y - 0.036 * r, c.y + 0.036 * r, paper, 0.5);
        // Nor anything grey: the sliver a chad leaves of a hole is grey once blurred.
        const double grey =
            share(c.x - 0.036 * r, c.x + 0.036 * r, c.y - 0.036 * r, c.y + 0.036 * r, paper, 0.75);
        if (core <= 0.05 && place <= 0.04 && grey <= 0.03) return Hole::Blank;
        *why = QStringLiteral("neither clearly punched nor clearly blank (%1% of it shows through)")
                   .arg(int(std::lround(100 * whole)));
        return Hole::Doubt;
    }

    // The feed holes along the row at y: their centres (view pixels), in order along the strip.
    std::vector<cv::Point2d> feedHoles(double y) const {
        const int y0 = std::max(0, int(y - 0.045 * kViewPpi)),
                  y1 = std::min(m_view.rows, int(y + 0.045 * kViewPpi));
        std::vector<cv::Point2d> found;
        if (y1 - y0 < 3) return found;
        const cv::Mat band = m_view.rowRange(y0, y1);
        // Holes against the paper of the band, each stretch its own paper (uneven light).
        cv::Mat holes(band.size(), CV_8U, cv::Scalar(0));
        const int step = int(0.5 * kViewPpi);
        for (int x = 0; x < band.cols; x += step) {
            const int x1 = std::min(band.cols, x + step);
            const double paper = paperAround((x + x1) / 2.0);
            const double mid = (paper + m_background) / 2;
            const cv::Mat part = band.colRange(x, x1);
            cv::Mat out = holes.colRange(x, x1);
            if (m_background < paper)
                cv::compare(part, mid, out, cv::CMP_LT);
            else
                cv::compare(part, mid, out, cv::CMP_GT);
        }
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(holes, labels, stats, centroids, 8, CV_32S);
        const double area = M_PI / 4 * kFeedHoleIn * kFeedHoleIn * kViewPpi * kViewPpi;
        for (int i = 1; i < n; ++i) {
            const int a = stats.at<int>(i, cv::CC_STAT_AREA);
            const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), hgt = stats.at<int>(i, cv::CC_STAT_HEIGHT);
            if (a < 0.5 * area || a > 1.8 * area) continue;
            if (w > 0.075 * kViewPpi || hgt > 0.075 * kViewPpi) continue;
            found.emplace_back(centroids.at<double>(i, 0), centroids.at<double>(i, 1) + y0);
        }
        std::sort(found.begin(), found.end(),
                  [](const cv::Point2d& a, const cv::Point2d& b) { return a.x < b.x; });
        return found;
    }

private:
    void collect(double x0, double x1, double y0, double y1, std::vector<uchar>* v) const {
        tvscan::collectPixels(m_view, x0, x1, y0, y1, v);
    }

    const cv::Mat& m_view;
    double m_background;
};

// How well a row of feed holes fits: holes found, spaced one pitch apart.
int regularHoles(const std::vector<cv::Point2d>& holes) {
    int good = 0;
    for (std::size_t i = 1; i < holes.size(); ++i) {
        const double d = (holes[i].x - holes[i - 1].x) / (kPitchIn * kViewPpi);
        if (std::abs(d - std::round(d)) < 0.2 && std::round(d) >= 1) ++good;
    }
    return good;
}

} // namespace

ScannedTape scanTape(const cv::Mat& picture, const TapeScanOptions& options) {
    ScannedTape out;
    const cv::Mat grey = tvscan::greyOf(picture);
    if (grey.empty()) return out;
    const double background = tvscan::borderLevel(grey);
    cv::RotatedRect strip;
    if (!findStrip(grey, background, &strip)) return out;

    cv::Point2f p[4];
    strip.points(p);
    cv::Point2d e1 = p[1] - p[0], e2 = p[2] - p[1];
    if (cv::norm(e2) > cv::norm(e1)) std::swap(e1, e2);
    cv::Point2d u = e1 / cv::norm(e1);
    // Frames in the picture's reading order: left to right along a tape lying across, top to bottom
    // along one standing.
    if ((std::abs(u.x) >= std::abs(u.y) && u.x < 0) || (std::abs(u.x) < std::abs(u.y) && u.y < 0)) u = -u;
    if (options.reverse) u = -u;
    const cv::Point2d v(-u.y, u.x);
    const double lengthPx = cv::norm(e1), widthPx = cv::norm(e2);

    // Each width the channels allow gives a scale; the one whose feed holes lie one pitch apart, on one
    // side or the other, is the tape's.
    std::vector<int> choices;
    if (options.channels)
        choices.push_back(options.channels);
    else
        choices = {8, 6, 5};
    int bestScore = -1;
    Layout layout;
    double dpi = 0;
    cv::Mat view;
    bool channelOneTop = true;
    std::vector<cv::Point2d> feeds;
    for (const int n : choices) {
        const Layout l = layoutFor(n);
        const double s = widthPx / l.width;
        const int vw = int(std::lround(lengthPx / s * kViewPpi)), vh = int(std::lround(l.width * kViewPpi));
        if (vw < 10 || vh < 10) continue;
        const double k = s / kViewPpi;
        const cv::Point2d origin = cv::Point2d(strip.center) - (lengthPx / 2) * u - (widthPx / 2) * v;
        const cv::Mat m = (cv::Mat_<double>(2, 3) << u.x * k, v.x * k, origin.x, u.y * k, v.y * k, origin.y);
        cv::Mat flat;
        cv::warpAffine(grey, flat, m, cv::Size(vw, vh), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        const View reader(flat, background);
        for (const bool top : {true, false}) {
            const double y = (top ? l.feedY() : l.width - l.feedY()) * kViewPpi;
            std::vector<cv::Point2d> holes = reader.feedHoles(y);
            const int score = regularHoles(holes);
            if (score > bestScore) {
                bestScore = score;
                layout = l;
                dpi = s;
                view = flat;
                channelOneTop = top;
                feeds = std::move(holes);
            }
        }
    }
    // At least a few frames in a row: anything less is not a tape that can be read.
    if (bestScore < 3) return out;
    // The feed holes' spacing is the true scale: a strip that bows or curls looks wider than it is.
    std::vector<double> steps;
    for (std::size_t i = 1; i < feeds.size(); ++i) {
        const double d = (feeds[i].x - feeds[i - 1].x) / (kPitchIn * kViewPpi);
        if (std::abs(d - 1.0) < 0.2) steps.push_back(d);
    }
    double factor = 1.0;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + qsizetype(steps.size() / 2), steps.end());
        factor = steps[steps.size() / 2];
    }
    out.found = true;
    out.channels = layout.channels;
    out.dpi = dpi * factor;
    out.angle = std::atan2(-u.y, u.x) * 180.0 / M_PI;

    const View reader(view, background);
    const double pitch = kPitchIn * kViewPpi * factor;
    const auto addFrame = [&](cv::Point2d feed, bool feedFound) {
        const qint64 number = out.frames.size() + 1;
        quint8 value = 0, doubt = 0;
        const double paper = reader.paperAround(feed.x);
        for (int ch = 1; ch <= layout.channels; ++ch) {
            const double dy =
                (layout.channelY(ch) - layout.feedY()) * kViewPpi * factor * (channelOneTop ? 1 : -1);
            QString why;
            const Hole h = reader.classify(cv::Point2d(feed.x, feed.y + dy), paper, &why);
            if (h == Hole::Punched) value |= quint8(1u << (ch - 1));
            if (h == Hole::Doubt) {
                doubt |= quint8(1u << (ch - 1));
                out.doubts.append({number, ch, why});
            }
        }
        if (!feedFound) {
            out.doubts.append({number, 0, QStringLiteral("no feed hole where the frame should be")});
            doubt = quint8((1u << layout.channels) - 1);
            value = 0;
        }
        out.frames.append(char(value));
        out.doubt.append(char(doubt));
    };
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        if (i > 0) {
            // A feed hole missing (torn, covered) between two found: the frames it stood for are doubts.
            const double gap = (feeds[i].x - feeds[i - 1].x) / pitch;
            const int missing = int(std::lround(gap)) - 1;
            for (int k = 1; k <= missing && missing < 50; ++k)
                addFrame(feeds[i - 1] + (feeds[i] - feeds[i - 1]) * (double(k) / (missing + 1)), false);
        }
        addFrame(feeds[i], true);
    }
    return out;
}

bool scanTapeFile(const QString& path, const TapeScanOptions& options, ScannedTape* out, QString* why) {
    cv::Mat picture;
    if (!tvscan::readPictureFile(path, &picture, why)) return false;
    *out = scanTape(picture, options);
    return true;
}

JoinedTape joinPieces(const QList<ScannedTape>& pieces) {
    JoinedTape j;
    constexpr qint64 kMinOverlap = 8;
    for (int pi = 0; pi < pieces.size(); ++pi) {
        const ScannedTape& b = pieces[pi];
        if (pi == 0) {
            j.frames = b.frames;
            j.doubt = b.doubt;
            continue;
        }
        // The overlap: B's first L frames over the joined tape's last L, agreeing on the certain holes of
        // all but a few frames; the fewest disagreements, then the longest.
        const qint64 na = j.frames.size(), nb = b.frames.size();
        const auto disagreements = [&](qint64 len) {
            qint64 n = 0;
            for (qint64 i = 0; i < len && n * 10 <= len; ++i) {
                const quint8 unsure = quint8(j.doubt[na - len + i]) | quint8(b.doubt[i]);
                if ((quint8(j.frames[na - len + i]) ^ quint8(b.frames[i])) & ~unsure) ++n;
            }
            return n;
        };
        qint64 best = -1, bestBad = 0;
        bool tie = false;
        for (qint64 len = std::min(na, nb); len >= kMinOverlap; --len) {
            const qint64 bad = disagreements(len);
            if (bad * 10 > len) continue;
            if (best < 0 || bad < bestBad) {
                best = len;
                bestBad = bad;
                tie = false;
            } else if (bad == bestBad) {
                tie = true;
            }
        }
        if (best < 0) {
            j.places.append(
                {pi + 1, 0,
                 QStringLiteral("shares no stretch of at least %1 frames with the pieces before it; "
                                "joined end to end")
                     .arg(kMinOverlap)});
            j.frames += b.frames;
            j.doubt += b.doubt;
            continue;
        }
        if (tie)
            j.places.append(
                {pi + 1, 1,
                 QStringLiteral("the overlap of %1 frames is not the only one that fits (the shared "
                                "frames repeat)")
                     .arg(best)});
        for (qint64 i = 0; i < best; ++i) {
            const qint64 at = na - best + i;
            const quint8 ad = quint8(j.doubt[at]), bd = quint8(b.doubt[i]);
            const quint8 av = quint8(j.frames[at]) & ~ad, bv = quint8(b.frames[i]) & ~bd;
            // A hole one piece is sure of settles the other's doubt; where both are sure and differ, the
            // hole is a doubt.
            const quint8 differ = quint8((av ^ bv) & ~(ad | bd));
            if (differ)
                j.places.append(
                    {pi + 1, i + 1,
                     QStringLiteral("the overlap disagrees with the piece before it (channels %1)")
                         .arg(QString::number(differ, 2).rightJustified(8, QLatin1Char('0')))});
            j.frames[at] = char((av | bv) & ~differ);
            j.doubt[at] = char((ad & bd) | differ);
        }
        j.frames += b.frames.mid(best);
        j.doubt += b.doubt.mid(best);
    }
    return j;
}

QString describeDoubt(const TapeDoubt& d) {
    if (d.channel == 0) return QStringLiteral("frame %1: %2").arg(d.frame).arg(d.why);
    return QStringLiteral("frame %1, channel %2: %3").arg(d.frame).arg(d.channel).arg(d.why);
}

} // namespace tape
